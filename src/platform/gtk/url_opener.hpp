#pragma once
#include "platform/platform.hpp"

namespace talvo::gtk {

// The system's default handler for a URI (browser, mail client).
class SystemUrlOpener final : public UrlOpener {
 public:
  Status<std::string> open(std::string_view url) override;
};

}  // namespace talvo::gtk
