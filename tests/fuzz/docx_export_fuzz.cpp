// Markdown of any shape, up to the size the page sends, into a Word package: it is built,
// its ZIP local headers, central directory and end record agree, every entry inflates to
// its size and CRC, and every XML part is well-formed.
#include <zlib.h>

#include "document_export/docx_export.hpp"
#include "document_export/docx_package.hpp"
#include "document_export/package_reader.hpp"
#include "fuzz_check.hpp"
#include "text/utf8.hpp"

using namespace talvo;

namespace {

using test_support::le;

std::string inflated(std::string_view compressed, std::uint32_t size) {
  std::string content(size, '\0');
  z_stream s{};
  inflateInit2(&s, -15);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  s.avail_in = static_cast<uInt>(compressed.size());
  s.next_out = reinterpret_cast<Bytef*>(content.data());
  s.avail_out = size;
  const int status = inflate(&s, Z_FINISH);
  const bool whole = status == Z_STREAM_END && s.total_out == size && s.avail_in == 0;
  inflateEnd(&s);
  fuzz::check(whole, "an entry inflates to its size, using all its bytes");
  return content;
}

// Walks the local entries from the start, then the directory, then the end record; every
// byte of the package belongs to exactly one of them.
void check_package(std::string_view zip) {
  std::vector<std::string_view> locals;  // the 26 bytes after each local signature
  std::vector<std::string> names, parts;
  std::size_t at = 0;
  while (zip.size() - at >= 30 && le(zip, at, 4) == 0x04034b50) {
    const std::string_view header = zip.substr(at + 4, 26);
    const std::uint32_t crc = le(header, 10, 4), compressed = le(header, 14, 4), size = le(header, 18, 4);
    const std::uint32_t name_length = le(header, 22, 2), extra = le(header, 24, 2);
    fuzz::check(le(header, 2, 2) == 0 && le(header, 4, 2) == 8, "no flags, deflated");
    fuzz::check(zip.size() - at >= 30ull + name_length + extra + compressed, "a local entry fits in the package");
    names.emplace_back(zip.substr(at + 30, name_length));
    const std::string content = inflated(zip.substr(at + 30 + name_length + extra, compressed), size);
    fuzz::check(crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(size)) == crc,
                "an entry's CRC is its content's", names.back());
    parts.push_back(content);
    locals.push_back(header);
    at += 30 + name_length + extra + compressed;
  }
  fuzz::check(!locals.empty() && zip.size() - at >= 22, "entries, then a directory");

  const std::size_t end = zip.size() - 22;
  fuzz::check(le(zip, end, 4) == 0x06054b50 && le(zip, end + 20, 2) == 0, "the end record closes the package");
  fuzz::check(le(zip, end + 8, 2) == locals.size() && le(zip, end + 10, 2) == locals.size(),
              "the end record counts every entry");
  fuzz::check(le(zip, end + 16, 4) == at && le(zip, end + 12, 4) == end - at,
              "the directory starts after the last entry and ends at the end record");

  std::size_t offset = 0;
  for (std::size_t i = 0; i < locals.size(); ++i) {
    fuzz::check(end - at >= 46 && le(zip, at, 4) == 0x02014b50, "one directory entry per local entry");
    const std::string_view entry = zip.substr(at, 46);
    // From "version needed" to the extra field's length, as in the local header.
    fuzz::check(entry.substr(6, 24) == locals[i].substr(0, 24), "a directory entry repeats its local header",
                names[i]);
    const std::uint32_t name_length = le(entry, 28, 2), extra = le(entry, 30, 2), comment = le(entry, 32, 2);
    fuzz::check(le(entry, 42, 4) == offset, "a directory entry points at its local header", names[i]);
    fuzz::check(zip.substr(at + 46, name_length) == names[i], "a directory entry names its part", names[i]);
    offset += 30 + names[i].size() + le(locals[i], 24, 2) + le(locals[i], 14, 4);
    at += 46 + name_length + extra + comment;
  }
  fuzz::check(at == end, "nothing between the directory and the end record");

  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string fault = test_support::xml_fault(parts[i]);
    fuzz::check(fault.empty(), "every part is well-formed XML", names[i] + ": " + fault);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The page's text reaches the route as a JSON string, so always as UTF-8.
  const std::string markdown = text::to_utf8_lossy(fuzz::bytes_of(data, size));
  const ExportStyle style{FontKind::Serif, 16, 1.5, "#1d1d1f"};
  const auto package = docx::package_bytes(build_docx_document(markdown, style));
  fuzz::check(package.ok(), "a document becomes a package", package ? "" : package.error());
  check_package(*package);
  return 0;
}
