#include "document_export/export_file.hpp"

namespace talvo {

Status<ExportFileError> write_export_file(const std::string& path, std::string_view bytes, os::FileSystem& fs) {
  auto file = fs.open_for_writing(path, {.create = true, .follow_link = true, .mode = 0666});
  if (!file) return fail(ExportFileError{ExportFileStage::Create, std::move(file.error())});
  if (auto emptied = (*file)->truncate(); !emptied)
    return fail(ExportFileError{ExportFileStage::Create, std::move(emptied.error())});
  if (auto written = (*file)->append(bytes); !written)
    return fail(ExportFileError{ExportFileStage::Write, std::move(written.error())});
  if (auto closed = (*file)->close(); !closed)
    return fail(ExportFileError{ExportFileStage::Write, std::move(closed.error())});
  return Unit{};
}

}  // namespace talvo
