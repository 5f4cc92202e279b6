#pragma once
// One running copy per data folder on a desktop session: the hand-over of a later launch
// to the copy already running.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusNodeInfo GDBusNodeInfo;
typedef struct _GtkWindow GtkWindow;

namespace talvo::gtk {

// How long a launch may spend on the hand-over, from connecting to the bus to the running
// copy's answer. A copy that is stopped, busy or on its way out must not keep the launch
// from showing a window of its own within two seconds.
inline constexpr std::chrono::milliseconds kHandOverPatience{1000};

// The first launch owns a session bus name made from its data folder and brings its window
// forward when asked; a later launch on that folder asks it to, and ends without a window
// of its own.
class InstanceOwnership {
 public:
  enum class Claim {
    Owner,       // this copy answers the later launches
    HandedOver,  // the running copy brought its window forward: this one ends
    Alone,       // no bus, or no running copy took the request in time: this copy runs on its own
  };

  // `bus` may be null. `present` brings the window forward, given the asking launch's
  // startup-notification id ("" when it has none); false when there is no window any more.
  InstanceOwnership(GDBusConnection* bus, std::string_view identifier, const std::string& data_folder,
                    std::function<bool(const std::string&)> present);
  ~InstanceOwnership();
  InstanceOwnership(const InstanceOwnership&) = delete;
  InstanceOwnership& operator=(const InstanceOwnership&) = delete;

  // Every bus call ends by `deadline`: a bus or a copy that has not answered by then leaves
  // this one Alone.
  Claim claim(const std::string& startup_id, std::chrono::steady_clock::time_point deadline);
  // Gives the name up, so that a launch from now on starts a copy of its own.
  void release();

 private:
  void unregister();

  GDBusConnection* bus_;
  std::string name_;
  std::string object_path_;
  std::string interface_name_;
  GDBusNodeInfo* interface_xml_ = nullptr;
  std::function<bool(const std::string&)> present_;
  unsigned registration_ = 0;
  bool owned_ = false;
};

// The bus name of the copy that uses `data_folder`: one per folder, however it is named
// (the canonical path of the folder, or of its nearest existing ancestor joined with the rest).
std::string instance_bus_name(std::string_view identifier, const std::string& data_folder);

// The startup-notification id this launch was given, where the display has one.
std::string launch_startup_id();

// Brings `window` forward for the launch that sent `startup_id`, as the desktop expects of
// an application asked to activate: the id's time lets the window take the focus, and the
// launch's startup notification ends here since that launch shows no window.
void present_for_launch(GtkWindow* window, const std::string& startup_id);

}  // namespace talvo::gtk
