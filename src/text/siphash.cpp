/*
 * Hashes a byte stream in 8-byte little-endian blocks, keeping four words of state between calls.
 * update() first fills up the tail left by an earlier call, then absorbs whole blocks, then keeps
 * the leftover bytes as the new tail, so the hash does not depend on how the input was split.
 * finish() mixes in the last block and changes the state, so no call may follow it.
 */
#include "text/siphash.hpp"

#include <bit>
#include <cstring>

namespace talvo::text {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

// One message block, with SipHash-1-3's single compression round.
inline void absorb(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3, std::uint64_t block) {
  v3 ^= block;
  round(v0, v1, v2, v3);
  v0 ^= block;
}

inline std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

}  // namespace

SipHash13::SipHash13(std::uint64_t key0, std::uint64_t key1)
    : v0_(key0 ^ 0x736f6d6570736575ull),
      v1_(key1 ^ 0x646f72616e646f6dull),
      v2_(key0 ^ 0x6c7967656e657261ull),
      v3_(key1 ^ 0x7465646279746573ull) {}

void SipHash13::compress(std::uint64_t block) { absorb(v0_, v1_, v2_, v3_, block); }

void SipHash13::update(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  length_ += n;
  // Ends with either an empty tail or no input left, so the block loop below never overtakes
  // pending bytes.
  while (tail_size_ != 0 && n != 0) {
    tail_ |= std::uint64_t{*p++} << (8 * tail_size_);
    --n;
    if (++tail_size_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_size_ = 0;
    }
  }
  // The state stays in registers over the bulk of the bytes: stores to the members
  // would be reloaded after every block, since `p` may point anywhere.
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  for (; n >= 8; n -= 8, p += 8) absorb(v0, v1, v2, v3, load_le64(p));
  v0_ = v0;
  v1_ = v1;
  v2_ = v2;
  v3_ = v3;
  for (; n != 0; --n) tail_ |= std::uint64_t{*p++} << (8 * tail_size_++);
}

std::uint64_t SipHash13::finish() {
  // At most 7 bytes are pending, which leaves the top byte for the length modulo 256: "abc" gives
  // 0x0300000000636261.
  compress(tail_ | (length_ << 56));
  v2_ ^= 0xff;
  for (int i = 0; i < 3; ++i) round(v0_, v1_, v2_, v3_);
  return v0_ ^ v1_ ^ v2_ ^ v3_;
}

}  // namespace talvo::text
