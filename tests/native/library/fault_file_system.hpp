#pragma once
// A file system that fails, crashes or throws at the k-th call that changes the disk.
// A crash makes that call and every later change fail without effect, and empties the
// files whose data was written but not yet flushed, as a power cut may.
#include <unistd.h>

#include <set>
#include <stdexcept>

#include "library/file_system.hpp"

namespace talvo::test_support {

class FaultFileSystem final : public FileSystem {
 public:
  enum class Mode { None, Fail, Crash, Throw };

  explicit FaultFileSystem(FileSystem& base = posix_file_system()) : base_(base) {}

  // Counts changes from zero again; `at` is 1-based.
  void arm(Mode mode, int at) {
    mode_ = mode;
    at_ = at;
    path_suffix_.clear();
    changes_ = 0;
    crashed_ = false;
  }
  // Only the first change of a path ending in `suffix` meets `mode`.
  void arm_path(Mode mode, std::string suffix) {
    arm(mode, 0);
    path_suffix_ = std::move(suffix);
  }
  int changes() const { return changes_; }
  bool crashed() const { return crashed_; }

  std::optional<EntryKind> kind(const std::string& path) override { return base_.kind(path); }
  Result<std::vector<FolderEntry>, ListError> list_folder(const std::string& path) override {
    return base_.list_folder(path);
  }
  Result<std::string, std::string> read_file(const std::string& path) override { return base_.read_file(path); }

  Status<std::string> create_folders(const std::string& path) override {
    if (auto refused = change(path)) return fail(std::move(*refused));
    return base_.create_folders(path);
  }
  Result<std::unique_ptr<WritableFile>, std::string> create_new_file(const std::string& path) override {
    if (auto refused = change(path)) return fail(std::move(*refused));
    auto file = base_.create_new_file(path);
    if (!file) return fail(std::move(file.error()));
    return std::unique_ptr<WritableFile>(std::make_unique<File>(*this, path, std::move(*file)));
  }
  Status<std::string> rename_replacing(const std::string& from, const std::string& to) override {
    if (auto refused = change(from)) return fail(std::move(*refused));
    auto moved = base_.rename_replacing(from, to);
    if (moved && unsynced_.erase(from)) unsynced_.insert(to);
    return moved;
  }
  Status<std::string> remove_file(const std::string& path) override {
    if (auto refused = change(path)) return fail(std::move(*refused));
    unsynced_.erase(path);
    return base_.remove_file(path);
  }
  Status<std::string> sync_folder(const std::string& path) override {
    if (auto refused = change(path)) return fail(std::move(*refused));
    return base_.sync_folder(path);
  }

 private:
  class File final : public WritableFile {
   public:
    File(FaultFileSystem& fs, std::string path, std::unique_ptr<WritableFile> base)
        : fs_(fs), path_(std::move(path)), base_(std::move(base)) {}
    Status<std::string> append(std::string_view bytes) override {
      if (auto refused = fs_.change(path_)) return fail(std::move(*refused));
      fs_.unsynced_.insert(path_);
      return base_->append(bytes);
    }
    Status<std::string> sync() override {
      if (auto refused = fs_.change(path_)) return fail(std::move(*refused));
      auto synced = base_->sync();
      if (synced) fs_.unsynced_.erase(path_);
      return synced;
    }

   private:
    FaultFileSystem& fs_;
    std::string path_;
    std::unique_ptr<WritableFile> base_;
  };

  // Nothing when the change may go ahead, else the refusal's text.
  std::optional<std::string> change(const std::string& path) {
    if (crashed_) return "injected crash";
    ++changes_;
    if (path_suffix_.empty() ? changes_ != at_ : !path.ends_with(path_suffix_)) return std::nullopt;
    path_suffix_.clear();
    at_ = -1;
    switch (mode_) {
      case Mode::None: return std::nullopt;
      case Mode::Fail: return "injected failure";
      case Mode::Throw: throw std::runtime_error("injected exception");
      case Mode::Crash:
        crashed_ = true;
        for (const std::string& path : unsynced_) drop_data(path);
        unsynced_.clear();
        return "injected crash";
    }
    return std::nullopt;
  }

  static void drop_data(const std::string& path) { (void)::truncate(path.c_str(), 0); }

  FileSystem& base_;
  Mode mode_ = Mode::None;
  int at_ = 0;
  int changes_ = 0;
  std::string path_suffix_;
  bool crashed_ = false;
  std::set<std::string> unsynced_;
};

}  // namespace talvo::test_support
