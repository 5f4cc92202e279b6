#pragma once
// Serves the program's own origin, talvo://localhost/, from the embedded page files.
#include <functional>
#include <string>

#include "app_context.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace talvo::gtk {

// The answers to the page's first commands, given ahead, as a JSON object; empty when there
// are none (any longer). Called on the main thread for each page served.
using AnswersAhead = std::function<std::string()>;

// Registers the `talvo` scheme on `web` as secure and CORS-enabled, answered from
// `context`'s files, each page with the answers `ahead` gives; `context` must outlive `web`.
void serve_own_origin(WebKitWebContext* web, const AppContext& context, AnswersAhead ahead = {});

}  // namespace talvo::gtk
