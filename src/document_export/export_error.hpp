#pragma once
// The rejection value of the export command: a stable code the page maps to its own text,
// and a message it does not show.
#include <string>
#include <string_view>

namespace talvo {

inline constexpr std::string_view kExportWriteError = "export_write_error";
inline constexpr std::string_view kPdfGenerationError = "pdf_generation_error";
inline constexpr std::string_view kDocxGenerationError = "docx_generation_error";

struct ExportError {
  std::string code;
  std::string message;

  bool operator==(const ExportError&) const = default;
};

// The compact JSON object {"code","message"}.
std::string to_json(const ExportError& error);

}  // namespace talvo
