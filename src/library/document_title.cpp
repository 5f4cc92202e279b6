/*
 * Checks a title given by a user and cuts one that is too long, both measuring length in
 * characters through the same helper so that they agree on the limit.
 */
#include "library/document_title.hpp"

#include <algorithm>

#include "text/unicode_space.hpp"
#include "text/utf8.hpp"

namespace talvo {
namespace {

bool longer_than_title_limit(std::string_view title) {
  // Characters of well-formed UTF-8 are its bytes that do not continue a sequence.
  const auto characters = std::count_if(title.begin(), title.end(), [](char c) { return (c & 0xC0) != 0x80; });
  return static_cast<std::size_t>(characters) > kMaxTitleCharacters;
}

}  // namespace

LibraryResult<std::string_view> check_document_title(std::string_view title) {
  const std::string_view trimmed = text::trim_unicode_space(title);
  if (trimmed.empty()) return fail(LibraryError::empty_title());
  if (longer_than_title_limit(trimmed)) return fail(LibraryError::title_too_long());
  // The result is a view into the caller's `title`, which must outlive it.
  return trimmed;
}

std::string within_title_limit(std::string title) {
  if (!longer_than_title_limit(title)) return title;
  // One character is held back for the "…", so the cut title is exactly at the limit and passes
  // unchanged if it comes through again.
  return text::shortened(title, kMaxTitleCharacters - 1);
}

}  // namespace talvo
