#pragma once
// A failure of a system call: its error number and the system's text for it, the form in
// which every module reports what the disk answered.
#include <string>

#include "result.hpp"

namespace talvo::os {

struct OsError {
  int number = 0;  // 0 when the failure has no error number of its own
  std::string text;
};

OsError os_error(int number);
// The error of the system call that just failed.
OsError last_os_error();
// The same, as a failed result.
Unexpected<OsError> last_error();
// A FIFO, device or socket where a regular file was expected.
OsError not_regular_file();

}  // namespace talvo::os
