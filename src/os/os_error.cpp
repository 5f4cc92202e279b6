/*
 * Builds OsError values, each owning a copy of its text, which a later strerror may overwrite.
 */
#include "os/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace talvo::os {

OsError os_error(int number) { return {number, std::strerror(number)}; }

// Must run before any other call can change errno.
OsError last_os_error() { return os_error(errno); }

Unexpected<OsError> last_error() { return fail(last_os_error()); }

OsError not_regular_file() { return {0, "ce n’est pas un fichier ordinaire"}; }

}  // namespace talvo::os
