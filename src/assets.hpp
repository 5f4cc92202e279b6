#pragma once
// The page's files, compiled in Brotli-compressed by tools/embed_assets.
#include <cstdint>
#include <span>
#include <string_view>

namespace talvo {

struct AssetEntry {
  std::string_view key;  // path from the site root, with its leading "/"
  std::span<const std::uint8_t> brotli;
};

struct AssetTable {
  std::span<const AssetEntry> entries;
  std::string_view script_digest;  // "sha256-…" of the one module script
};

// The table generated from the built page.
AssetTable embedded_assets();

// Window icons, PNG bytes.
std::span<const std::uint8_t> embedded_icon_16_png();
std::span<const std::uint8_t> embedded_icon_256_png();

}  // namespace talvo
