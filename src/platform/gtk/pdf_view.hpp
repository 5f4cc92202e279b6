#pragma once
// The PDF engine's offscreen view, kept from one export to the next.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/pdf_print_ahead.hpp"
#include "platform/gtk/pdf_wait.hpp"

namespace talvo::gtk {

// A page up to this size may stay in the view until the next export; a larger one is
// replaced by an empty page at once, so that its layout does not hold memory.
constexpr std::size_t kKeptPageBytes = 256 * 1024;

// The state of one print, shared with the view's and the operation's signal handlers.
struct PrintJob {
  Wait load;
  Wait print;

  Wait& current() { return load.done ? print : load; }
};

// The offscreen view every export of the engine prints from, kept between exports so
// that its web process is started once: no script, no network, no navigation after the
// page. Loads come only from the engine, each in the view's turn: the page of an export,
// then an empty page that gives back its memory.
struct PdfView {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  PrintJob* job = nullptr;        // the export under way
  bool loading = false;           // a load of the engine's has not finished yet
  bool navigation_open = false;   // that load may still navigate (until it commits)
  bool usable = true;             // false once the web process is gone or a print went wrong
  Wait* idle_wait = nullptr;      // an export waiting for the view to be free
  std::string page;               // the page laid out, once its load ended well
  std::string loading_page;       // the page of the load under way
  // Called once when the engine's next load ends well with no export waiting.
  std::function<void()> when_loaded;
  std::unique_ptr<AheadPrint> ahead;

  explicit PdfView(WebKitWebContext* context);
  ~PdfView();
  PdfView(const PdfView&) = delete;
  PdfView& operator=(const PdfView&) = delete;

  bool busy() const { return loading || (ahead && ahead->operation); }

  void drop_ahead();
  // The print ahead is over, well or not.
  void ahead_ended();
  void load(const std::string& html);
  // `error` is empty when the load went well.
  void load_ended(std::string error);
};

}  // namespace talvo::gtk
