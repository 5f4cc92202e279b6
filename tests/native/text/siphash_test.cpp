/*
 * Checks that SipHash13 gives one result however a message is split into updates, and that a
 * different key or a trailing zero byte changes it.
 */
#include "text/siphash.hpp"

#include <gtest/gtest.h>

#include <string>

namespace talvo::text {
namespace {

std::uint64_t hash_in_pieces(std::string_view bytes, std::size_t piece) {
  SipHash13 hash(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull);
  // The last piece may be shorter, since substr clamps it, and empty input makes no update at all.
  // A piece of 0 would never end the loop.
  for (std::size_t i = 0; i < bytes.size(); i += piece) hash.update(bytes.substr(i, piece));
  return hash.finish();
}

TEST(SipHash13Test, PiecesOfAnySizeHashLikeTheWhole) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i * 37);
  for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 100u}) {
    const std::string_view message(bytes.data(), length);
    const std::uint64_t whole = hash_in_pieces(message, 1000);
    for (std::size_t piece : {1u, 3u, 7u, 8u, 13u}) EXPECT_EQ(hash_in_pieces(message, piece), whole) << length;
  }
}

TEST(SipHash13Test, KeyAndLengthChangeTheHash) {
  SipHash13 a(0, 0), b(1, 0), c(0, 0);
  a.update("abc");
  b.update("abc");
  // The explicit length keeps the zero byte in the message; a plain literal would end before it
  // and equal the first one.
  c.update(std::string_view("abc\0", 4));
  const std::uint64_t ha = a.finish();
  EXPECT_NE(ha, b.finish());
  EXPECT_NE(ha, c.finish());
}

}  // namespace
}  // namespace talvo::text
