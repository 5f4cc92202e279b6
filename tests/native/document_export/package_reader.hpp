/*
 * Gives tests two independent checks on a generated package: read_zip unpacks the archive into
 * name and content pairs, and xml_fault scans one XML text and describes its first fault. They
 * share no state; a test would typically unpack first and pass the contents on. Both accept only a
 * narrow subset of their formats, so a refusal can also mean a legal feature they do not support.
 */
#pragma once
// Reads a .docx back: a small ZIP reader (central directory, then each entry inflated and
// its CRC checked) and a strict-enough XML well-formedness check.
#include <zlib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::test_support {

// Reads n bytes at `at` as a little-endian number, starting from the last byte: 50 4b with n = 2
// gives 0x4b50. An offset beyond the data throws std::out_of_range through at().
inline std::uint32_t le(std::string_view b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
  return v;
}

// Entry name → content, in central-directory order; nothing when the archive is broken.
inline std::optional<std::vector<std::pair<std::string, std::string>>> read_zip(std::string_view zip) {
  // 22 bytes is the fixed size of the end record. It is looked for at the very end only, so an
  // archive with a trailing comment is refused.
  if (zip.size() < 22) return std::nullopt;
  const std::size_t end = zip.size() - 22;
  if (le(zip, end, 4) != 0x06054b50) return std::nullopt;
  const std::uint32_t count = le(zip, end + 10, 2);
  std::size_t at = le(zip, end + 16, 4);
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (le(zip, at, 4) != 0x02014b50) return std::nullopt;
    const std::uint32_t method = le(zip, at + 10, 2), crc = le(zip, at + 16, 4);
    // The sizes come from the central directory, since a local header may hold zeros when the
    // sizes were written after the data.
    const std::uint32_t compressed = le(zip, at + 20, 4), size = le(zip, at + 24, 4);
    const std::uint32_t name_length = le(zip, at + 28, 2), extra = le(zip, at + 30, 2), comment = le(zip, at + 32, 2);
    const std::uint32_t local = le(zip, at + 42, 4);
    std::string name(zip.substr(at + 46, name_length));
    // Steps over the 46 fixed bytes and the three variable fields to reach the next entry; the
    // name has to be taken before this.
    at += 46 + name_length + extra + comment;
    // Method 8 is deflate. Entries stored without compression are refused.
    if (le(zip, local, 4) != 0x04034b50 || method != 8) return std::nullopt;
    // The local header has its own name and extra lengths, and its extra field may differ from the
    // central one. With a 5-byte name, no extra field and local at 0, the data starts at 35.
    const std::size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
    std::string content(size, '\0');
    z_stream s{};
    // Negative window bits select raw deflate, as ZIP data carries no zlib header.
    inflateInit2(&s, -15);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
    s.avail_in = compressed;
    s.next_out = reinterpret_cast<Bytef*>(content.data());
    s.avail_out = size;
    const int status = inflate(&s, Z_FINISH);
    inflateEnd(&s);
    // The output buffer has exactly the declared size: longer data cannot reach Z_STREAM_END, and
    // shorter data fails the total_out test.
    if (status != Z_STREAM_END || s.total_out != size) return std::nullopt;
    if (crc32(0, reinterpret_cast<const Bytef*>(content.data()), size) != crc) return std::nullopt;
    entries.emplace_back(std::move(name), std::move(content));
  }
  return entries;
}

// The first well-formedness fault of `xml`, or "" when there is none. Checks the things a
// hand-made writer gets wrong: balance, quoting, entities and forbidden characters.
inline std::string xml_fault(std::string_view xml) {
  std::vector<std::string> open;
  std::size_t i = 0;
  // Moves the caller's position past the name and may return an empty string, which callers treat
  // as a fault.
  auto name_at = [&](std::size_t& p) {
    const std::size_t begin = p;
    while (p < xml.size() && (std::isalnum(static_cast<unsigned char>(xml[p])) || xml[p] == ':' || xml[p] == '_' ||
                              xml[p] == '-' || xml[p] == '.'))
      ++p;
    return std::string(xml.substr(begin, p - begin));
  };
  // Accepts the five predefined entities and decimal references: &#65; passes, while &#; and the
  // hexadecimal &#x41; do not.
  auto entity_ok = [&](std::size_t p) {
    const std::size_t semi = xml.find(';', p);
    if (semi == std::string_view::npos) return false;
    const std::string_view e = xml.substr(p + 1, semi - p - 1);
    return e == "amp" || e == "lt" || e == "gt" || e == "quot" || e == "apos" ||
           (e.size() > 1 && e[0] == '#' && e.find_first_not_of("0123456789", 1) == std::string_view::npos);
  };
  if (xml.rfind("<?xml ", 0) == 0) i = xml.find("?>") + 2;
  bool root_seen = false;
  while (i < xml.size()) {
    const auto c = static_cast<unsigned char>(xml[i]);
    // Positions in messages count bytes. Bytes from 0x80 up pass, so UTF-8 text is accepted
    // without being decoded.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return "control character at " + std::to_string(i);
    if (c == '&' && !entity_ok(i)) return "bad entity at " + std::to_string(i);
    if (c == '>') return "stray > at " + std::to_string(i);
    if (c != '<') {
      if (open.empty() && !std::isspace(c)) return "text outside the root at " + std::to_string(i);
      ++i;
      continue;
    }
    ++i;
    if (i < xml.size() && xml[i] == '/') {
      ++i;
      const std::string name = name_at(i);
      if (open.empty() || open.back() != name) return "unbalanced </" + name + ">";
      open.pop_back();
      if (i >= xml.size() || xml[i] != '>') return "bad end tag " + name;
      ++i;
      continue;
    }
    if (open.empty() && root_seen) return "second root";
    const std::string name = name_at(i);
    // Comments, CDATA and processing instructions end here as well, because ! and ? are not name
    // characters.
    if (name.empty()) return "empty element name at " + std::to_string(i);
    std::vector<std::string> attributes;
    // Leaves the loop with i on > or on the slash of />. Attributes may be separated by spaces but
    // not by line breaks.
    while (true) {
      while (i < xml.size() && xml[i] == ' ') ++i;
      if (i >= xml.size()) return "unterminated <" + name;
      if (xml[i] == '>' || xml.substr(i, 2) == "/>") break;
      const std::string attribute = name_at(i);
      if (attribute.empty() || i + 1 >= xml.size() || xml[i] != '=' || xml[i + 1] != '"')
        return "bad attribute in <" + name;
      for (const auto& a : attributes)
        if (a == attribute) return "duplicate attribute " + attribute;
      attributes.push_back(attribute);
      i += 2;
      for (; i < xml.size() && xml[i] != '"'; ++i) {
        if (xml[i] == '<') return "< in attribute";
        if (xml[i] == '&' && !entity_ok(i)) return "bad entity in attribute";
        if (static_cast<unsigned char>(xml[i]) < 0x20 && xml[i] != '\t') return "raw control in attribute";
      }
      // Steps over the closing quote. If there was none, i is now past the end and the next turn
      // reports an unterminated tag.
      ++i;
    }
    root_seen = true;
    if (xml[i] == '/') {
      // A self-closing element is not pushed, so no end tag is expected for it.
      i += 2;
    } else {
      open.push_back(name);
      ++i;
    }
  }
  return open.empty() ? "" : "unclosed <" + open.back() + ">";
}

}  // namespace talvo::test_support
