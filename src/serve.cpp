/*
 * Answers a request path from a table of Brotli-compressed files. serve_asset resolves the path to
 * a key, finds the entry, decompresses it and picks a content type from the key's suffix. An
 * unknown path falls back to the index page, so an error means that the index is absent or that a
 * stored file does not decompress. with_answers_ahead is a separate step for the caller, applied
 * to plain HTML.
 */
#include "serve.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "text/ascii.hpp"

namespace talvo {
namespace {

// The pointer leads into the table, so it holds only while the entries stay in place.
const AssetEntry* find_entry(const AssetTable& table, std::string_view key) {
  const auto it = std::find_if(table.entries.begin(), table.entries.end(),
                               [&](const AssetEntry& e) { return e.key == key; });
  return it == table.entries.end() ? nullptr : &*it;
}

std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must exist: "%4" has size 2 and is refused, while "%41" has size 3 and passes
    // with i + 2 = 2.
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = text::hex_digit_value(s[i + 1]), lo = text::hex_digit_value(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Works byte by byte, so "%C3%A9" becomes the two UTF-8 bytes of "é"; C3 is 12 * 16 + 3 = 195.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace

bool on_own_origin(std::string_view uri) {
  return uri.substr(0, kOwnOrigin.size()) == kOwnOrigin || uri == kOwnOrigin.substr(0, kOwnOrigin.size() - 1);
}

std::string resolve_asset_key(const AssetTable& table, std::string_view request_path) {
  static const std::string kIndex = "/index.html";
  std::string_view path = request_path;
  // Drops one slash at most, before decoding; "/" becomes empty and so resolves to the index.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const auto decoded = percent_decode(path);
  if (!decoded) return kIndex;
  std::string_view name = *decoded;
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (name.empty()) return kIndex;
  const std::string key = "/" + std::string(name);
  // The order decides: "/guide" tries "/guide", then "/guide.html", then "/guide/index.html".
  for (const std::string& candidate : {key, key + ".html", key + "/index.html"})
    if (find_entry(table, candidate)) return candidate;
  return kIndex;
}

Result<std::string, std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return fail(std::string("out of memory"));
  std::string out;
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  // This starting value only lets the loop be entered.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    // With no output buffer offered, the decoder keeps its output inside and hands it over through
    // TakeOutput. The chunk belongs to the decoder, so it is copied before the next call.
    std::size_t available_out = 0;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, nullptr, nullptr);
    std::size_t size = 0;
    const std::uint8_t* chunk = BrotliDecoderTakeOutput(state, &size);
    out.append(reinterpret_cast<const char*>(chunk), size);
  }
  BrotliDecoderDestroyInstance(state);
  // Input that stops early ends the loop as "needs more input" and fails here, as do bytes left
  // over after the stream.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0)
    return fail(std::string("corrupt compressed file"));
  return out;
}

std::string content_type_for(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".webp", "image/webp"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
  };
  // Suffixes are case-sensitive. ".js" does not catch "data.json", since that name ends in "json".
  for (const auto& [suffix, type] : kTypes)
    if (key.ends_with(suffix)) return std::string(type);
  return "application/octet-stream";
}

std::string with_answers_ahead(std::string_view html, std::string_view answers) {
  static constexpr std::string_view kHead = "<head>";
  const std::size_t head = html.find(kHead);
  if (head == std::string_view::npos) return std::string(html);
  std::string block = R"(<script type="application/json" id="talvo-answers">)";
  for (const char c : answers) {
    if (c == '<') block += "\\u003c";
    else block += c;
  }
  block += "</script>";
  const std::size_t at = head + kHead.size();
  return std::string(html.substr(0, at)) + block + std::string(html.substr(at));
}

Result<ServedFile, std::string> serve_asset(const AssetTable& table, std::string_view request_path) {
  ServedFile file;
  file.key = resolve_asset_key(table, request_path);
  const AssetEntry* entry = find_entry(table, file.key);
  // Reached only when the fallback "/index.html" is itself not in the table, since other keys were
  // found before being returned.
  if (!entry) return fail("no file for " + file.key);
  auto body = brotli_decompress(entry->brotli);
  if (!body) return fail(file.key + ": " + body.error());
  file.body = std::move(*body);
  file.content_type = content_type_for(file.key);
  file.is_html = file.key.ends_with(".html");
  return file;
}

}  // namespace talvo
