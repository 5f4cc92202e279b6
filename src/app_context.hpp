#pragma once
// Everything the program starts from, compiled in and built once at start-up.
#include <string>

#include "app_configuration.hpp"
#include "assets.hpp"
#include "os/file_system.hpp"
#include "package_info.hpp"
#include "result.hpp"
#include "rgba_image.hpp"
#include "url_allow_list.hpp"

namespace talvo {

struct AppContext {
  AppConfiguration config;
  PackageInfo package;
  RgbaImage default_icon;
  AssetTable assets;
  UrlAllowList urls;
  // The disk everything reaches, chosen once by whoever builds the context.
  os::FileSystem* disk = nullptr;

  // The policy an HTML response carries, with the script digest added.
  std::string served_content_security_policy() const;
};

// Builds the context around the embedded files and `disk`. Fails only on broken
// compiled-in data.
Result<AppContext, std::string> build_app_context(const AssetTable& assets, os::FileSystem& disk);

}  // namespace talvo
