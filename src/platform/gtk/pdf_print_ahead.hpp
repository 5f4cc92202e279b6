#pragma once
// A print of the PDF engine that no export has asked for yet.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/gtk/pdf_temp_folder.hpp"
#include "platform/platform.hpp"

namespace talvo::gtk {

// The page an export is about to ask for, printed while the user still chooses where the
// copy goes. An export of that page takes its file; any other drops it.
struct AheadPrint {
  WebKitPrintOperation* operation = nullptr;  // until it ends
  std::unique_ptr<TempFolder> folder;
  std::string page;
  PdfPageSetup setup;
  bool failed = false;
};

}  // namespace talvo::gtk
