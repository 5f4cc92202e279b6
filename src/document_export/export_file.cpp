#include "document_export/export_file.hpp"

#include <fcntl.h>

namespace talvo {

Status<ExportFileError> write_export_file(const std::string& path, std::string_view bytes) {
  auto file = posix::open_path(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (!file) return fail(ExportFileError{ExportFileStage::Create, std::move(file.error())});
  if (auto written = posix::write_all(file->get(), bytes); !written)
    return fail(ExportFileError{ExportFileStage::Write, std::move(written.error())});
  if (auto closed = file->close(); !closed)
    return fail(ExportFileError{ExportFileStage::Write, std::move(closed.error())});
  return Unit{};
}

}  // namespace talvo
