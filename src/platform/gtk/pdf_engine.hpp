#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>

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
class WebKitPdfEngine final : public PdfEngine {
 public:
  explicit WebKitPdfEngine(std::chrono::milliseconds watchdog = std::chrono::seconds(60));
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
  Result<std::string, std::string> file_printer_name();
  // The kept view, once its last load has ended; a new one when there is none.
  Result<PdfView*, std::string> ready_view();
  void new_view();
  // Runs the main loop until `wait` ends, the watchdog fires or the engine is abandoned.
  void await(Wait& wait, const char* timeout_text);

  std::chrono::milliseconds watchdog_;
  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<PdfView> view_;
  std::optional<std::string> printer_;
  PrinterSearch* search_ = nullptr;  // under way, not yet awaited
  bool gtk_prepared_ = false;
  bool abandoned_ = false;
  Wait* waiting_ = nullptr;
};

}  // namespace talvo::gtk
