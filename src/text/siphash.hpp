#pragma once
// SipHash-1-3 (one compression round per block, three finalisation rounds), fed in pieces
// so a large document is hashed without copying it into one message.
#include <cstdint>
#include <string_view>

namespace talvo::text {

class SipHash13 {
 public:
  SipHash13(std::uint64_t key0, std::uint64_t key1);

  void update(std::string_view bytes);
  // The 64-bit hash of everything given so far. Call once.
  std::uint64_t finish();

 private:
  void compress(std::uint64_t block);

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // up to 7 pending bytes, little-endian
  unsigned tail_size_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace talvo::text
