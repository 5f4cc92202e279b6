#pragma once
// The one session-bus connection of the process. GTK's portal lookups and WebKit each ask
// for the session bus while the window is made; a connection nobody keeps is closed and the
// next asker connects again, which without a running session bus means launching one more
// helper each time. One connection, asked for before GTK starts, is made meanwhile on a
// worker thread and then shared by all of them.
#include <chrono>

typedef struct _GDBusConnection GDBusConnection;

namespace talvo::gtk {

// Starts connecting to the session bus, without waiting. Called once, before GTK starts.
void hold_session_bus();

// The connection asked for by hold_session_bus, waiting for it until `deadline` at the
// latest; null without a bus, or with one that has not answered by then. Kept for the
// life of the process.
GDBusConnection* session_bus(std::chrono::steady_clock::time_point deadline);

}  // namespace talvo::gtk
