#pragma once
// The temporary files through which users' files are replaced, and how the program tells
// its own from everyone else's. A temporary file has a random hidden name beside its
// target; it is made without a name (O_TMPFILE), marked with an extended attribute naming
// its file system, its folder and itself, locked, and only then named. A leftover of a
// killed replacement is removed only when its name has that form, its mark still
// describes the very file at that name, and no one holds its lock; anything else, of any
// name or origin, is never touched.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "os/file_system.hpp"
#include "os/unique_fd.hpp"
#include "result.hpp"

namespace talvo::os {

// Whether `name` has the form given to temporary files: a dot, 12 random lower-case letters
// and digits, and ".talvo-save". The tag is short, so the name fits in any folder whatever
// the target's length.
bool is_temporary_name(std::string_view name);

// A new name of that form.
std::string draw_temporary_name();

// Whether the extended attribute `name` is the mark (never copied to another file).
bool is_own_mark(std::string_view name);

// Removes from the folder whose entries are named `prefix` + name (`prefix` is the folder
// and a '/', or empty for the current folder) the leftovers of killed replacements. One a
// running replacement holds locked stays, as does one this user may not read.
void remove_leftovers(FileSystem& fs, const std::string& prefix);

// The system's side, for the real file system.

struct OwnTemporary {
  UniqueFd fd;       // open for writing, locked
  bool marked = false;
};

// Creates `path` as a temporary file of the program's, marked and locked before the name
// appears where the system allows (see FileSystem::create_locked_file).
Result<OwnTemporary, OsError> create_own_temporary(const std::string& path, mode_t mode);

// Removes the file at `path` when it is an unlocked temporary file of the program's made
// under that name in that folder (see FileSystem::remove_unlocked_file).
Status<OsError> remove_own_temporary(const std::string& path);

// Takes the mark away from the file open on `fd`; best effort.
void drop_own_mark(int fd);

// A save of this program signs the locks it holds, on the document and on the temporary
// that replaces it, with a record lock on one byte far past any text, so that another copy
// waiting for the lock can tell it from another program's, also in the moment after the
// temporary is renamed over the document: flock and record locks do not meet, and no other
// program takes that byte alone. Where record locks are refused the lock stays unsigned.
void sign_as_save(int fd, bool for_writing);
// Whether the file open on `fd` carries that sign from another open file.
bool held_by_a_save(int fd);

}  // namespace talvo::os
