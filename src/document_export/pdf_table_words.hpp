#pragma once
// Which words of a PDF page's tables may break anywhere.
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace talvo {

// The class of the element around a word that may break between any two letters.
inline constexpr std::string_view kBreakAnywhereClass = "talvo-break";

// `html` with each word of a table (its own or raw HTML's) that cannot fit unbroken put in
// a span of kBreakAnywhereClass: a word wider than the page's text width at `font_size_pt`,
// or, while the widest word of each column together cannot fit, the widest of them. Every
// other word keeps whole; text outside tables is left as it is. Widths are estimated from
// the letters, a little generously.
std::string mark_unfitting_table_words(std::string_view html, float font_size_pt, const PdfPageSetup& page);

}  // namespace talvo
