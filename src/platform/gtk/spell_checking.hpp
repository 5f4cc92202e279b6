#pragma once
// WebKit's spell checker for the page's editable text, in the page's language.

#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace talvo::gtk {

// Switches the spell checker of `context` on, with the dictionary of `locale`: "en" checks
// American English, anything else French (the page's default language). The dictionaries
// come through Enchant (Debian's hunspell-fr and hunspell-en-us); a missing one marks nothing.
void set_spell_checking_locale(WebKitWebContext* context, std::string_view locale);

}  // namespace talvo::gtk
