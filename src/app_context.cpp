/*
 * Gathers the compiled-in data and the caller's disk into one context, stopping at an undecodable
 * icon or a malformed script digest. The disk is kept by pointer and must outlive the context.
 */
#include "app_context.hpp"

#include "app_config.hpp"
#include "png_decoding.hpp"

namespace talvo {

std::string AppContext::served_content_security_policy() const {
  return config.content_security_policy + "; script-src 'self' '" + std::string(assets.script_digest) + "'";
}

Result<AppContext, std::string> build_app_context(const AssetTable& assets, os::FileSystem& disk) {
  AppContext context;
  context.disk = &disk;
  context.package.version = build::kVersion;
  context.package.major = build::kVersionMajor;
  context.package.minor = build::kVersionMinor;
  context.package.patch = build::kVersionPatch;
  context.assets = assets;
  context.urls = {build::kStudioWebsiteUrl, build::kPrivacyPolicyUrl, build::kFeedbackEmailAddress};
  auto icon = decode_png(embedded_icon_16_png());
  if (!icon) return fail("default icon: " + icon.error());
  context.default_icon = std::move(*icon);
  // A policy's hash source needs its algorithm prefix; without it browsers would block the page's
  // script. An empty digest fails here too.
  if (assets.script_digest.substr(0, 7) != "sha256-") return fail(std::string("missing script digest"));
  return context;
}

}  // namespace talvo
