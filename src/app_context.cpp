#include "app_context.hpp"

#include <png.h>

#include <cstring>
#include <optional>

#include "app_config.hpp"

namespace talvo {

bool UrlAllowList::allows(std::string_view url) const {
  if (url == studio_website_url || url == privacy_policy_url) return true;
  const std::string mail = "mailto:" + feedback_email_address;
  if (url.substr(0, mail.size()) != mail) return false;
  return url.size() == mail.size() || url[mail.size()] == '?';
}

std::string AppContext::served_content_security_policy() const {
  return config.content_security_policy + "; script-src 'self' '" + std::string(assets.script_digest) + "'";
}

Result<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    return fail(std::string("PNG illisible : ") + image.message);
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    return fail("PNG illisible : " + why);
  }
  return out;
}

Result<AppContext, std::string> build_app_context(const AssetTable& assets) {
  AppContext context;
  context.package.version = build::kVersion;
  context.package.major = build::kVersionMajor;
  context.package.minor = build::kVersionMinor;
  context.package.patch = build::kVersionPatch;
  context.assets = assets;
  context.urls = {build::kStudioWebsiteUrl, build::kPrivacyPolicyUrl, build::kFeedbackEmailAddress};
  auto icon = decode_png(embedded_icon_16_png());
  if (!icon) return fail("default icon: " + icon.error());
  context.default_icon = std::move(*icon);
  if (assets.script_digest.substr(0, 7) != "sha256-") return fail(std::string("missing script digest"));
  return context;
}

std::optional<PlatformCall> platform_call_named(std::string_view name) {
  static constexpr std::pair<std::string_view, PlatformCall> kCalls[] = {
      {"app_version", PlatformCall::AppVersion},   {"platform_version", PlatformCall::PlatformVersion},
      {"set_title", PlatformCall::SetTitle},       {"destroy", PlatformCall::Destroy},
      {"listen_close", PlatformCall::ListenClose}, {"unlisten_close", PlatformCall::UnlistenClose},
      {"open_url", PlatformCall::OpenUrl},         {"set_spell_checking_language", PlatformCall::SetSpellCheckingLanguage},
  };
  for (const auto& [call_name, call] : kCalls)
    if (call_name == name) return call;
  return std::nullopt;
}

}  // namespace talvo
