/*
 * Compares strings byte by byte with only ASCII letters folded, so "É" and "é" in UTF-8 stay
 * different.
 */
#include "text/ascii.hpp"

namespace talvo::text {

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  // Folding keeps the length, so unequal sizes settle it.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_to_lower(a[i]) != ascii_to_lower(b[i])) return false;
  return true;
}

}  // namespace talvo::text
