// What the page may ask of the host by itself: any request path on the program's own origin
// is answered from the embedded files (decoded and looked up by the written rule, checked
// against a second, plain reading of it), and a URL is let out only when it is one of the
// configured links.
#include <algorithm>
#include <optional>

#include "fuzz_check.hpp"
#include "serve.hpp"

using namespace talvo;

namespace {

bool has_key(std::string_view key) {
  const auto& entries = fuzz::app_context().assets.entries;
  return std::any_of(entries.begin(), entries.end(), [&](const AssetEntry& e) { return e.key == key; });
}

std::optional<std::string> decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (s.size() - i < 3 || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(s[i + 2])))
      return std::nullopt;
    out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

std::string expected_key(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  const auto name = decoded(path);
  if (!name) return "/index.html";
  const std::string key = "/" + (name->starts_with('/') ? name->substr(1) : *name);
  if (key == "/") return "/index.html";
  for (const std::string& candidate : {key, key + ".html", key + "/index.html"})
    if (has_key(candidate)) return candidate;
  return "/index.html";
}

bool expected_allowed(std::string_view url) {
  const UrlAllowList& links = fuzz::app_context().urls;
  const std::string mail = "mailto:" + links.feedback_email_address;
  return url == links.studio_website_url || url == links.privacy_policy_url || url == mail ||
         url.starts_with(mail + "?");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::bytes_of(data, size);

  const std::string key = resolve_asset_key(fuzz::app_context().assets, input);
  fuzz::check(has_key(key), "a request resolves to an embedded file", key);
  fuzz::check(key == expected_key(input), "a request resolves by the written rule", key + " for " + std::string(input));
  const auto served = serve_asset(fuzz::app_context().assets, input);
  fuzz::check(served.ok(), "every request is answered", served ? "" : served.error());
  fuzz::check(served->key == key && served->is_html == key.ends_with(".html") && !served->content_type.empty(),
              "the answer is the resolved file's", served->key);

  const bool allowed = fuzz::app_context().urls.allows(input);
  fuzz::check(allowed == expected_allowed(input), allowed ? "an unlisted URL is let out" : "a listed URL is refused",
              input);
  return 0;
}
