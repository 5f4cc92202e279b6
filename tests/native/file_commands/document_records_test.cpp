/*
 * Pins the JSON that passes between the native side and the page: how records are written, and how
 * a file version and a save request are read back. Reading takes two steps, text to a json::Value
 * first and then a reader that returns either a record or an error text. The middle tests look for
 * a telling part of that text, the last one compares it whole. A record may arrive as an object or
 * as an array in declared order, and its source, bridge or file, changes some refusals.
 */
#include "file_commands/document_records.hpp"

#include <gtest/gtest.h>

#include "file_commands/command_error.hpp"
#include "json/parsed.hpp"

namespace talvo {
namespace {

using test_support::parsed;

// Its values are spelled out again in the expected strings below, so a change here has to be made
// there too.
const FileVersion kVersion{1700000000123, 42, "0123456789abcdef"};

TEST(DocumentRecordsTest, RecordsAreWrittenCompactInDeclaredOrder) {
  EXPECT_EQ(to_json(kVersion), R"({"modifiedMillis":1700000000123,"size":42,"fingerprint":"0123456789abcdef"})");
  // The byte order mark goes out as it is, while the newline, tab and quotes are escaped, so the
  // content reaches the page with nothing dropped.
  EXPECT_EQ(to_json(OpenedDocument{"/d/a.md", "a.md", "\uFEFF# Titre\n\t\"x\"", kVersion}),
            "{\"path\":\"/d/a.md\",\"name\":\"a.md\",\"content\":\"\uFEFF# Titre\\n\\t\\\"x\\\"\","
            "\"version\":{\"modifiedMillis\":1700000000123,\"size\":42,\"fingerprint\":\"0123456789abcdef\"}}");
  // The largest 64-bit unsigned size must keep every digit; passing through a double would round
  // it to 18446744073709551616.
  EXPECT_EQ(to_json(SavedDocument{"/d/a.md", "a.md", {0, 18446744073709551615ull, ""}}),
            R"({"path":"/d/a.md","name":"a.md","version":{"modifiedMillis":0,"size":18446744073709551615,"fingerprint":""}})");
  EXPECT_EQ(to_json(SaveTarget{"/d/b.md", "b.md", false}), R"({"path":"/d/b.md","name":"b.md","exists":false})");
  EXPECT_EQ(to_json(make_command_error("not_authorized", "Ce chemin n’a pas été choisi explicitement dans Talvo.")),
            R"({"code":"not_authorized","message":"Ce chemin n’a pas été choisi explicitement dans Talvo."})");
}

TEST(DocumentRecordsTest, PathsThatAreNotUtf8AreWrittenLossily) {
  // The byte 0xFF cannot occur in UTF-8, so U+FFFD takes its place and the JSON stays valid text.
  // The path written is then no longer the one on disk and cannot be used to find the file again.
  EXPECT_EQ(to_json(SaveTarget{"/d/\xFF.md", "Document", true}),
            "{\"path\":\"/d/\uFFFD.md\",\"name\":\"Document\",\"exists\":true}");
}

TEST(DocumentRecordsTest, FileVersionReadsObjectOrArrayWithStrictIntegers) {
  struct Case {
    const char* json;
    bool accepted;
    const char* reason_part;
  };
  // An integer is judged by how it is written, not by its value: 1.0, 1e3 and -0 are refused
  // although each is a whole number. The upper end is 2^64 - 1, so 18446744073709551615 passes and
  // one more fails. Object keys may come in any order and unknown ones are ignored, but letter
  // case counts, which makes "ModifiedMillis" a missing field.
  const Case cases[] = {
      {R"({"modifiedMillis":5,"size":6,"fingerprint":"x"})", true, ""},
      {R"({"fingerprint":"x","size":6,"modifiedMillis":5,"extra":[1]})", true, ""},
      {R"([5,6,"x"])", true, ""},
      {R"({"modifiedMillis":18446744073709551615,"size":0,"fingerprint":""})", true, ""},
      {R"({"modifiedMillis":-1,"size":6,"fingerprint":"x"})", false, "u64"},
      {R"({"modifiedMillis":-0,"size":6,"fingerprint":"x"})", false, "u64"},
      {R"({"modifiedMillis":1.5,"size":6,"fingerprint":"x"})", false, "u64"},
      {R"({"modifiedMillis":1.0,"size":6,"fingerprint":"x"})", false, "u64"},
      {R"({"modifiedMillis":1e3,"size":6,"fingerprint":"x"})", false, "u64"},
      {R"({"modifiedMillis":18446744073709551616,"size":6,"fingerprint":"x"})", false, "u64"},
      {R"({"modifiedMillis":"5","size":6,"fingerprint":"x"})", false, "u64"},
      {R"({"modifiedMillis":5,"size":null,"fingerprint":"x"})", false, "u64"},
      {R"({"modifiedMillis":5,"size":6,"fingerprint":7})", false, "a string"},
      {R"({"modifiedMillis":5,"size":6})", false, "missing field `fingerprint`"},
      {R"({"ModifiedMillis":5,"size":6,"fingerprint":"x"})", false, "missing field `modifiedMillis`"},
      {R"([5,6])", false, "struct FileVersion with 3 elements"},
      {R"([5,6,"x",7])", false, "fewer elements in array"},
      {R"("x")", false, "struct FileVersion"},
      {R"(null)", false, "struct FileVersion"},
  };
  for (const Case& c : cases) {
    const auto read = read_file_version(parsed(c.json));
    EXPECT_EQ(read.ok(), c.accepted) << c.json;
    if (read.ok()) continue;
    EXPECT_NE(read.error().find(c.reason_part), std::string::npos) << c.json << " -> " << read.error();
  }
  // The fingerprint is accepted as any string and kept as given; its form is not checked on
  // reading.
  EXPECT_EQ(*read_file_version(parsed(R"([5,6,"not hex"])")), (FileVersion{5, 6, "not hex"}));
}

TEST(DocumentRecordsTest, SaveRequestReadsBothFormsAndAbsentVersionAlike) {
  // An object may leave the version out or give null. An array has only positions to go by, so
  // null must hold the third place, or the boolean would slide into it.
  const char* absent[] = {
      R"({"path":"/a.md","content":"x","allowOverwrite":false})",
      R"({"path":"/a.md","content":"x","expectedVersion":null,"allowOverwrite":false,"extra":1})",
      R"(["/a.md","x",null,false])",
  };
  for (const char* json : absent) {
    const auto read = read_save_document_request(parsed(json));
    ASSERT_TRUE(read.ok()) << json;
    EXPECT_EQ(read->path, "/a.md");
    EXPECT_EQ(read->content, "x");
    EXPECT_FALSE(read->expected_version);
    EXPECT_FALSE(read->allow_overwrite);
  }
  // The nested version may be an array as well, and empty content is a valid document, not a
  // missing field.
  const auto with_version =
      read_save_document_request(parsed(R"(["/a.md","",[1,2,"f"],true])"));
  ASSERT_TRUE(with_version.ok());
  EXPECT_EQ(with_version->expected_version, (FileVersion{1, 2, "f"}));
  EXPECT_TRUE(with_version->allow_overwrite);
}

TEST(DocumentRecordsTest, SaveRequestRefusals) {
  struct Case {
    const char* json;
    const char* reason_part;
  };
  // Only the version is optional. Once present it has to be complete, so {"size":1} refuses the
  // whole request instead of being treated as absent.
  const Case cases[] = {
      {R"({"path":"/a.md","content":"x"})", "missing field `allowOverwrite`"},
      {R"({"content":"x","allowOverwrite":true})", "missing field `path`"},
      {R"({"path":"/a.md","content":null,"allowOverwrite":true})", "a string"},
      {R"({"path":"/a.md","content":"x","allowOverwrite":"true"})", "a boolean"},
      {R"({"path":"/a.md","content":"x","expectedVersion":{"size":1},"allowOverwrite":true})", "missing field"},
      {R"({"path":"/a.md","content":"x","expectedVersion":[1,-2,"f"],"allowOverwrite":true})", "u64"},
      {R"(["/a.md","x",false])", "struct SaveDocumentRequest with 4 elements"},
      {R"(["/a.md","x",null,false,1])", "fewer elements in array"},
      {R"(42)", "struct SaveDocumentRequest"},
  };
  for (const Case& c : cases) {
    const auto read = read_save_document_request(parsed(c.json));
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_NE(read.error().find(c.reason_part), std::string::npos) << c.json << " -> " << read.error();
  }
}

// The error text of a reader, or "accepted".
template <auto Read>
std::string refusal(const json::Value& value, json::Source source) {
  // The readers return different record types, so the outcome is reduced to a string and both can
  // share one table.
  const auto read = Read(value, source);
  return read ? std::string("accepted") : read.error();
}

// The whole text of each refusal, as the page and the logs see it.
TEST(DocumentRecordsTest, RefusalTextsAreExact) {
  using json::Source;
  // With the reader as a template argument, each instance is an ordinary function of the same
  // signature, which the table can hold as a pointer.
  constexpr auto version = refusal<read_file_version>;
  constexpr auto request = refusal<read_save_document_request>;
  struct Case {
    std::string (*read)(const json::Value&, Source);
    Source source;
    const char* json;
    const char* error;
  };
  // An array that is too long is an "invalid length" from the bridge but "trailing characters"
  // from a file, also when it is the nested version. The nested reader's error comes out
  // unchanged, without naming the field it was found in. For the version {"size":1} two fields are
  // missing, and the first in declared order, modifiedMillis, is the one named.
  const Case cases[] = {
      {version, Source::Bridge, R"("x")", R"(invalid type: string "x", expected struct FileVersion)"},
      {version, Source::Bridge, R"(null)", "invalid type: null, expected struct FileVersion"},
      {version, Source::Bridge, R"({"modifiedMillis":"5","size":6,"fingerprint":"x"})",
       R"(invalid type: string "5", expected u64)"},
      {version, Source::Bridge, R"({"modifiedMillis":5,"size":-1,"fingerprint":"x"})",
       "invalid value: integer `-1`, expected u64"},
      {version, Source::Bridge, R"({"modifiedMillis":5,"size":1.5,"fingerprint":"x"})",
       "invalid type: floating point `1.5`, expected u64"},
      {version, Source::Bridge, R"({"modifiedMillis":5,"size":6,"fingerprint":7})",
       "invalid type: integer `7`, expected a string"},
      {version, Source::Bridge, R"({"modifiedMillis":5,"fingerprint":"x"})", "missing field `size`"},
      {version, Source::Bridge, R"([5,6])", "invalid length 2, expected struct FileVersion with 3 elements"},
      {version, Source::Bridge, R"([5,6,"x",7])", "invalid length 4, expected fewer elements in array"},
      {version, Source::File, R"([5,6,"x",7])", "trailing characters: more elements than the record has"},
      {version, Source::File, R"([5,"6","x"])", R"(invalid type: string "6", expected u64)"},
      {version, Source::File, R"({"size":1,"modifiedMillis":5,"size":2,"fingerprint":"x"})", "duplicate field `size`"},
      {request, Source::Bridge, R"(42)", "invalid type: integer `42`, expected struct SaveDocumentRequest"},
      {request, Source::Bridge, R"({"path":5,"content":"x","allowOverwrite":true})",
       "invalid type: integer `5`, expected a string"},
      {request, Source::Bridge, R"({"path":"/a.md","content":null,"allowOverwrite":true})",
       "invalid type: null, expected a string"},
      {request, Source::Bridge, R"({"path":"/a.md","content":"x","allowOverwrite":"true"})",
       R"(invalid type: string "true", expected a boolean)"},
      {request, Source::Bridge, R"({"path":"/a.md","content":"x","expectedVersion":5,"allowOverwrite":true})",
       "invalid type: integer `5`, expected struct FileVersion"},
      {request, Source::Bridge, R"({"path":"/a.md","content":"x","expectedVersion":[1,2],"allowOverwrite":true})",
       "invalid length 2, expected struct FileVersion with 3 elements"},
      {request, Source::Bridge, R"({"path":"/a.md","content":"x","expectedVersion":{"size":1},"allowOverwrite":true})",
       "missing field `modifiedMillis`"},
      {request, Source::Bridge, R"({"content":"x","allowOverwrite":true})", "missing field `path`"},
      {request, Source::Bridge, R"(["/a.md","x",false])",
       "invalid length 3, expected struct SaveDocumentRequest with 4 elements"},
      {request, Source::Bridge, R"(["/a.md","x",null,false,1])", "invalid length 5, expected fewer elements in array"},
      {request, Source::File, R"(["/a.md","x",null,false,1])", "trailing characters: more elements than the record has"},
      {request, Source::File, R"(["/a.md","x",[1,2,"f",3],false])",
       "trailing characters: more elements than the record has"},
  };
  for (const Case& c : cases) {
    // A reader can report a repeated key only if the parser noted it, so tracking is switched on
    // for the file cases, where "size" given twice must be refused.
    auto value = json::parse(c.json, {.track_duplicate_keys = c.source == Source::File});
    ASSERT_TRUE(value.ok()) << c.json;
    EXPECT_EQ(c.read(*value, c.source), c.error) << c.json;
  }
}

}  // namespace
}  // namespace talvo
