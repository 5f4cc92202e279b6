#pragma once
// Version-4 UUIDs: drawn from the system's random generator and written in the lower-case
// hyphenated form; parsed from any of the common textual forms.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace talvo::text {

using UuidBytes = std::array<std::uint8_t, 16>;

// The 16 bytes of `text` when it is a UUID written as 32 hex digits, in the hyphenated
// 8-4-4-4-12 form, that form in braces, or that form after "urn:uuid:"; hex digits of
// either case. Nothing otherwise.
std::optional<UuidBytes> parse_uuid(std::string_view text);

// The 36-character hyphenated form with lower-case hex digits.
std::string format_uuid(const UuidBytes& bytes);

// A new random version-4 (RFC 4122 variant) UUID in the hyphenated lower-case form. On
// failure returns the system's error text.
Result<std::string, std::string> random_uuid_v4();

// True when `text` is the hyphenated 8-4-4-4-12 form with hex digits of either case; it is
// told without decoding the digits.
bool is_hyphenated_uuid(std::string_view text);

// True when `text` is exactly the form `format_uuid` writes.
bool is_canonical_uuid(std::string_view text);

}  // namespace talvo::text
