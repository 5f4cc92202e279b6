#include "setup.hpp"

#include <gtest/gtest.h>

#include "app_context.hpp"
#include "file_commands/recent_documents.hpp"
#include "file_commands/temp_folder.hpp"
#include "library/repository.hpp"
#include "state_registry.hpp"

namespace talvo {
namespace {

using test_support::TempFolder;

class IconWindow final : public WindowHandle {
 public:
  Status<std::string> set_icon(const RgbaImage& image) override {
    width = image.width;
    height = image.height;
    return Unit{};
  }
  std::uint32_t width = 0, height = 0;
};

class FakeApp final : public AppHandle, public KnownFolders {
 public:
  explicit FakeApp(std::optional<std::string> data_home) : data_home_(std::move(data_home)) {}
  std::optional<std::string> data_home() const override { return data_home_; }
  const KnownFolders& folders() const override { return *this; }
  std::string_view identifier() const override { return "os.orvane.talvo"; }
  StateRegistry& states() override { return states_; }
  WindowHandle* window(std::string_view label) override { return label == "main" ? &window_ : nullptr; }

  IconWindow window_;

 private:
  std::optional<std::string> data_home_;
  StateRegistry states_;
};

TEST(SetupTest, RegistersTheDataFolderStatesAndTheIconWritingNothing) {
  TempFolder home;
  FakeApp app(home.path());
  ASSERT_TRUE(setup_application(app).ok());
  ASSERT_NE(app.states().get<LibraryRepository>(), nullptr);
  EXPECT_EQ(app.states().get<LibraryRepository>()->root_dir(), home / "os.orvane.talvo/library");
  ASSERT_NE(app.states().get<RecentDocuments>(), nullptr);
  EXPECT_EQ(app.window_.width, 256u);
  EXPECT_EQ(app.window_.height, 256u);
  EXPECT_FALSE(test_support::exists(home / "os.orvane.talvo"));
}

TEST(SetupTest, AnUnresolvableDataFolderFailsBeforeAnyState) {
  FakeApp app(std::nullopt);
  const auto result = setup_application(app);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("data folder"), std::string::npos);
  EXPECT_EQ(app.states().get<LibraryRepository>(), nullptr);
  EXPECT_EQ(app.states().get<RecentDocuments>(), nullptr);
}

}  // namespace
}  // namespace talvo
