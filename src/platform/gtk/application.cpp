#include "platform/gtk/application.hpp"

#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gtk/file_dialogs.hpp"
#include "platform/gtk/folders.hpp"
#include "platform/gtk/instance_ownership.hpp"
#include "platform/gtk/pdf_engine.hpp"
#include "platform/gtk/scheme.hpp"
#include "platform/gtk/session_bus.hpp"
#include "platform/gtk/spell_checking.hpp"
#include "os/path.hpp"
#include "platform/gtk/window.hpp"
#include "serve.hpp"
#include "setup.hpp"

namespace talvo::gtk {
namespace {

// The web view's profile and cache in the user's XDG folders, named by the identifier.
WebKitWebContext* make_web_context(const std::string& identifier) {
  const auto state = state_folder(identifier);
  const auto cache = cache_home();
  const std::string profile = state ? os::join_path(*state, "webview") : std::string();
  const std::string cached = cache ? os::join_path(*cache, identifier) : std::string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", profile.empty() ? nullptr : profile.c_str(), "base-cache-directory",
      cached.empty() ? nullptr : cached.c_str(), nullptr);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return web;
}

// Runs `task` on the main loop at its next turn; callable from any thread. The task is let
// go on the main thread too.
void run_on_main_loop(std::function<void()> task) {
  using Task = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<Task*>(data))();
        } catch (...) {
          // The queue's tasks answer their own failures; nothing may leave a GLib callback.
        }
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

// The page's promise for one message, kept until its answer is ready.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(const std::string& envelope) {
    JSCValue* value = jsc_value_new_string(context_, envelope.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// Reads the posted text on the queue's thread. The engine's script values lock their
// virtual machine for each call, so that the text (copied and turned into UTF-8, costly for
// a large message) is taken out there rather than on the main thread; the value itself is
// let go on the main thread, which owns its context's bookkeeping.
MessageReader message_reader(JSCValue* value) {
  auto held = std::shared_ptr<JSCValue>(JSC_VALUE(g_object_ref(value)), [](JSCValue* v) {
    run_on_main_loop([v] { g_object_unref(v); });
  });
  const bool is_text = jsc_value_is_string(value);
  return [held, is_text]() -> std::optional<MessageText> {
    if (!is_text) return std::nullopt;
    GBytes* bytes = jsc_value_to_string_as_bytes(held.get());
    if (!bytes) return MessageText{};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return MessageText{std::string_view(data, size), std::shared_ptr<const void>(bytes, [](const void* b) {
                         g_bytes_unref(static_cast<GBytes*>(const_cast<void*>(b)));
                       })};
  };
}

class Host final : public Application, public AppHandle, public PlatformHost {
 public:
  Host(AppContext context, std::unique_ptr<StateRegistry> states, Builder::Services services, SetupHook setup,
       CommandHandler handler)
      : context_(std::move(context)),
        states_(std::move(states)),
        services_(std::move(services)),
        setup_(std::move(setup)),
        bridge_(context_, *states_, platform_, std::move(handler), *this),
        messages_(std::make_unique<MessageQueue>(bridge_, run_on_main_loop)) {
    platform_.dialogs = services_.file_dialogs.get();
    platform_.pdf = services_.pdf_engine.get();
    platform_.urls = services_.url_opener.get();
    platform_.disk = context_.disk;
  }

  ~Host() override {
    window_.reset();
    if (web_context_) g_object_unref(web_context_);
  }

  int run() override {
    if (hand_over_to_running_copy()) return 0;
    // Buffers of a megabyte or more (a large library's list, its JSON, the reply) are mapped
    // apart and go back to the system when freed. By default the allocator raises this
    // threshold after the first such buffer and then keeps every later one in its heap.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    web_context_ = make_web_context(context_.config.identifier);
    serve_own_origin(web_context_, context_, [this] { return take_answers_ahead(); });
    // No spell-checking language yet: loading a dictionary takes a good part of the time to
    // the first frame, and the page names its language as it starts (set_spell_checking_language).
    // The first frames are in the theme the page showed last, which is the one it starts in
    // unless its storage was lost.
    const auto state = state_folder(context_.config.identifier);
    const std::string theme_file = state ? os::join_path(*state, "theme") : std::string();
    const std::optional<std::string> remembered = remembered_theme(theme_file);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "talvo", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::talvo", G_CALLBACK(on_message), this);
    ViewOptions view{.background = first_background(context_.config.window, remembered),
                     .theme_file = theme_file,
                     .remembered_theme = remembered};
    if (services_.window_hook) services_.window_hook->adjust(view, web_context_);
    window_ = std::make_unique<MainWindow>(context_.config.window, context_.default_icon, web_context_, content,
                                           view, [this] { return bridge_.close_listened(); });
    g_object_unref(content);
    // With the window gone nothing can take an export's answer: a PDF under way gives up
    // rather than keep the program running until it is printed.
    g_signal_connect(window_->view(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer engine) {
                       static_cast<PdfEngine*>(engine)->abandon();
                     }),
                     services_.pdf_engine.get());
    // A launch after the window has gone starts a copy of its own rather than ask this one,
    // which is on its way out.
    g_signal_connect(window_->view(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       if (auto& ownership = static_cast<Host*>(self)->ownership_) ownership->release();
                     }),
                     this);
    if (services_.window_hook) services_.window_hook->window_made(web_context_, context_, *window_);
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
    ask_ahead();
    gtk_main();
    // A save under way finishes before the program ends.
    messages_.reset();
    return 0;
  }

  // AppHandle
  const KnownFolders& folders() const override { return folders_; }
  std::string_view identifier() const override { return context_.config.identifier; }
  StateRegistry& states() override { return *states_; }
  WindowHandle* window(std::string_view label) override {
    return window_ && window_->exists() && label == context_.config.window.label ? window_.get() : nullptr;
  }
  void show_notice(const Notice& notice) override {
    if (std::this_thread::get_id() != main_thread_) {
      // From a library command that runs off the main thread.
      run_on_main_loop([this, alive = std::weak_ptr<bool>(alive_), notice] {
        if (alive.lock()) show_notice(notice);
      });
      return;
    }
    // A notice asked for before the page has named its language waits for it: the page's
    // language is its stored choice, which only the page knows.
    if (!page_language_) {
      held_notices_.push_back(notice);
      return;
    }
    GtkWindow* parent = main_window();
    if (!parent) return;
    const Notice::Text& text = *page_language_ == "en" ? notice.en : notice.fr;
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_NONE, "%s", text.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.message.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), text.dismiss.c_str(), GTK_RESPONSE_CLOSE);
    gtk_window_set_title(GTK_WINDOW(dialog), text.title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
  }

  // PlatformHost
  std::string engine_version() const override {
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
  }
  void set_window_title(const std::string& title) override { window_->set_title(title); }
  void destroy_window_soon() override { window_->destroy_soon(); }
  void set_spell_checking_language(const std::string& locale) override {
    // The page names its language as it starts and at every change.
    page_language_ = locale;
    for (const Notice& notice : std::exchange(held_notices_, {})) show_notice(notice);
    set_spell_checking_locale(web_context_, locale);
  }

 private:
  GtkWindow* main_window() const {
    if (!window_ || !window_->view()) return nullptr;
    return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(window_->view())));
  }

  // True when a copy already running on this data folder took this launch over.
  bool hand_over_to_running_copy() {
    const std::optional<std::string> folder = data_folder(*this);
    if (!folder) return false;  // the set-up hook ends the program
    const auto deadline = std::chrono::steady_clock::now() + kHandOverPatience;
    ownership_.emplace(session_bus(deadline), context_.config.identifier, *folder,
                       [this](const std::string& startup_id) {
                         GtkWindow* window = main_window();
                         if (window) present_for_launch(window, startup_id);
                         return window != nullptr;
                       });
    return ownership_->claim(launch_startup_id(), deadline) == InstanceOwnership::Claim::HandedOver;
  }

  // Every message is answered exactly once, later, by the queue.
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self_ptr) {
    auto* self = static_cast<Host*>(self_ptr);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    try {
      self->messages_->post(std::string(self->window_->page_uri()), message_reader(value),
                            [pending](const std::string& envelope) { pending->send(envelope); });
    } catch (const std::exception& ex) {
      pending->send(envelope(Reply::rejection_text(std::string("internal error: ") + ex.what())));
    } catch (...) {
      pending->send(envelope(Reply::rejection_text("internal error")));
    }
    return TRUE;
  }

  // The page's first commands, asked while its web process starts, in the order the page asks
  // them: each only reads. Their answers go into the page (take_answers_ahead), which then
  // takes them instead of asking, so that its start view is decided as its script runs.
  void ask_ahead() {
    static constexpr std::string_view kAskedAhead[] = {"get_app_info", "list_recent_documents",
                                                       "load_active_library_document", "list_library_documents"};
    for (const std::string_view name : kAskedAhead) {
      const std::size_t at = answers_ahead_.size();
      answers_ahead_.push_back({std::string(name), std::nullopt});
      auto text = std::make_shared<const std::string>(R"({"kind":"command","name":")" + std::string(name) +
                                                      R"(","args":{}})");
      messages_->post(
          std::string(kOwnOrigin), [text]() -> std::optional<MessageText> { return MessageText{*text, text}; },
          [this, at](const std::string& envelope) {
            if (!answers_taken_) answers_ahead_[at].second = envelope;
          });
    }
  }

  // The answers for the first page served, as a JSON object of envelopes by command; empty
  // for any later page (a reload asks again). An answer not in yet is left out, and so is one
  // that would take the page past the budget (a large library's list): the bridge carries a
  // long text faster than the page's own file does. The page asks for what it does not find.
  std::string take_answers_ahead() {
    if (answers_taken_) return {};
    answers_taken_ = true;
    std::string answers;
    for (const auto& [name, envelope] : answers_ahead_) {
      if (!envelope || answers.size() + name.size() + envelope->size() + 4 > kMaxAnswersAhead) continue;
      answers += answers.empty() ? '{' : ',';
      answers += '"' + name + "\":" + *envelope;
    }
    answers_ahead_.clear();
    return answers.empty() ? answers : answers + '}';
  }

  static constexpr std::size_t kMaxAnswersAhead = 256 * 1024;

  AppContext context_;
  std::unique_ptr<StateRegistry> states_;
  Builder::Services services_;
  SetupHook setup_;
  XdgFolders folders_;
  Platform platform_;
  const std::thread::id main_thread_ = std::this_thread::get_id();
  // Lets a notice posted from another thread find whether the host is still there.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Bridge bridge_;
  std::unique_ptr<MessageQueue> messages_;
  WebKitWebContext* web_context_ = nullptr;
  std::unique_ptr<MainWindow> window_;
  std::optional<InstanceOwnership> ownership_;
  std::optional<std::string> page_language_;  // unknown until the page names it
  std::vector<Notice> held_notices_;
  std::vector<std::pair<std::string, std::optional<std::string>>> answers_ahead_;
  bool answers_taken_ = false;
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

Builder& Builder::window_hook(std::unique_ptr<WindowHook> hook) {
  services_.window_hook = std::move(hook);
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
  services_.pdf_engine = std::make_unique<WebKitPdfEngine>(*context.disk);
  return std::unique_ptr<Application>(std::make_unique<Host>(std::move(context), std::move(states_),
                                                             std::move(services_), std::move(setup_),
                                                             std::move(handler_)));
}

}  // namespace talvo::gtk
