#include "setup.hpp"

#include "app_context.hpp"
#include "assets.hpp"
#include "file_commands/recent_documents.hpp"
#include "library/repository.hpp"
#include "state_registry.hpp"

namespace talvo {

Status<std::string> setup_application(AppHandle& app) {
  const std::optional<std::string> data_home = app.folders().data_home();
  if (!data_home) return fail(std::string("cannot resolve the per-user data folder path"));
  const std::string data_folder = *data_home + "/" + std::string(app.identifier());

  app.states().register_state(new_library_repository(data_folder, new_random_id_generator(), new_system_clock()));

  if (WindowHandle* window = app.window("main")) {
    auto icon = decode_png(embedded_icon_256_png());
    if (!icon) return fail(std::move(icon.error()));
    if (auto set = window->set_icon(*icon); !set) return fail(std::move(set.error()));
  }

  app.states().register_state(load_recent_documents(data_folder + "/recent-documents.txt"));
  return Unit{};
}

}  // namespace talvo
