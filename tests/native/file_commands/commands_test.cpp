/*
 * Sends commands through dispatch_command as a name and JSON arguments, and checks the JSON
 * replies together with their effects on disk and dialogs. The fixture wires a fake dialog set and
 * the real file system into a Platform, and registers the authorized paths and the recent
 * documents as shared states. Refusals come in two shapes: a JSON string when the bridge cannot
 * read the arguments or find a state, and an object with code and message when the command itself
 * says no.
 */
#include "file_commands/commands.hpp"

#include <gtest/gtest.h>

#include "file_commands/authorized_paths.hpp"
#include "file_commands/fake_dialogs.hpp"
#include "file_commands/recent_documents.hpp"
#include "file_commands/temp_folder.hpp"
#include "json/writer.hpp"

namespace talvo {
namespace {

using test_support::read_file;
using test_support::write_file;

class FileBridgeTest : public ::testing::Test {
 protected:
  // The recent-documents file does not exist yet and loading must cope with that without creating
  // its folder, which a later test checks. Members are built in declaration order, so folder_ and
  // dialogs_ are ready when used here.
  FileBridgeTest() {
    platform_.dialogs = &dialogs_;
    platform_.disk = &os::posix_file_system();
    states_.register_state(std::make_unique<AuthorizedPaths>());
    states_.register_state(load_recent_documents(folder_ / "data/recent-documents.txt", os::posix_file_system()));
  }

  // The command receives a pointer to args, which stays alive until the dispatch has returned. A
  // missing reply is recorded as a failure and replaced by an empty Reply, so the calling test can
  // go on.
  Reply call(std::string_view name, const std::string& args_json) {
    const json::Value args = *json::parse(args_json, {.track_duplicate_keys = false});
    const auto reply = dispatch_command({name, &args}, states_, platform_);
    EXPECT_TRUE(reply) << name;
    return reply.value_or(Reply{});
  }
  // The opening quote is what tells a bridge refusal from a command's own error object. The key is
  // searched with its backquotes, so that a longer name containing it does not match.
  static void expect_bridge_refusal(const Reply& reply, std::string_view key, std::string_view command) {
    EXPECT_FALSE(reply.ok);
    ASSERT_FALSE(reply.json.empty());
    EXPECT_EQ(reply.json.front(), '"') << reply.json;
    EXPECT_NE(reply.json.find("`" + std::string(key) + "`"), std::string::npos) << reply.json;
    EXPECT_NE(reply.json.find(command), std::string::npos) << reply.json;
  }

  test_support::TempFolder folder_;
  test_support::FakeDialogs dialogs_;
  Platform platform_;
  StateRegistry states_;
};

TEST_F(FileBridgeTest, UnreadableArgumentsAreRefusedBeforeAnythingRuns) {
  const std::string doc = folder_ / "doc.md";
  write_file(doc, "disque");
  // The document is authorized beforehand, so a refusal in the save and rename cases cannot be
  // explained by a lack of permission.
  states_.get<AuthorizedPaths>()->authorize_path(doc);
  const std::string path = json::quoted(doc);
  struct Case {
    const char* command;
    std::string args;
    const char* key;
  };
  // When two arguments are bad, the first is named: a rename without path and with a null newName
  // reports path. Faults inside the save request, such as missing fields, an array of three
  // elements or a fractional modifiedMillis, are all reported under the outer key, request.
  const Case cases[] = {
      {"choose_document_to_open", R"({"locale":null})", "locale"},
      {"choose_document_to_open", R"({})", "locale"},
      {"choose_document_save_path", R"({"locale":"fr"})", "suggestedName"},
      {"choose_document_save_path", R"({"suggestedName":"a.md","locale":1})", "locale"},
      {"open_recent_document", R"({"path":["a"]})", "path"},
      {"rename_document", R"({"newName":null})", "path"},
      {"rename_document", "{\"path\":" + path + ",\"newName\":null}", "newName"},
      {"remove_recent_document", R"({"path":5})", "path"},
      {"save_document", "{\"request\":{\"path\":" + path + ",\"content\":\"page\"}}", "request"},
      {"save_document", "{\"request\":[" + path + ",\"page\",null]}", "request"},
      {"save_document",
       "{\"request\":{\"path\":" + path +
           ",\"content\":\"page\",\"expectedVersion\":{\"modifiedMillis\":1.5,\"size\":6,\"fingerprint\":\"x\"},"
           "\"allowOverwrite\":true}}",
       "request"},
      {"save_document", R"({"content":"page"})", "request"},
  };
  for (const Case& c : cases) {
    const Reply reply = call(c.command, c.args);
    expect_bridge_refusal(reply, c.key, c.command);
  }
  // No dialog opened, the document still holds its first content, and the data folder was not
  // created, so no command body got as far as acting.
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_EQ(read_file(doc), "disque");
  EXPECT_FALSE(test_support::exists(folder_ / "data"));
}

// The arguments are valid here, which leaves the empty registry as the reason for refusal. The
// reply must name the state that is missing.
TEST_F(FileBridgeTest, MissingStatesAreNamed) {
  StateRegistry empty;
  const json::Value args = *json::parse(R"({"path":"/a.md","newName":"b.md"})");
  const auto reply = dispatch_command({"rename_document", &args}, empty, platform_);
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->json.find("authorizedPaths"), std::string::npos);
  const auto listed = dispatch_command({"list_recent_documents", &args}, empty, platform_);
  EXPECT_NE(listed->json.find("recentDocuments"), std::string::npos);
}

// Follows one document through opening, saving, listing and removal; the later steps depend on the
// state left by the earlier ones.
TEST_F(FileBridgeTest, RepliesAndRejections) {
  // Cancelled dialogs answer null.
  EXPECT_EQ(call("choose_document_to_open", R"({"locale":"en","extra":1})").json, "null");
  EXPECT_EQ(call("choose_document_save_path", R"({"suggestedName":"Sans titre.md","locale":"fr"})").json, "null");

  const std::string doc = folder_ / "doc.md";
  write_file(doc, "é");
  // Queues the path the next dialog will return; with the queue empty, as above, a dialog counts
  // as cancelled.
  dialogs_.answers.push_back(doc);
  const Reply opened = call("choose_document_to_open", R"({"locale":"fr"})");
  ASSERT_TRUE(opened.ok) << opened.json;
  const json::Value document = json::Value::parse(opened.json);
  EXPECT_EQ(document["content"], "é");
  // The size counts bytes: é is one character but two bytes in UTF-8.
  EXPECT_EQ(document["version"]["size"], 2);

  // A body's refusal is the CommandError object.
  const Reply refused = call("open_recent_document", "{\"path\":" + json::quoted(folder_ / "b.md") + "}");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json,
            R"({"code":"not_authorized","message":"Ce document ne fait pas partie de l’historique récent de Talvo."})");

  // The array form of the request, then the answered version used for the next save.
  const Reply saved = call("save_document", "{\"request\":[" + json::quoted(doc) + ",\"deux\"," +
                                                document["version"].dump() + ",false]}");
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_EQ(json::Value::parse(saved.json)["name"], "doc.md");
  EXPECT_EQ(read_file(doc), "deux");

  // A command that takes no arguments accepts null as well as an empty object. Opening and then
  // saving the same document leaves one entry, not two.
  const Reply listed = call("list_recent_documents", "null");
  EXPECT_EQ(json::Value::parse(listed.json).size(), 1u);
  // The path is compared as sent: another spelling of the same components matches,
  // a spelling that only resolves to it does not.
  EXPECT_EQ(call("remove_recent_document", "{\"path\":" + json::quoted(folder_ / "sub/../doc.md") + "}").json,
            "false");
  // The doubled slash adds no component, so this is the same path and the entry is removed. The
  // sub/.. spelling above has two more components, and the entry had to survive it for this call
  // to answer true.
  EXPECT_EQ(call("remove_recent_document", "{\"path\":" + json::quoted(folder_.path() + "//doc.md") + "}").json,
            "true");
  EXPECT_EQ(call("list_recent_documents", "{}").json, "[]");
}

}  // namespace
}  // namespace talvo
