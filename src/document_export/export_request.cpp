/*
 * Maps the page's JSON onto the export structs and the result back to JSON, and settles the font
 * names and numeric limits used downstream. The field tables pair a JSON key with a struct member
 * and a reader, a shape names a table, and json::read_record applies it. The style shape is nested
 * in the request shape, so a style follows the same rules alone or inside a request. Sizes are
 * stored unclamped, so code that lays out a page must call the clamp functions itself.
 */
#include "document_export/export_request.hpp"

#include <algorithm>
#include <cfloat>

#include "json/record_reader.hpp"
#include "json/writer.hpp"

namespace talvo {
namespace {

// Any JSON number, to the nearest 32-bit float.
Result<float, std::string> read_f32(const json::Value* value) {
  // The null test comes first, so an absent value gets the same kind of error as a value of the
  // wrong type.
  if (!value || !value->is_number()) return fail(json::invalid_type(value, "f32"));
  const double d = value->get<double>();
  // Out of the float range would be undefined; the routes clamp far inside it anyway.
  return static_cast<float>(std::clamp(d, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

using json::into;
using json::Required;

constexpr json::Name<ExportFormat> kFormats[] = {{"pdf", ExportFormat::Pdf}, {"docx", ExportFormat::Docx}};
constexpr json::Name<FontKind> kFontKinds[] = {
    {"serif", FontKind::Serif}, {"sans", FontKind::Sans}, {"mono", FontKind::Mono}};

constexpr json::Field<ExportStyle> kStyleFields[] = {
    {"fontKind", Required, into<&ExportStyle::font_kind, json::read_name<kFontKinds>>},
    {"fontSize", Required, into<&ExportStyle::font_size, read_f32>},
    {"lineHeight", Required, into<&ExportStyle::line_height, read_f32>},
    {"textColor", Required, into<&ExportStyle::text_color, json::read_text>},
};
// Stands before the request table because json::nested takes it as a template argument there.
constexpr json::RecordShape<ExportStyle> kStyle{"ExportStyle", kStyleFields};

constexpr json::Field<ExportRequest> kRequestFields[] = {
    {"format", Required, into<&ExportRequest::format, json::read_name<kFormats>>},
    {"sourceName", Required, into<&ExportRequest::source_name, json::read_text>},
    {"content", Required, into<&ExportRequest::content, json::read_text>},
    {"style", Required, into<&ExportRequest::style, json::nested<kStyle>>},
    {"locale", Required, into<&ExportRequest::locale, json::read_text>},
};
constexpr json::RecordShape<ExportRequest> kRequest{"ExportRequest", kRequestFields};

}  // namespace

Result<ExportStyle, std::string> read_export_style(const json::Value& value) {
  return json::read_record(value, kStyle, json::Source::Bridge);
}

Result<ExportRequest, std::string> read_export_request(const json::Value& value) {
  return json::read_record(value, kRequest, json::Source::Bridge);
}

std::string to_json(const ExportResult& result) {
  json::Writer out;
  out.begin_object().key("path").string(result.path).key("name").string(result.name).end_object();
  // The writer is given up as an rvalue here, so nothing may use it afterwards.
  return std::move(out).finish();
}

FontKindNames font_kind_names(FontKind kind) {
  switch (kind) {
    case FontKind::Sans:
      return {"Arial", "Arial, Helvetica, sans-serif"};
    case FontKind::Mono:
      return {"Consolas", "Consolas, 'Courier New', monospace"};
    case FontKind::Serif:
      break;
  }
  // Serif leaves the switch to arrive here, so a value outside the enumerators also gets a usable
  // font.
  return {"Georgia", "Georgia, 'Times New Roman', serif"};
}

// A size of 8 becomes 10, 30 becomes 22 and 12.5 stays. The lower bound also keeps the table
// estimate from dividing by the zero an unset style holds.
float clamped_font_size(float font_size) { return std::clamp(font_size, 10.0f, 22.0f); }
float clamped_line_height(float line_height) { return std::clamp(line_height, 1.2f, 2.0f); }

}  // namespace talvo
