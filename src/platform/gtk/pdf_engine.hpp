#pragma once
// The PDF engine of the GTK platform: WebKit's print operation on an offscreen view.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/file_system.hpp"
#include "platform/platform.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace talvo::gtk {

struct PdfView;
struct PrinterSearch;
struct Wait;

// Prints an HTML page to PDF with WebKit's print operation: an offscreen view in an
// ephemeral web context of its own, no script, no network, no navigation after the page,
// GTK's file printer. Each call runs the main loop until the file is done, the engine
// fails, the web process dies or the watchdog gives up. The view and its web process are
// kept from one export to the next, emptied in between; a view that failed is replaced.
// A page announced by prepare() is laid out and printed ahead, while the user chooses
// where the copy goes; an export of that page then takes the file printed ahead.
//
// Its temporary folders are made in `temporary_root` (the system's temporary folder when
// empty); those that an earlier run left there are removed when the engine is made. The
// printed file is read back through `fs`.
class WebKitPdfEngine final : public PdfEngine {
 public:
  explicit WebKitPdfEngine(os::FileSystem& fs, std::chrono::milliseconds watchdog = std::chrono::seconds(60),
                           std::string temporary_root = {});
  ~WebKitPdfEngine() override;
  WebKitPdfEngine(const WebKitPdfEngine&) = delete;
  WebKitPdfEngine& operator=(const WebKitPdfEngine&) = delete;

  Result<std::string, std::string> print_html(std::string_view html, const PdfPageSetup& page) override;
  void prepare(std::string_view page, const PdfPageSetup& setup) override;
  void abandon() override;

 private:
  // Once, before the first print: the GTK settings and signals the engine relies on.
  void prepare_gtk();
  void start_printer_search();
  void print_ahead(const PdfPageSetup& setup);
  // The file printed ahead when it is the one of `html` in `page`; the view's print ahead
  // is dropped either way.
  std::optional<std::string> take_printed_ahead(PdfView& view, std::string_view html, const PdfPageSetup& page);
  // The bytes the engine printed to `file`.
  Result<std::string, std::string> read_printed(const std::string& file);
  Result<std::string, std::string> file_printer_name();
  // The kept view, once its last load has ended; a new one when there is none.
  Result<PdfView*, std::string> ready_view();
  void new_view();
  // Loads `html` into `view` unless it is laid out there already, and prints it.
  Result<std::string, std::string> print_page(PdfView& view, std::string_view html, const PdfPageSetup& page);
  // Runs the main loop until `wait` ends, the watchdog fires or the engine is abandoned.
  void await(Wait& wait, const char* timeout_text);

  std::chrono::milliseconds watchdog_;
  std::string temporary_root_;
  os::FileSystem& fs_;
  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<PdfView> view_;
  std::optional<std::string> printer_;
  PrinterSearch* search_ = nullptr;  // under way, not yet awaited
  bool gtk_prepared_ = false;
  bool abandoned_ = false;
  bool view_claimed_ = false;   // an export is under way on the kept view
  std::vector<Wait*> waiting_;  // innermost last: exports that came in during a wait
};

// Removes the engine folders in `root` that a run killed in the middle of an export left:
// those of the current user that carry the engine's mark and whose lock nobody holds.
void remove_engine_leftovers(const std::string& root);

}  // namespace talvo::gtk
