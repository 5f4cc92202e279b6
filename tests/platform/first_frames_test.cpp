#include <gtest/gtest.h>

#include "platform/gtk/window.hpp"
// After the framework and the program: the X headers define names both use.
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace talvo::gtk {
namespace {

using Clock = std::chrono::steady_clock;

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb rgb_of(const std::string& colour) {
  GdkRGBA parsed{};
  gdk_rgba_parse(&parsed, colour.c_str());
  const auto channel = [](double value) { return static_cast<std::uint8_t>(value * 255 + 0.5); };
  return {channel(parsed.red), channel(parsed.green), channel(parsed.blue)};
}

// The pixel of every colour the frame shows that is not `wanted`, or nothing when it shows
// `wanted` alone.
std::optional<Rgb> other_colour(GdkPixbuf* frame, Rgb wanted) {
  const int width = gdk_pixbuf_get_width(frame), height = gdk_pixbuf_get_height(frame);
  const int stride = gdk_pixbuf_get_rowstride(frame), channels = gdk_pixbuf_get_n_channels(frame);
  const guchar* pixels = gdk_pixbuf_read_pixels(frame);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      const Rgb seen{p[0], p[1], p[2]};
      if (!(seen == wanted)) return seen;
    }
  }
  return std::nullopt;
}

// Whether a window manager has taken the display: it names its check window on the root.
bool window_manager_running() {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  if (data) XFree(data);
  return status == Success && type == XA_WINDOW && count == 1;
}

// Whether the X server shows the window: mapped, and so are all its ancestors (a window
// manager maps the window inside its frame before it maps the frame).
bool viewable(GdkWindow* window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &attributes) &&
         attributes.map_state == IsViewable;
}

bool run_until(const std::function<bool()>& done, std::chrono::seconds patience) {
  const auto deadline = Clock::now() + patience;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Window `main` as the program makes it, shown in each theme's colour before any page
// draws, on the bare display and under a window manager that frames it. Every frame the
// window shows from its mapping on must be that colour: neither the window system's black
// nor the other theme's.
class FirstFramesTest : public ::testing::TestWithParam<std::tuple<bool, const char*>> {
 protected:
  void SetUp() override {
    const auto [managed, theme] = GetParam();
    if (managed) start_window_manager();
    web_ = webkit_web_context_new_ephemeral();
  }

  void TearDown() override {
    window_.reset();
    if (web_) g_object_unref(web_);
    if (manager_) {
      kill(manager_, SIGTERM);
      g_spawn_close_pid(manager_);
    }
  }

  void start_window_manager() {
    gchar* openbox = g_find_program_in_path("openbox");
    if (!openbox) GTEST_SKIP() << "openbox is not installed";
    gchar* argv[] = {openbox, const_cast<gchar*>("--sm-disable"), nullptr};
    const gboolean started = g_spawn_async(nullptr, argv, nullptr,
                                           static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                                    G_SPAWN_STDERR_TO_DEV_NULL),
                                           nullptr, nullptr, &manager_, nullptr);
    g_free(openbox);
    ASSERT_TRUE(started);
    ASSERT_TRUE(run_until(window_manager_running, std::chrono::seconds(30))) << "openbox never took the display";
  }

  WebKitWebContext* web_ = nullptr;
  GPid manager_ = 0;
  std::unique_ptr<MainWindow> window_;
};

TEST_P(FirstFramesTest, EveryFrameFromTheMappingOnIsTheThemesColour) {
  const auto [managed, theme] = GetParam();
  const WindowConfiguration configuration;
  const bool dark = std::string(theme) == "nuit";
  const std::string colour = dark ? configuration.dark_background : configuration.light_background;
  const Rgb wanted = rgb_of(colour);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  window_ = std::make_unique<MainWindow>(configuration, RgbaImage{1, 1, std::vector<std::uint8_t>(4, 255)}, web_,
                                         content, ViewOptions{.background = colour}, nullptr);
  g_object_unref(content);
  window_->show();
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(window_->view()));
  GdkWindow* native = gtk_widget_get_window(toplevel);
  ASSERT_NE(native, nullptr);

  // Frames are read from the screen as fast as the loop turns, for a while after the window
  // is mapped.
  int frames = 0;
  std::optional<Clock::time_point> mapped;
  const bool watched = run_until(
      [&] {
        if (!viewable(native)) return false;
        mapped = mapped.value_or(Clock::now());
        const int width = gdk_window_get_width(native), height = gdk_window_get_height(native);
        if (GdkPixbuf* frame = gdk_pixbuf_get_from_window(native, 0, 0, width, height)) {
          ++frames;
          const std::optional<Rgb> other = other_colour(frame, wanted);
          g_object_unref(frame);
          EXPECT_FALSE(other) << "frame " << frames << " shows rgb(" << int(other->r) << ", " << int(other->g) << ", "
                              << int(other->b) << ") beside " << colour;
          if (other) return true;
        }
        return Clock::now() - *mapped > std::chrono::milliseconds(800);
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(watched) << "the window was never shown";
  EXPECT_GT(frames, 0);
}

INSTANTIATE_TEST_SUITE_P(
    ThemesWithAndWithoutAWindowManager, FirstFramesTest,
    ::testing::Combine(::testing::Values(false, true), ::testing::Values("aube", "nuit")),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) ? "Framed" : "Bare") + "_" + std::get<1>(info.param);
    });

}  // namespace
}  // namespace talvo::gtk
