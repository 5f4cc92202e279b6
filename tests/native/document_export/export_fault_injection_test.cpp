// Every disk change of an export over an existing file, failed or crashed in turn, and the
// power cut just after the answer: the copy then holds its old bytes or the new ones, never
// a part, the new ones once the answer said so, and no temporary file outlives the next
// export into its folder.
#include <gtest/gtest.h>

#include "document_export/export_command.hpp"
#include "export_fakes.hpp"
#include "file_commands/temp_folder.hpp"
#include "os/fault_file_system.hpp"
#include "os/replace_file.hpp"

namespace talvo {
namespace {

using test_support::FakeExportDialogs;
using test_support::FakePdfEngine;
using test_support::FaultFileSystem;
using test_support::names_in;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

struct ExportScenario {
  const char* name;
  ExportFormat format;
  const char* chosen;   // in the dialog
  const char* written;  // once the extension is corrected
};

// The file is picked in the dialog, or named by the corrected extension and confirmed.
const ExportScenario kExportScenarios[] = {
    {"pdf", ExportFormat::Pdf, "copie.pdf", "copie.pdf"},
    {"docx", ExportFormat::Docx, "copie", "copie.docx"},
};

// Longer than either copy, so that a write over it in place would show.
const std::string kOld(100000, 'a');

Result<std::optional<ExportResult>, ExportError> export_into(const TempFolder& folder, const ExportScenario& s,
                                                             os::FileSystem& fs) {
  FakeExportDialogs dialogs;
  dialogs.paths.push_back(folder / s.chosen);
  dialogs.replace_answers.push_back(true);
  FakePdfEngine engine;
  const ExportRequest request{s.format, "Notes.md", "# Titre\n\ntexte", {FontKind::Serif, 13, 1.6f, "#302c34"}, "fr"};
  return export_document(request, dialogs, &engine, fs);
}

TEST(ExportFaultInjectionTest, EveryDiskChangeFailedOrCrashedInTurnLeavesTheOldCopyOrTheNew) {
  for (const ExportScenario& s : kExportScenarios) {
    SCOPED_TRACE(s.name);
    TempFolder clean;
    write_file(clean / s.written, kOld);
    FaultFileSystem counting(os::posix_file_system());
    auto done = export_into(clean, s, counting);
    ASSERT_TRUE(done && *done) << (done ? "cancelled" : done.error().message);
    const int changes = counting.changes();
    ASSERT_GE(changes, 4) << "create, write, close and rename at least";
    const std::string fresh = read_file(clean / s.written);
    ASSERT_NE(fresh, kOld);

    for (const auto mode : {FaultFileSystem::Mode::Fail, FaultFileSystem::Mode::Crash}) {
      // One crash more than there are changes: the power goes just after the answer.
      const int last = mode == FaultFileSystem::Mode::Crash ? changes + 1 : changes;
      for (int k = 1; k <= last; ++k) {
        SCOPED_TRACE(::testing::Message() << (mode == FaultFileSystem::Mode::Fail ? "fail " : "crash ") << k << "/"
                                          << changes);
        TempFolder folder;
        write_file(folder / s.written, kOld);
        FaultFileSystem fs(os::posix_file_system());
        fs.arm(mode, k);
        auto result = export_into(folder, s, fs);
        const bool heard = !fs.crashed();  // else the power went before the answer
        if (heard && mode == FaultFileSystem::Mode::Crash) fs.crash();
        const std::string now = read_file(folder / s.written);
        if (heard) {
          // An answer of success means the new copy is there; a failure, the old file.
          EXPECT_EQ(now, result ? fresh : kOld);
        } else {
          EXPECT_TRUE(now == fresh || now == kOld) << now.substr(0, 100);
        }
        if (!result) {
          EXPECT_TRUE(result.error().code == "export_write_error" || result.error().code == "docx_generation_error")
              << result.error().code;
        }
        for (const std::string& name : names_in(folder.path()))
          if (name != s.written) {
            EXPECT_EQ(mode, FaultFileSystem::Mode::Crash) << "a failure leaves nothing beside: " << name;
            EXPECT_TRUE(os::is_temporary_name(name)) << name;
          }

        // The next run: an export into the folder clears what a crash left there.
        auto next = export_into(folder, s, os::posix_file_system());
        ASSERT_TRUE(next && *next);
        EXPECT_EQ(read_file(folder / s.written), fresh);
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{s.written});
      }
    }
  }
}

// The question about the corrected name asks the export's file system what stands there.
TEST(ExportFaultInjectionTest, TheReplaceQuestionLooksThroughTheExportsFileSystem) {
  class EveryNameTaken final : public test_support::ForwardingFileSystem {
   public:
    Result<struct stat, os::OsError> link_status(const std::string&) override {
      struct stat regular {};
      regular.st_mode = S_IFREG | 0644;
      return regular;
    }
  } taken;
  TempFolder folder;
  FakeExportDialogs dialogs;
  dialogs.paths.push_back(folder / "rapport");
  auto declined = export_document(
      {ExportFormat::Docx, "a.md", "texte", {FontKind::Serif, 13, 1.6f, "#302c34"}, "fr"}, dialogs, nullptr, taken);
  ASSERT_TRUE(declined);
  EXPECT_FALSE(*declined);
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_NE(dialogs.questions[0].message.find("rapport.docx"), std::string::npos);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace talvo
