#pragma once
// JSON a test wrote, read as the bridge parses the page's message.
#include <string_view>

#include "json/json.hpp"

namespace talvo::test_support {

inline json::Value parsed(std::string_view text) { return *json::parse(text, {.track_duplicate_keys = false}); }

}  // namespace talvo::test_support
