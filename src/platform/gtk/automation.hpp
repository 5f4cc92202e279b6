#pragma once
// Lets a WebKitWebDriver session drive window `main` (test builds ask for it).
#include "app_context.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace talvo::gtk {

class MainWindow;

// Allows automation on `web`: each session is told the application's name and version,
// gets `window`'s view as its browsing context, and ends the program by closing the page.
// `context` and `window` must outlive `web`.
void allow_automation(WebKitWebContext* web, const AppContext& context, MainWindow& window);

}  // namespace talvo::gtk
