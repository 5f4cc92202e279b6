#pragma once
// A ZIP container built in memory: each entry deflated, then the central directory.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace talvo {

class ZipWriter {
 public:
  // Adds one file; names are ASCII paths with "/" between folders. On failure returns the
  // compressor's description of it.
  Status<std::string> add(std::string_view name, std::string_view content);
  // The whole archive; the writer is spent.
  std::string finish() &&;

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
  };
  static void put_shared_fields(std::string& out, const Entry& entry);

  std::string out_;
  std::vector<Entry> entries_;
};

}  // namespace talvo
