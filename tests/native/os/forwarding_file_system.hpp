/*
 * Passes file system calls on to a wrapped implementation, with virtual methods as the places
 * where a derived class can step in. Calls on paths go straight to the wrapped system, while the
 * three that open a file for writing also pass their result through one hook. That hook may put a
 * wrapper of its own around the open file, so a derived class can change what happens to the
 * writes and flushes as well as to the paths.
 */
#pragma once
// A file system that hands every call to another one: test file systems derive from it and
// change only the calls they are about.
#include <memory>

#include "os/file_system.hpp"

namespace talvo::test_support {

// Owns the wrapped file, which lives as long as this object. A derived class overrides the calls
// it wants to change and can still reach the real ones through the base class.
class ForwardingWritableFile : public os::WritableFile {
 public:
  // The file must not be null: the methods use it without a check.
  explicit ForwardingWritableFile(std::unique_ptr<os::WritableFile> base) : base_(std::move(base)) {}

  Status<os::OsError> append(std::string_view bytes) override { return base_->append(bytes); }
  Status<os::OsError> truncate() override { return base_->truncate(); }
  void start_sync() override { base_->start_sync(); }
  Status<os::OsError> sync() override { return base_->sync(); }
  Result<struct stat, os::OsError> info() override { return base_->info(); }
  Status<os::OsError> take_owner_and_mode(const struct stat& like) override { return base_->take_owner_and_mode(like); }
  Status<os::OsError> take_attributes(const std::vector<os::ExtendedAttribute>& attributes) override {
    return base_->take_attributes(attributes);
  }
  Status<os::OsError> close() override { return base_->close(); }
  void drop_temporary_mark() override { base_->drop_temporary_mark(); }

 private:
  std::unique_ptr<os::WritableFile> base_;
};

// There is no override of holds_exactly here, so a comparison runs the inherited default, which
// reads the file whole, and not the wrapped system's own way of comparing.
class ForwardingFileSystem : public os::FileSystem {
 public:
  // Only a reference is kept, so the wrapped file system must outlive this one. Without an
  // argument, calls go to the real disk.
  explicit ForwardingFileSystem(os::FileSystem& base = os::posix_file_system()) : base_(base) {}

  Result<struct stat, os::OsError> status(const std::string& path) override { return base_.status(path); }
  Result<struct stat, os::OsError> link_status(const std::string& path) override { return base_.link_status(path); }
  Result<std::string, os::OsError> canonical_path(const std::string& path) override {
    return base_.canonical_path(path);
  }
  Status<os::OsError> create_folders(const std::string& path, mode_t mode) override {
    return base_.create_folders(path, mode);
  }
  Result<std::vector<os::FolderEntry>, os::ListError> list_folder(const std::string& path) override {
    return base_.list_folder(path);
  }
  Result<os::FileContent, os::OsError> read_file(const std::string& path) override { return base_.read_file(path); }
  Result<std::unique_ptr<os::WritableFile>, os::OsError> create_new_file(const std::string& path,
                                                                         mode_t mode) override {
    // The wrapped system creates the file first. By the time wrap_file runs, the file already
    // exists on disk.
    return wrap(path, base_.create_new_file(path, mode));
  }
  Result<std::unique_ptr<os::WritableFile>, os::OsError> create_locked_file(const std::string& path,
                                                                            mode_t mode) override {
    return wrap(path, base_.create_locked_file(path, mode));
  }
  Result<std::unique_ptr<os::WritableFile>, os::OsError> open_for_writing(const std::string& path) override {
    return wrap(path, base_.open_for_writing(path));
  }
  Status<os::OsError> rename_replacing(const std::string& from, const std::string& to) override {
    return base_.rename_replacing(from, to);
  }
  Status<os::OsError> rename_no_replace(const std::string& from, const std::string& to) override {
    return base_.rename_no_replace(from, to);
  }
  Status<os::OsError> remove_file(const std::string& path) override { return base_.remove_file(path); }
  Status<os::OsError> remove_unlocked_file(const std::string& path) override {
    return base_.remove_unlocked_file(path);
  }
  Status<os::OsError> sync_folder(const std::string& path) override { return base_.sync_folder(path); }
  // The lock is handed back as the wrapped system made it, without a hook like the one for files.
  Result<std::unique_ptr<os::FileLock>, os::OsError> try_lock_file(const std::string& path) override {
    return base_.try_lock_file(path);
  }
  Result<std::vector<os::ExtendedAttribute>, os::OsError> extended_attributes(const std::string& path) override {
    return base_.extended_attributes(path);
  }

 protected:
  // Every file opened for writing passes through here; the default keeps it as it is.
  virtual std::unique_ptr<os::WritableFile> wrap_file(const std::string&, std::unique_ptr<os::WritableFile> file) {
    return file;
  }

 private:
  Result<std::unique_ptr<os::WritableFile>, os::OsError> wrap(
      const std::string& path, Result<std::unique_ptr<os::WritableFile>, os::OsError> opened) {
    // A failed opening goes back with its error unchanged, so wrap_file is called only when there
    // is a file to take over.
    if (!opened) return opened;
    // Ownership moves into the hook, and what the hook returns is what the caller gets.
    return wrap_file(path, std::move(*opened));
  }

  os::FileSystem& base_;
};

}  // namespace talvo::test_support
