/*
 * Checks how library records are read from JSON and written back: the index file, the migration
 * journal, the requests that come from the page and the answers to them. A reader returns either
 * the record or an error text, which the tests compare in part or in full. Records may arrive as
 * objects with keys or as arrays by position, and the tables try both. Written index and journal
 * texts also go through their own parser, to show that what is written can be read again. The
 * tests share constants and text builders but no changing state.
 */
#include "library/records_json.hpp"

#include <gtest/gtest.h>

namespace talvo {
namespace {

// The exact bytes of a fresh index: two-space indents, keys in this order, absent values as null
// and a final newline. It serves both as expected output and as the base of inputs that are cut
// short or extended.
constexpr const char* kEmptyIndex =
    "{\n"
    "  \"schemaVersion\": 1,\n"
    "  \"activeDocumentId\": null,\n"
    "  \"migrations\": {\n"
    "    \"recoveryDraftV1\": null\n"
    "  },\n"
    "  \"documents\": []\n"
    "}\n";

const std::string kId = "0d5e2c7a-91b4-4f3e-8a6d-2b1c9e7f4a10";

// An index file around one document object (or any text standing in for it).
std::string index_with(const std::string& document) {
  // The text is spliced in unchecked, so a case can put an array or an incomplete object where a
  // full document belongs.
  return R"({"schemaVersion":1,"activeDocumentId":null,"migrations":{"recoveryDraftV1":null},"documents":[)" +
         document + "]}";
}

std::string document_with(const std::string& extra) {
  // The extra text goes after the last key and must bring its own leading comma, as in
  // ,"projectId":true. The optional keys projectId, templateType and lastOpenedAt are left out
  // here so that a case can add them without making a duplicate.
  return R"({"id":")" + kId + R"(","title":"T","fileName":")" + kId +
         R"(.md","createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"2026-01-01T00:00:00.000Z")" + extra + "}";
}

TEST(LibraryRecordsTest, TheEmptyIndexIsEightLines) {
  // A default LibraryIndex has schema version 1, no active document, no migration and no
  // documents, so it must give this text and come back equal.
  EXPECT_EQ(library_index_file_text(LibraryIndex{}), kEmptyIndex);
  auto read = parse_library_index(kEmptyIndex);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, LibraryIndex{});
}

TEST(LibraryRecordsTest, AcceptedIndexFiles) {
  // Fields not named here stay empty, which is also the result when a file omits the optional keys
  // or sets them to null.
  LibraryDocument plain{.id = kId,
                        .title = "T",
                        .file_name = kId + ".md",
                        .created_at = "2026-01-01T00:00:00.000Z",
                        .updated_at = "2026-01-01T00:00:00.000Z"};
  LibraryIndex one;
  one.documents = {plain};
  LibraryIndex with_migration = one;
  with_migration.active_document_id = kId;
  with_migration.recovery_draft_v1 = RecoveryDraftMigration{"S", kId};
  LibraryDocument full = plain;
  full.template_type = "novel";
  full.last_opened_at = "2026-01-02T00:00:00.000Z";
  LibraryIndex one_full;
  one_full.documents = {full};
  LibraryIndex version_two;
  // Version 2 is accepted and kept as read: the parser does not refuse a version for being newer,
  // so a caller that cares has to look at the field.
  version_two.schema_version = 2;

  struct Case {
    std::string text;
    LibraryIndex expected;
  };
  // Unknown keys are ignored and names are matched by case, so "Title" with a number does not
  // disturb "title". Array forms go by position: in [1,null,[null],[]] the version is 1, the
  // active document is null, the inner array is the migrations record with its one field null, and
  // the documents are empty. A document array has eight places: id, projectId, title, fileName,
  // templateType, createdAt, updatedAt, lastOpenedAt. Arrays and objects may be nested in each
  // other.
  const Case cases[] = {
      {index_with(document_with("")), one},
      {index_with(document_with(R"(,"projectId":null,"templateType":null,"lastOpenedAt":null)")), one},
      {index_with(document_with(R"(,"templateType":"novel","lastOpenedAt":"2026-01-02T00:00:00.000Z")")), one_full},
      {index_with(document_with(R"(,"extra":{"deep":[1,{"x":null}]},"Title":5)")), one},
      {R"({"schemaVersion":1,"migrations":{},"documents":[],"future":true})", LibraryIndex{}},
      {R"({"documents":[],"migrations":{"recoveryDraftV1":null},"schemaVersion":1})", LibraryIndex{}},
      {R"([1,null,[null],[]])", LibraryIndex{}},
      {R"({"schemaVersion":1,"activeDocumentId":")" + kId + R"(","migrations":[["S",")" + kId + R"("]],"documents":[)" +
           document_with("") + "]}",
       with_migration},
      {"[1,null,{},[[\"" + kId + "\",null,\"T\",\"" + kId +
           ".md\",\"novel\",\"2026-01-01T00:00:00.000Z\",\"2026-01-01T00:00:00.000Z\",\"2026-01-02T00:00:00.000Z\"]]]",
       one_full},
      {R"({"schemaVersion":2,"migrations":{},"documents":[]})", version_two},
      {std::string(kEmptyIndex) + " \t\r\n\n", LibraryIndex{}},
  };
  for (const Case& c : cases) {
    auto read = parse_library_index(c.text);
    ASSERT_TRUE(read.ok()) << c.text << "\n" << read.error();
    EXPECT_EQ(*read, c.expected) << c.text;
  }
}

TEST(LibraryRecordsTest, RefusedIndexFilesNameTheProblem) {
  // Well-formed JSON, 200 levels deep. It is placed under an unknown key and still refused, so
  // ignored values count towards the nesting limit.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  struct Case {
    std::string text;
    const char* reason;  // part of the reader's text
  };
  // The version has to be an integer that fits u32. Here -1 and 4294967296, one above the largest
  // u32, are integers out of range and give "invalid value"; 1.0 and 1e0 give "invalid type",
  // since a number written with a fraction or exponent is not taken as an integer even when its
  // value is whole. The file cut at 40 bytes ends inside the key activeDocumentId. After the
  // closing brace, anything but whitespace is refused.
  const Case cases[] = {
      {"", "EOF"},
      {"   \n", "EOF"},
      {std::string(kEmptyIndex).substr(0, 40), "parse error"},
      {std::string(kEmptyIndex) + "x", "trailing characters"},
      {std::string(kEmptyIndex) + "{}", "trailing characters"},
      {"\xEF\xBB\xBF" + std::string(kEmptyIndex), "byte-order mark"},
      {R"({"migrations":{},"documents":[]})", "missing field `schemaVersion`"},
      {R"({"schemaVersion":1,"documents":[]})", "missing field `migrations`"},
      {R"({"schemaVersion":1,"migrations":{}})", "missing field `documents`"},
      {R"({"schemaVersion":-1,"migrations":{},"documents":[]})", "invalid value"},
      {R"({"schemaVersion":4294967296,"migrations":{},"documents":[]})", "invalid value"},
      {R"({"schemaVersion":1.0,"migrations":{},"documents":[]})", "invalid type"},
      {R"({"schemaVersion":1e0,"migrations":{},"documents":[]})", "invalid type"},
      {R"({"schemaVersion":"1","migrations":{},"documents":[]})", "invalid type"},
      {R"({"schemaVersion":99999999999999999999999999,"migrations":{},"documents":[]})", "invalid type"},
      {R"({"schemaVersion":1e999,"migrations":{},"documents":[]})", ""},
      {R"({"schemaVersion":1,"schemaVersion":1,"migrations":{},"documents":[]})", "duplicate field `schemaVersion`"},
      {R"({"schemaVersion":1,"migrations":null,"documents":[]})", "expected struct LibraryMigrations"},
      {R"({"schemaVersion":1,"migrations":{"recoveryDraftV1":5},"documents":[]})",
       "expected struct RecoveryDraftMigration"},
      {R"({"schemaVersion":1,"migrations":{"recoveryDraftV1":{"sourceSavedAt":"S"}},"documents":[]})",
       "missing field `documentId`"},
      {R"({"schemaVersion":1,"migrations":[],"documents":[]})",
       "invalid length 0, expected struct LibraryMigrations with 1 element"},
      {R"({"schemaVersion":1,"migrations":{},"documents":{}})", "expected a sequence"},
      {R"({"schemaVersion":1,"migrations":{},"documents":null})", "expected a sequence"},
      {R"({"schemaVersion":1,"migrations":{},"documents":[7]})", "expected struct LibraryDocument"},
      {R"({"schemaVersion":1,"activeDocumentId":7,"migrations":{},"documents":[]})", "expected a string"},
      {R"([1,null,{}])", "invalid length 3, expected struct LibraryIndex with 4 elements"},
      {R"([1,null,{},[],"more"])", "trailing characters"},
      {R"("index")", "expected struct LibraryIndex"},
      {R"(null)", "expected struct LibraryIndex"},
      {index_with(document_with(R"(,"title":"again")")), "duplicate field `title`"},
      {index_with(R"({"id":5,"title":"T"})"), "invalid type: integer `5`, expected a string"},
      {index_with(document_with(R"(,"projectId":true)")), "expected a string"},
      {index_with(R"({"id":"i","title":null,"fileName":"f","createdAt":"c","updatedAt":"u"})"), "invalid type: null"},
      {index_with(R"({"id":"i","fileName":"f","createdAt":"c","updatedAt":"u"})"), "missing field `title`"},
      {index_with(R"(["i",null,"T","f",null,"c","u"])"),
       "invalid length 7, expected struct LibraryDocument with 8 elements"},
      {index_with(document_with(R"(,"extra":)" + deep)), "recursion limit"},
      {index_with(document_with(",\"extra\":\"\xFF\xFE\"")), "invalid string"},
      {index_with(document_with(",\"title2\":\"\xC0\xAF\"")), "invalid string"},
      {index_with(document_with(",\"x\":\"\xED\xA0\x80\"")), "invalid string"},
      {index_with(document_with(R"(,"x":"\ud800")")), "surrogate"},
  };
  for (const Case& c : cases) {
    auto read = parse_library_index(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    // Only a piece of the message is compared here. Bad UTF-8 and a lone surrogate are refused
    // even under unknown keys, so a value that is ignored must still be a valid string.
    EXPECT_NE(read.error().find(c.reason), std::string::npos) << c.text << "\n" << read.error();
  }
}

// The whole text of each refusal of a library file, as the recovery notes and logs show it.
TEST(LibraryRecordsTest, FileRefusalTextsAreExact) {
  // An accepted text comes back as "accepted", so a case that wrongly passes the parser fails by
  // showing that word against the expected error.
  const auto index = [](const std::string& text) {
    auto read = parse_library_index(text);
    return read ? std::string("accepted") : read.error();
  };
  const auto journal = [](const std::string& text) {
    auto read = parse_migration_journal(text);
    return read ? std::string("accepted") : read.error();
  };
  // Equality fixes the whole message, so adding a line or column to it breaks these cases. Array
  // length errors differ by direction: [1,null,{}] is short and gives the found and wanted counts,
  // while a fifth element is reported as trailing characters. A wrong value is reported ahead of
  // missing keys: {"id":5,"title":"T"} names the type of the id, not the absent fileName.
  const std::pair<std::string, const char*> indexes[] = {
      {R"("index")", R"(invalid type: string "index", expected struct LibraryIndex)"},
      {R"({"migrations":{},"documents":[]})", "missing field `schemaVersion`"},
      {R"([1,null,{}])", "invalid length 3, expected struct LibraryIndex with 4 elements"},
      {R"([1,null,{},[],"more"])", "trailing characters: more elements than the record has"},
      {R"({"schemaVersion":"1","migrations":{},"documents":[]})", R"(invalid type: string "1", expected u32)"},
      {R"({"schemaVersion":-1,"migrations":{},"documents":[]})", "invalid value: integer `-1`, expected u32"},
      {R"({"schemaVersion":4294967296,"migrations":{},"documents":[]})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"schemaVersion":1,"activeDocumentId":7,"migrations":{},"documents":[]})",
       "invalid type: integer `7`, expected a string"},
      {R"({"schemaVersion":1,"schemaVersion":1,"migrations":{},"documents":[]})", "duplicate field `schemaVersion`"},
      {R"({"schemaVersion":1,"migrations":null,"documents":[]})",
       "invalid type: null, expected struct LibraryMigrations"},
      {R"({"schemaVersion":1,"migrations":[],"documents":[]})",
       "invalid length 0, expected struct LibraryMigrations with 1 element"},
      {R"({"schemaVersion":1,"migrations":[null,1],"documents":[]})",
       "trailing characters: more elements than the record has"},
      {R"({"schemaVersion":1,"migrations":{"recoveryDraftV1":5},"documents":[]})",
       "invalid type: integer `5`, expected struct RecoveryDraftMigration"},
      {R"({"schemaVersion":1,"migrations":{"recoveryDraftV1":{"sourceSavedAt":"S"}},"documents":[]})",
       "missing field `documentId`"},
      {R"({"schemaVersion":1,"migrations":{"recoveryDraftV1":["S"]},"documents":[]})",
       "invalid length 1, expected struct RecoveryDraftMigration with 2 elements"},
      {R"({"schemaVersion":1,"migrations":{"recoveryDraftV1":["S",5]},"documents":[]})",
       "invalid type: integer `5`, expected a string"},
      {R"({"schemaVersion":1,"migrations":{},"documents":{}})", "invalid type: map, expected a sequence"},
      {R"({"schemaVersion":1,"migrations":{},"documents":null})", "invalid type: null, expected a sequence"},
      {R"({"schemaVersion":1,"migrations":{},"documents":[7]})",
       "invalid type: integer `7`, expected struct LibraryDocument"},
      {index_with(R"({"id":5,"title":"T"})"), "invalid type: integer `5`, expected a string"},
      {index_with(document_with(R"(,"lastOpenedAt":false)")), "invalid type: boolean `false`, expected a string"},
      {index_with(R"({"id":"i","fileName":"f","createdAt":"c","updatedAt":"u"})"), "missing field `title`"},
      {index_with(R"(["i",null,"T","f",null,"c","u"])"),
       "invalid length 7, expected struct LibraryDocument with 8 elements"},
      {index_with(document_with(R"(,"title":"again")")), "duplicate field `title`"},
  };
  for (const auto& [text, error] : indexes) EXPECT_EQ(index(text), error) << text;
  // The nested document follows the same rules as in the index: null is measured against
  // LibraryDocument, and an empty array is 0 of 8 elements. The journal has no default for a
  // missing document.
  const std::pair<std::string, const char*> journals[] = {
      {R"(5)", "invalid type: integer `5`, expected struct RecoveryDraftMigrationJournal"},
      {R"({"sourceSavedAt":"s","content":"c"})", "missing field `document`"},
      {R"(["s",null,"c"])", "invalid type: null, expected struct LibraryDocument"},
      {R"(["s"])", "invalid length 1, expected struct RecoveryDraftMigrationJournal with 3 elements"},
      {R"({"sourceSavedAt":"s","document":[],"content":"c"})",
       "invalid length 0, expected struct LibraryDocument with 8 elements"},
      {R"({"sourceSavedAt":"s","document":)" + document_with("") + R"(,"content":3})",
       "invalid type: integer `3`, expected a string"},
  };
  for (const auto& [text, error] : journals) EXPECT_EQ(journal(text), error) << text;
}

// The error text of a request reader, or "accepted".
template <auto Read>
std::string refusal(const json::Value& value) {
  // The reader is a template argument, not a parameter: the readers return different Result types,
  // and each instance hides its own behind one plain function signature that fits the table.
  auto read = Read(value);
  return read ? std::string("accepted") : read.error();
}

// The whole text of each refusal of a request from the page, per record kind: wrong type,
// missing key, wrong length.
TEST(LibraryRecordsTest, RequestRefusalTextsAreExact) {
  using Read = std::string (*)(const json::Value&);
  const Read document = refusal<read_library_document_request>;
  const Read open = refusal<read_open_library_document_request>;
  const Read save = refusal<read_save_library_document_request>;
  const Read create = refusal<read_create_library_document_request>;
  const Read rename = refusal<read_rename_library_document_request>;
  const Read draft = refusal<read_recovery_draft_migration_request>;
  const Read verification = refusal<read_recovery_draft_migration_verification>;
  struct Case {
    Read read;
    const char* json;
    const char* error;
  };
  // Requests come as parsed values, and their array rules differ from those of the files: an array
  // that is too long gives its length and "expected fewer elements in array", not trailing
  // characters. Length is reported ahead of content: [[]] has an array where the name belongs, yet
  // the error is length 1 of 4. When several keys are missing, the first in the record's order is
  // named, so {} gives "name" for a draft.
  const Case cases[] = {
      {document, "5", "invalid type: integer `5`, expected struct LibraryDocumentRequest"},
      {document, "{}", "missing field `documentId`"},
      {document, "[]", "invalid length 0, expected struct LibraryDocumentRequest with 1 element"},
      {document, R"(["a","b"])", "invalid length 2, expected fewer elements in array"},
      {open, "null", "invalid type: null, expected struct OpenLibraryDocumentRequest"},
      {open, R"({"documentId":5})", "invalid type: integer `5`, expected a string"},
      {open, "[]", "invalid length 0, expected struct OpenLibraryDocumentRequest with 1 element"},
      {save, R"("x")", R"(invalid type: string "x", expected struct SaveLibraryDocumentRequest)"},
      {save, R"({"documentId":"a"})", "missing field `content`"},
      {save, R"(["a"])", "invalid length 1, expected struct SaveLibraryDocumentRequest with 2 elements"},
      {save, R"(["a",null])", "invalid type: null, expected a string"},
      {create, "true", "invalid type: boolean `true`, expected struct CreateLibraryDocumentRequest"},
      {create, R"({"content":"c"})", "missing field `title`"},
      {create, R"(["t","c"])", "invalid length 2, expected struct CreateLibraryDocumentRequest with 3 elements"},
      {create, R"(["t","c",5])", "invalid type: integer `5`, expected a string"},
      {rename, "1.5", "invalid type: floating point `1.5`, expected struct RenameLibraryDocumentRequest"},
      {rename, R"({"documentId":"a"})", "missing field `title`"},
      {rename, "[]", "invalid length 0, expected struct RenameLibraryDocumentRequest with 2 elements"},
      {draft, "[[]]", "invalid length 1, expected struct RecoveryDraftMigrationRequest with 4 elements"},
      {draft, R"({"name":"n","content":"c","templateType":"poem"})", "missing field `savedAt`"},
      {draft, R"({"name":"n","content":"c","savedAt":{},"templateType":"poem"})",
       "invalid type: map, expected a string"},
      {draft, "{}", "missing field `name`"},
      {verification, "5", "invalid type: integer `5`, expected struct RecoveryDraftMigrationVerification"},
      {verification, R"({"documentId":"d"})", "missing field `sourceSavedAt`"},
      {verification, R"(["d"])", "invalid length 1, expected struct RecoveryDraftMigrationVerification with 2 elements"},
      {verification, R"(["d","s",1])", "invalid length 3, expected fewer elements in array"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(json::Value::parse(c.json)), c.error) << c.json;
}

TEST(LibraryRecordsTest, JournalFileRoundTrips) {
  // The content mixes characters that are easy to write wrongly: accents, a tab, quotes, a
  // backslash, a control byte, a slash and 0x7F. The title ends in .md but differs from the file
  // name, so swapping the two would show.
  const RecoveryDraftMigrationJournal journal{
      .source_saved_at = "2026-01-01T00:00:00.000Z",
      .document =
          LibraryDocument{
              .id = kId, .title = "Sans titre.md", .file_name = kId + ".md", .created_at = "c", .updated_at = "u"},
      .content = "# Titre\n\u00E9t\u00E9\t\"cit\u00E9\"\\ \x01 /\x7F"};
  const std::string text = migration_journal_file_text(journal);
  // The brace and its newline take 2 bytes and the next line up to its comma takes 46, which makes
  // 48. This fixes the first key and the indent.
  EXPECT_EQ(text.substr(0, 48), "{\n  \"sourceSavedAt\": \"2026-01-01T00:00:00.000Z\",");
  // The nested record is indented one level deeper, and an empty projectId is written as null, not
  // left out.
  EXPECT_NE(text.find("\n  \"document\": {\n    \"id\": \"" + kId + "\",\n    \"projectId\": null,"),
            std::string::npos);
  // Tab, quotes, backslash and the control byte are escaped; accents, the slash and 0x7F stay as
  // they are. The content is the last key, followed by the brace and a final newline.
  EXPECT_NE(text.find("\"content\": \"# Titre\\n\u00E9t\u00E9\\t\\\"cit\u00E9\\\"\\\\ \\u0001 /\x7F\"\n}\n"),
            std::string::npos)
      << text;
  auto read = parse_migration_journal(text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, journal);
  EXPECT_FALSE(parse_migration_journal(R"({"sourceSavedAt":"s","content":"c"})").ok());
  EXPECT_FALSE(parse_migration_journal(R"(["s",null,"c"])").ok());
}

TEST(LibraryRecordsTest, BridgeRequestsReadByTheSameRules) {
  const auto value = [](const char* text) { return json::Value::parse(text); };
  auto id = read_library_document_request(value(R"({"documentId":"a","extra":[1]})"));
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(id->document_id, "a");

  auto save = read_save_library_document_request(value(R"(["a","b"])"));
  ASSERT_TRUE(save.ok());
  EXPECT_EQ(save->document_id, "a");
  EXPECT_EQ(save->content, "b");

  auto create = read_create_library_document_request(value(R"({"title":"t","content":"c"})"));
  ASSERT_TRUE(create.ok());
  // An object may leave templateType out, but the array form must keep its place: ["t","c"] is
  // refused below as 2 elements of 3, and a null there would fill it.
  EXPECT_FALSE(create->template_type);

  auto draft = read_recovery_draft_migration_request(value(R"(["n","c","s","poem"])"));
  ASSERT_TRUE(draft.ok());
  EXPECT_EQ(draft->template_type, "poem");

  // The keys come in the reverse of the array order, since names alone decide in an object.
  auto verification = read_recovery_draft_migration_verification(value(R"({"sourceSavedAt":"s","documentId":"d"})"));
  ASSERT_TRUE(verification.ok());
  EXPECT_EQ(verification->document_id, "d");
  EXPECT_EQ(verification->source_saved_at, "s");

  const std::pair<Result<CreateLibraryDocumentRequest, std::string>, const char*> refused_create[] = {
      {read_create_library_document_request(value(R"(["t","c"])")),
       "invalid length 2, expected struct CreateLibraryDocumentRequest with 3 elements"},
      {read_create_library_document_request(value(R"(["t","c",null,1])")), "expected fewer elements in array"},
  };
  for (const auto& [result, reason] : refused_create) {
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find(reason), std::string::npos) << result.error();
  }
  auto number = read_open_library_document_request(value(R"({"documentId":5})"));
  ASSERT_FALSE(number.ok());
  EXPECT_NE(number.error().find("invalid type: integer `5`"), std::string::npos);
  auto rename = read_rename_library_document_request(value(R"("x")"));
  ASSERT_FALSE(rename.ok());
  EXPECT_NE(rename.error().find("expected struct RenameLibraryDocumentRequest"), std::string::npos);
}

TEST(LibraryRecordsTest, AnswersAreCompactWithEveryKey) {
  const LibraryDocument d{
      .id = "i", .title = "\u00E9t\u00E9\tfin", .file_name = "i.md", .created_at = "c", .updated_at = "u"};
  // In this raw string \t is a backslash and a letter, the escaped form of the real tab in the
  // title; the accents are expected unescaped. The three fields left empty above appear as null.
  const std::string expected_document =
      R"({"id":"i","projectId":null,"title":"été\tfin","fileName":"i.md","templateType":null,"createdAt":"c","updatedAt":"u","lastOpenedAt":null})";
  EXPECT_EQ(library_document_json(d), expected_document);
  EXPECT_EQ(library_documents_json({}), "[]");
  EXPECT_EQ(library_documents_json({d, d}), "[" + expected_document + "," + expected_document + "]");
  // The wrapped answers embed the document in the same form as the answer for a single one, so the
  // same expected text is reused. The real newline in the content has to come out as an escape.
  EXPECT_EQ(library_document_payload_json({d, "x\ny"}),
            R"({"document":)" + expected_document + R"(,"content":"x\ny"})");
  EXPECT_EQ(recovery_draft_migration_result_json({d, true}),
            R"({"document":)" + expected_document + R"(,"created":true})");
}

}  // namespace
}  // namespace talvo
