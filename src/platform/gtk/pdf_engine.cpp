// The PDF engine itself: one export at a time on the kept view (another that comes in
// meanwhile on a view of its own), the waits on the main loop, the file printer's name,
// and giving up when the program ends.
#include "platform/gtk/pdf_engine.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/gtk/pdf_file_printer.hpp"
#include "platform/gtk/pdf_recent_files.hpp"
#include "platform/gtk/pdf_view.hpp"

namespace talvo::gtk {
namespace {

constexpr const char* kAbandoned = "La création du PDF a été abandonnée : le programme se ferme.";

void on_print_finished(WebKitPrintOperation*, gpointer data) { static_cast<PrintJob*>(data)->print.finish(); }

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  static_cast<PrintJob*>(data)->print.fail(std::string("Impression PDF impossible : ") +
                                             (error ? error->message : ""));
}

}  // namespace

WebKitPdfEngine::WebKitPdfEngine(os::FileSystem& fs, std::chrono::milliseconds watchdog, std::string temporary_root)
    : watchdog_(watchdog),
      temporary_root_(temporary_root.empty() ? g_get_tmp_dir() : std::move(temporary_root)),
      fs_(fs) {
  // What an earlier run left when it was killed in the middle of an export goes now, off
  // the start-up's path.
  std::thread([root = temporary_root_] { remove_engine_leftovers(root); }).detach();
}

WebKitPdfEngine::~WebKitPdfEngine() {
  let_go(search_);
  view_.reset();
  if (context_) g_object_unref(context_);
}

void WebKitPdfEngine::start_printer_search() {
  if (printer_ || search_) return;
  search_ = search_file_printer();
}

Result<std::string, std::string> WebKitPdfEngine::file_printer_name() {
  if (printer_) return *printer_;
  start_printer_search();
  PrinterSearch* search = std::exchange(search_, nullptr);
  await(search->wait, "Aucune imprimante de fichier n’a répondu à temps.");
  std::optional<std::string> name = search->name;
  let_go(search);
  if (!name) return fail(std::string("Aucune imprimante de fichier n’est disponible pour créer le PDF."));
  printer_ = name;
  return *name;
}

Result<PdfView*, std::string> WebKitPdfEngine::ready_view() {
  if (view_ && view_->busy() && view_->usable) {
    // A page announced ahead (its load or its print), or the empty page after a large
    // export, is still under way: it must end first.
    Wait idle;
    view_->idle_wait = &idle;
    await(idle, "");
    view_->idle_wait = nullptr;
    if (view_->busy()) view_->usable = false;
  }
  if (view_ && !view_->usable) view_.reset();
  if (!view_) new_view();
  return view_.get();
}

void WebKitPdfEngine::new_view() {
  if (!context_) context_ = webkit_web_context_new_ephemeral();
  view_ = std::make_unique<PdfView>(context_);
}

void WebKitPdfEngine::prepare_gtk() {
  if (gtk_prepared_) return;
  gtk_prepared_ = true;
  // The program prints only to files. Without the other print backends, the printer
  // lookup WebKit makes for each print does not ask the print server (and the session
  // bus) again every time.
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-print-backends", "file", nullptr);
  keep_printed_files_out_of_recent();
}

void WebKitPdfEngine::await(Wait& wait, const char* timeout_text) {
  if (abandoned_) return wait.fail(kAbandoned);
  waiting_.push_back(&wait);
  wait.run(watchdog_, timeout_text);
  std::erase(waiting_, &wait);
}

// Held to the rule of any export destination: read only if it is a regular file.
Result<std::string, std::string> WebKitPdfEngine::read_printed(const std::string& file) {
  auto copy = fs_.read_file(file);
  if (!copy) return fail("PDF introuvable après l’impression : " + copy.error().text);
  if (copy->bytes.empty()) return fail(std::string("L’impression n’a produit aucun PDF."));
  return std::move(copy->bytes);
}

void WebKitPdfEngine::abandon() {
  abandoned_ = true;
  // Exports started while another waited are waiting inside it: all of them give up.
  for (Wait* wait : std::vector<Wait*>(waiting_)) wait->fail(kAbandoned);
}

Result<std::string, std::string> WebKitPdfEngine::print_html(std::string_view html, const PdfPageSetup& page) {
  if (abandoned_) return fail(std::string(kAbandoned));
  prepare_gtk();
  if (view_claimed_) {
    // An export that began earlier holds the kept view; it runs the main loop that this
    // export came in from, so it goes on only once this one has returned. This one cannot
    // wait for it: it prints from a view of its own.
    if (!context_) context_ = webkit_web_context_new_ephemeral();
    PdfView own(context_);
    return print_page(own, html, page);
  }
  view_claimed_ = true;
  struct Unclaim {
    bool& claimed;
    ~Unclaim() { claimed = false; }
  } unclaim{view_claimed_};
  auto ready = ready_view();
  if (!ready) return fail(std::move(ready.error()));
  PdfView& view = **ready;
  if (auto printed = take_printed_ahead(view, html, page)) return std::move(*printed);

  // Whatever happens below, the view is handed back: emptied when the print went well,
  // given up otherwise (its web process may be stuck in the page).
  struct Release {
    std::unique_ptr<PdfView>& view;
    bool large;
    ~Release() {
      if (!view->usable)
        view.reset();
      else if (large)
        view->load("");
    }
  } release{view_, html.size() > kKeptPageBytes};
  return print_page(view, html, page);
}

Result<std::string, std::string> WebKitPdfEngine::print_page(PdfView& view, std::string_view html,
                                                             const PdfPageSetup& page) {
  auto printer = file_printer_name();
  if (!printer) return fail(std::move(printer.error()));
  auto folder = TempFolder::create(temporary_root_);
  if (!folder) return fail("Dossier temporaire impossible à créer : " + folder.error());
  PrintJob job;
  view.job = &job;
  struct Done {
    PdfView& view;
    PrintJob& job;
    ~Done() {
      view.job = nullptr;
      if (!job.print.done || job.print.error || job.load.error) view.usable = false;
    }
  } done{view, job};

  if (!view.loading && view.page == html) {
    job.load.finish();  // laid out already, while the user chose where the copy goes
  } else {
    view.load(std::string(html));
    await(job.load, "La page à imprimer ne s’est pas chargée à temps.");
    if (job.load.error) return fail(std::move(*job.load.error));
  }

  WebKitPrintOperation* operation = new_file_print(view.view, *printer, (*folder)->file(), page);
  g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), &job);
  g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), &job);
  webkit_print_operation_print(operation);
  await(job.print, "La création du PDF n’a pas abouti à temps.");
  g_signal_handlers_disconnect_by_data(operation, &job);
  g_object_unref(operation);
  if (job.print.error) return fail(std::move(*job.print.error));

  return read_printed((*folder)->file());
}

}  // namespace talvo::gtk
