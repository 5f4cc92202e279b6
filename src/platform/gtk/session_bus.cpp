/*
 * Asks for the session bus in the background and keeps the outcome in one static state, which
 * session_bus() waits for on the main loop until its deadline; hold_session_bus() has to come
 * first.
 */
#include "platform/gtk/session_bus.hpp"

#include <gio/gio.h>

namespace talvo::gtk {
namespace {

struct SessionBus {
  bool answered = false;
  GDBusConnection* connection = nullptr;  // null without a bus
};

SessionBus& session_bus_state() {
  static SessionBus bus;
  return bus;
}

}  // namespace

void hold_session_bus() {
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        SessionBus& bus = session_bus_state();
        bus.connection = g_bus_get_finish(result, nullptr);
        bus.answered = true;
      },
      nullptr);
}

GDBusConnection* session_bus(std::chrono::steady_clock::time_point deadline) {
  SessionBus& bus = session_bus_state();
  if (bus.answered) return bus.connection;
  // Rounded up, so 0.4 ms left waits 1 ms instead of giving up.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return nullptr;
  bool late = false;
  const guint timer = g_timeout_add(
      static_cast<guint>(left.count()),
      +[](gpointer late) {
        *static_cast<bool*>(late) = true;
        return G_SOURCE_REMOVE;
      },
      &late);
  while (!bus.answered && !late) g_main_context_iteration(nullptr, TRUE);
  // The timer points at the local `late`, so it must not outlive this call; once fired, it has
  // removed itself.
  if (!late) g_source_remove(timer);
  return bus.answered ? bus.connection : nullptr;
}

}  // namespace talvo::gtk
