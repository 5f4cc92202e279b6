#pragma once
// How a request on the program's own origin is answered from the embedded files.
#include <optional>
#include <string>
#include <string_view>

#include "assets.hpp"
#include "result.hpp"

namespace talvo {

// The program's own origin: the page, its files and the only documents that reach the bridge.
inline constexpr std::string_view kOwnOrigin = "talvo://localhost/";

// True when `uri` is on the program's own origin.
bool on_own_origin(std::string_view uri);

struct ServedFile {
  std::string key;           // the table entry that answered
  std::string content_type;  // with charset for text kinds
  std::string body;          // decompressed
  bool is_html = false;      // HTML responses carry the security policy
};

// The table key a request path resolves to: a trailing "/" dropped, percent-decoded
// (invalid escapes: index.html), looked up as named, then + ".html", then + "/index.html",
// else "/index.html".
std::string resolve_asset_key(const AssetTable& table, std::string_view request_path);

// Answers `request_path` (the URI's path, still percent-encoded).
Result<ServedFile, std::string> serve_asset(const AssetTable& table, std::string_view request_path);

// Brotli decompression of one stored file.
Result<std::string, std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

std::string content_type_for(std::string_view key);

// `html` with `answers` (a JSON object of reply envelopes by command name, the program's
// answers to the page's first commands, given ahead) in a data block at the start of its
// head, element id "talvo-answers", which the page reads before it asks. Every "<" of the
// JSON is escaped, so that no text in it can end the block.
std::string with_answers_ahead(std::string_view html, std::string_view answers);

}  // namespace talvo
