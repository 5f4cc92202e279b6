/*
 * Sends commands through the dispatcher as the page would and checks name matching, argument
 * reading, thread choice and refusals. dispatch_command answers an empty optional when no command
 * has the name, and the refusal text is then built separately by unknown_command_rejection. Two of
 * the tests walk command_table(), so a command added there is checked without a new case.
 */
#include "dispatch.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace talvo {
namespace {

struct Calls {
  StateRegistry states;
  Platform platform;

  std::optional<Reply> call(std::string_view name, const char* args_json) {
    // The request holds only a pointer to these arguments, so they stay in a local until
    // dispatch_command has returned.
    const json::Value args = json::Value::parse(args_json);
    return dispatch_command({name, &args}, states, platform);
  }
};

TEST(DispatchTest, GetAppInfoAnswersTheBuildWhateverTheArguments) {
  Calls c;
  // The command takes no arguments, so even JSON that is not an object must leave the answer
  // unchanged.
  for (const char* args : {"{}", "{\"x\":1}", "null", "[1,2]", "\"text\""}) {
    const auto reply = c.call("get_app_info", args);
    ASSERT_TRUE(reply) << args;
    EXPECT_TRUE(reply->ok);
    // The comparison is on the whole text, so key order and spacing count, and it holds only for a
    // Linux x86_64 build.
    EXPECT_EQ(reply->json, R"({"os":"linux","arch":"x86_64"})");
  }
}

TEST(DispatchTest, NamesMatchExactly) {
  Calls c;
  for (const char* name : {"Get_app_info", "get_app_info ", "get-app-info", "GET_APP_INFO", "", "get_app_inf",
                           "unknown_command"}) {
    EXPECT_FALSE(c.call(name, "{}")) << name;
  }
  const Reply refused = unknown_command_rejection("Get_app_info");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json.front(), '"');
  EXPECT_NE(refused.json.find("Get_app_info"), std::string::npos);
}

TEST(DispatchTest, EveryCommandNameIsUnique) {
  const auto table = command_table();
  for (std::size_t i = 0; i < table.size(); ++i)
    for (std::size_t j = i + 1; j < table.size(); ++j) EXPECT_NE(table[i].name, table[j].name);
}

TEST(ArgumentsTest, TextArgumentsMustBeJsonStrings) {
  struct Case {
    const char* args;
    bool accepted;
  };
  // Only the JSON type is checked: an empty string passes, while null, a missing key or arguments
  // that are not an object are refused.
  const Case cases[] = {
      {R"({"path":"a.md"})", true},  {R"({"path":""})", true},      {R"({"path":null})", false},
      {R"({"path":5})", false},      {R"({"path":true})", false},   {R"({"path":["a"]})", false},
      {R"({"path":{"a":1}})", false}, {R"({"other":"a"})", false}, {"[\"a.md\"]", false},
      {"null", false},
  };
  for (const Case& c : cases) {
    const json::Value args = json::Value::parse(c.args);
    const Arguments reader(args, "open_recent_document");
    const auto path = reader.text("path");
    EXPECT_EQ(path.ok(), c.accepted) << c.args;
    if (!path.ok()) {
      const std::string& text = path.error().json;
      EXPECT_EQ(text.front(), '"') << "a plain JSON string";
      EXPECT_NE(text.find("`path`"), std::string::npos) << text;
      EXPECT_NE(text.find("open_recent_document"), std::string::npos) << text;
    }
  }
}

TEST(DispatchTest, OnlyTheCommandsWithNativeDialogsOrTheWebEngineNeedTheMainThread) {
  // A command that moves to or from the main thread must be changed here too, since the loop
  // compares both ways.
  const std::set<std::string_view> main_thread = {"choose_document_to_open", "choose_document_save_path",
                                                  "export_document", "prepare_pdf_export"};
  for (const CommandEntry& entry : command_table())
    EXPECT_EQ(runs_on_main_thread(entry.name), main_thread.contains(entry.name)) << entry.name;
  EXPECT_FALSE(runs_on_main_thread("Choose_document_to_open"));
  EXPECT_FALSE(runs_on_main_thread(""));
}

struct Missing {};

TEST(CommandContextTest, AStateThatIsNotRegisteredRejectsNamingIt) {
  StateRegistry states;
  Platform platform;
  CommandContext context{states, platform, "list_recent_documents"};
  const auto state = context.state<Missing>("recentDocuments");
  ASSERT_FALSE(state.ok());
  EXPECT_NE(state.error().json.find("recentDocuments"), std::string::npos);
  EXPECT_NE(state.error().json.find("list_recent_documents"), std::string::npos);
  // The state is found by its type, the name serving only the message, and the same context sees a
  // state registered after it was built.
  states.register_state(std::make_unique<Missing>());
  EXPECT_TRUE(context.state<Missing>("recentDocuments").ok());
}

}  // namespace
}  // namespace talvo
