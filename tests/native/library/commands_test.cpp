/*
 * Sends library commands through dispatch_command as JSON text and compares the JSON that comes
 * back. Most tests go through a bridge that registers a store on a temporary folder, so a call
 * runs from argument parsing to the real disk and back. Successful answers are compared with
 * compact JSON, and refusals with a plain JSON string. Scripted ids and a stepping clock make the
 * answers predictable, so the order of calls inside a test decides which ids and times appear.
 */
#include "library/commands.hpp"

#include <gtest/gtest.h>

#include "folder_only_app.hpp"
#include "library/records_json.hpp"
#include "library_fixture.hpp"
#include "setup.hpp"

namespace talvo::test_support {
namespace {

// A registry holding one store over the fixture's folder, ready to take commands. The fixture is
// declared first, so its folder exists before the store is built on it and is destroyed after the
// registry.
struct Bridge {
  LibraryFixture lib;
  StateRegistry states;
  Platform platform;

  Bridge() {
    states.register_state(new_library_repository(lib.data.path(), std::make_unique<ScriptedIds>(),
                                                 std::make_unique<SteppingClock>(), os::posix_file_system()));
  }
  // The parsed arguments stay in a local while dispatch uses the pointer to them. An empty result
  // fails the test here, and the default Reply then returned lets the caller go on without
  // dereferencing nothing.
  Reply call(std::string_view name, const std::string& args) {
    const json::Value value = json::Value::parse(args);
    auto reply = dispatch_command({name, &value}, states, platform);
    EXPECT_TRUE(reply) << name;
    return reply.value_or(Reply{});
  }
};

// dump adds the quotes and escapes, so the result is the whole reply expected and not just the
// message.
std::string rejection(std::string_view text) { return json::Value(std::string(text)).dump(); }

TEST(LibraryCommandsTest, AnswersInTheCompactForms) {
  Bridge bridge;
  const std::string id = id_n(1);
  // Stops right after the updatedAt key, because the record's first fields stay the same through
  // the steps while each step appends its own update and opening times.
  const std::string document = R"({"id":")" + id + R"(","projectId":null,"title":"Notes.md","fileName":")" + id +
                               R"(.md","templateType":null,"createdAt":"2026-03-05T09:07:02.000Z","updatedAt":)";
  struct Step {
    const char* command;
    std::string args;
    std::string answer;
  };
  // The steps share one store and must run in this order. Creating takes the time .000, saving
  // .001 and opening .002; the read in between uses up no tick. Opening sets lastOpenedAt and
  // leaves updatedAt at .001. The table also fixes what requests may look like: the title is
  // trimmed, save takes its fields as an array, an extra key is ignored, and a command without a
  // request accepts null, {} or [].
  const Step steps[] = {
      {"list_library_documents", "{}", "[]"},
      {"load_active_library_document", "null", "null"},
      {"create_library_document", R"({"request":{"title":" Notes.md ","content":"# Titre"}})",
       document + R"("2026-03-05T09:07:02.000Z","lastOpenedAt":null})"},
      {"save_library_document", R"({"request":[")" + id + R"(","# Titre\n\ntexte"]})",
       document + R"("2026-03-05T09:07:02.001Z","lastOpenedAt":null})"},
      {"read_library_document", R"({"request":{"documentId":")" + id + R"(","extra":1}})",
       R"({"document":)" + document +
           R"("2026-03-05T09:07:02.001Z","lastOpenedAt":null},"content":"# Titre\n\ntexte"})"},
      {"open_library_document", R"({"request":{"documentId":")" + id + R"("}})",
       R"({"document":)" + document +
           R"("2026-03-05T09:07:02.001Z","lastOpenedAt":"2026-03-05T09:07:02.002Z"},"content":"# Titre\n\ntexte"})"},
      {"list_library_documents", "[]",
       "[" + document + R"("2026-03-05T09:07:02.001Z","lastOpenedAt":"2026-03-05T09:07:02.002Z"}])"},
      {"delete_library_document", R"({"request":{"documentId":")" + id + R"("}})", "null"},
      {"load_active_library_document", "{}", "null"},
  };
  for (const Step& step : steps) {
    const Reply reply = bridge.call(step.command, step.args);
    EXPECT_TRUE(reply.ok) << step.command << ": " << reply.json;
    EXPECT_EQ(reply.json, step.answer) << step.command;
  }

  // With an empty name the draft gets the default recovered title, and created tells that a new
  // document was made.
  const Reply moved = bridge.call("migrate_recovery_draft",
                                  R"({"request":{"name":"","content":"x","savedAt":"2026-01-01T00:00:00.000Z"}})");
  ASSERT_TRUE(moved.ok) << moved.json;
  EXPECT_NE(moved.json.find(R"("title":"Brouillon récupéré")"), std::string::npos) << moved.json;
  EXPECT_TRUE(moved.json.ends_with(R"(,"created":true})")) << moved.json;
  // The draft has the second scripted id, since deleting the first document does not give its id
  // back. The same savedAt must be sent to match the migration, and the answer is the bare record,
  // not wrapped in a document key.
  const Reply verified =
      bridge.call("verify_recovery_draft_migration",
                  R"({"request":{"documentId":")" + id_n(2) + R"(","sourceSavedAt":"2026-01-01T00:00:00.000Z"}})");
  EXPECT_TRUE(verified.ok) << verified.json;
  EXPECT_TRUE(verified.json.starts_with(R"({"id":")" + id_n(2))) << verified.json;
}

// An index kept oldest first by another writer, one title needing escapes: the answer lists
// newest first, the same records the store lists.
TEST(LibraryCommandsTest, TheListAnswersInLibraryOrder) {
  Bridge bridge;
  std::string documents;
  for (int n = 1; n <= 3; ++n) {
    const std::string id = id_n(n);
    write_bytes(bridge.lib.document(id), "x");
    documents += std::string(n > 1 ? "," : "") + R"({"id":")" + id + R"(","title":"T\"\u00e9)" + std::to_string(n) +
                 R"(","fileName":")" + id + R"(.md","createdAt":"c","updatedAt":"2026-01-0)" + std::to_string(n) +
                 R"("})";
  }
  write_bytes(bridge.lib.index_path(), R"({"schemaVersion":1,"migrations":{},"documents":[)" + documents + "]}");
  const Reply reply = bridge.call("list_library_documents", "{}");
  ASSERT_TRUE(reply.ok) << reply.json;
  // A second store reads the same folder, and its list, turned to JSON, must equal the command's
  // answer byte for byte.
  auto listed = bridge.lib.reopen().list();
  ASSERT_LIBRARY_OK(listed);
  EXPECT_EQ(reply.json, library_documents_json(*listed));
  const json::Value answer = json::Value::parse(reply.json);
  ASSERT_EQ(answer.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(answer[i]["id"].get<std::string>(), id_n(3 - i));
  EXPECT_EQ(answer[0]["title"].get<std::string>(), "T\"\u00e93");
}

TEST(LibraryCommandsTest, LibraryErrorsRejectWithTheirFrenchTextAsAString) {
  Bridge bridge;
  // Document 1 must exist so that the rename and verify cases below fail for the blank title and
  // the unknown migration, not for a missing document.
  ASSERT_TRUE(bridge.call("create_library_document", R"({"request":{"title":"A","content":"a"}})").ok);
  // Well formed but never handed out, so it gets past the id check that refuses "abc" and fails at
  // the lookup.
  const std::string missing = id_n(9);
  struct Case {
    const char* command;
    std::string args;
    std::string text;
  };
  const Case cases[] = {
      {"open_library_document", R"({"request":{"documentId":"abc"}})", "Identifiant de document invalide : abc"},
      {"open_library_document", R"({"request":{"documentId":")" + missing + R"("}})",
       "Document introuvable : " + missing},
      {"rename_library_document", R"({"request":{"documentId":")" + id_n(1) + R"(","title":"   "}})",
       "Le titre du document est vide."},
      {"migrate_recovery_draft", R"({"request":{"name":"n","content":"  ","savedAt":"s"}})",
       "Le brouillon de r\u00E9cup\u00E9ration n\u2019a pas de date source valide."},
      {"verify_recovery_draft_migration", R"({"request":{"documentId":")" + id_n(1) + R"(","sourceSavedAt":"s"}})",
       "La migration \u00AB s \u00BB ne r\u00E9f\u00E9rence pas le document \u00AB " + id_n(1) + " \u00BB."},
  };
  for (const Case& c : cases) {
    const Reply reply = bridge.call(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_EQ(reply.json, rejection(c.text)) << c.command;
  }

  // A migration dated February has to succeed first; only then is the January draft older than it,
  // and the refusal quotes both dates.
  ASSERT_TRUE(bridge
                  .call("migrate_recovery_draft",
                        R"({"request":{"name":"n","content":"c","savedAt":"2026-02-01T00:00:00.000Z"}})")
                  .ok);
  const Reply older = bridge.call("migrate_recovery_draft",
                                  R"({"request":{"name":"n","content":"c","savedAt":"2026-01-01T00:00:00.000Z"}})");
  EXPECT_EQ(older.json, rejection("Le brouillon \u00AB 2026-01-01T00:00:00.000Z \u00BB est ant\u00E9rieur \u00E0 la "
                                  "migration \u00AB 2026-02-01T00:00:00.000Z \u00BB."));

}

TEST(LibraryCommandsTest, AFailedReadNamesTheStepAndThePath) {
  Bridge bridge;
  ASSERT_TRUE(bridge.call("create_library_document", R"({"request":{"title":"A","content":"a"}})").ok);
  // 0xC3 opens a two-byte UTF-8 sequence that never ends, so the file is there but its content is
  // not valid text.
  write_bytes(bridge.lib.document(id_n(1)), "\xC3");
  const Reply reply = bridge.call("read_library_document", R"({"request":{"documentId":")" + id_n(1) + R"("}})");
  EXPECT_FALSE(reply.ok);
  // Only the step and the path are compared, since the cause follows them.
  EXPECT_TRUE(reply.json.starts_with("\"lecture du document (" + bridge.lib.document(id_n(1)) + "): ")) << reply.json;
}

TEST(LibraryCommandsTest, UnreadableRequestsAreRefusedBeforeTheStore) {
  Bridge bridge;
  // Each case breaks the shape of the arguments: key absent, wrong type, null, missing field,
  // wrong letter case, or an array in place of the outer object. Create refuses the array form
  // that save accepts.
  const std::pair<const char*, const char*> cases[] = {
      {"open_library_document", "{}"},
      {"open_library_document", R"({"request":{"documentId":5}})"},
      {"read_library_document", R"({"request":null})"},
      {"save_library_document", R"({"request":{"documentId":"x"}})"},
      {"create_library_document", R"({"request":["t","c"]})"},
      {"rename_library_document", R"({"request":"x"})"},
      {"delete_library_document", R"({"Request":{"documentId":"x"}})"},
      {"migrate_recovery_draft", R"({"request":{"name":"n","content":"c"}})"},
      {"verify_recovery_draft_migration", R"([{"documentId":"x","sourceSavedAt":"s"}])"},
  };
  for (const auto& [command, args] : cases) {
    const Reply reply = bridge.call(command, args);
    EXPECT_FALSE(reply.ok) << command << " " << args;
    EXPECT_EQ(reply.json.front(), '"') << reply.json;
    EXPECT_NE(reply.json.find("`request`"), std::string::npos) << reply.json;
    EXPECT_NE(reply.json.find(command), std::string::npos) << reply.json;
  }
  // No refused call may have created the library's folder.
  EXPECT_FALSE(exists(bridge.lib.root()));
}

TEST(LibraryCommandsTest, WithoutTheStoreTheCallNamesTheParameter) {
  StateRegistry states;
  Platform platform;
  // Listing needs no arguments, so the unregistered store is the one thing that can fail the call.
  const json::Value args = json::Value::object();
  const auto reply = dispatch_command({"list_library_documents", &args}, states, platform);
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_NE(reply->json.find("`repository`"), std::string::npos) << reply->json;
}

using test_support::FolderOnlyApp;

TEST(LibraryCommandsTest, SetUpRegistersTheStoreWithoutTouchingTheDisk) {
  TempFolder data;
  FolderOnlyApp app(data.path());
  ASSERT_TRUE(setup_application(app, os::posix_file_system()).ok());
  LibraryRepository* store = app.states().get<LibraryRepository>();
  ASSERT_NE(store, nullptr);
  // Registering must leave the data folder without the application's own subfolder.
  EXPECT_FALSE(exists(data.path() + "/os.orvane.talvo"));
}

}  // namespace
}  // namespace talvo::test_support
