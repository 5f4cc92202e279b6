#pragma once
// The export command's request from the page and its answer.
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "result.hpp"

namespace talvo {

enum class ExportFormat { Pdf, Docx };
enum class FontKind { Serif, Sans, Mono };

// The editor's look, as the page measured it. Values are taken as sent; each route clamps
// what it uses.
struct ExportStyle {
  FontKind font_kind = FontKind::Serif;
  float font_size = 0;
  float line_height = 0;
  std::string text_color;
};

struct ExportRequest {
  ExportFormat format = ExportFormat::Pdf;
  std::string source_name;
  std::string content;
  ExportStyle style;
  std::string locale;
};

struct ExportResult {
  std::string path;
  std::string name;
};

// Reads a `style` record (an object or its array form) under the bridge's record rules.
Result<ExportStyle, std::string> read_export_style(const json::Value& value);

// Reads the `request` argument of export_document under the bridge's record rules.
Result<ExportRequest, std::string> read_export_request(const json::Value& value);

// The compact JSON object {"path","name"}; ill-formed UTF-8 in the path becomes U+FFFD.
std::string to_json(const ExportResult& result);

// What each route names a font kind: the Word copy's font and the PDF page's CSS stack.
struct FontKindNames {
  std::string_view docx_font;
  std::string_view css_families;
};
FontKindNames font_kind_names(FontKind kind);

// The route clamps, shared by PDF and DOCX.
float clamped_font_size(float font_size);
float clamped_line_height(float line_height);

}  // namespace talvo
