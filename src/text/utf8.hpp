#pragma once
#include <string>
#include <string_view>

namespace talvo::text {

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Copies `bytes`, replacing each ill-formed sequence with U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace talvo::text
