#pragma once
// The DOCX route: Markdown → blocks → a document with the program's own styles and
// numbering → a .docx file.
#include <string>
#include <string_view>

#include "document_export/docx_blocks.hpp"
#include "document_export/docx_model.hpp"
#include "document_export/export_error.hpp"
#include "document_export/export_request.hpp"
#include "os/file_system.hpp"
#include "result.hpp"

namespace talvo {

// The font every style and run of the copy uses, by the editor's font kind.
std::string_view docx_font_name(FontKind kind);

// The body text size in half-points and the body line spacing (240 is single).
int docx_body_size(const ExportStyle& style);
int docx_body_line(const ExportStyle& style);

// The whole Word document of `markdown`, in memory.
docx::Document build_docx_document(std::string_view markdown, const ExportStyle& style);

// Writes the Word copy of `markdown` to `path` through `fs`; the bytes exist before the
// file is opened.
Status<ExportError> build_docx(const std::string& path, std::string_view markdown, const ExportStyle& style,
                               os::FileSystem& fs);

}  // namespace talvo
