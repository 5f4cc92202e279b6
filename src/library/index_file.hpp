#pragma once
// index.json as this process knows it: read, and parsed only when its bytes are not the
// ones last read or written here; written crash-safely, and for an opening on a thread of
// its own. The records it knows are its own: it lends them out read-only, and a caller
// that changes them takes them out first.
#include <future>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "library/library_error.hpp"
#include "library/records.hpp"
#include "os/file_system.hpp"

namespace talvo {

class IndexFile {
 public:
  IndexFile(std::string path, os::FileSystem& fs);
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;
  // Waits for a write still running in the background.
  ~IndexFile();

  const std::string& path() const { return path_; }

  // The records the file holds now: the known ones when its bytes are the known bytes,
  // else parsed from them (a title longer than the limit cut) and known from then on.
  // Borrowed: valid until the next call that reads, writes or takes the records.
  LibraryResult<const LibraryIndex*> read();
  // The records last read or written, if any; borrowed as `read` lends them.
  const LibraryIndex* known() const;

  // The known records were found valid against the documents folder listed as `listing`
  // (a key the store makes of a listing; nothing when a listing gives none). Validation
  // depends on nothing but the records and such a listing, so the pair stays valid.
  void found_valid_with(std::optional<std::string> listing);
  bool known_valid_with(const std::optional<std::string>& listing) const;

  // The known records, lent read-only for as long as the holder keeps them: from now on
  // they never change, and taking them out copies them.
  std::shared_ptr<const LibraryIndex> share();

  // Records taken out of this file to be changed: its own moved out, records it has lent
  // copied (by whoever calls `records`, on any thread), so no holder sees them change.
  class Taken {
   public:
    LibraryIndex records() &&;

   private:
    friend class IndexFile;
    std::variant<std::unique_ptr<LibraryIndex>, std::shared_ptr<const LibraryIndex>> records_;
    std::optional<std::string> valid_with_listing_;
  };
  // Takes the known records out; this file knows none until the next read or write.
  // There must be some.
  Taken take();

  // Writes `records` crash-safely and knows them from then on, found valid with `listing`.
  // A failed write leaves what this file knows unchanged.
  LibraryStatus write(LibraryIndex records, std::optional<std::string> listing);
  // Changes the taken records with `change` and writes them on a thread of its own; the
  // next `join` waits for it. Meant for a change that keeps them valid with the listing
  // they were found valid with, which they keep. If the write fails, the file keeps its
  // previous content, as after a failed `write`.
  void write_in_background(Taken taken, std::function<void(LibraryIndex&)> change);
  // Waits for the background write, if one runs. Answers what failed unexpectedly in it
  // (an exception's text), else nothing.
  std::optional<std::string> join();

 private:
  struct Known {
    std::optional<std::string> bytes;  // the file's text the records match; nothing when it is not theirs
    std::unique_ptr<LibraryIndex> own;         // the records, until they are lent out
    std::shared_ptr<const LibraryIndex> lent;  // the records once lent: read-only
    std::optional<std::string> valid_with_listing;

    const LibraryIndex& records() const { return own ? *own : *lent; }
  };
  void know_written(std::string text, std::unique_ptr<LibraryIndex> records, std::optional<std::string> listing);

  struct BackgroundWrite {
    std::optional<LibraryStatus> status;
    std::string text;
    std::unique_ptr<LibraryIndex> records;
    std::optional<std::string> valid_with_listing;
    std::optional<std::string> thrown;
  };

  std::string path_;
  os::FileSystem& fs_;
  std::optional<Known> known_;
  std::future<BackgroundWrite> background_;
};

}  // namespace talvo
