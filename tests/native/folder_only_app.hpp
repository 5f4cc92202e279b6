#pragma once
// The running application as the set-up hook sees it, with only a data home: no window, and
// notices go nowhere.
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "state_registry.hpp"

namespace talvo::test_support {

class FolderOnlyApp final : public AppHandle, public KnownFolders {
 public:
  explicit FolderOnlyApp(std::string data_home) : data_home_(std::move(data_home)) {}
  std::optional<std::string> data_home() const override { return data_home_; }
  const KnownFolders& folders() const override { return *this; }
  std::string_view identifier() const override { return "os.orvane.talvo"; }
  StateRegistry& states() override { return states_; }
  WindowHandle* window(std::string_view) override { return nullptr; }
  void show_notice(const Notice&) override {}

 private:
  std::string data_home_;
  StateRegistry states_;
};

}  // namespace talvo::test_support
