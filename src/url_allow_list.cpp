/*
 * Compares links byte for byte with the configured ones, so a difference in letter case is enough
 * to refuse one.
 */
#include "url_allow_list.hpp"

namespace talvo {

bool UrlAllowList::allows(std::string_view url) const {
  if (url == studio_website_url || url == privacy_policy_url) return true;
  const std::string mail = "mailto:" + feedback_email_address;
  if (url.substr(0, mail.size()) != mail) return false;
  return url.size() == mail.size() || url[mail.size()] == '?';
}

}  // namespace talvo
