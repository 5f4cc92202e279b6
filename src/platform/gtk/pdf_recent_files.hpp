#pragma once
// Keeps the PDF engine's printed files out of the desktop's list of recent files.
#include <string>

namespace talvo::gtk {

// Once per process, before the first print: every later write of the recent list leaves
// out the files noted below.
void keep_printed_files_out_of_recent();

// The file at `uri` is one the engine prints to.
void note_printed_file(std::string uri);

}  // namespace talvo::gtk
