#pragma once
// export_document: asks where to write, corrects the extension, writes a PDF or Word copy.
#include <optional>

#include "dispatch.hpp"
#include "document_export/export_error.hpp"
#include "document_export/export_request.hpp"
#include "os/file_system.hpp"
#include "platform/platform.hpp"
#include "result.hpp"

namespace talvo {

// Nothing when the user cancels (the save dialog, or replacing a file the corrected
// extension names), else where the copy went. `pdf` may be null for a DOCX export. Every
// look at the disk and the write go through `fs`.
Result<std::optional<ExportResult>, ExportError> export_document(const ExportRequest& request, FileDialogs& dialogs,
                                                                 PdfEngine* pdf, os::FileSystem& fs);

// The bridge's entry: reads `request`, runs the body, writes the answer.
Reply export_document_command(const Arguments& args, CommandContext& context);

// prepare_pdf_export: the user is about to pick a format; the PDF engine starts meanwhile,
// in the export's `style`, and the answer (null) comes at once.
Reply prepare_pdf_export_command(const Arguments& args, CommandContext& context);

}  // namespace talvo
