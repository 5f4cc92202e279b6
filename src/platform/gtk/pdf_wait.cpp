// The PDF engine's wait on the main loop and its watchdog.
#include "platform/gtk/pdf_wait.hpp"

namespace talvo::gtk {

void Wait::finish() {
  if (done) return;
  // Set as well as quitting the loop: a quit before run() would be lost, and run() checks `done`
  // first.
  done = true;
  g_main_loop_quit(loop);
}

void Wait::fail(std::string failure) {
  if (done) return;
  error.emplace(std::move(failure));
  finish();
}

void Wait::run(std::chrono::milliseconds limit, const char* timeout_text) {
  if (done) return;
  struct Watchdog {
    Wait* wait;
    const char* text;
    bool fired = false;
  } watchdog{this, timeout_text};
  const guint source = g_timeout_add(
      static_cast<guint>(limit.count()),
      +[](gpointer data) -> gboolean {
        auto* w = static_cast<Watchdog*>(data);
        w->fired = true;
        w->wait->fail(w->text);
        return G_SOURCE_REMOVE;
      },
      &watchdog);
  g_main_loop_run(loop);
  // A watchdog that fired has removed its own source. Otherwise the source must go now, since it
  // points at a local of this call.
  if (!watchdog.fired) g_source_remove(source);
}

}  // namespace talvo::gtk
