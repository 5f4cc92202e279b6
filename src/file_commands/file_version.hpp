#pragma once
// The version of a document file: modification time, size and a fingerprint of the content.
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "file_commands/document_records.hpp"

namespace talvo {

// SipHash-1-3 with the zero key over the content's length (8 bytes, little-endian) and the
// content, as 16 lower-case hex digits.
std::string content_fingerprint(std::string_view content);

// Milliseconds since 1970 of the modification time (truncated); 0 before 1970.
std::uint64_t modified_millis(const struct stat& info);

// The version from metadata already read and the content read from or written to the file.
FileVersion file_version(const struct stat& info, std::string_view content);

}  // namespace talvo
