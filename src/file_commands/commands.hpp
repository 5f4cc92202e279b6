#pragma once
// The bridge's entries for the file commands and the recent list: read the arguments,
// fetch the states, run the body, write the answer.
#include "dispatch.hpp"

namespace talvo {

Reply choose_document_to_open_command(const Arguments& args, CommandContext& context);
Reply open_recent_document_command(const Arguments& args, CommandContext& context);
Reply choose_document_save_path_command(const Arguments& args, CommandContext& context);
Reply save_document_command(const Arguments& args, CommandContext& context);
Reply rename_document_command(const Arguments& args, CommandContext& context);
Reply list_recent_documents_command(const Arguments& args, CommandContext& context);
Reply remove_recent_document_command(const Arguments& args, CommandContext& context);

}  // namespace talvo
