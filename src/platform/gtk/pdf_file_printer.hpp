#pragma once
// GTK's file printer for the PDF engine: finding it, and printing a view's page through it.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/gtk/pdf_wait.hpp"
#include "platform/platform.hpp"

namespace talvo::gtk {

// GTK's own file printer, found by its backend: its display name is translated. The
// search is shared with GTK's enumeration, which may outlive a wait that timed out.
struct PrinterSearch {
  Wait wait;
  std::optional<std::string> name;
  bool alive = true;
};

// A search under way; `wait` ends when the printer is found or the enumeration is over.
PrinterSearch* search_file_printer();
// The search is no longer needed; freed now or when GTK's enumeration ends. Null is fine.
void let_go(PrinterSearch* search);

// A print of the view's page to `file` through GTK's file printer, not started yet.
WebKitPrintOperation* new_file_print(WebKitWebView* view, const std::string& printer, const std::string& file,
                                     const PdfPageSetup& page);

}  // namespace talvo::gtk
