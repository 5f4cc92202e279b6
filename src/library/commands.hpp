#pragma once
// The ten library commands: each calls one store operation and answers its value, or
// rejects with the error's French text as a plain JSON string.
#include "dispatch.hpp"

namespace talvo {

Reply list_library_documents_command(const Arguments& args, CommandContext& context);
Reply load_active_library_document_command(const Arguments& args, CommandContext& context);
Reply open_library_document_command(const Arguments& args, CommandContext& context);
Reply read_library_document_command(const Arguments& args, CommandContext& context);
Reply create_library_document_command(const Arguments& args, CommandContext& context);
Reply save_library_document_command(const Arguments& args, CommandContext& context);
Reply rename_library_document_command(const Arguments& args, CommandContext& context);
Reply delete_library_document_command(const Arguments& args, CommandContext& context);
Reply migrate_recovery_draft_command(const Arguments& args, CommandContext& context);
Reply verify_recovery_draft_migration_command(const Arguments& args, CommandContext& context);

}  // namespace talvo
