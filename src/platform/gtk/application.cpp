#include "platform/gtk/application.hpp"

#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <iostream>
#include <optional>

#include "platform/gtk/automation.hpp"
#include "platform/gtk/file_dialogs.hpp"
#include "platform/gtk/folders.hpp"
#include "platform/gtk/pdf_engine.hpp"
#include "platform/gtk/scheme.hpp"
#include "platform/gtk/spell_checking.hpp"
#include "platform/gtk/window.hpp"
#include "serve.hpp"

namespace talvo::gtk {
namespace {

// The web view's profile and cache in the user's XDG folders, named by the identifier.
WebKitWebContext* make_web_context(const std::string& identifier) {
  const auto state = state_home();
  const auto cache = cache_home();
  const std::string profile = state ? *state + "/" + identifier + "/webview" : std::string();
  const std::string cached = cache ? *cache + "/" + identifier : std::string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", profile.empty() ? nullptr : profile.c_str(), "base-cache-directory",
      cached.empty() ? nullptr : cached.c_str(), nullptr);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return web;
}

// The page starts in its stored theme, else in the one the system prefers; the host knows
// only the latter, which is the page's own choice until the user picks a theme.
std::string first_background(const WindowConfiguration& window) {
  return system_prefers_dark() ? window.dark_background : window.light_background;
}

// GTK's portal lookups and WebKit each ask for the session bus while the window is made; a
// connection nobody keeps is closed and the next asker connects again, which without a
// running session bus means launching one more helper each time. One connection, asked for
// before GTK starts, is made meanwhile on a worker thread and then shared by all of them.
void hold_session_bus() {
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        // Kept for the life of the process; without a bus there is nothing to keep.
        static GDBusConnection* held = g_bus_get_finish(result, nullptr);
        (void)held;
      },
      nullptr);
}

class Host final : public Application, public AppHandle, public PlatformHost {
 public:
  Host(AppContext context, std::unique_ptr<StateRegistry> states, Builder::Services services, SetupHook setup,
       CommandHandler handler)
      : context_(std::move(context)),
        states_(std::move(states)),
        services_(std::move(services)),
        setup_(std::move(setup)),
        bridge_(context_, *states_, platform_, std::move(handler), *this) {
    platform_.dialogs = services_.file_dialogs.get();
    platform_.pdf = services_.pdf_engine.get();
    platform_.urls = services_.url_opener.get();
  }

  ~Host() override {
    window_.reset();
    if (web_context_) g_object_unref(web_context_);
  }

  int run() override {
    // Buffers of a megabyte or more (a large library's list, its JSON, the reply) are mapped
    // apart and go back to the system when freed. By default the allocator raises this
    // threshold after the first such buffer and then keeps every later one in its heap.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    web_context_ = make_web_context(context_.config.identifier);
    serve_own_origin(web_context_, context_);
    // No spell-checking language yet: loading a dictionary takes a good part of the time to
    // the first frame, and the page names its language as it starts (set_spell_checking_language).
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "talvo", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::talvo", G_CALLBACK(on_message), this);
    window_ = std::make_unique<MainWindow>(
        context_.config.window, context_.default_icon, web_context_, content,
        ViewOptions{.background = first_background(context_.config.window),
                    .composited = services_.composited,
                    .controlled_by_automation = services_.automation},
        [this] { return bridge_.close_listened(); });
    g_object_unref(content);
    // With the window gone nothing can take an export's answer: a PDF under way gives up
    // rather than keep the program running until it is printed.
    g_signal_connect(window_->view(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer engine) {
                       static_cast<PdfEngine*>(engine)->abandon();
                     }),
                     services_.pdf_engine.get());
    if (services_.automation) allow_automation(web_context_, context_, *window_);
    // The page starts loading before the window is shown, so that WebKit's processes start
    // while the window is realised; set-up runs before the event loop hands the page's first
    // command to the dispatcher.
    window_->load(kOwnOrigin);
    window_->show();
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
  const KnownFolders& folders() const override { return folders_; }
  std::string_view identifier() const override { return context_.config.identifier; }
  StateRegistry& states() override { return *states_; }
  WindowHandle* window(std::string_view label) override {
    return window_ && window_->exists() && label == context_.config.window.label ? window_.get() : nullptr;
  }

  // PlatformHost
  std::string engine_version() const override {
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
  }
  void set_window_title(const std::string& title) override { window_->set_title(title); }
  void destroy_window_soon() override { window_->destroy_soon(); }
  void set_spell_checking_language(const std::string& locale) override {
    set_spell_checking_locale(web_context_, locale);
  }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self_ptr) {
    auto* self = static_cast<Host*>(self_ptr);
    std::optional<std::string> text;
    if (jsc_value_is_string(value)) {
      gchar* raw = jsc_value_to_string(value);
      text.emplace(raw ? raw : "");
      g_free(raw);
    }
    const std::string answer = self->bridge_.answer(self->window_->page_uri(), text);
    JSCValue* answer_value = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
    webkit_script_message_reply_return_value(reply, answer_value);
    g_object_unref(answer_value);
    return TRUE;
  }

  AppContext context_;
  std::unique_ptr<StateRegistry> states_;
  Builder::Services services_;
  SetupHook setup_;
  XdgFolders folders_;
  Platform platform_;
  Bridge bridge_;
  WebKitWebContext* web_context_ = nullptr;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace

Builder::Builder() : states_(std::make_unique<StateRegistry>()) {}
Builder::~Builder() = default;

Builder& Builder::url_opener(std::unique_ptr<UrlOpener> opener) {
  services_.url_opener = std::move(opener);
  return *this;
}

Builder& Builder::file_dialogs(std::unique_ptr<FileDialogs> dialogs) {
  services_.file_dialogs = std::move(dialogs);
  return *this;
}

Builder& Builder::pdf_engine(std::unique_ptr<PdfEngine> engine) {
  services_.pdf_engine = std::move(engine);
  return *this;
}

Builder& Builder::automation(bool composited) {
  services_.automation = true;
  services_.composited = composited;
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

Result<std::unique_ptr<Application>, std::string> Builder::build(AppContext context) {
  hold_session_bus();
  // The program takes no arguments of its own; GTK's are not offered either.
  int no_argc = 0;
  char** no_argv = nullptr;
  if (!gtk_init_check(&no_argc, &no_argv)) return fail(std::string("failed to initialize GTK: cannot open display"));
  if (!services_.file_dialogs) services_.file_dialogs = std::make_unique<NativeFileDialogs>();
  if (!services_.pdf_engine) services_.pdf_engine = std::make_unique<WebKitPdfEngine>();
  return std::unique_ptr<Application>(std::make_unique<Host>(std::move(context), std::move(states_),
                                                             std::move(services_), std::move(setup_),
                                                             std::move(handler_)));
}

}  // namespace talvo::gtk
