#pragma once
// The PDF route: Markdown → the parser's HTML inside a fixed styled page → PDF engine.
#include <string>
#include <string_view>

#include "document_export/export_error.hpp"
#include "document_export/export_request.hpp"
#include "os/file_system.hpp"
#include "platform/platform.hpp"
#include "result.hpp"

namespace talvo {

// The CSS font stack of a font kind.
std::string_view pdf_font_families(FontKind kind);

// `text_color` when it is "#" and six ASCII hexadecimal digits that read on white paper
// (contrast at least 4.5:1), else the default ink.
std::string pdf_text_color(std::string_view text_color);

// The shortest decimal text that reads back as `value`, never with an exponent.
std::string css_number(float value);

// The whole HTML page the engine lays out: style sheet from `style`, then `body_html`.
std::string pdf_html_page(std::string_view body_html, const ExportStyle& style);
// A few words in every element the page styles, laid out ahead of an export so that its
// fonts and styles are ready when the document comes.
std::string pdf_warm_up_page(const ExportStyle& style);

// A4 portrait with 20 mm margins.
PdfPageSetup pdf_page_setup();

// The page of an export: `markdown` rendered to HTML inside the page of `style`.
std::string pdf_document_page(std::string_view markdown, const ExportStyle& style);

// Prints `page` (built by pdf_document_page) to PDF and writes it to `path` through `fs`;
// the bytes exist before the file is opened.
Status<ExportError> export_pdf_page(const std::string& path, std::string_view page, PdfEngine& engine,
                                    os::FileSystem& fs);

}  // namespace talvo
