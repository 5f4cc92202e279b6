#pragma once
// Dialogs answered from a list, recording what they were asked to show.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace talvo::test_support {

class FakeDialogs final : public FileDialogs {
 public:
  struct Shown {
    bool save;
    FileDialogRequest request;
    bool confirm_overwrite;
  };

  // Next answers, in order; nothing (or no answer left) cancels.
  std::deque<std::optional<std::string>> answers;
  std::vector<Shown> shown;

  std::optional<std::string> choose_file_to_open(const FileDialogRequest& request) override {
    shown.push_back({false, request, false});
    return next();
  }
  std::optional<std::string> choose_file_to_save(const FileDialogRequest& request, bool confirm_overwrite) override {
    shown.push_back({true, request, confirm_overwrite});
    return next();
  }

 private:
  std::optional<std::string> next() {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace talvo::test_support
