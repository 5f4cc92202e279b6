#pragma once
// A file system that fails, crashes or throws at the k-th call that changes the disk, or at
// the first change of a chosen kind to a path with a chosen ending. A crash makes that call
// and every later change fail without effect, and empties the files whose data was written
// but not yet flushed, as a power cut may.
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <stdexcept>

#include "os/forwarding_file_system.hpp"

namespace talvo::test_support {

class FaultFileSystem final : public ForwardingFileSystem {
 public:
  enum class Mode { None, Fail, Crash, Throw };
  // The calls that change the disk.
  enum class Change {
    CreateFolders,
    CreateFile,
    OpenForWriting,
    Append,
    Truncate,
    Sync,
    TakeOwnerAndMode,
    Close,
    Rename,
    Remove,
    SyncFolder,
  };

  explicit FaultFileSystem(os::FileSystem& base = os::posix_file_system()) : ForwardingFileSystem(base) {}

  // Counts changes from zero again; `at` is 1-based.
  void arm(Mode mode, int at) {
    mode_ = mode;
    at_ = at;
    path_suffix_.clear();
    kind_.reset();
    changes_ = 0;
    crashed_ = false;
  }
  // Only the first change of a path ending in `suffix` (and of `kind`, when given) meets
  // `mode`.
  void arm_path(Mode mode, std::string suffix, std::optional<Change> kind = std::nullopt) {
    arm(mode, 0);
    path_suffix_ = std::move(suffix);
    kind_ = kind;
  }
  // The error an injected failure answers (EIO "injected failure" unless set).
  void fail_with(os::OsError error) { failure_ = std::move(error); }
  int changes() const { return changes_; }
  bool crashed() const { return crashed_; }

  Status<os::OsError> create_folders(const std::string& path, mode_t mode) override {
    if (auto refused = change(path, Change::CreateFolders)) return fail(std::move(*refused));
    return ForwardingFileSystem::create_folders(path, mode);
  }
  Result<std::unique_ptr<os::WritableFile>, os::OsError> create_new_file(const std::string& path,
                                                                         mode_t mode) override {
    if (auto refused = change(path, Change::CreateFile)) return fail(std::move(*refused));
    return ForwardingFileSystem::create_new_file(path, mode);
  }
  Result<std::unique_ptr<os::WritableFile>, os::OsError> create_locked_file(const std::string& path,
                                                                            mode_t mode) override {
    if (auto refused = change(path, Change::CreateFile)) return fail(std::move(*refused));
    return ForwardingFileSystem::create_locked_file(path, mode);
  }
  Result<std::unique_ptr<os::WritableFile>, os::OsError> open_for_writing(const std::string& path,
                                                                          os::WriteOpening how) override {
    if (auto refused = change(path, Change::OpenForWriting)) return fail(std::move(*refused));
    return ForwardingFileSystem::open_for_writing(path, how);
  }
  Status<os::OsError> rename_replacing(const std::string& from, const std::string& to) override {
    if (auto refused = change(from, Change::Rename)) return fail(std::move(*refused));
    return moved(from, to, ForwardingFileSystem::rename_replacing(from, to));
  }
  Status<os::OsError> rename_no_replace(const std::string& from, const std::string& to) override {
    if (auto refused = change(from, Change::Rename)) return fail(std::move(*refused));
    return moved(from, to, ForwardingFileSystem::rename_no_replace(from, to));
  }
  Status<os::OsError> remove_file(const std::string& path) override {
    if (auto refused = change(path, Change::Remove)) return fail(std::move(*refused));
    unsynced_.erase(path);
    return ForwardingFileSystem::remove_file(path);
  }
  Status<os::OsError> remove_unlocked_file(const std::string& path) override {
    if (auto refused = change(path, Change::Remove)) return fail(std::move(*refused));
    auto removed = ForwardingFileSystem::remove_unlocked_file(path);
    if (removed) unsynced_.erase(path);
    return removed;
  }
  Status<os::OsError> sync_folder(const std::string& path) override {
    if (auto refused = change(path, Change::SyncFolder)) return fail(std::move(*refused));
    return ForwardingFileSystem::sync_folder(path);
  }

 protected:
  std::unique_ptr<os::WritableFile> wrap_file(const std::string& path, std::unique_ptr<os::WritableFile> file) override {
    return std::make_unique<File>(*this, path, std::move(file));
  }

 private:
  class File final : public ForwardingWritableFile {
   public:
    File(FaultFileSystem& fs, std::string path, std::unique_ptr<os::WritableFile> base)
        : ForwardingWritableFile(std::move(base)), fs_(fs), path_(std::move(path)) {}
    Status<os::OsError> append(std::string_view bytes) override {
      if (auto refused = fs_.change(path_, Change::Append)) return fail(std::move(*refused));
      fs_.unsynced_.insert(path_);
      return ForwardingWritableFile::append(bytes);
    }
    Status<os::OsError> truncate() override {
      if (auto refused = fs_.change(path_, Change::Truncate)) return fail(std::move(*refused));
      fs_.unsynced_.insert(path_);
      return ForwardingWritableFile::truncate();
    }
    Status<os::OsError> sync() override {
      if (auto refused = fs_.change(path_, Change::Sync)) return fail(std::move(*refused));
      auto synced = ForwardingWritableFile::sync();
      if (synced) fs_.unsynced_.erase(path_);
      return synced;
    }
    Status<os::OsError> take_owner_and_mode(const struct stat& like) override {
      if (auto refused = fs_.change(path_, Change::TakeOwnerAndMode)) return fail(std::move(*refused));
      return ForwardingWritableFile::take_owner_and_mode(like);
    }
    Status<os::OsError> close() override {
      // The descriptor goes whatever the close answers, as close(2) does.
      auto refused = fs_.change(path_, Change::Close);
      auto closed = ForwardingWritableFile::close();
      if (refused) return fail(std::move(*refused));
      return closed;
    }

   private:
    FaultFileSystem& fs_;
    std::string path_;
  };

  Status<os::OsError> moved(const std::string& from, const std::string& to, Status<os::OsError> result) {
    if (result && unsynced_.erase(from)) unsynced_.insert(to);
    return result;
  }

  // Nothing when the change may go ahead, else the refusal.
  std::optional<os::OsError> change(const std::string& path, Change kind) {
    if (crashed_) return os::OsError{EIO, "injected crash"};
    ++changes_;
    const bool chosen =
        path_suffix_.empty() ? changes_ == at_ : path.ends_with(path_suffix_) && (!kind_ || *kind_ == kind);
    if (!chosen) return std::nullopt;
    path_suffix_.clear();
    kind_.reset();
    at_ = -1;
    switch (mode_) {
      case Mode::None: return std::nullopt;
      case Mode::Fail: return failure_;
      case Mode::Throw: throw std::runtime_error("injected exception");
      case Mode::Crash:
        crashed_ = true;
        for (const std::string& unsynced : unsynced_) drop_data(unsynced);
        unsynced_.clear();
        return os::OsError{EIO, "injected crash"};
    }
    return std::nullopt;
  }

  static void drop_data(const std::string& path) { (void)::truncate(path.c_str(), 0); }

  Mode mode_ = Mode::None;
  int at_ = 0;
  int changes_ = 0;
  std::string path_suffix_;
  std::optional<Change> kind_;
  bool crashed_ = false;
  os::OsError failure_{EIO, "injected failure"};
  std::set<std::string> unsynced_;
};

}  // namespace talvo::test_support
