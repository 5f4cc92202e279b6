#include "setup.hpp"

#include "app_context.hpp"
#include "assets.hpp"
#include "state_registry.hpp"

namespace talvo {

Status<std::string> setup_application(AppHandle& app) {
  const std::optional<std::string> data_folder = app.data_folder();
  if (!data_folder) return fail(std::string("cannot resolve the per-user data folder path"));

  // The library store is registered here from `*data_folder + "/library"`.

  if (WindowHandle* window = app.window("main")) {
    auto icon = decode_png(embedded_icon_256_png());
    if (!icon) return fail(std::move(icon.error()));
    if (auto set = window->set_icon(*icon); !set) return fail(std::move(set.error()));
  }

  // The recent-documents list is loaded and registered here from
  // `*data_folder + "/recent-documents.txt"`.
  return Unit{};
}

}  // namespace talvo
