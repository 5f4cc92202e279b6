#pragma once
// What the fuzz targets share: a failed check ends the run as a crash that libFuzzer
// records, with the reason printed first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app_context.hpp"
#include "json/json.hpp"
#include "json/writer.hpp"

namespace talvo::fuzz {

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void fail_check(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "check failed: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size() < 2000 ? detail.size() : 2000), detail.data());
  std::abort();
}

inline void check(bool condition, std::string_view what, std::string_view detail = {}) {
  if (!condition) fail_check(what, detail);
}

// Whatever reaches the page must be one whole JSON text (so also well-formed UTF-8).
inline void check_json_text(std::string_view text, std::string_view what) {
  const auto parsed = json::parse(text, {.track_duplicate_keys = false, .max_depth = 100000});
  if (!parsed) fail_check(what, std::string(text) + "\n" + parsed.error());
}

// The program's context around its embedded files, built once.
inline const AppContext& app_context() {
  static const AppContext context = [] {
    auto built = build_app_context(embedded_assets(), os::posix_file_system());
    if (!built) fail_check("the embedded files make a context", built.error());
    return std::move(*built);
  }();
  return context;
}

// An error text as the bridge sends it back: a JSON string of it.
inline void check_error_text(std::string_view error, std::string_view what) {
  check_json_text(json::quoted(error), what);
}

}  // namespace talvo::fuzz
