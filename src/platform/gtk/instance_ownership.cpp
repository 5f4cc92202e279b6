/*
 * Makes one copy of the program answer for a data folder, using a session bus name derived from
 * that folder. A launch first registers its object, then asks the bus for the name. If it gets the
 * name it answers later launches; if another copy has it, the launch calls that copy's Present
 * method and reports whether a window came forward. Any failure on the way leaves the launch
 * running on its own. The object and the name are given up on release or destruction.
 */
#include "platform/gtk/instance_ownership.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "os/path.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace talvo::gtk {
namespace {

// The canonical form of `path`; for a folder not created yet, its nearest existing
// ancestor's canonical form joined with the rest.
std::string canonical_folder(const std::string& path) {
  // Walks up until a folder exists, moving each missing name to the front of `rest`. With only
  // /home/u existing, /home/u/new/data gives `rest` "/data", then "/new/data", and the result is
  // the canonical /home/u followed by "/new/data".
  std::string existing = path;
  std::string rest;
  for (;;) {
    if (char* real = realpath(existing.c_str(), nullptr)) {
      std::string canonical(real);
      std::free(real);
      // `rest` already starts with a slash, so joining it to the root would give "//new".
      if (canonical == "/" && !rest.empty()) return rest;
      return canonical + rest;
    }
    std::optional<std::string> parent = os::text_before_last_slash(existing);
    // Nothing is left to shorten, so the path is used as it was given.
    if (!parent || existing.size() <= 1) return path;
    // Empty names and "." are dropped, so that "/a/new/" and "/a/./new" end in the same bus name
    // as "/a/new".
    if (const std::string_view name = os::file_name(existing); !name.empty() && name != ".")
      rest = "/" + std::string(name) + rest;
    existing = std::move(*parent);
  }
}

// Bus names and object paths take letters, digits and underscores.
std::string bus_element(std::string_view text) {
  std::string element(text);
  for (char& c : element)
    if (!g_ascii_isalnum(c) && c != '_') c = '_';
  return element;
}

// Without this flag the bus would queue a later launch for the name and make it the owner once the
// first copy quits. With it, that launch is told at once that the name exists.
constexpr guint32 kNameDoNotQueue = 4;  // RequestName flag
constexpr guint32 kNamePrimaryOwner = 1, kNameExists = 3, kNameAlreadyOwner = 4;  // its answers

// What is left of the hand-over's patience, as a bus call's timeout: at least 1 ms, since
// GDBus reads 0 and below as its own default of 25 s.
int milliseconds_left(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}

}  // namespace

// Gives an empty string when the display is not X11 or not open yet, so GTK must be initialised
// before this is called.
std::string launch_startup_id() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (GDK_IS_X11_DISPLAY(display))
    if (const char* id = gdk_x11_display_get_startup_notification_id(display)) return id;
#endif
  return {};
}

void present_for_launch(GtkWindow* window, const std::string& startup_id) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
#ifdef GDK_WINDOWING_X11
  // Has to come before the window is presented, because GDK takes the time for the focus request
  // from this id.
  if (!startup_id.empty() && GDK_IS_X11_DISPLAY(display))
    gdk_x11_display_set_startup_notification_id(display, startup_id.c_str());
#endif
  gtk_window_present(window);
  if (!startup_id.empty()) gdk_display_notify_startup_complete(display, startup_id.c_str());
}

// A path can hold characters that a bus name cannot, hence the digest. Its first 32 of 64 hex
// digits are kept, and the "Instance_" prefix keeps the last element from starting with a digit,
// which bus names forbid. Copies that compute this name differently would not find each other.
std::string instance_bus_name(std::string_view identifier, const std::string& data_folder) {
  const std::string folder = canonical_folder(data_folder);
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.c_str(), static_cast<gssize>(folder.size()));
  std::string name = std::string(identifier) + ".Instance_" + std::string(digest, 32);
  g_free(digest);
  return name;
}

InstanceOwnership::InstanceOwnership(GDBusConnection* bus, std::string_view identifier,
                                     const std::string& data_folder, std::function<bool(const std::string&)> present)
    : bus_(bus),
      name_(instance_bus_name(identifier, data_folder)),
      interface_name_(std::string(identifier) + ".Instance"),
      present_(std::move(present)) {
  // Turns the dots into slashes, one element at a time: "org.my-app" gives "/org", then "/my_app".
  // After the last element `start` is one past the end, which stops the loop.
  for (std::size_t start = 0; start <= identifier.size();) {
    const std::size_t dot = std::min(identifier.find('.', start), identifier.size());
    object_path_ += "/" + bus_element(identifier.substr(start, dot - start));
    start = dot + 1;
  }
  const std::string xml = "<node><interface name='" + interface_name_ +
                          "'><method name='Present'><arg type='s' name='startup_id' direction='in'/>"
                          "<arg type='b' name='presented' direction='out'/></method></interface></node>";
  // Null when the XML cannot be parsed; `claim` then answers Alone.
  interface_xml_ = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
}

// The registered object carries a pointer to this instance, so it must be withdrawn before the
// instance goes.
InstanceOwnership::~InstanceOwnership() {
  release();
  if (interface_xml_) g_dbus_node_info_unref(interface_xml_);
}

InstanceOwnership::Claim InstanceOwnership::claim(const std::string& startup_id,
                                                  std::chrono::steady_clock::time_point deadline) {
  if (!bus_ || !interface_xml_) return Claim::Alone;
  static const GDBusInterfaceVTable kVtable = {
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
          GDBusMethodInvocation* invocation, gpointer self) {
        // Borrowed from `parameters`, so it is valid only during this call.
        const gchar* asking = nullptr;
        g_variant_get(parameters, "(&s)", &asking);
        // GDBus runs this from the owner's main loop. While that loop is blocked no answer goes
        // out, and the asking launch gives up at its deadline.
        const bool presented = static_cast<InstanceOwnership*>(self)->present_(asking);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", presented));
      },
      nullptr, nullptr, {}};
  // The object answers before the name is taken, so a launch that finds the name finds it.
  registration_ = g_dbus_connection_register_object(bus_, object_path_.c_str(), interface_xml_->interfaces[0],
                                                    &kVtable, this, nullptr, nullptr);
  if (registration_ == 0) return Claim::Alone;
  guint32 answer = 0;
  // An error or a timeout gives no reply and leaves `answer` at 0, which ends as Alone below.
  if (GVariant* reply = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", name_.c_str(), kNameDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          milliseconds_left(deadline), nullptr, nullptr)) {
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
  }
  if (answer == kNamePrimaryOwner || answer == kNameAlreadyOwner) {
    owned_ = true;
    return Claim::Owner;
  }
  unregister();
  if (answer != kNameExists) return Claim::Alone;
  gboolean presented = FALSE;
  // The name is held by a running copy, which may quit before this call arrives; the flag keeps
  // the bus from starting a service in its place.
  if (GVariant* reply = g_dbus_connection_call_sync(
          bus_, name_.c_str(), object_path_.c_str(), interface_name_.c_str(), "Present",
          g_variant_new("(s)", startup_id.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
          milliseconds_left(deadline), nullptr, nullptr)) {
    g_variant_get(reply, "(b)", &presented);
    g_variant_unref(reply);
  }
  // False covers both a copy that has no window any more and one that did not answer in time.
  return presented ? Claim::HandedOver : Claim::Alone;
}

void InstanceOwnership::unregister() {
  if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
  registration_ = 0;
}

// Can be called again, as the destructor does: the cleared id and flag make the second call do
// nothing, and keep a null `bus_` from being used. A launch that still finds the name after the
// object is withdrawn gets an error from Present and runs alone.
void InstanceOwnership::release() {
  unregister();
  if (!owned_) return;
  owned_ = false;
  // Sent without waiting for the answer: the program is on its way out.
  g_dbus_connection_call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "ReleaseName", g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, nullptr, nullptr);
}

}  // namespace talvo::gtk
