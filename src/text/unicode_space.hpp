#pragma once
#include <string_view>

namespace talvo::text {

// Whether `code_point` has the Unicode White_Space property.
bool is_unicode_space(char32_t code_point);

// `utf8` without the Unicode white space at either end. Bytes that are not well-formed
// UTF-8 count as non-space and stop the trim.
std::string_view trim_unicode_space(std::string_view utf8);

}  // namespace talvo::text
