#pragma once
// The real file system with every flush skipped, for tests where only the order of the
// calls matters and the disk's speed would only slow them down.
#include "os/forwarding_file_system.hpp"

namespace talvo::test_support {

class NoFlushFileSystem final : public ForwardingFileSystem {
 public:
  Status<os::OsError> sync_folder(const std::string&) override { return Unit{}; }

 protected:
  std::unique_ptr<os::WritableFile> wrap_file(const std::string&, std::unique_ptr<os::WritableFile> file) override {
    return std::make_unique<File>(std::move(file));
  }

 private:
  class File final : public ForwardingWritableFile {
   public:
    using ForwardingWritableFile::ForwardingWritableFile;
    void start_sync() override {}
    Status<os::OsError> sync() override { return Unit{}; }
  };
};

}  // namespace talvo::test_support
