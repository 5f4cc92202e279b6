#pragma once
// A file system over the disk it is handed that fails, kills, crashes or throws at the k-th
// call that changes the disk, or at the first change of a chosen kind to a path with a
// chosen ending. A kill makes that call and every later change fail without effect. A crash
// does too, and then does to the disk what a power cut may: files whose data was written
// but not flushed come back empty, and every name created, renamed or removed in a folder
// since that folder's last flush is undone, the newest first.
// Apart from these, it can fail reads, listings and locks: a countdown to the n-th such call,
// which fails that one alone (transient) or every one from it on (persistent).
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "os/forwarding_file_system.hpp"

namespace talvo::test_support {

class FaultFileSystem final : public ForwardingFileSystem {
 public:
  enum class Mode { None, Fail, Kill, Crash, Throw };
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

  // The calls that only look at the disk, and so may fail without changing it.
  enum class Look { Read, List, Lock };
  enum class Persistence { Transient, Persistent };

  // Every call reaches `disk`, and so does every undo of a power cut.
  explicit FaultFileSystem(os::FileSystem& disk) : ForwardingFileSystem(disk), disk_(disk) {}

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
  // The power goes now, between two changes.
  void crash() {
    crashed_ = true;
    power_cut();
  }
  // The error an injected failure answers (EIO "injected failure" unless set).
  void fail_with(os::OsError error) { failure_ = std::move(error); }
  int changes() const { return changes_; }
  bool crashed() const { return crashed_; }

  // The `at`-th call of `look` from now (1-based) fails with the injected error; a
  // persistent fault fails every later one of that kind too. Changes are counted apart.
  void fail_look(Look look, int at, Persistence persistence = Persistence::Transient) {
    looks_[look] = {0, at, persistence};
  }
  // Stops failing `look` and counts its calls from zero again.
  void heal(Look look) { looks_[look] = {}; }
  // The calls of `look` since it was last armed or healed.
  int looks(Look look) const {
    const auto it = looks_.find(look);
    return it == looks_.end() ? 0 : it->second.calls;
  }

  Result<std::vector<os::FolderEntry>, os::ListError> list_folder(const std::string& path) override {
    if (auto refused = look(Look::List)) return fail(os::ListError{false, std::move(*refused)});
    return ForwardingFileSystem::list_folder(path);
  }
  Result<os::FileContent, os::OsError> read_file(const std::string& path) override {
    if (auto refused = look(Look::Read)) return fail(std::move(*refused));
    return ForwardingFileSystem::read_file(path);
  }
  Result<bool, os::OsError> holds_exactly(const std::string& path, std::string_view bytes) override {
    if (auto refused = look(Look::Read)) return fail(std::move(*refused));
    return disk_.holds_exactly(path, bytes);
  }
  Result<std::unique_ptr<os::FileLock>, os::OsError> try_lock_file(const std::string& path) override {
    if (auto refused = look(Look::Lock)) return fail(std::move(*refused));
    return ForwardingFileSystem::try_lock_file(path);
  }

  Status<os::OsError> create_folders(const std::string& path, mode_t mode) override {
    if (auto refused = change(path, Change::CreateFolders)) return fail(std::move(*refused));
    // The folders it makes are flushed into their parents: nothing to undo.
    return ForwardingFileSystem::create_folders(path, mode);
  }
  Result<std::unique_ptr<os::WritableFile>, os::OsError> create_new_file(const std::string& path,
                                                                         mode_t mode) override {
    if (auto refused = change(path, Change::CreateFile)) return fail(std::move(*refused));
    return created(path, ForwardingFileSystem::create_new_file(path, mode));
  }
  Result<std::unique_ptr<os::WritableFile>, os::OsError> create_locked_file(const std::string& path,
                                                                            mode_t mode) override {
    if (auto refused = change(path, Change::CreateFile)) return fail(std::move(*refused));
    return created(path, ForwardingFileSystem::create_locked_file(path, mode));
  }
  Result<std::unique_ptr<os::WritableFile>, os::OsError> open_for_writing(const std::string& path) override {
    if (auto refused = change(path, Change::OpenForWriting)) return fail(std::move(*refused));
    const bool existed = present(path);
    auto opened = ForwardingFileSystem::open_for_writing(path);
    return existed ? std::move(opened) : created(path, std::move(opened));
  }
  Status<os::OsError> rename_replacing(const std::string& from, const std::string& to) override {
    if (auto refused = change(from, Change::Rename)) return fail(std::move(*refused));
    std::optional<Saved> replaced = saved(to);
    return moved(from, to, std::move(replaced), ForwardingFileSystem::rename_replacing(from, to));
  }
  Status<os::OsError> rename_no_replace(const std::string& from, const std::string& to) override {
    if (auto refused = change(from, Change::Rename)) return fail(std::move(*refused));
    return moved(from, to, std::nullopt, ForwardingFileSystem::rename_no_replace(from, to));
  }
  Status<os::OsError> remove_file(const std::string& path) override {
    if (auto refused = change(path, Change::Remove)) return fail(std::move(*refused));
    std::optional<Saved> removed_file = saved(path);
    return removed(path, std::move(removed_file), ForwardingFileSystem::remove_file(path));
  }
  Status<os::OsError> remove_unlocked_file(const std::string& path) override {
    if (auto refused = change(path, Change::Remove)) return fail(std::move(*refused));
    std::optional<Saved> removed_file = saved(path);
    return removed(path, std::move(removed_file), ForwardingFileSystem::remove_unlocked_file(path));
  }
  Status<os::OsError> sync_folder(const std::string& path) override {
    if (auto refused = change(path, Change::SyncFolder)) return fail(std::move(*refused));
    auto synced = ForwardingFileSystem::sync_folder(path);
    if (synced) {
      const std::string folder = normal(path).string();
      for (NameChange& name : names_) name.folders.erase(folder);
      std::erase_if(names_, [](const NameChange& name) { return name.folders.empty(); });
    }
    return synced;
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

  // A name change that a power cut undoes until each of its folders is flushed.
  struct NameChange {
    std::set<std::string> folders;
    std::function<void()> undo;
  };

  // A regular file as a power cut would bring it back: its bytes, or none when they were
  // never flushed.
  struct Saved {
    std::string bytes;
    struct stat info;
  };

  // A countdown to a failing look.
  struct Countdown {
    int calls = 0;
    int at = 0;  // 0: never
    Persistence persistence = Persistence::Transient;
  };

  static std::filesystem::path normal(const std::string& path) {
    std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();  // "a/b/"
    return normal;
  }
  static std::string folder_of(const std::string& path) {
    const std::filesystem::path parent = normal(path).parent_path();
    return parent.empty() ? "." : parent.string();
  }
  bool present(const std::string& path) { return disk_.link_status(path).ok(); }

  // Writes `file` back at `path` as it was, straight on the disk.
  void put_back(const std::string& path, const Saved& file) {
    (void)disk_.remove_file(path);
    auto out = disk_.create_new_file(path, file.info.st_mode & 07777);
    if (!out) return;
    (void)(*out)->append(file.bytes);
    (void)(*out)->take_owner_and_mode(file.info);
    (void)(*out)->close();
  }

  std::optional<Saved> saved(const std::string& path) {
    auto info = disk_.link_status(path);
    if (!info || !S_ISREG(info->st_mode)) return std::nullopt;
    Saved file{"", *info};
    if (!unsynced_.contains(path))
      if (auto content = disk_.read_file(path)) file.bytes = std::move(content->bytes);
    return file;
  }

  void pending(const std::string& path, std::function<void()> undo, const std::string& other = {}) {
    NameChange name{{folder_of(path)}, std::move(undo)};
    if (!other.empty()) name.folders.insert(folder_of(other));
    names_.push_back(std::move(name));
  }

  Result<std::unique_ptr<os::WritableFile>, os::OsError> created(
      const std::string& path, Result<std::unique_ptr<os::WritableFile>, os::OsError> opened) {
    if (opened) pending(path, [this, path] { (void)disk_.remove_file(path); });
    return opened;
  }

  Status<os::OsError> moved(const std::string& from, const std::string& to, std::optional<Saved> replaced,
                            Status<os::OsError> result) {
    if (!result) return result;
    // The file at `to` is now the one that was at `from`, flushed or not.
    const bool fresh = unsynced_.erase(from);
    unsynced_.erase(to);
    if (fresh) unsynced_.insert(to);
    pending(
        to,
        [this, from, to, replaced = std::move(replaced)] {
          (void)disk_.rename_replacing(to, from);
          if (replaced) put_back(to, *replaced);
        },
        from);
    return result;
  }

  Status<os::OsError> removed(const std::string& path, std::optional<Saved> file, Status<os::OsError> result) {
    if (!result) return result;
    unsynced_.erase(path);
    if (file) pending(path, [this, path, file = std::move(*file)] { put_back(path, file); });
    return result;
  }

  void power_cut() {
    for (const std::string& unsynced : unsynced_)
      if (auto file = disk_.open_for_writing(unsynced)) (void)(*file)->truncate();
    unsynced_.clear();
    for (auto it = names_.rbegin(); it != names_.rend(); ++it) it->undo();
    names_.clear();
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
      case Mode::Kill:
        crashed_ = true;
        return os::OsError{EIO, "injected crash"};
      case Mode::Crash:
        crash();
        return os::OsError{EIO, "injected crash"};
    }
    return std::nullopt;
  }

  // Nothing when the look may go ahead, else the refusal.
  std::optional<os::OsError> look(Look kind) {
    Countdown& countdown = looks_[kind];
    ++countdown.calls;
    if (countdown.at == 0 || countdown.calls < countdown.at) return std::nullopt;
    if (countdown.calls > countdown.at && countdown.persistence == Persistence::Transient) return std::nullopt;
    return failure_;
  }

  os::FileSystem& disk_;
  Mode mode_ = Mode::None;
  int at_ = 0;
  int changes_ = 0;
  std::string path_suffix_;
  std::optional<Change> kind_;
  bool crashed_ = false;
  os::OsError failure_{EIO, "injected failure"};
  std::set<std::string> unsynced_;
  std::vector<NameChange> names_;  // oldest first
  std::map<Look, Countdown> looks_;
};

}  // namespace talvo::test_support
