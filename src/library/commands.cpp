/*
 * Connects the dispatcher's commands to the library store. A command with a request goes through
 * `with_request`, which reads the argument, fetches the shared repository and only then runs the
 * body; one without goes through `with_repository`. The body makes one store call and hands its
 * result to `answer`, which turns it into a success holding JSON or a rejection holding text. The
 * commands keep no state of their own: they share the repository held by the context.
 */
#include "library/commands.hpp"

#include "library/records_json.hpp"
#include "library/repository.hpp"

namespace talvo {
namespace {

// Reads the `request` argument, runs `body` on the store, and answers with `write`.
template <class Reader, class Body>
Reply with_request(const Arguments& args, CommandContext& context, Reader read, Body body) {
  // The argument is read before the repository is fetched, so a malformed request is rejected
  // without touching the store, and is reported first when both would fail.
  auto value = args.value("request");
  if (!value) return std::move(value.error());
  auto request = read(**value);
  if (!request) return args.reject("request", request.error());
  auto repository = context.state<LibraryRepository>("repository");
  if (!repository) return std::move(repository.error());
  // The request lives in this frame and the body gets it by reference, so a body must finish with
  // it before returning and must not keep it.
  return body(**repository, *request);
}

template <class Body>
Reply with_repository(CommandContext& context, Body body) {
  auto repository = context.state<LibraryRepository>("repository");
  if (!repository) return std::move(repository.error());
  return body(**repository);
}

// `write` runs only on success, while the result is still alive, so it may return text built from
// references into it. Failures of the store take the one path through `format_library_error`,
// which keeps their form the same for every command.
template <class T, class Write>
Reply answer(LibraryResult<T>&& result, Write write) {
  if (!result) return Reply::rejection_text(format_library_error(result.error()));
  return Reply::success(write(*result));
}

}  // namespace

Reply list_library_documents_command(const Arguments&, CommandContext& context) {
  return with_repository(context, [](LibraryRepository& store) {
    return answer(store.list_in_order(), [](const LibraryRepository::DocumentsInOrder& listed) {
      return library_documents_json_of(listed.documents);
    });
  });
}

Reply load_active_library_document_command(const Arguments&, CommandContext& context) {
  return with_repository(context, [](LibraryRepository& store) {
    return answer(store.load_active(), [](const std::optional<LibraryDocumentPayload>& payload) {
      // Having no active document is a success whose value is JSON `null`, not a rejection; the
      // caller has to tell the two apart.
      return payload ? library_document_payload_json(*payload) : std::string("null");
    });
  });
}

Reply open_library_document_command(const Arguments& args, CommandContext& context) {
  return with_request(args, context, read_open_library_document_request, [](LibraryRepository& store, const auto& r) {
    // Answers through the same payload writer as the read command below; the two differ only in
    // the store call, `open` here and `read` there.
    return answer(store.open(r.document_id), library_document_payload_json);
  });
}

Reply read_library_document_command(const Arguments& args, CommandContext& context) {
  return with_request(args, context, read_library_document_request, [](LibraryRepository& store, const auto& r) {
    return answer(store.read(r.document_id), library_document_payload_json);
  });
}

Reply create_library_document_command(const Arguments& args, CommandContext& context) {
  return with_request(args, context, read_create_library_document_request, [](LibraryRepository& store, const auto& r) {
    return answer(store.create(r.title, r.content, r.template_type), library_document_json);
  });
}

Reply save_library_document_command(const Arguments& args, CommandContext& context) {
  return with_request(args, context, read_save_library_document_request, [](LibraryRepository& store, const auto& r) {
    // Saving, like creating and renaming, answers through the document writer, not the payload
    // writer that opening and reading use.
    return answer(store.save(r.document_id, r.content), library_document_json);
  });
}

Reply rename_library_document_command(const Arguments& args, CommandContext& context) {
  return with_request(args, context, read_rename_library_document_request, [](LibraryRepository& store, const auto& r) {
    return answer(store.rename(r.document_id, r.title), library_document_json);
  });
}

Reply delete_library_document_command(const Arguments& args, CommandContext& context) {
  // Deleting shares its request reader with the read command, so a change to that reader affects
  // both.
  return with_request(args, context, read_library_document_request, [](LibraryRepository& store, const auto& r) {
    // A successful deletion has no value to report; `null` keeps the reply valid JSON.
    return answer(store.delete_document(r.document_id), [](Unit) { return std::string("null"); });
  });
}

Reply migrate_recovery_draft_command(const Arguments& args, CommandContext& context) {
  return with_request(args, context, read_recovery_draft_migration_request,
                      [](LibraryRepository& store, const auto& r) {
                        // The whole request goes to the store here, where the other commands pass
                        // single fields.
                        return answer(store.migrate_recovery_draft(r), recovery_draft_migration_result_json);
                      });
}

Reply verify_recovery_draft_migration_command(const Arguments& args, CommandContext& context) {
  return with_request(
      args, context, read_recovery_draft_migration_verification, [](LibraryRepository& store, const auto& r) {
        return answer(store.verify_recovery_draft_migration(r.document_id, r.source_saved_at), library_document_json);
      });
}

}  // namespace talvo
