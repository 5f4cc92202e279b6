#pragma once
// What the core needs from the platform. The GTK layer implements these; tests use fakes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace talvo {

struct RgbaImage;
class StateRegistry;
namespace os {
class FileSystem;
}

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "md"
};

struct FileDialogRequest {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> suggested_name;
};

// A yes-or-no question about replacing a file, in the user's language.
struct ReplaceQuestion {
  std::string title;
  std::string message;
  std::string replace_label;
  std::string cancel_label;
};

// Native open and save dialogs. Each call returns only when its dialog closes; the
// dialog's own loop keeps the window responsive meanwhile. No owner window.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen file's absolute path, or nothing when the user cancelled.
  virtual std::optional<std::string> choose_file_to_open(const FileDialogRequest& request) = 0;
  // The chosen path, or nothing when cancelled. `confirm_overwrite`: whether the dialog
  // itself asks before an existing file is chosen.
  virtual std::optional<std::string> choose_file_to_save(const FileDialogRequest& request,
                                                         bool confirm_overwrite) = 0;
  // Asks whether an existing file may be replaced; true only when the user agrees. A
  // platform that cannot ask never replaces.
  virtual bool confirm_replace(const ReplaceQuestion& question) {
    (void)question;
    return false;
  }
};

// Hands an already allowed URL to the system's default handler.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // On failure returns the system's description of it.
  virtual Status<std::string> open(std::string_view url) = 0;
};

// The user's folders, as the platform knows them.
class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // The per-user data base folder (absolute), or nothing when it cannot be resolved.
  virtual std::optional<std::string> data_home() const = 0;
};

// Paper size and margins for the PDF engine, in millimetres.
struct PdfPageSetup {
  double width_mm = 0;
  double height_mm = 0;
  double margin_top_mm = 0;
  double margin_right_mm = 0;
  double margin_bottom_mm = 0;
  double margin_left_mm = 0;
};

// Lays out one self-contained HTML page (no scripts, no network) and prints it to PDF.
class PdfEngine {
 public:
  virtual ~PdfEngine() = default;
  // The bytes of the PDF file, or the engine's description of why it failed. Returns only
  // when the engine is done; nothing is written outside the engine's own temporary files.
  virtual Result<std::string, std::string> print_html(std::string_view html, const PdfPageSetup& page) = 0;
  // A print of `page` (or of a page in the same styles) may follow soon: the user is
  // choosing where it goes. Starts meanwhile what it needs, and returns at once.
  virtual void prepare(std::string_view page, const PdfPageSetup& setup) {
    (void)page;
    (void)setup;
  }
  // The program is ending: a print under way gives up at once, and so does any later one.
  virtual void abandon() {}
};

// The platform services that command bodies may use. Pointers are never null while the
// program runs; unit tests set only what they exercise.
struct Platform {
  FileDialogs* dialogs = nullptr;
  UrlOpener* urls = nullptr;
  PdfEngine* pdf = nullptr;
  os::FileSystem* disk = nullptr;  // the one the program chose at start-up
};

// A window as the set-up hook sees it.
class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  // Replaces the window's icon; on failure returns the reason.
  virtual Status<std::string> set_icon(const RgbaImage& image) = 0;
};

// A message for the user in each of the page's two languages.
struct Notice {
  struct Text {
    std::string title;
    std::string message;
    std::string dismiss;  // the label of the one button
  };
  Text fr;
  Text en;
};

// What the set-up hook reaches through the running application.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual const KnownFolders& folders() const = 0;
  // The application identifier, which names the per-user data folder.
  virtual std::string_view identifier() const = 0;
  virtual StateRegistry& states() = 0;
  // The window with that label, or null.
  virtual WindowHandle* window(std::string_view label) = 0;
  // Shows `notice` over window `main` without waiting for the user to close it, in the
  // language the page last named (French until it names one); nothing once the window is gone.
  virtual void show_notice(const Notice& notice) = 0;
};

}  // namespace talvo
