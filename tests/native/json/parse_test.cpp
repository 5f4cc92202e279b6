#include "json/json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "json/writer.hpp"

namespace talvo::json {
namespace {

// libstdc++'s std::hash<std::string> on 64-bit systems: MurmurHash-based, under a fixed
// seed that anyone can read. Each 8-byte block is mixed by a bijection and folded into the
// state by xor and multiplication, so a second block can always be picked that brings the
// state back to one chosen value: every key made so hashes the same.
constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ull;
constexpr std::uint64_t kSeed = 0xc70f6907ull;

std::uint64_t shift_mix(std::uint64_t v) { return v ^ (v >> 47); }  // its own inverse
std::uint64_t mix_block(std::uint64_t block) { return shift_mix(block * kMul) * kMul; }
std::uint64_t inverse(std::uint64_t odd) {
  std::uint64_t x = odd;  // right in 3 bits; each step doubles them
  for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
  return x;
}
std::uint64_t load(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// `count` distinct 16-byte keys, all ASCII (so any JSON text can hold them), that
// std::hash<std::string> maps to one value.
std::vector<std::string> colliding_keys(std::size_t count) {
  const std::uint64_t inv = inverse(kMul);
  constexpr std::uint64_t kLength = 16;
  const std::uint64_t start = kSeed ^ (kLength * kMul);
  constexpr std::uint64_t kTarget = 0x5a5a5a5a5a5a5a5aull;  // the state before the last multiplication
  std::vector<std::string> keys;
  for (std::uint64_t n = 0; keys.size() < count; ++n) {
    // A key is made only for a try that gives one: a string for each would cost more than the search.
    char head[8];
    for (std::size_t i = 0; i < 8; ++i) head[i] = static_cast<char>('a' + ((n >> (4 * i)) & 15));
    const std::uint64_t state = (start ^ mix_block(load(head))) * kMul;
    const std::uint64_t second = shift_mix((state ^ kTarget) * inv) * inv;
    if (second & 0x8080808080808080ull) continue;  // not ASCII: about 255 tries in 256
    std::string key(head, sizeof head);
    key.resize(kLength);
    std::memcpy(key.data() + 8, &second, 8);
    keys.push_back(std::move(key));
  }
  return keys;
}

// Keys of the same length that share nothing but their form.
std::vector<std::string> ordinary_keys(std::size_t count) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i) {
    std::string key = std::to_string(i);
    keys.push_back(std::string(16 - key.size(), 'k') + key);
  }
  return keys;
}

std::string object_of(const std::vector<std::string>& keys) {
  std::string text = "{";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) text += ',';
    append_quoted(text, keys[i]);
    text += ":" + std::to_string(i);
  }
  return text + "}";
}

constexpr std::size_t kKeys = 65536;

TEST(ParseTest, KeysBuiltToCollideCostNoMoreThanOrdinaryOnes) {
  const std::vector<std::string> colliding = colliding_keys(kKeys);
  const std::hash<std::string> standard;
  for (const std::string& key : colliding) ASSERT_EQ(standard(key), standard(colliding[0])) << "not a collision";

  for (const bool track : {false, true}) {
    std::size_t probes[2] = {0, 0};
    const std::vector<std::string>* sets[2] = {&colliding, nullptr};
    const std::vector<std::string> ordinary = ordinary_keys(kKeys);
    sets[1] = &ordinary;
    for (int kind = 0; kind < 2; ++kind) {
      auto value = parse(object_of(*sets[kind]), {.track_duplicate_keys = track, .key_probes = &probes[kind]});
      ASSERT_TRUE(value.ok()) << value.error();
      ASSERT_EQ(value->size(), kKeys);
      EXPECT_EQ((*value)[(*sets[kind])[kKeys - 1]], kKeys - 1);
    }
    // One shared hash would walk past every earlier key: kKeys² / 2 probes, some two
    // billion. Keys that cannot be aimed at a bucket meet about one each.
    EXPECT_LT(probes[0], 3 * kKeys) << "track " << track;
    EXPECT_LT(probes[0], 2 * probes[1] + kKeys / 8) << "track " << track;
  }
}

TEST(ParseTest, RepeatedKeysAmongCollidingOnesAreStillFound) {
  std::vector<std::string> keys = colliding_keys(64);
  keys.push_back(keys[40]);
  keys.push_back(keys[3]);
  const std::string text = object_of(keys);

  auto bridge = parse(text, {.track_duplicate_keys = false});
  ASSERT_TRUE(bridge.ok()) << bridge.error();
  ASSERT_EQ(bridge->size(), 64u);
  // The last value wins, in the key's first place.
  EXPECT_EQ(bridge->begin().key(), keys[0]);
  EXPECT_EQ((*bridge)[keys[40]], 64);
  EXPECT_EQ((*bridge)[keys[3]], 65);

  auto file = parse(text, {.track_duplicate_keys = true});
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ((*file)[std::string(kDuplicateKeysMember)], Value::array({keys[40], keys[3]}));
  EXPECT_EQ((*file)[keys[40]], 40);
}


// Values alike in kind as well as in content (nlohmann's == holds 1 and 1u equal).
void expect_same(const Value& got, const Value& expected, const std::string& where) {
  ASSERT_EQ(got.type(), expected.type()) << where;
  if (got.is_object()) {
    ASSERT_EQ(got.size(), expected.size()) << where;
    auto e = expected.begin();
    for (auto g = got.begin(); g != got.end(); ++g, ++e) {
      ASSERT_EQ(g.key(), e.key()) << where;
      expect_same(g.value(), e.value(), where + "." + g.key());
    }
  } else if (got.is_array()) {
    ASSERT_EQ(got.size(), expected.size()) << where;
    for (std::size_t i = 0; i < got.size(); ++i) expect_same(got[i], expected[i], where + "[" + std::to_string(i) + "]");
  } else {
    EXPECT_EQ(got, expected) << where;
  }
}

TEST(ParseTest, ReadsWhatNlohmannsReaderReadsAndRefusesWhatItRefuses) {
  std::string long_text = "\"";
  for (int i = 0; i < 20000; ++i) long_text += "Ligne d’été \\u00e9 \\n\\\" \xF0\x9F\x98\x80 ";
  long_text += "\"";
  const std::string read[] = {
      R"("plain")", "\"\xC3\xA9 \xE2\x80\x99 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF\"",
      R"("\" \\ \/ \b \f \n \r \t")", R"("\u00e9\u2019\ud83d\ude00\u0000\uD83D\uDE00\uFFFF")",
      R"("")", "0", "-0", "7", "-7", "123456789012345678", "-123456789012345678", "1234567890123456789",
      "18446744073709551615", "18446744073709551616", "-9223372036854775808", "1.5", "1e3", "-1.25E-2", "0.0",
      "true", "false", "null", "[]", "{}", " \t\r\n[ 1 , [ ] , { } , \"x\" , true ] \n",
      R"({"a":{"b":[1,{"c":null}],"":""},"d":"e","n":-3,"f":2.5})", "[[[[[]]]]]", long_text,
  };
  for (const std::string& text : read) {
    auto got = parse(text);
    ASSERT_TRUE(got.ok()) << text.substr(0, 80) << ": " << got.error();
    expect_same(*got, Value::parse(text), text.substr(0, 80));
  }
  const std::string refused[] = {
      R"("\u12")", R"("a)", "\"\x01\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"",
      "\"\xE2\x80\"", "\"\x80\"", "01", "-", "-01", "1.", ".5", "[1,]", R"({"a":1,})", R"({"a" 1})", "[1 2]",
      "tru", "nulll", "[1]]", "{\"a\":}", R"("\ud800")", R"("\udc00\ud800")", R"("\x")", "[", "{\"a\"", "\"a\" \"b\"",
  };
  for (const std::string& text : refused) {
    EXPECT_FALSE(parse(text).ok()) << text;
    EXPECT_FALSE(Value::accept(text)) << text;
  }
}

}  // namespace
}  // namespace talvo::json
