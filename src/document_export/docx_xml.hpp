#pragma once
// The XML parts of a .docx package. Elements come in the order the schema requires;
// characters that XML 1.0 forbids are dropped.
#include <string>
#include <string_view>
#include <vector>

#include "document_export/docx_model.hpp"

namespace talvo::docx {

// `text` escaped for element content or a quoted attribute, forbidden characters dropped.
std::string xml_escaped(std::string_view text);

// word/document.xml. The URL of each hyperlink, in order, is added to `hyperlinks`; the
// n-th (from 0) is relationship "rIdH" followed by n + 1.
std::string document_xml(const Document& document, std::vector<std::string>& hyperlinks);
std::string styles_xml(const Document& document);
std::string numbering_xml(const Document& document);
std::string document_relationships_xml(const std::vector<std::string>& hyperlinks);
std::string package_relationships_xml();
std::string content_types_xml();

}  // namespace talvo::docx
