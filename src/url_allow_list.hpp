#pragma once
// The links the page may hand to the system: the studio's two pages and the feedback address.
#include <string>
#include <string_view>

namespace talvo {

struct UrlAllowList {
  std::string studio_website_url;
  std::string privacy_policy_url;
  std::string feedback_email_address;

  // The two web pages match exactly; a mail link matches the feedback address followed by
  // the end of the text or "?".
  bool allows(std::string_view url) const;
};

}  // namespace talvo
