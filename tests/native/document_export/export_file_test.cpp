#include "document_export/export_file.hpp"

#include <gtest/gtest.h>

#include "file_commands/temp_folder.hpp"
#include "os/fault_file_system.hpp"

namespace talvo {
namespace {

using test_support::FaultFileSystem;
using Change = FaultFileSystem::Change;

TEST(ExportFileTest, EachFailureSaysAtWhichStageItCame) {
  struct Case {
    Change change;
    ExportFileStage stage;
  };
  const Case cases[] = {
      {Change::OpenForWriting, ExportFileStage::Create},
      {Change::Truncate, ExportFileStage::Create},
      {Change::Append, ExportFileStage::Write},
      {Change::Close, ExportFileStage::Write},
  };
  test_support::TempFolder folder;
  const std::string path = folder / "copie.pdf";
  FaultFileSystem fs;
  fs.fail_with(os::os_error(ENOSPC));
  for (const Case& c : cases) {
    fs.arm_path(FaultFileSystem::Mode::Fail, "copie.pdf", c.change);
    auto written = write_export_file(path, "%PDF", fs);
    ASSERT_FALSE(written.ok()) << static_cast<int>(c.change);
    EXPECT_EQ(written.error().stage, c.stage);
    EXPECT_EQ(written.error().os.text, "No space left on device");
  }
  ASSERT_TRUE(write_export_file(path, "%PDF-1.7", fs).ok());
  ASSERT_TRUE(write_export_file(path, "%PDF", fs).ok());  // a shorter copy leaves nothing of the longer one
  EXPECT_EQ(test_support::read_file(path), "%PDF");
}

}  // namespace
}  // namespace talvo
