#pragma once
// The library's crash-safe write of one of its own files, and the repair of a write an
// interruption left: the new bytes go to `<file>.tmp`, and the old file stands aside as
// `<file>.bak` until the new one has its name. Stored library folders hold these names.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "library/library_error.hpp"
#include "os/file_system.hpp"

namespace talvo {

// The library's folders and files are the user's alone.
inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

inline constexpr std::string_view kWriteTemporarySuffix = ".tmp";
inline constexpr std::string_view kWriteBackupSuffix = ".bak";

// Replaces (or creates) `target` with `bytes`, creating its folder when missing and first
// repairing an earlier write of it that was interrupted. Answers whether the old file's
// backup was left behind (its removal failed once the new file was in place).
LibraryResult<bool> write_library_file(os::FileSystem& fs, const std::string& target, std::string_view bytes);

// Puts back what an interrupted write of `target` left: a whole target loses its leftover
// temporary file and backup; a missing one gets its backup back.
LibraryStatus repair_library_file(os::FileSystem& fs, const std::string& target);

}  // namespace talvo
