#pragma once
// The rules a document's title keeps: trimmed of white space, never empty, at most
// `kMaxTitleCharacters` characters.
#include <string>
#include <string_view>

#include "library/library_error.hpp"

namespace talvo {

// `title` trimmed of white space, refused when that leaves it empty or longer than
// `kMaxTitleCharacters`.
LibraryResult<std::string_view> check_document_title(std::string_view title);
// `title`, or when it is longer than `kMaxTitleCharacters` its start cut to that length
// with "…".
std::string within_title_limit(std::string title);

}  // namespace talvo
