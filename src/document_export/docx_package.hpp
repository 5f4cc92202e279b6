#pragma once
// Packs a document into the bytes of a .docx file.
#include <string>

#include "document_export/docx_model.hpp"
#include "result.hpp"

namespace talvo::docx {

// The whole .docx file, or the writer's description of why it could not be built.
Result<std::string, std::string> package_bytes(const Document& document);

}  // namespace talvo::docx
