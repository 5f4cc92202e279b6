#pragma once
// Writing a finished export to the path the user chose.
#include <string>
#include <string_view>

#include "file_commands/posix_file.hpp"
#include "result.hpp"

namespace talvo {

enum class ExportFileStage { Create, Write };

struct ExportFileError {
  ExportFileStage stage;
  posix::OsError os;
};

// Creates `path` or truncates what is there, writes all of `bytes` and closes the file;
// no flush to the disk. A failure after the file was opened leaves it as the write left it.
Status<ExportFileError> write_export_file(const std::string& path, std::string_view bytes);

}  // namespace talvo
