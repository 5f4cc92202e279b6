#include "platform/gtk/window.hpp"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "serve.hpp"
#include "text/utf8.hpp"

namespace talvo::gtk {
namespace {

// Characters of the window title beyond which the rest is shown as "…".
constexpr std::size_t kMaxWindowTitleCharacters = 1000;

// Off-origin navigation and new windows are refused; the page has nothing to open.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!on_own_origin(uri ? uri : "")) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The page's module runs after its stylesheet may already have painted a frame in the
// stylesheet's default theme. Before anything is parsed, this sets the theme the page will
// start with: the stored one, else the system's preference. It stores nothing; the page's
// own start does that. User scripts are not bound by the page's script policy.
// It then tells the host that theme and every later one, so that the frames the host paints
// before the page's, now and at the next start, are in the page's theme.
constexpr const char* kThemeAtDocumentStart = R"js((() => {
  let theme = null;
  try {
    theme = localStorage.getItem("talvo-theme");
  } catch (error) {}
  try {
    if (theme !== "aube" && theme !== "nuit") theme = matchMedia("(prefers-color-scheme: dark)").matches ? "nuit" : "aube";
    const root = document.documentElement;
    root.setAttribute("data-theme", theme);
    const tell = () => window.webkit.messageHandlers.talvoTheme.postMessage(root.getAttribute("data-theme"));
    tell();
    new MutationObserver(tell).observe(root, { attributeFilter: ["data-theme"] });
  } catch (error) {}
})();)js";

constexpr const char* kThemeHandler = "talvoTheme";

// The page's two themes; anything else the host is told or finds is not a theme.
bool is_theme(std::string_view name) { return name == "aube" || name == "nuit"; }

void add_theme_at_document_start(WebKitUserContentManager* content) {
  WebKitUserScript* script = webkit_user_script_new(kThemeAtDocumentStart, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

// The remembered theme's file. Written on a worker thread, one write at a time, and only
// with a theme other than the one it holds.
struct ThemeMemory {
  const std::string file;  // read by the worker thread, hence never changed
  std::optional<std::string> held;
  std::string wanted;
  bool writing = false;
};

namespace {

struct ThemeWrite {
  std::shared_ptr<ThemeMemory> memory;
  std::string theme;
};

void write_theme(const std::shared_ptr<ThemeMemory>& memory) {
  if (memory->writing || memory->file.empty() || memory->held == memory->wanted) return;
  memory->writing = true;
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        auto* write = static_cast<ThemeWrite*>(g_task_get_task_data(G_TASK(result)));
        write->memory->writing = false;
        // A failed write is not tried again: the next start then takes the system's theme.
        write->memory->held = write->theme;
        write_theme(write->memory);
      },
      nullptr);
  g_task_set_task_data(task, new ThemeWrite{memory, memory->wanted},
                       +[](gpointer write) { delete static_cast<ThemeWrite*>(write); });
  g_task_run_in_thread(task, +[](GTask* task, gpointer, gpointer data, GCancellable*) {
    const auto* write = static_cast<const ThemeWrite*>(data);
    gchar* folder = g_path_get_dirname(write->memory->file.c_str());
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    // A temporary file renamed over the old one: a stop halfway leaves either theme whole.
    g_file_set_contents(write->memory->file.c_str(), write->theme.c_str(), -1, nullptr);
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

}  // namespace

std::optional<std::string> remembered_theme(const std::string& file) {
  if (file.empty()) return std::nullopt;
  // Never waits: whatever the path names, only its first bytes are read.
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[8];
  const ssize_t length = read(fd, text, sizeof text);
  close(fd);
  if (length <= 0) return std::nullopt;
  std::string theme(text, static_cast<std::size_t>(length));
  if (!is_theme(theme)) return std::nullopt;
  return theme;
}

std::string first_background(const WindowConfiguration& window, const std::optional<std::string>& remembered) {
  const bool dark = remembered ? *remembered == "nuit" : system_prefers_dark();
  return dark ? window.dark_background : window.light_background;
}

bool system_prefers_dark() {
  if (const char* theme = g_getenv("GTK_THEME"); theme && g_str_has_suffix(theme, ":dark")) return true;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
  const bool dark = prefer_dark || (theme_name && (g_str_has_suffix(theme_name, "-dark") || g_str_has_suffix(theme_name, ":dark")));
  g_free(theme_name);
  return dark;
}

MainWindow::MainWindow(const WindowConfiguration& wc, const RgbaImage& icon, WebKitWebContext* web,
                       WebKitUserContentManager* content, const ViewOptions& options,
                       std::function<bool()> close_held)
    : close_held_(std::move(close_held)),
      content_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content))),
      background_css_(gtk_css_provider_new()),
      light_background_(wc.light_background),
      dark_background_(wc.dark_background),
      theme_memory_(std::make_shared<ThemeMemory>(ThemeMemory{options.theme_file, options.remembered_theme, {}})) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), wc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), wc.width, wc.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), wc.resizable);
  GdkGeometry geometry{};
  geometry.min_width = wc.min_width;
  geometry.min_height = wc.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  (void)set_icon(icon);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect_swapped(window_, "realize", G_CALLBACK(+[](MainWindow* self) { self->fill_native_window(); }),
                           this);

  // Software drawing costs a third of the memory and CPU for the same drawing speed; the
  // composited path is there for a driver's screenshots, which wait for composited frames.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "hardware-acceleration-policy",
      options.composited ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      nullptr);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                                       "settings", settings, "is-controlled-by-automation",
                                       options.controlled_by_automation, nullptr));
  g_object_unref(settings);
  add_theme_at_document_start(content);
  webkit_user_content_manager_register_script_message_handler(content, kThemeHandler);
  g_signal_connect(content, (std::string("script-message-received::") + kThemeHandler).c_str(),
                   G_CALLBACK(on_theme), this);
  // The page's background from the first frame on, in the window and in the view, rather
  // than the toolkit's grey and WebKit's white until the page draws.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(background_css_),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  paint_background(options.background);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                     // Nothing can answer a close request now: let the next one through.
                     static_cast<MainWindow*>(self)->web_process_alive_ = false;
                   }),
                   this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // A file dropped on the view would navigate to it.
  gtk_drag_dest_unset(GTK_WIDGET(view_));
}

MainWindow::~MainWindow() {
  g_signal_handlers_disconnect_by_data(content_, this);
  webkit_user_content_manager_unregister_script_message_handler(content_, kThemeHandler);
  g_object_unref(content_);
  g_object_unref(background_css_);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void MainWindow::paint_background(const std::string& colour) {
  GdkRGBA background;
  // The page names its theme as soon as it starts, mostly the one already painted: styling
  // the window again then would hold the main loop while it serves the page's files.
  if (!view_ || colour == background_ || !gdk_rgba_parse(&background, colour.c_str())) return;
  background_ = colour;
  webkit_web_view_set_background_color(view_, &background);
  const std::string rule = "window { background-color: " + colour + "; }";
  gtk_css_provider_load_from_data(background_css_, rule.c_str(), -1, nullptr);
  fill_native_window();
}

void MainWindow::fill_native_window() {
  // The window system fills a newly mapped window with its own background before the
  // toolkit draws: black unless told the colour, for as long as a window manager takes to
  // frame the window and the toolkit to draw it.
  GdkWindow* native = window_ ? gtk_widget_get_window(window_) : nullptr;
  GdkRGBA background;
  if (!native || !gdk_rgba_parse(&background, background_.c_str())) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(native, &background);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void MainWindow::on_theme(WebKitUserContentManager*, WebKitJavascriptResult* message, void* self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  if (!self->view_ || !on_own_origin(self->page_uri())) return;
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!jsc_value_is_string(value)) return;
  gchar* raw = jsc_value_to_string(value);
  const std::string theme = raw ? raw : "";
  g_free(raw);
  if (!is_theme(theme)) return;
  if (theme != self->painted_theme_) {
    self->painted_theme_ = theme;
    self->paint_background(theme == "nuit" ? self->dark_background_ : self->light_background_);
  }
  self->theme_memory_->wanted = theme;
  write_theme(self->theme_memory_);
}

void MainWindow::load(std::string_view uri) { webkit_web_view_load_uri(view_, std::string(uri).c_str()); }

void MainWindow::show() { gtk_widget_show_all(window_); }

std::string_view MainWindow::page_uri() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri ? uri : "";
}

void MainWindow::set_title(const std::string& title) {
  // The window system refuses a title past its request size and ends the program.
  if (window_) gtk_window_set_title(GTK_WINDOW(window_), text::shortened(title, kMaxWindowTitleCharacters).c_str());
}

void MainWindow::destroy_soon() {
  if (!window_) return;
  g_idle_add(
      [](gpointer self) -> gboolean {
        auto* w = static_cast<MainWindow*>(self);
        if (w->window_) gtk_widget_destroy(w->window_);
        return G_SOURCE_REMOVE;
      },
      this);
}

Status<std::string> MainWindow::set_icon(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return fail(std::string("invalid icon image"));
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  g_bytes_unref(bytes);
  if (!pixbuf) return fail(std::string("cannot make the icon"));
  gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
  g_object_unref(pixbuf);
  return Unit{};
}

int MainWindow::on_delete(GtkWidget*, void*, void* self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  if (!self->web_process_alive_ || !self->close_held_ || !self->close_held_()) return FALSE;
  webkit_web_view_evaluate_javascript(
      self->view_, "window.__talvoPlatformEvent && window.__talvoPlatformEvent(\"close-requested\")", -1, nullptr,
      nullptr, nullptr, nullptr, nullptr);
  return TRUE;
}

void MainWindow::on_destroy(GtkWidget*, void* self_ptr) {
  auto* self = static_cast<MainWindow*>(self_ptr);
  self->window_ = nullptr;
  self->view_ = nullptr;
  gtk_main_quit();
}

}  // namespace talvo::gtk
