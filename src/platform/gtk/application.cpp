#include "platform/gtk/application.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <iostream>

#include "json/writer.hpp"
#include "platform/gtk/file_dialogs.hpp"
#include "platform/gtk/folders.hpp"
#include "platform/gtk/pdf_engine.hpp"
#include "serve.hpp"
#ifdef TALVO_TEST_HOOKS
#include "platform/test/test_hooks.hpp"
#endif

namespace talvo::gtk {
namespace {

constexpr std::string_view kOrigin = "talvo://localhost/";

bool on_own_origin(const char* uri) {
  if (!uri) return false;
  const std::string_view u(uri);
  return u.substr(0, kOrigin.size()) == kOrigin || u == "talvo://localhost";
}

std::string envelope(const Reply& reply) {
  return std::string(reply.ok ? "{\"ok\":" : "{\"err\":") + reply.json + "}";
}

class Host final : public Application, public AppHandle, public WindowHandle {
 public:
  Host(AppContext context, std::unique_ptr<StateRegistry> states, std::unique_ptr<UrlOpener> opener,
       SetupHook setup, CommandHandler handler, bool automation, bool composited)
      : context_(std::move(context)),
        states_(std::move(states)),
        url_opener_(std::move(opener)),
        setup_(std::move(setup)),
        handler_(std::move(handler)),
        automation_(automation),
        composited_(composited) {
#ifdef TALVO_TEST_HOOKS
    if (auto scripted = test_hooks::scripted_dialogs_from_environment()) dialogs_ = std::move(scripted);
    if (auto recorded = test_hooks::recorded_urls_from_environment()) url_opener_ = std::move(recorded);
#endif
    if (!dialogs_) dialogs_ = std::make_unique<NativeFileDialogs>();
    platform_.dialogs = dialogs_.get();
    platform_.pdf = &pdf_engine_;
    platform_.urls = url_opener_.get();
  }

  ~Host() override {
    if (web_context_) g_object_unref(web_context_);
  }

  int run() override {
    create_window();
    // The page starts loading before the window is shown, so that WebKit's processes start
    // while the window is realised; set-up runs before the event loop hands the page's first
    // command to the dispatcher.
    load_page();
    gtk_widget_show_all(window_);
    if (setup_) {
      if (auto ok = setup_(*this); !ok) {
        std::cerr << "Talvo: échec de la mise en place : " << ok.error() << "\n";
        return 101;
      }
    }
    gtk_main();
    return 0;
  }

  // AppHandle
  std::optional<std::string> data_folder() const override {
    const auto base = data_home();
    if (!base) return std::nullopt;
    return *base + "/" + context_.config.identifier;
  }
  StateRegistry& states() override { return *states_; }
  WindowHandle* window(std::string_view label) override {
    return window_ && label == context_.config.window.label ? this : nullptr;
  }

  // WindowHandle
  Status<std::string> set_icon(const RgbaImage& image) override {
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

 private:
  void create_window() {
    const WindowConfiguration& wc = context_.config.window;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), wc.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), wc.width, wc.height);
    gtk_window_set_resizable(GTK_WINDOW(window_), wc.resizable);
    GdkGeometry geometry{};
    geometry.min_width = wc.min_width;
    geometry.min_height = wc.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    (void)set_icon(context_.default_icon);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

    web_context_ = make_web_context();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "talvo", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::talvo", G_CALLBACK(on_message), this);

    // Software drawing costs a third of the memory and CPU for the same drawing speed. An
    // automation session keeps the composited path: its screenshots wait for composited
    // frames, which the software path never presents. A test may still ask for the
    // production path, screenshots aside.
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, "hardware-acceleration-policy",
        composited_ ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                         content, "settings", settings, "is-controlled-by-automation",
                                         automation_, nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    // A driver ends its session by closing the page; the page itself never asks to.
    if (automation_) g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // A file dropped on the view would navigate to it.
    gtk_drag_dest_unset(GTK_WIDGET(view_));
  }

  void load_page() { webkit_web_view_load_uri(view_, std::string(kOrigin).c_str()); }

  WebKitWebContext* make_web_context() {
    const std::string& id = context_.config.identifier;
    const auto state = state_home();
    const auto cache = cache_home();
    const std::string profile = state ? *state + "/" + id + "/webview" : std::string();
    const std::string cached = cache ? *cache + "/" + id : std::string();
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", profile.empty() ? nullptr : profile.c_str(), "base-cache-directory",
        cached.empty() ? nullptr : cached.c_str(), nullptr);
    WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(web, "talvo", on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    webkit_security_manager_register_uri_scheme_as_secure(security, "talvo");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "talvo");
    if (automation_) {
      webkit_web_context_set_automation_allowed(web, TRUE);
      g_signal_connect(web, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    return web;
  }

  // ---- serving ----
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<Host*>(self_ptr);
    try {
      self->serve(request);
    } catch (const std::exception& ex) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, ex.what());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
    }
  }

  void serve(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto file = on_own_origin(uri) ? serve_asset(context_.assets, webkit_uri_scheme_request_get_path(request))
                                   : Result<ServedFile, std::string>(fail(std::string("not the program's origin")));
    if (!file) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, file.error().c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    const gsize size = file->body.size();
    GBytes* bytes = g_bytes_new_take(g_memdup2(file->body.data(), size), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
    if (file->is_html)
      soup_message_headers_append(headers, "Content-Security-Policy", context_.served_content_security_policy().c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  }

  // ---- bridge ----
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self_ptr) {
    auto* self = static_cast<Host*>(self_ptr);
    std::string answer;
    try {
      answer = self->handle_message(value);
    } catch (const std::exception& ex) {
      answer = envelope(Reply::rejection_text(std::string("internal error: ") + ex.what()));
    } catch (...) {
      answer = envelope(Reply::rejection_text("internal error"));
    }
    JSCValue* text = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
    webkit_script_message_reply_return_value(reply, text);
    g_object_unref(text);
    return TRUE;
  }

  std::string handle_message(JSCValue* value) {
    if (!on_own_origin(webkit_web_view_get_uri(view_)))
      return envelope(Reply::rejection_text("message refused: not from the program's own origin"));
    if (!jsc_value_is_string(value)) return envelope(Reply::rejection_text("message must be a JSON text"));
    gchar* raw = jsc_value_to_string(value);
    const std::string text = raw ? raw : "";
    g_free(raw);
    auto message = json::parse(text, {.track_duplicate_keys = false});
    if (!message) return envelope(Reply::rejection_text("invalid message: " + message.error()));
    const json::Value& m = *message;
    if (!m.is_object() || !m.contains("kind") || !m["kind"].is_string() || !m.contains("name") ||
        !m["name"].is_string())
      return envelope(Reply::rejection_text("invalid message: expected {\"kind\",\"name\",\"args\"}"));
    const std::string kind = m["kind"].get<std::string>();
    const std::string name = m["name"].get<std::string>();
    static const json::Value kNoArgs = nullptr;
    const json::Value& args = m.contains("args") ? m["args"] : kNoArgs;
    if (kind == "command") {
      if (!handler_) return envelope(unknown_command_rejection(name));
      auto reply = handler_(CommandCall{name, &args}, *states_, platform_);
      return envelope(reply ? *reply : unknown_command_rejection(name));
    }
    if (kind == "platform") return envelope(platform_call(name, args));
    return envelope(Reply::rejection_text("invalid message kind: " + kind));
  }

  Reply platform_call(const std::string& name, const json::Value& args) {
    const auto call = platform_call_named(name);
    if (!call) return Reply::rejection_text("platform call " + name + " not allowed");
    Arguments arguments(&args, name);
    switch (*call) {
      case PlatformCall::AppVersion:
        return Reply::success(json::quoted(context_.package.version));
      case PlatformCall::PlatformVersion:
        return Reply::success(json::quoted(std::to_string(webkit_get_major_version()) + "." +
                                           std::to_string(webkit_get_minor_version()) + "." +
                                           std::to_string(webkit_get_micro_version())));
      case PlatformCall::SetTitle: {
        auto title = arguments.text("title");
        if (!title) return std::move(title.error());
        gtk_window_set_title(GTK_WINDOW(window_), title->c_str());
        return Reply::success("null");
      }
      case PlatformCall::Destroy:
        // After the reply has gone out.
        g_idle_add(
            [](gpointer w) -> gboolean {
              gtk_widget_destroy(GTK_WIDGET(w));
              return G_SOURCE_REMOVE;
            },
            window_);
        return Reply::success("null");
      case PlatformCall::ListenClose:
        close_listened_ = true;
        return Reply::success("null");
      case PlatformCall::UnlistenClose:
        close_listened_ = false;
        return Reply::success("null");
      case PlatformCall::OpenUrl: {
        auto url = arguments.text("url");
        if (!url) return std::move(url.error());
        if (!context_.urls.allows(*url)) return Reply::rejection_text("url not allowed on the configured scope: " + *url);
        if (!url_opener_) return Reply::rejection_text("no url opener");
        if (auto opened = url_opener_->open(*url); !opened) return Reply::rejection_text(opened.error());
        return Reply::success("null");
      }
    }
    return Reply::rejection_text("platform call " + name + " not allowed");
  }

  // ---- window and navigation ----
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      if (!on_own_origin(webkit_uri_request_get_uri(request))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self_ptr) {
    // Nothing can answer a close request now: let the next one through.
    static_cast<Host*>(self_ptr)->web_process_alive_ = false;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<Host*>(self_ptr);
    if (!self->close_listened_ || !self->web_process_alive_) return FALSE;
    webkit_web_view_evaluate_javascript(
        self->view_, "window.__talvoPlatformEvent && window.__talvoPlatformEvent(\"close-requested\")", -1, nullptr,
        nullptr, nullptr, nullptr, nullptr);
    return TRUE;
  }

  static void on_destroy(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<Host*>(self_ptr);
    self->window_ = nullptr;
    self->view_ = nullptr;
    gtk_main_quit();
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
    auto* self = static_cast<Host*>(self_ptr);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->context_.config.product_name.c_str());
    webkit_application_info_set_version(info, self->context_.package.major, self->context_.package.minor,
                                        self->context_.package.patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
  }

  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self_ptr) {
    return static_cast<Host*>(self_ptr)->view_;
  }

  AppContext context_;
  std::unique_ptr<StateRegistry> states_;
  std::unique_ptr<UrlOpener> url_opener_;
  std::unique_ptr<FileDialogs> dialogs_;
  WebKitPdfEngine pdf_engine_;
  SetupHook setup_;
  CommandHandler handler_;
  bool automation_;
  bool composited_;
  Platform platform_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  bool close_listened_ = false;
  bool web_process_alive_ = true;
};

}  // namespace

Builder::Builder() : states_(std::make_unique<StateRegistry>()) {}
Builder::~Builder() = default;

Builder& Builder::url_opener(std::unique_ptr<UrlOpener> opener) {
  url_opener_ = std::move(opener);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Result<std::unique_ptr<Application>, std::string> Builder::build(AppContext context, int argc, char** argv) {
  bool automation = false;
  bool composited = false;
#ifdef TALVO_TEST_HOOKS
  automation = test_hooks::automation_requested(argc, argv);
  composited = automation && !test_hooks::production_drawing_requested();
#endif
  // The program takes no arguments of its own; GTK's are not offered either.
  int no_argc = 0;
  char** no_argv = nullptr;
  (void)argc;
  (void)argv;
  if (!gtk_init_check(&no_argc, &no_argv)) return fail(std::string("failed to initialize GTK: cannot open display"));
  return std::unique_ptr<Application>(std::make_unique<Host>(std::move(context), std::move(states_),
                                                             std::move(url_opener_), std::move(setup_),
                                                             std::move(handler_), automation, composited));
}

}  // namespace talvo::gtk
