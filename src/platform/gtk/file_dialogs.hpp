#pragma once
#include "platform/platform.hpp"

namespace talvo::gtk {

// GtkFileChooserNative without an owner window; each call runs the dialog's own loop.
class NativeFileDialogs final : public FileDialogs {
 public:
  std::optional<std::string> choose_file_to_open(const FileDialogRequest& request) override;
  std::optional<std::string> choose_file_to_save(const FileDialogRequest& request, bool confirm_overwrite) override;
  bool confirm_replace(const ReplaceQuestion& question) override;
};

// "*.[mM][dD]": GTK's patterns are case-sensitive; document extensions are not.
std::string case_insensitive_pattern(std::string_view extension);

}  // namespace talvo::gtk
