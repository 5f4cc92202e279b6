#pragma once
// The program's one source of random bytes: the system's generator.
#include <cstddef>
#include <string>

#include "result.hpp"

namespace talvo::text {

// Fills `size` bytes at `out` from the system's random generator, repeating interrupted and
// short draws. On failure returns the system's error text; the bytes are then unspecified.
Status<std::string> random_bytes(void* out, std::size_t size);

}  // namespace talvo::text
