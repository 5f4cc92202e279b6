#pragma once
// The journal of a document written in place, where its folder takes no temporary file. The
// new bytes, with what tells the document and its old bytes apart, are flushed into a folder
// the program owns before the document is touched, and removed once it is flushed. A kill
// or a power cut in between leaves the journal, and the next open of the document or the
// next start finishes the write from it: the document then holds its old bytes or its new
// ones.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "file_commands/command_error.hpp"
#include "os/file_system.hpp"
#include "os/os_error.hpp"
#include "result.hpp"

namespace talvo {

// The journals' folder, <data folder>/in-place-saves, set by the set-up hook. Until it is
// set (a program that never ran its set-up) a write in place keeps no journal.
void keep_in_place_journals_in(std::optional<std::string> folder);
std::optional<std::string> in_place_journal_folder();

// The journal of one write in place, from before the document is emptied to after it is
// flushed.
class InPlaceJournal {
 public:
  // Writes and flushes the journal of writing `new_bytes` over `old_bytes` into the file
  // `identity` names at `document`; without `identity`, into a file the save is about to
  // create (`old_bytes` empty), so that whatever stands there then must look like the
  // save's own work. Nothing when no journal folder is set. A failure leaves nothing to undo.
  static Result<std::optional<InPlaceJournal>, os::OsError> begin(os::FileSystem& fs, const std::string& document,
                                                                 const struct stat* identity,
                                                                 std::string_view old_bytes,
                                                                 std::string_view new_bytes);

  // The document holds its new bytes, or its old ones again, flushed: the journal goes, and
  // its removal is flushed. A journal left behind is removed by the next finish.
  void end(os::FileSystem& fs) const;

 private:
  explicit InPlaceJournal(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

enum class JournalOutcome {
  None,       // no journal names the document
  Finished,   // the document was whole or is now, and the journal is gone
  Discarded,  // the journal was damaged: the document was never touched; it is gone
  LeftAlone,  // the file there is another, or was changed since: it stays as it is, the journal goes
  Pending,    // the journal could not be applied now (`error` says why); it stays for later
};

struct JournalReport {
  JournalOutcome outcome = JournalOutcome::None;
  std::optional<os::OsError> error = std::nullopt;
};

// Finishes the journal of the document at the resolved path `document`, if one is in
// `folder`.
JournalReport finish_in_place_save(os::FileSystem& fs, const std::string& folder, const std::string& document);

// Finishes every journal in `folder`, as at start-up. Creates nothing.
void finish_in_place_saves(os::FileSystem& fs, const std::string& folder);

// Before a document is opened: finishes its journal in the journals' folder, or answers
// `read_error` while one stays that could not be applied (a document that is missing is
// left to the read to report).
Status<CommandError> finish_interrupted_save(os::FileSystem& fs, const std::string& document);

}  // namespace talvo
