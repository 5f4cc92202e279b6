/*
 * Checks the JSON reader and writer, mostly through small record types whose field tables describe
 * both directions. A text goes through parse to a Value, read_record follows a table to fill a
 * struct, and record_text follows the same table to write it back. The Source sets how strict
 * reading is: File turns on duplicate tracking and refuses a repeated known key, while Bridge
 * takes its last value. The later tests take parse, the integer readers, the quoting and the
 * Writer one by one.
 */
#include "json/record_reader.hpp"

#include <gtest/gtest.h>

#include <iterator>

#include "json/writer.hpp"

namespace talvo::json {
namespace {

struct Pair {
  std::string id, content;
  std::optional<std::string> template_type;
};

// The order here is also the order of the array form. Optional lets a key be missing or null in an
// object, but the array form still needs its slot: ["a","b"] is refused with length 2 and
// ["a","b",null] is read.
constexpr Field<Pair> kPairFields[] = {
    {"documentId", Required, into<&Pair::id, read_text>},
    {"content", Required, into<&Pair::content, read_text>},
    {"templateType", Optional, into<&Pair::template_type, read_text>},
};
// The name given here shows up in error texts, as in "expected struct Pair".
constexpr RecordShape<Pair> kPair{"Pair", kPairFields};

// Takes a text through both stages. A syntax error from parse and a shape error from read_record
// come back in the same string, so one table of cases can hold both kinds.
Result<Pair, std::string> read_pair(std::string_view text, Source source, const RecordShape<Pair>& shape = kPair) {
  // Tracking has to match the source: without it parse keeps only the last of two equal keys, and
  // read_record could no longer see that a file repeated one.
  auto value = parse(text, {.track_duplicate_keys = source == Source::File});
  if (!value) return fail(std::move(value.error()));
  return read_record(*value, shape, source);
}

TEST(RecordReaderTest, AcceptsBothForms) {
  struct Case {
    const char* text;
    const char* id;
    std::optional<std::string> template_type;
  };
  const Case cases[] = {
      {R"({"documentId":"a","content":"b"})", "a", std::nullopt},
      {R"({"content":"b","documentId":"a","templateType":null})", "a", std::nullopt},
      {R"({"documentId":"a","content":"b","templateType":"novel","extra":{"deep":[1,2]}})", "a", "novel"},
      {R"(["a","b",null])", "a", std::nullopt},
      {R"(["a","b","poem"])", "a", "poem"},
      {" \t\r\n{\"documentId\":\"a\",\"content\":\"b\"} \n\t\r", "a", std::nullopt},
  };
  for (const Case& c : cases) {
    // These forms are common ground, so both sources must give the same record, with the unknown
    // key "extra" skipped.
    for (const Source source : {Source::Bridge, Source::File}) {
      auto pair = read_pair(c.text, source);
      ASSERT_TRUE(pair.ok()) << c.text << ": " << pair.error();
      EXPECT_EQ(pair->id, c.id);
      EXPECT_EQ(pair->content, "b");
      EXPECT_EQ(pair->template_type, c.template_type);
    }
  }
}

TEST(RecordReaderTest, RefusesWithTheReadersText) {
  struct Case {
    const char* text;
    Source source;
    const char* expected;  // a part of the error text
  };
  // The same fault can read differently by source: a fourth array element is "expected fewer
  // elements in array" on the bridge and "trailing characters" in a file.
  const Case cases[] = {
      {R"({"documentId":"a"})", Source::Bridge, "missing field `content`"},
      {R"({"documentId":5,"content":"b"})", Source::Bridge, "invalid type: integer `5`, expected a string"},
      {R"({"documentId":null,"content":"b"})", Source::Bridge, "invalid type: null"},
      {R"({"documentId":"a","content":"b","templateType":7})", Source::Bridge, "expected a string"},
      {R"(["a","b"])", Source::Bridge, "invalid length 2, expected struct Pair with 3 elements"},
      {R"(["a","b",null,1])", Source::Bridge, "expected fewer elements in array"},
      {R"(["a","b",null,1])", Source::File, "trailing characters"},
      {R"("a")", Source::Bridge, "invalid type: string \"a\", expected struct Pair"},
      {R"({"documentId":"a","documentId":"c","content":"b"})", Source::File, "duplicate field `documentId`"},
      {R"({"documentId":"a","content":"b"} x)", Source::File, "trailing characters"},
      {"\xEF\xBB\xBF{\"documentId\":\"a\",\"content\":\"b\"}", Source::File, "byte-order mark"},
      {"{\"documentId\":\"\xFF\",\"content\":\"b\"}", Source::File, "UTF-8"},
      {"", Source::File, "EOF"},
  };
  for (const Case& c : cases) {
    auto pair = read_pair(c.text, c.source);
    ASSERT_FALSE(pair.ok()) << c.text;
    EXPECT_NE(pair.error().find(c.expected), std::string::npos) << c.text << " -> " << pair.error();
  }
}

// Two fields of one type: each key reads into its own member, and the table's order alone
// is the array form's order.
TEST(RecordReaderTest, EachKeyStaysWithItsMemberInAnyTableOrder) {
  // With content first, the array ["x","y",null] gives content "x" and id "y", the reverse of
  // kPairFields. The object form must not change, since it goes by key.
  constexpr static Field<Pair> kSwappedFields[] = {kPairFields[1], kPairFields[0], kPairFields[2]};
  constexpr static RecordShape<Pair> kSwapped{"Pair", kSwappedFields};
  for (const Source source : {Source::Bridge, Source::File}) {
    for (const RecordShape<Pair>* shape : {&kPair, &kSwapped}) {
      auto object = read_pair(R"({"content":"c","documentId":"d"})", source, *shape);
      ASSERT_TRUE(object.ok()) << object.error();
      EXPECT_EQ(object->id, "d");
      EXPECT_EQ(object->content, "c");
      // The error names the absent key, not the one at some position, so it is the same under both
      // tables.
      auto missing = read_pair(R"({"documentId":"d"})", source, *shape);
      ASSERT_FALSE(missing.ok());
      EXPECT_EQ(missing.error(), "missing field `content`");
    }
    auto declared = read_pair(R"(["x","y",null])", source);
    auto swapped = read_pair(R"(["x","y",null])", source, kSwapped);
    ASSERT_TRUE(declared.ok() && swapped.ok());
    EXPECT_EQ(declared->id, "x");
    EXPECT_EQ(declared->content, "y");
    EXPECT_EQ(swapped->content, "x");
    EXPECT_EQ(swapped->id, "y");
  }
}

TEST(RecordReaderTest, UnknownKeysMayRepeatButKnownOnesMayNot) {
  // Tracking is on here and sees "x" twice, yet only a repeat of a key in the table is an error.
  EXPECT_TRUE(read_pair(R"({"x":1,"x":2,"documentId":"a","content":"b"})", Source::File).ok());
  // On the bridge the last one wins, as in the page's own JSON.
  auto pair = read_pair(R"({"documentId":"a","documentId":"c","content":"b"})", Source::Bridge);
  ASSERT_TRUE(pair.ok());
  EXPECT_EQ(pair->id, "c");
}

// Objects past a few members find their keys another way than small ones; both must agree.
TEST(RecordReaderTest, DuplicatesAreFoundInObjectsOfAnySize) {
  for (const int unknown : {0, 3, 15, 16, 40, 100000}) {
    SCOPED_TRACE(unknown);
    std::string text = "{\"documentId\":\"a\"";
    for (int i = 0; i < unknown; ++i) text += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
    // The repeat comes last, after all the unknown keys, so it is found only if the first key is
    // still known by then. A file is refused, and the bridge ends with "c".
    text += ",\"content\":\"b\",\"documentId\":\"c\"}";
    auto file = read_pair(text, Source::File);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error(), "duplicate field `documentId`");
    auto bridge = read_pair(text, Source::Bridge);
    ASSERT_TRUE(bridge.ok()) << bridge.error();
    EXPECT_EQ(bridge->id, "c");
  }
}

// Every kind of binding, so that a table that reads a record also writes it back.
enum class Tone { Warm, Cold };
// Used in both directions: "cold" reads as Tone::Cold, and Tone::Cold is written as "cold".
constexpr Name<Tone> kTones[] = {{"warm", Tone::Warm}, {"cold", Tone::Cold}};

struct Shelf {
  std::uint32_t count = 0;
  bool open = false;
  Tone tone = Tone::Warm;
  std::optional<Pair> first;
  std::vector<Pair> pairs;
  std::string label;  // written under "more", as a member of its own record
};

// These fields bind members of Shelf itself, so the inner object "more" fills the same struct and
// needs no type of its own.
constexpr Field<Shelf> kMoreFields[] = {{"label", Required, into<&Shelf::label, read_text>}};
constexpr RecordShape<Shelf> kMore{"More", kMoreFields};

constexpr Field<Shelf> kShelfFields[] = {
    {"count", Required, into<&Shelf::count, read_u32>},
    {"open", Required, into<&Shelf::open, read_bool>},
    {"tone", Required, into<&Shelf::tone, read_name<kTones>>},
    {"first", Optional, into<&Shelf::first, nested<kPair>>},
    {"pairs", Required, into<&Shelf::pairs, sequence<kPair>>},
    {"more", Required, members_in<kMore>},
};
// kPair and kMore are reached from this table, so one call reads or writes the whole tree.
constexpr RecordShape<Shelf> kShelf{"Shelf", kShelfFields};

TEST(RecordWriterTest, WritesEveryFieldInTableOrderAndReadsItBack) {
  // The values sit at edges: the largest 32-bit count, an empty optional, an empty string, and
  // content with a line feed and quotes that must be escaped.
  const Shelf shelf{.count = 4294967295u,
                    .open = true,
                    .tone = Tone::Cold,
                    .first = std::nullopt,
                    .pairs = {Pair{"a", "b\n\"c\"", std::nullopt}, Pair{"d", "", "poem"}},
                    .label = "\u00E9t\u00E9"};
  const std::string text = record_text(shelf, kShelf);
  EXPECT_EQ(text,
            R"({"count":4294967295,"open":true,"tone":"cold","first":null,"pairs":[)"
            R"({"documentId":"a","content":"b\n\"c\"","templateType":null},)"
            R"({"documentId":"d","content":"","templateType":"poem"}],"more":{"label":")"
            "\u00E9t\u00E9\"}}");
  for (const Source source : {Source::Bridge, Source::File}) {
    auto value = parse(text, {.track_duplicate_keys = source == Source::File});
    ASSERT_TRUE(value.ok());
    auto read = read_record(*value, kShelf, source);
    ASSERT_TRUE(read.ok()) << read.error();
    // Shelf has no equality operator, so writing the record again and comparing texts checks all
    // its fields at once.
    EXPECT_EQ(record_text(*read, kShelf), text);
    EXPECT_EQ(read->pairs.size(), 2u);
    EXPECT_EQ(read->label, shelf.label);
  }
  // The shelf above has no first, so this copy covers a nested record held in an optional.
  Shelf with_first = shelf;
  with_first.first = Pair{"x", "y", std::nullopt};
  EXPECT_NE(record_text(with_first, kShelf).find(R"("first":{"documentId":"x","content":"y","templateType":null})"),
            std::string::npos);
}

// Only written in these tests, but a field is bound through its reader, so the table needs
// read_float too.
struct Scale {
  float size = 0;
};
Result<float, std::string> read_float(const Value* value) { return value->get<float>(); }
constexpr Field<Scale> kScaleFields[] = {{"size", Required, into<&Scale::size, read_float>}};
constexpr RecordShape<Scale> kScale{"Scale", kScaleFields};

TEST(RecordWriterTest, WritesNumbersWithAFractionAsTheShortestTextThatReadsBack) {
  // The shortest text must be sought for a float: widened to double, 1.15f is about 1.1499999762
  // and would print as a long tail of digits. A whole value such as 12.0f gets no decimal point.
  EXPECT_EQ(record_text(Scale{1.15f}, kScale), R"({"size":1.15})");
  EXPECT_EQ(record_text(Scale{12.0f}, kScale), R"({"size":12})");
  EXPECT_EQ(record_text(Scale{-0.5f}, kScale), R"({"size":-0.5})");
}

TEST(JsonParseTest, TheBridgeKeepsTheLastValueInTheKeysFirstPlace) {
  // With one key between, {"a":1,"k0":0,"a":{"x":[2]},"a":3} becomes {"a":3,"k0":0}. Forty keys
  // try the same in a larger object.
  for (const int before : {1, 40}) {
    std::string text = "{\"a\":1";
    std::string expected = "{\"a\":3";
    for (int i = 0; i < before; ++i) {
      text += ",\"k" + std::to_string(i) + "\":0";
      expected += ",\"k" + std::to_string(i) + "\":0";
    }
    // The middle value is an object, so a whole subtree has to be replaced, not just a number.
    text += ",\"a\":{\"x\":[2]},\"a\":3}";
    expected += "}";
    auto value = parse(text, {.track_duplicate_keys = false});
    ASSERT_TRUE(value.ok()) << value.error();
    // Comparing the dumped text checks the order of the keys as well as their values.
    EXPECT_EQ(value->dump(), expected);
  }
}

// Reading an object costs the same per member whatever its size: half a million members
// are read whole, in order.
TEST(JsonParseTest, ReadsObjectsWithManyMembers) {
  constexpr int kMembers = 500000;
  std::string text = "{\"args\":{";
  for (int i = 0; i < kMembers; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\":" + std::to_string(i);
  text += "}}";
  for (const bool file : {true, false}) {
    auto value = parse(text, {.track_duplicate_keys = file});
    ASSERT_TRUE(value.ok()) << value.error();
    const Value& args = (*value)["args"];
    ASSERT_EQ(args.size(), std::size_t{kMembers});
    EXPECT_EQ(args.begin().key(), "0");
    // The last key is "499999" only if members keep the order of the text; sorted as strings,
    // "99999" would come last.
    EXPECT_EQ(std::prev(args.end()).key(), std::to_string(kMembers - 1));
    EXPECT_EQ(std::prev(args.end()).value(), kMembers - 1);
  }
}

TEST(JsonParseTest, TheBridgeReadsALoneSurrogateAsTheReplacementCharacter) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {R"("a\ud83d")", "a\xEF\xBF\xBD"},
      {R"("\ud83db")", "\xEF\xBF\xBD" "b"},
      {R"("\uDE00x")", "\xEF\xBF\xBDx"},
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"("\ud83d\ude00\ude00")", "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
      {R"("\ud83d\n\u0041")", "\xEF\xBF\xBD\nA"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\\ud800")", "\\ud800"},
      {R"("\\\ud800")", "\\\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    auto value = parse(c.text, {.track_duplicate_keys = false, .replace_lone_surrogates = true});
    ASSERT_TRUE(value.ok()) << c.text << " -> " << value.error();
    EXPECT_EQ(value->get<std::string>(), c.expected) << c.text;
  }
  // Keys go through the same replacement as values.
  auto keyed = parse(R"({"\udc00":"\ud800"})", {.track_duplicate_keys = false, .replace_lone_surrogates = true});
  ASSERT_TRUE(keyed.ok());
  EXPECT_EQ(keyed->dump(), "{\"\xEF\xBF\xBD\":\"\xEF\xBF\xBD\"}");
  // The program's own files are written as UTF-8: an escaped lone half there is refused.
  auto file = parse(R"("a\ud83d")");
  ASSERT_FALSE(file.ok());
  EXPECT_NE(file.error().find("surrogate"), std::string::npos);
}

TEST(JsonParseTest, LimitsNesting) {
  // The limit is exact: 128 open arrays are read and 129 are refused.
  const std::string ok = std::string(128, '[') + std::string(128, ']');
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  EXPECT_TRUE(parse(ok).ok());
  auto refused = parse(deep);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("recursion limit"), std::string::npos);
  // Never closed, so it would be refused anyway; what counts is that parse returns an error
  // instead of running down the stack.
  EXPECT_FALSE(parse(std::string(100000, '[')).ok());
}

TEST(JsonNumberTest, UnsignedIntegersOnly) {
  struct Case {
    const char* text;
    bool u64_ok;
    bool u32_ok;
  };
  // The limits are tried on both sides: 4294967296 is one too many for 32 bits,
  // 18446744073709551616 one too many for 64. 1.0 and 1e3 are whole in value but are refused for
  // how they are written, and so is -0.
  const Case cases[] = {
      {"0", true, true},
      {"4294967295", true, true},
      {"4294967296", true, false},
      {"18446744073709551615", true, false},
      {"18446744073709551616", false, false},
      {"-1", false, false},
      {"-0", false, false},
      {"1.0", false, false},
      {"1e3", false, false},
      {"\"5\"", false, false},
      {"null", false, false},
  };
  for (const Case& c : cases) {
    auto v = parse(c.text);
    // Each text is valid JSON, even the number past 64 bits, so a refusal below comes from the
    // integer readers and not from parse.
    ASSERT_TRUE(v.ok()) << c.text;
    EXPECT_EQ(read_u64(&*v).ok(), c.u64_ok) << c.text;
    EXPECT_EQ(read_u32(&*v).ok(), c.u32_ok) << c.text;
  }
}

TEST(JsonWriterTest, EscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(quoted("é\t/\x7f\"\\\b\f\n\r\x01\x1f"), "\"é\\t/\x7f\\\"\\\\\\b\\f\\n\\r\\u0001\\u001f\"");
  // A byte that is not UTF-8 becomes the replacement character. The literals are split because b
  // is a hex digit and would be taken into the escape before it.
  EXPECT_EQ(quoted("a\xFF" "b"), "\"a\xEF\xBF\xBD" "b\"");
}

// The plain escape, one byte at a time, that the word-at-a-time scan must agree with.
std::string reference_quoted(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    // Where char is signed, the bytes of accented letters are negative and would pass for control
    // characters in the test against 0x20.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (u < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 0xF];
        } else {
          // Bytes from 0x80 up are copied unchecked, so this form agrees with quoted only on valid
          // UTF-8.
          out += c;
        }
    }
  }
  return out + "\"";
}

// Some multi-byte pieces hold a byte that is an escaped one with its top bit set: 0xA2 is the
// quote 0x22 plus 0x80. A scan that dropped that bit would escape it wrongly. The zero byte is
// built by count, since a literal would give an empty string.
TEST(JsonWriterTest, EscapesAgreeWithTheByteByByteFormAtEveryOffset) {
  // The bytes that need escaping and their neighbours in value, each at every place of an
  // 8-byte word.
  const std::vector<std::string> pieces = {"\"", "\\", "\b", "\t", "\n", "\f", "\r", "\x01", "\x1f", std::string(1, '\0'),
                                           " ", "!", "#", "[", "]", "\x7f", "\xC3\xA2", "\xC2\xA2", "\xE2\x80\x9C"};
  std::string all;
  for (const std::string& piece : pieces) all += piece;
  for (std::size_t before = 0; before <= 9; ++before) {
    for (const std::string& piece : pieces) {
      // Nine bytes follow the piece so that it starts inside a full word, not in the short rest at
      // the end. With seven before it, a three-byte piece crosses from one word into the next.
      const std::string text = std::string(before, 'a') + piece + std::string(9, 'b');
      EXPECT_EQ(json::quoted(text), reference_quoted(text)) << before << " " << ::testing::PrintToString(piece);
    }
    // Here several bytes in one word need escaping. The pieces make 23 bytes together, so the
    // second copy falls at other places in its words than the first.
    const std::string run = std::string(before, 'a') + all + all + std::string(before, 'z');
    EXPECT_EQ(json::quoted(run), reference_quoted(run)) << before;
  }
  std::string appended = "[";
  // append_quoted adds to what the string already holds, so the bracket must survive. The only
  // escape comes after 3000 plain bytes.
  append_quoted(appended, std::string(3000, 'x') + "\n");
  appended += "]";
  EXPECT_EQ(appended, "[" + reference_quoted(std::string(3000, 'x') + "\n") + "]");
}

TEST(JsonWriterTest, PrettyFormUsesTwoSpacesAndEndsWithALineFeed) {
  Writer w(Writer::Style::Pretty);
  w.begin_object();
  w.key("schemaVersion").number(std::uint64_t{1});
  w.key("activeDocumentId").null();
  // Calls chain because each returns the writer, and each begin needs its own end.
  w.key("migrations").begin_object().key("recoveryDraftV1").null().end_object();
  w.key("documents").begin_array().end_array();
  w.end_object();
  // finish is called on an rvalue, so the writer is spent afterwards. The empty array stays on one
  // line, and the closing line feed belongs to this style alone.
  EXPECT_EQ(std::move(w).finish(),
            "{\n"
            "  \"schemaVersion\": 1,\n"
            "  \"activeDocumentId\": null,\n"
            "  \"migrations\": {\n"
            "    \"recoveryDraftV1\": null\n"
            "  },\n"
            "  \"documents\": []\n"
            "}\n");
}

TEST(JsonWriterTest, CompactFormHasNoSpaces) {
  Writer w;
  // The writer places the commas itself, between members and between elements, and none after an
  // opening bracket.
  w.begin_array().begin_object().key("a").string("x").key("b").boolean(false).end_object().begin_object().end_object().end_array();
  EXPECT_EQ(std::move(w).finish(), R"([{"a":"x","b":false},{}])");
}

}  // namespace
}  // namespace talvo::json
