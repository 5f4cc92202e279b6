#pragma once
// The one handler of the page's commands: matches the name, reads the arguments, fetches
// the shared states, runs the body and answers exactly once.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "platform/platform.hpp"
#include "result.hpp"
#include "state_registry.hpp"

namespace talvo {

// One answer: the JSON text of the result, or the JSON text of the rejection value.
struct Reply {
  bool ok = false;
  std::string json;

  static Reply success(std::string json_text) { return {true, std::move(json_text)}; }
  static Reply rejection(std::string json_text) { return {false, std::move(json_text)}; }
  // The bridge's own refusals and the library's errors: a plain JSON string.
  static Reply rejection_text(std::string_view message);
};

// The page's arguments of one call, read by key.
class Arguments {
 public:
  Arguments(const json::Value& args, std::string_view command) : args_(args), command_(command) {}

  // The JSON value under `key`, or the bridge's rejection naming it.
  Result<const json::Value*, Reply> value(std::string_view key) const;
  // A text argument: a JSON string only (empty is fine).
  Result<std::string, Reply> text(std::string_view key) const;
  // The rejection of argument `key` for `reason`.
  Reply reject(std::string_view key, std::string_view reason) const;

 private:
  const json::Value& args_;
  std::string_view command_;
};

struct CommandContext {
  StateRegistry& states;
  Platform& platform;
  std::string_view command;

  // The shared state of type T, or the rejection naming `parameter` and the command.
  template <class T>
  Result<T*, Reply> state(std::string_view parameter) const {
    if (T* found = states.get<T>()) return found;
    return fail(Reply::rejection_text("state not registered for parameter `" + std::string(parameter) +
                                      "` on command `" + std::string(command) + "`"));
  }
};

using CommandBody = Reply (*)(const Arguments& args, CommandContext& context);

// Where a command's body may run. Most only read and write files under their own locks and
// may run on any thread, one command at a time; a body that shows a native dialog or drives
// the web engine needs the main thread.
enum class Runs { Anywhere, OnMainThread };

struct CommandEntry {
  std::string_view name;
  CommandBody body;
  Runs runs = Runs::Anywhere;
};

// Every command the page may call.
std::span<const CommandEntry> command_table();

struct CommandCall {
  std::string_view name;
  const json::Value* args = nullptr;  // never null: the parsed arguments
};

// The answer of a call, or nothing when no command has that name (the host then refuses
// it with `unknown_command_rejection`). Never throws.
std::optional<Reply> dispatch_command(const CommandCall& call, StateRegistry& states, Platform& platform);

Reply unknown_command_rejection(std::string_view name);

// Whether the command of that name needs the main thread; false for a name no command has.
bool runs_on_main_thread(std::string_view name);

}  // namespace talvo
