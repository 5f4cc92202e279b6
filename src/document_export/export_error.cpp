#include "document_export/export_error.hpp"

#include "json/writer.hpp"

namespace talvo {

std::string to_json(const ExportError& error) {
  json::Writer out;
  out.begin_object().key("code").string(error.code).key("message").string(error.message).end_object();
  return std::move(out).finish();
}

}  // namespace talvo
