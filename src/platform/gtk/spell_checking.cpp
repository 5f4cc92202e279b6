/*
 * Turns the page's locale into a null-terminated dictionary list for WebKit, then enables checking
 * on the context.
 */
#include "platform/gtk/spell_checking.hpp"

#include <webkit2/webkit2.h>

namespace talvo::gtk {

void set_spell_checking_locale(WebKitWebContext* context, std::string_view locale) {
  const gchar* const english[] = {"en_US", nullptr};
  const gchar* const french[] = {"fr_FR", nullptr};
  // The match is exact: "en-US" gets French too.
  webkit_web_context_set_spell_checking_languages(context, locale == "en" ? english : french);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace talvo::gtk
