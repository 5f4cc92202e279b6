#pragma once
// Writing a finished export to the path the user chose.
#include <string>
#include <string_view>

#include "os/file_system.hpp"
#include "result.hpp"

namespace talvo {

enum class ExportFileStage { Create, Write };

struct ExportFileError {
  ExportFileStage stage;
  os::OsError os;
};

// Creates `path` or empties what is there, writes all of `bytes` and closes the file; no
// flush to the disk. Only a regular file is written: anything else at the path fails at
// the creation, without blocking. A failure after the file was opened leaves it as the
// write left it.
Status<ExportFileError> write_export_file(const std::string& path, std::string_view bytes,
                                          os::FileSystem& fs = os::posix_file_system());

}  // namespace talvo
