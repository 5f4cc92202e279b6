#include "document_export/export_request.hpp"

#include <algorithm>
#include <cfloat>
#include <optional>

#include "json/record_reader.hpp"
#include "json/writer.hpp"

namespace talvo {
namespace {

constexpr json::FieldRule kRequestFields[] = {{"format"}, {"sourceName"}, {"content"}, {"style"}, {"locale"}};
constexpr json::RecordShape kRequestSpec{"ExportRequest", kRequestFields};

constexpr json::FieldRule kStyleFields[] = {{"fontKind"}, {"fontSize"}, {"lineHeight"}, {"textColor"}};
constexpr json::RecordShape kStyleSpec{"ExportStyle", kStyleFields};

// A string that must be one of `names`; the index of the match.
Result<std::size_t, std::string> read_variant(const json::Value* value, std::initializer_list<std::string_view> names) {
  std::string expected;
  for (std::string_view name : names) expected += (expected.empty() ? "`" : "`, `") + std::string(name);
  expected += "`";
  if (!value || !value->is_string())
    return fail("invalid type: " + (value ? json::describe(*value) : std::string("null")) + ", expected one of " +
                expected);
  const auto& text = value->get_ref<const std::string&>();
  std::size_t index = 0;
  for (std::string_view name : names) {
    if (text == name) return index;
    ++index;
  }
  return fail("unknown variant `" + text + "`, expected one of " + expected);
}

// Any JSON number, to the nearest 32-bit float.
Result<float, std::string> read_f32(const json::Value* value) {
  if (!value || !value->is_number())
    return fail("invalid type: " + (value ? json::describe(*value) : std::string("null")) + ", expected f32");
  const double d = value->get<double>();
  // Out of the float range would be undefined; the routes clamp far inside it anyway.
  return static_cast<float>(std::clamp(d, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

using json::take;

}  // namespace

Result<ExportStyle, std::string> read_export_style(const json::Value& value) {
  ExportStyle style;
  auto read = json::read_record(value, kStyleSpec, json::Source::Bridge,
                                [&](std::size_t i, const json::Value* field) -> std::optional<std::string> {
                                  switch (i) {
                                    case 0: {
                                      auto kind = read_variant(field, {"serif", "sans", "mono"});
                                      if (!kind) return std::move(kind.error());
                                      style.font_kind = static_cast<FontKind>(*kind);
                                      return std::nullopt;
                                    }
                                    case 1:
                                      return take(style.font_size, [&] { return read_f32(field); });
                                    case 2:
                                      return take(style.line_height, [&] { return read_f32(field); });
                                    default:
                                      return take(style.text_color, [&] { return json::read_text(field); });
                                  }
                                });
  if (!read) return fail(std::move(read.error()));
  return style;
}

Result<ExportRequest, std::string> read_export_request(const json::Value& value) {
  ExportRequest request;
  auto read = json::read_record(value, kRequestSpec, json::Source::Bridge,
                                [&](std::size_t i, const json::Value* field) -> std::optional<std::string> {
                                  switch (i) {
                                    case 0: {
                                      auto format = read_variant(field, {"pdf", "docx"});
                                      if (!format) return std::move(format.error());
                                      request.format = static_cast<ExportFormat>(*format);
                                      return std::nullopt;
                                    }
                                    case 1:
                                      return take(request.source_name, [&] { return json::read_text(field); });
                                    case 2:
                                      return take(request.content, [&] { return json::read_text(field); });
                                    case 3:
                                      return take(request.style, [&] { return read_export_style(*field); });
                                    default:
                                      return take(request.locale, [&] { return json::read_text(field); });
                                  }
                                });
  if (!read) return fail(std::move(read.error()));
  return request;
}

std::string to_json(const ExportResult& result) {
  json::Writer out;
  out.begin_object().key("path").string(result.path).key("name").string(result.name).end_object();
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
  return {"Georgia", "Georgia, 'Times New Roman', serif"};
}

float clamped_font_size(float font_size) { return std::clamp(font_size, 10.0f, 22.0f); }
float clamped_line_height(float line_height) { return std::clamp(line_height, 1.2f, 2.0f); }

}  // namespace talvo
