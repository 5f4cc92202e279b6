/*
 * Finds a page command by name in a fixed table, runs its body and turns the outcome into one
 * `Reply`. `dispatch_command` wraps the parsed arguments in `Arguments`, from which a body reads
 * its values by key; a bad argument comes back as a finished rejection that the body can return
 * unchanged. `runs_on_main_thread` consults the same table, so a single entry decides both what a
 * command runs and where it may run.
 */
#include "dispatch.hpp"

#include <exception>

#include "app_info.hpp"
#include "document_export/export_command.hpp"
#include "file_commands/commands.hpp"
#include "json/record_reader.hpp"
#include "json/writer.hpp"
#include "library/commands.hpp"
#include "text/utf8.hpp"

namespace talvo {

namespace {

// One line per command; the bodies live with the modules that own them.
constexpr CommandEntry kCommands[] = {
    {"get_app_info", get_app_info_command},
    {"choose_document_to_open", choose_document_to_open_command, Runs::OnMainThread},
    {"open_recent_document", open_recent_document_command},
    {"choose_document_save_path", choose_document_save_path_command, Runs::OnMainThread},
    {"save_document", save_document_command},
    {"rename_document", rename_document_command},
    {"list_recent_documents", list_recent_documents_command},
    {"remove_recent_document", remove_recent_document_command},
    {"list_library_documents", list_library_documents_command},
    {"load_active_library_document", load_active_library_document_command},
    {"open_library_document", open_library_document_command},
    {"read_library_document", read_library_document_command},
    {"create_library_document", create_library_document_command},
    {"save_library_document", save_library_document_command},
    {"rename_library_document", rename_library_document_command},
    {"delete_library_document", delete_library_document_command},
    {"migrate_recovery_draft", migrate_recovery_draft_command},
    {"verify_recovery_draft_migration", verify_recovery_draft_migration_command},
    {"export_document", export_document_command, Runs::OnMainThread},
    {"prepare_pdf_export", prepare_pdf_export_command, Runs::OnMainThread},
};

// The pointer leads into static storage, so it stays valid however long the caller keeps it; null
// means no such command.
const CommandEntry* command_named(std::string_view name) {
  for (const CommandEntry& entry : kCommands)
    if (entry.name.size() == name.size() && entry.name == name) return &entry;
  return nullptr;
}

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

// `json` must hold JSON text, so the bare message becomes a JSON string here; callers pass it
// unquoted.
Reply Reply::rejection_text(std::string_view message) { return rejection(json::quoted(message)); }

Reply Arguments::reject(std::string_view key, std::string_view reason) const {
  return Reply::rejection_text("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                               "`: " + std::string(reason));
}

// On success the pointer leads into the caller's parsed arguments and is good only while they
// live. Arguments that are not an object get their own reason first, so a list is not reported as
// a missing key.
Result<const json::Value*, Reply> Arguments::value(std::string_view key) const {
  if (!args_.is_object())
    return fail(reject(key, "command arguments must be an object, found " + json::describe(args_)));
  const auto it = args_.find(std::string(key));
  // With `id` missing from `save_document` the text reads: invalid args `id` for command
  // `save_document`: command save_document missing required key id.
  if (it == args_.end()) return fail(reject(key, "command " + std::string(command_) + " missing required key " + std::string(key)));
  return &*it;
}

Result<std::string, Reply> Arguments::text(std::string_view key) const {
  auto found = value(key);
  if (!found) return fail(std::move(found.error()));
  const json::Value& v = **found;
  // A key that is present but null passes `value` and is refused here.
  if (!v.is_string()) return fail(reject(key, json::invalid_type(&v, "a string")));
  return v.get<std::string>();
}

Reply unknown_command_rejection(std::string_view name) {
  return Reply::rejection_text("Command " + text::shortened(name) + " not found");
}

bool runs_on_main_thread(std::string_view name) {
  const CommandEntry* entry = command_named(name);
  return entry && entry->runs == Runs::OnMainThread;
}

std::optional<Reply> dispatch_command(const CommandCall& call, StateRegistry& states, Platform& platform) {
  const CommandEntry* entry = command_named(call.name);
  // No reply at all, rather than a rejection, lets the caller tell an unknown name from a command
  // that refused.
  if (!entry) return std::nullopt;
  Arguments args(*call.args, entry->name);
  CommandContext context{states, platform, entry->name};
  // Whatever a body throws becomes a rejection naming the command, which keeps the promise that
  // this function never throws to the bridge.
  try {
    return entry->body(args, context);
  } catch (const std::exception& ex) {
    return Reply::rejection_text("command `" + std::string(entry->name) + "` failed: " + ex.what());
  } catch (...) {
    return Reply::rejection_text("command `" + std::string(entry->name) + "` failed");
  }
}

}  // namespace talvo
