/*
 * Turns a file's metadata and bytes into the version record that describes its state on disk.
 */
#include "file_commands/file_version.hpp"

#include "text/ascii.hpp"
#include "text/siphash.hpp"

namespace talvo {

std::string content_fingerprint(std::string_view content) {
  text::SipHash13 hash(0, 0);
  std::uint64_t length = content.size();
  char prefix[8];
  for (char& byte : prefix) {
    byte = static_cast<char>(length & 0xFF);
    length >>= 8;
  }
  hash.update(std::string_view(prefix, sizeof prefix));
  hash.update(content);
  std::uint64_t value = hash.finish();
  std::string out(16, '0');
  // Filled from the last digit back, so leading zeros stay: 0x2f gives fourteen zeros, then "2f".
  for (int i = 15; i >= 0; --i, value >>= 4)
    out[static_cast<std::size_t>(i)] = text::hex_digit(static_cast<unsigned>(value));
  return out;
}

std::uint64_t modified_millis(const struct stat& info) {
  if (info.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1000000;
}

FileVersion file_version(const struct stat& info, std::string_view content) {
  // The size comes from the metadata, not from the content, so both must describe the same state
  // of the file.
  return {modified_millis(info), static_cast<std::uint64_t>(info.st_size), content_fingerprint(content)};
}

}  // namespace talvo
