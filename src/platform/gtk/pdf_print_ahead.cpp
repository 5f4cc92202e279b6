// The PDF engine's print ahead: the page an export is about to ask for is laid out and
// printed while the user still chooses where the copy goes; the export takes that file
// when it asks for the same page in the same setup.
#include "platform/gtk/pdf_print_ahead.hpp"

#include <utility>

#include "platform/gtk/pdf_engine.hpp"
#include "platform/gtk/pdf_file_printer.hpp"
#include "platform/gtk/pdf_view.hpp"

namespace talvo::gtk {
namespace {

bool same_setup(const PdfPageSetup& a, const PdfPageSetup& b) {
  return a.width_mm == b.width_mm && a.height_mm == b.height_mm && a.margin_top_mm == b.margin_top_mm &&
         a.margin_right_mm == b.margin_right_mm && a.margin_bottom_mm == b.margin_bottom_mm &&
         a.margin_left_mm == b.margin_left_mm;
}

void on_ahead_print_failed(WebKitPrintOperation*, GError*, gpointer data) {
  auto* v = static_cast<PdfView*>(data);
  if (v->ahead) v->ahead->failed = true;
}

void on_ahead_print_finished(WebKitPrintOperation*, gpointer data) { static_cast<PdfView*>(data)->ahead_ended(); }

}  // namespace

// The web process starts, and lays out a page in the export's fonts and styles, while the
// user is still choosing where the copy goes rather than after it, when the user waits.
void WebKitPdfEngine::prepare(std::string_view page, const PdfPageSetup& setup) {
  if (abandoned_) return;
  prepare_gtk();
  start_printer_search();
  // An export holds the view: the page it prints stays.
  if (view_claimed_) return;
  // A view at work (an earlier page still loading or printing) is left to it: the export
  // then lays out its page itself.
  if (view_ && (view_->busy() || !view_->usable)) return;
  if (view_ && view_->ahead && view_->ahead->page == page) return;
  if (!view_) new_view();
  view_->drop_ahead();
  view_->when_loaded = [this, setup] { print_ahead(setup); };
  view_->load(std::string(page));
}

// Only once the file printer is known: printing ahead never waits for anything. The first
// print of a web process also does work once, which a later export need not wait for.
void WebKitPdfEngine::print_ahead(const PdfPageSetup& setup) {
  if (abandoned_ || !view_ || view_->ahead) return;
  if (!printer_ && search_ && search_->wait.done && search_->name) {
    printer_ = search_->name;
    let_go(std::exchange(search_, nullptr));
  }
  if (!printer_) return;
  auto folder = TempFolder::create(temporary_root_);
  if (!folder) return;
  auto ahead = std::make_unique<AheadPrint>();
  ahead->folder = std::move(*folder);
  ahead->page = view_->page;
  ahead->setup = setup;
  ahead->operation = new_file_print(view_->view, *printer_, ahead->folder->file(), setup);
  g_signal_connect(ahead->operation, "failed", G_CALLBACK(on_ahead_print_failed), view_.get());
  g_signal_connect(ahead->operation, "finished", G_CALLBACK(on_ahead_print_finished), view_.get());
  view_->ahead = std::move(ahead);
  webkit_print_operation_print(view_->ahead->operation);
}

std::optional<std::string> WebKitPdfEngine::take_printed_ahead(PdfView& view, std::string_view html,
                                                               const PdfPageSetup& page) {
  const std::unique_ptr<AheadPrint> ahead = std::move(view.ahead);
  if (!ahead || ahead->failed || ahead->page != html || !same_setup(ahead->setup, page)) return std::nullopt;
  auto pdf = read_printed(ahead->folder->file());
  if (!pdf) return std::nullopt;
  if (view.page.size() > kKeptPageBytes && !view.loading) view.load("");
  return std::move(*pdf);
}

}  // namespace talvo::gtk
