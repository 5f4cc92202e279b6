/*
 * Launches the URI's default handler through GIO, returning its error text on failure.
 */
#include "platform/gtk/url_opener.hpp"

#include <gio/gio.h>

namespace talvo::gtk {

Status<std::string> SystemUrlOpener::open(std::string_view url) {
  GError* error = nullptr;
  // The view may lack the terminating null GIO needs.
  const std::string uri(url);
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    // Copied before g_clear_error frees the message.
    std::string why = error ? error->message : "no handler";
    g_clear_error(&error);
    return fail(std::move(why));
  }
  return Unit{};
}

}  // namespace talvo::gtk
