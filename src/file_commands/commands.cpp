/*
 * Turns bridge calls into calls on the file commands and their results into a Reply. Arguments are
 * read before states are fetched, and the first failure returns at once, so the command behind it
 * does not run. A failed read or fetch usually carries a finished Reply that is passed on as it
 * is, while a CommandError from the command itself becomes a JSON rejection in answer().
 */
#include "file_commands/commands.hpp"

#include "file_commands/file_commands.hpp"

namespace talvo {
namespace {

constexpr std::string_view kAuthorizedPaths = "authorizedPaths";
constexpr std::string_view kRecentDocuments = "recentDocuments";

// The to_json overload is chosen by T, so a command with a new result type needs one declared for
// it. Both outcomes are sent as JSON text.
template <class T>
Reply answer(const Result<T, CommandError>& result) {
  if (!result) return Reply::rejection(to_json(result.error()));
  return Reply::success(to_json(*result));
}

// More specialized than the template above, so overload resolution prefers it for an optional
// result. An empty optional is a success whose JSON is null, not a rejection.
template <class T>
Reply answer(const Result<std::optional<T>, CommandError>& result) {
  if (!result) return Reply::rejection(to_json(result.error()));
  return Reply::success(*result ? to_json(**result) : "null");
}

// Holds references because a command's changes must reach the shared states; AuthorizedPaths
// cannot be copied in any case.
struct FileStates {
  AuthorizedPaths& authorized;
  RecentDocuments& recent;
};

// The two states most file commands take, fetched in the bridge's order.
Result<FileStates, Reply> file_states(const CommandContext& context) {
  // When both states are unavailable, the error for this one is reported, since the second fetch
  // is not reached.
  auto authorized = context.state<AuthorizedPaths>(kAuthorizedPaths);
  if (!authorized) return fail(std::move(authorized.error()));
  auto recent = context.state<RecentDocuments>(kRecentDocuments);
  if (!recent) return fail(std::move(recent.error()));
  return FileStates{**authorized, **recent};
}

}  // namespace

Reply choose_document_to_open_command(const Arguments& args, CommandContext& context) {
  auto locale = args.text("locale");
  if (!locale) return std::move(locale.error());
  auto states = file_states(context);
  if (!states) return std::move(states.error());
  return answer(choose_document_to_open(*context.platform.dialogs, *locale, states->authorized, states->recent,
                                        *context.platform.disk));
}

Reply open_recent_document_command(const Arguments& args, CommandContext& context) {
  auto path = args.text("path");
  if (!path) return std::move(path.error());
  auto states = file_states(context);
  if (!states) return std::move(states.error());
  return answer(open_recent_document(*path, states->authorized, states->recent, *context.platform.disk));
}

// Fetches AuthorizedPaths alone: the recent list plays no part here, so failing to get it cannot
// stop this command.
Reply choose_document_save_path_command(const Arguments& args, CommandContext& context) {
  auto suggested = args.text("suggestedName");
  if (!suggested) return std::move(suggested.error());
  auto locale = args.text("locale");
  if (!locale) return std::move(locale.error());
  auto authorized = context.state<AuthorizedPaths>(kAuthorizedPaths);
  if (!authorized) return std::move(authorized.error());
  return answer(
      choose_document_save_path(*context.platform.dialogs, *suggested, *locale, **authorized, *context.platform.disk));
}

Reply save_document_command(const Arguments& args, CommandContext& context) {
  auto value = args.value("request");
  if (!value) return std::move(value.error());
  // Two kinds of failure meet here: args.value fails with a ready Reply, but the record reader
  // fails with plain text, which args.reject turns into a Reply for the "request" argument.
  auto request = read_save_document_request(**value);
  if (!request) return args.reject("request", request.error());
  auto states = file_states(context);
  if (!states) return std::move(states.error());
  return answer(save_document(*request, states->authorized, states->recent, *context.platform.disk));
}

Reply rename_document_command(const Arguments& args, CommandContext& context) {
  auto path = args.text("path");
  if (!path) return std::move(path.error());
  auto new_name = args.text("newName");
  if (!new_name) return std::move(new_name.error());
  auto states = file_states(context);
  if (!states) return std::move(states.error());
  return answer(rename_document(*path, *new_name, states->authorized, states->recent, *context.platform.disk));
}

Reply list_recent_documents_command(const Arguments&, CommandContext& context) {
  auto recent = context.state<RecentDocuments>(kRecentDocuments);
  if (!recent) return std::move(recent.error());
  // Past the state fetch there is no failure path, so the list goes out directly without answer().
  return Reply::success(to_json((*recent)->list()));
}

// Replies with success whether or not remove() returns true; the JSON boolean carries that result
// to the page.
Reply remove_recent_document_command(const Arguments& args, CommandContext& context) {
  auto path = args.text("path");
  if (!path) return std::move(path.error());
  auto recent = context.state<RecentDocuments>(kRecentDocuments);
  if (!recent) return std::move(recent.error());
  // The path is compared as sent, not resolved.
  return Reply::success((*recent)->remove(*path) ? "true" : "false");
}

}  // namespace talvo
