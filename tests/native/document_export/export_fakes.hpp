#pragma once
// Save dialogs and a PDF engine answered from lists, recording what they were asked.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "document_export/export_request.hpp"
#include "platform/platform.hpp"

namespace talvo::test_support {

// The editor's look by default, in the page's text colour.
inline ExportStyle style_of(FontKind kind = FontKind::Serif, float size = 13.5f, float line = 1.7f,
                            std::string color = "#38333b") {
  return ExportStyle{kind, size, line, std::move(color)};
}

// A text nested `levels` deep: `unit` ("> ", "- " ...) repeated, then the word "fond".
struct NestedText {
  const char* unit;
  int levels;

  std::string markdown() const {
    std::string text;
    for (int i = 0; i < levels; ++i) text += unit;
    return text + "fond";
  }
};

class FakeExportDialogs final : public FileDialogs {
 public:
  std::deque<std::optional<std::string>> paths;  // nothing, or none left, cancels
  std::deque<bool> replace_answers;              // none left declines
  std::vector<FileDialogRequest> shown;
  std::vector<bool> confirm_overwrite;
  std::vector<ReplaceQuestion> questions;

  std::optional<std::string> choose_file_to_open(const FileDialogRequest& request) override {
    shown.push_back(request);
    return std::nullopt;
  }
  std::optional<std::string> choose_file_to_save(const FileDialogRequest& request, bool confirm) override {
    shown.push_back(request);
    confirm_overwrite.push_back(confirm);
    if (paths.empty()) return std::nullopt;
    auto answer = paths.front();
    paths.pop_front();
    return answer;
  }
  bool confirm_replace(const ReplaceQuestion& question) override {
    questions.push_back(question);
    if (replace_answers.empty()) return false;
    const bool answer = replace_answers.front();
    replace_answers.pop_front();
    return answer;
  }
};

class FakePdfEngine final : public PdfEngine {
 public:
  Result<std::string, std::string> answer = std::string("%PDF-1.5 fake\n%%EOF\n");
  std::vector<std::string> pages;
  std::vector<PdfPageSetup> setups;
  std::vector<std::string> prepared_pages;

  Result<std::string, std::string> print_html(std::string_view html, const PdfPageSetup& page) override {
    pages.emplace_back(html);
    setups.push_back(page);
    return answer;
  }
  void prepare(std::string_view page, const PdfPageSetup& setup) override {
    prepared_pages.emplace_back(page);
    setups.push_back(setup);
  }
};

}  // namespace talvo::test_support
