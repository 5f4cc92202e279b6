#pragma once
// Everything the program starts from, compiled in and built once at start-up.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets.hpp"
#include "result.hpp"

namespace talvo {

struct WindowConfiguration {
  std::string label = "main";
  std::string title = "Talvo";
  int width = 960;
  int height = 640;
  int min_width = 640;
  int min_height = 480;
  bool resizable = true;
  // What the view shows until the page has drawn: the page's own background in the theme
  // it will start with (the stylesheet's --color-background-app of each theme).
  std::string light_background = "#eee9e1";  // aube
  std::string dark_background = "#101620";   // nuit
};

struct AppConfiguration {
  std::string product_name = "Talvo";
  std::string identifier = "os.orvane.talvo";
  WindowConfiguration window;
  // Directives for every HTML response; `script-src` is added when serving.
  std::string content_security_policy =
      "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
      "connect-src 'none'";
};

struct PackageInfo {
  std::string name = "Talvo";
  std::string version;
  unsigned major = 0, minor = 0, patch = 0;
  std::string authors = "Orvane";
  std::string description = "Talvo, éditeur Markdown local-first";
  std::string package_name = "talvo-desk";
};

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, row by row
};

// The platform calls the page may make, for window `main` on the program's own origin.
enum class PlatformCall {
  AppVersion,
  PlatformVersion,
  SetTitle,
  Destroy,
  ListenClose,
  UnlistenClose,
  OpenUrl,
  SetSpellCheckingLanguage,
};

struct UrlAllowList {
  std::string studio_website_url;
  std::string privacy_policy_url;
  std::string feedback_email_address;

  // The two web pages match exactly; a mail link matches the feedback address followed by
  // the end of the text or "?".
  bool allows(std::string_view url) const;
};

struct AppContext {
  AppConfiguration config;
  PackageInfo package;
  RgbaImage default_icon;
  AssetTable assets;
  UrlAllowList urls;

  // The policy an HTML response carries, with the script digest added.
  std::string served_content_security_policy() const;
};

// Builds the context around the embedded files. Fails only on broken compiled-in data.
Result<AppContext, std::string> build_app_context(const AssetTable& assets);

// Decodes PNG bytes into 8-bit RGBA.
Result<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> png);

// Looks a platform call up by its bridge name.
std::optional<PlatformCall> platform_call_named(std::string_view name);

}  // namespace talvo
