#pragma once
// One wait of the PDF engine on the main loop, ended by the first outcome or by the
// watchdog.
#include <glib.h>

#include <chrono>
#include <optional>
#include <string>

namespace talvo::gtk {

struct Wait {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool done = false;
  std::optional<std::string> error;

  Wait() = default;
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;
  ~Wait() { g_main_loop_unref(loop); }

  void finish();
  void fail(std::string failure);
  // Runs the loop until finish() or `limit` passes; then `timeout_text` is the error.
  void run(std::chrono::milliseconds limit, const char* timeout_text);
};

}  // namespace talvo::gtk
