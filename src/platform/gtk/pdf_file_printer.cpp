// GTK's file printer: its lookup among GTK's printers, and the print settings and page
// setup of a print to a file.
#include "platform/gtk/pdf_file_printer.hpp"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include "platform/gtk/pdf_recent_files.hpp"

namespace talvo::gtk {
namespace {

// The caller owns the returned setup. Setting the paper size leaves the margins alone, so the four
// calls after it set each one, all in millimetres.
GtkPageSetup* make_page_setup(const PdfPageSetup& page) {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* paper = gtk_paper_size_new_custom("talvo-export", "Talvo", page.width_mm, page.height_mm, GTK_UNIT_MM);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_top_margin(setup, page.margin_top_mm, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, page.margin_right_mm, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, page.margin_bottom_mm, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, page.margin_left_mm, GTK_UNIT_MM);
  return setup;
}

}  // namespace

PrinterSearch* search_file_printer() {
  // The caller and GTK's enumeration both hold the search, and `alive` stays true until one of
  // them lets go; the second to do so deletes it. The enumeration may even end before this
  // function returns, and the search is still valid then.
  auto* search = new PrinterSearch;
  gtk_enumerate_printers(
      +[](GtkPrinter* printer, gpointer data) -> gboolean {
        auto* s = static_cast<PrinterSearch*>(data);
        // let_go() has been called: nobody reads the answer any more, and TRUE stops the
        // enumeration.
        if (!s->alive) return TRUE;
        GtkPrintBackend* backend = gtk_printer_get_backend(printer);
        if (backend && g_strcmp0(G_OBJECT_TYPE_NAME(backend), "GtkPrintBackendFile") == 0) {
          s->name = gtk_printer_get_name(printer);
          s->wait.finish();
          return TRUE;
        }
        return FALSE;
      },
      search,
      +[](gpointer data) {
        auto* s = static_cast<PrinterSearch*>(data);
        // The enumeration ends first. finish() ends a wait that found no printer, leaving `name`
        // empty; after a match it does nothing.
        if (s->alive) {
          s->alive = false;
          s->wait.finish();
        } else {
          delete s;
        }
      },
      FALSE);
  return search;
}

void let_go(PrinterSearch* search) {
  if (!search) return;
  if (search->alive) {
    search->alive = false;  // enumeration still running: its destroy notify frees the search
  } else {
    // The enumeration has already ended, so no callback can reach the search now.
    delete search;
  }
}

WebKitPrintOperation* new_file_print(WebKitWebView* view, const std::string& printer, const std::string& file,
                                     const PdfPageSetup& page) {
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  // Noted before the print starts, so that the URI is known by the time GTK writes the recent
  // list.
  note_printed_file(uri);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, printer.c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  GtkPageSetup* setup = make_page_setup(page);
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, setup);
  // The operation holds its own references to both; the caller owns the operation.
  g_object_unref(settings);
  g_object_unref(setup);
  return operation;
}

}  // namespace talvo::gtk
