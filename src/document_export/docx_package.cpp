#include "document_export/docx_package.hpp"

#include "document_export/docx_xml.hpp"
#include "document_export/zip_writer.hpp"

namespace talvo::docx {

Result<std::string, std::string> package_bytes(const Document& document) {
  std::vector<std::string> hyperlinks;
  const std::string body = document_xml(document, hyperlinks);
  const std::pair<const char*, std::string> parts[] = {
      {"[Content_Types].xml", content_types_xml()},
      {"_rels/.rels", package_relationships_xml()},
      {"word/document.xml", body},
      {"word/_rels/document.xml.rels", document_relationships_xml(hyperlinks)},
      {"word/styles.xml", styles_xml(document)},
      {"word/numbering.xml", numbering_xml(document)},
  };
  ZipWriter zip;
  for (const auto& [name, content] : parts)
    if (auto added = zip.add(name, content); !added) return fail(std::move(added.error()));
  return std::move(zip).finish();
}

}  // namespace talvo::docx
