/*
 * Starts the program in a fixed order and ends the process itself. Services, state and the command
 * handler go on the builder first, then the caller's adjustments, so that these can override them.
 * The context is built next on its own thread, and the application build and the event loop
 * follow. If the context or the build fails, the reason goes to stderr and the exit code is 101;
 * otherwise the loop's own code is used.
 */
#include "run_application.hpp"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "app_context.hpp"
#include "assets.hpp"
#include "dispatch.hpp"
#include "file_commands/authorized_paths.hpp"
#include "platform/gtk/url_opener.hpp"
#include "setup.hpp"

namespace talvo {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Carries the inputs to the thread and the outcome back. It lives on the starting function's
// stack, which works because that function joins the thread before returning.
struct ContextJob {
  AssetTable assets;
  os::FileSystem& disk;
  std::optional<Result<AppContext, std::string>> result;
};

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
AppContext build_context_on_thread(os::FileSystem& disk) {
  ContextJob job{embedded_assets(), disk, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  // pthread_create returns its error number instead of setting errno, hence strerror(error) below.
  const int error = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<ContextJob*>(p);
        j->result.emplace(build_app_context(j->assets, j->disk));
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(error) << "\n";
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  // The join makes the thread's write visible here without a lock. An empty optional means nothing
  // was produced; a filled one may still hold an error.
  if (!job.result || !*job.result) {
    std::cerr << (job.result ? job.result->error() : std::string("no context")) << "\n"
              << "the generated context failed during its creation\n";
    std::exit(101);
  }
  return std::move(*job.result).value();
}

}  // namespace

void run_application(const std::function<void(gtk::Builder&)>& adjust) {
  // The one disk of the run: everything that reads or writes files is handed this one.
  os::FileSystem& disk = os::posix_file_system();
  gtk::Builder builder;
  builder.url_opener(std::make_unique<gtk::SystemUrlOpener>());
  builder.register_state(std::make_unique<AuthorizedPaths>());
  builder.setup([&disk](AppHandle& app) { return setup_application(app, disk); });
  builder.invoke_handler(dispatch_command);
  if (adjust) adjust(builder);
  AppContext context = build_context_on_thread(disk);
  auto app = builder.build(std::move(context));
  if (!app) {
    std::cerr << "erreur pendant l’exécution de Talvo: " << app.error() << "\n";
    std::exit(101);
  }
  // std::exit does not unwind this frame, so the destructors of app and builder do not run.
  std::exit((*app)->run());
}

}  // namespace talvo
