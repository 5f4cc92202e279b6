#include "document_export/docx_package.hpp"

#include "document_export/docx_xml.hpp"
#include "document_export/zip_writer.hpp"

namespace talvo::docx {

Result<std::string, std::string> package_bytes(const Document& document) {
  std::vector<std::string> hyperlinks;
  const std::string body = document_xml(document, hyperlinks);
  const std::string types = content_types_xml(), package = package_relationships_xml(),
                    relationships = document_relationships_xml(hyperlinks), styles = styles_xml(document),
                    numbering = numbering_xml(document);
  // Views: the document's XML is the size of the whole text, and is not copied.
  const std::pair<const char*, std::string_view> parts[] = {
      {"[Content_Types].xml", types},  {"_rels/.rels", package},        {"word/document.xml", body},
      {"word/_rels/document.xml.rels", relationships}, {"word/styles.xml", styles}, {"word/numbering.xml", numbering},
  };
  ZipWriter zip;
  for (const auto& [name, content] : parts)
    if (auto added = zip.add(name, content); !added) return fail(std::move(added.error()));
  return std::move(zip).finish();
}

}  // namespace talvo::docx
