#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "platform/platform.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace talvo::gtk {

// Prints an HTML page to PDF with WebKit's print operation: an offscreen view in an
// ephemeral web context of its own, no script, no network, no navigation after the page,
// GTK's file printer. Each call runs the main loop until the file is done, the engine
// fails, the web process dies or the watchdog gives up.
class WebKitPdfEngine final : public PdfEngine {
 public:
  explicit WebKitPdfEngine(std::chrono::milliseconds watchdog = std::chrono::seconds(60));
  ~WebKitPdfEngine() override;
  WebKitPdfEngine(const WebKitPdfEngine&) = delete;
  WebKitPdfEngine& operator=(const WebKitPdfEngine&) = delete;

  Result<std::string, std::string> print_html(std::string_view html, const PdfPageSetup& page) override;

 private:
  Result<std::string, std::string> file_printer_name();

  std::chrono::milliseconds watchdog_;
  WebKitWebContext* context_ = nullptr;
  std::optional<std::string> printer_;
};

}  // namespace talvo::gtk
