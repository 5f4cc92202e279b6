#pragma once
// Serves the program's own origin, talvo://localhost/, from the embedded page files.
#include "app_context.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace talvo::gtk {

// Registers the `talvo` scheme on `web` as secure and CORS-enabled, answered from
// `context`'s files; `context` must outlive `web`.
void serve_own_origin(WebKitWebContext* web, const AppContext& context);

}  // namespace talvo::gtk
