#include "platform/gtk/pdf_engine.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "file_commands/posix_file.hpp"

namespace talvo::gtk {
namespace {

// Nothing may be fetched: the page is self-contained, images and fonts only as data URLs.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; font-src data:";

// One wait on the main loop, ended by the first outcome or by the watchdog.
struct Wait {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool done = false;
  std::optional<std::string> error;

  Wait() = default;
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;
  ~Wait() { g_main_loop_unref(loop); }

  void finish(std::optional<std::string> failure = std::nullopt) {
    if (done) return;
    done = true;
    error = std::move(failure);
    g_main_loop_quit(loop);
  }

  // Runs the loop until finish() or `limit` passes; then `timeout_text` is the error.
  void run(std::chrono::milliseconds limit, const char* timeout_text) {
    if (done) return;
    struct Watchdog {
      Wait* wait;
      const char* text;
      bool fired = false;
    } watchdog{this, timeout_text};
    const guint source = g_timeout_add(
        static_cast<guint>(limit.count()),
        +[](gpointer data) -> gboolean {
          auto* w = static_cast<Watchdog*>(data);
          w->fired = true;
          w->wait->finish(std::string(w->text));
          return G_SOURCE_REMOVE;
        },
        &watchdog);
    g_main_loop_run(loop);
    if (!watchdog.fired) g_source_remove(source);
  }
};

// The state of one print, shared with the view's and the operation's signal handlers.
struct PrintJob {
  Wait load;
  Wait print;
  bool committed = false;

  Wait& current() { return load.done ? print : load; }
};

// A private folder for the engine's output, removed with its file.
class TempFolder {
 public:
  static Result<std::unique_ptr<TempFolder>, std::string> create() {
    GError* error = nullptr;
    gchar* path = g_dir_make_tmp("talvo-pdf-XXXXXX", &error);
    if (!path) {
      std::string text = error ? error->message : "g_dir_make_tmp";
      g_clear_error(&error);
      return fail(std::move(text));
    }
    std::unique_ptr<TempFolder> folder(new TempFolder(path));
    g_free(path);
    return folder;
  }
  ~TempFolder() {
    g_remove(file().c_str());
    g_rmdir(path_.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string file() const { return path_ + "/export.pdf"; }

 private:
  explicit TempFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) job->committed = true;
  if (event == WEBKIT_LOAD_FINISHED) job->load.finish();
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  static_cast<PrintJob*>(data)->load.finish(std::string("Chargement de la page impossible (") + (uri ? uri : "") +
                                            ") : " + (error ? error->message : ""));
  return TRUE;
}

// Only the page's own load may navigate; links, refreshes and new windows are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !job->committed && !job->load.done) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  static_cast<PrintJob*>(data)->current().finish(
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
          ? "Le processus de rendu a dépassé sa limite de mémoire pendant la création du PDF."
          : "Le processus de rendu s’est arrêté pendant la création du PDF.");
}

void on_print_finished(WebKitPrintOperation*, gpointer data) { static_cast<PrintJob*>(data)->print.finish(); }

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  static_cast<PrintJob*>(data)->print.finish(std::string("Impression PDF impossible : ") +
                                             (error ? error->message : ""));
}

GtkPageSetup* make_page_setup(const PdfPageSetup& page) {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* paper = gtk_paper_size_new_custom("talvo-export", "Talvo", page.width_mm, page.height_mm, GTK_UNIT_MM);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_top_margin(setup, page.margin_top_mm, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, page.margin_right_mm, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, page.margin_bottom_mm, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, page.margin_left_mm, GTK_UNIT_MM);
  return setup;
}

// The offscreen window holding the view; destroying it destroys the view.
struct Offscreen {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;

  Offscreen(const Offscreen&) = delete;
  Offscreen& operator=(const Offscreen&) = delete;
  Offscreen(WebKitWebContext* context, PrintJob& job) : job_(&job) {
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-javascript", FALSE, "enable-javascript-markup", FALSE, "enable-page-cache", FALSE,
        "enable-html5-local-storage", FALSE, "enable-html5-database", FALSE, "enable-developer-extras", FALSE,
        "javascript-can-open-windows-automatically", FALSE, "hardware-acceleration-policy",
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                        "default-content-security-policy", kContentSecurityPolicy, nullptr));
    g_object_unref(settings);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), job_);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), job_);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), job_);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), job_);
    window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 1100);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
  }
  ~Offscreen() {
    // A watchdog may leave the web process busy; it must not call back into a dead job.
    g_signal_handlers_disconnect_by_data(view, job_);
    if (!job_->print.done || job_->print.error) webkit_web_view_terminate_web_process(view);
    gtk_widget_destroy(window);
  }

 private:
  PrintJob* job_;
};

}  // namespace

WebKitPdfEngine::WebKitPdfEngine(std::chrono::milliseconds watchdog) : watchdog_(watchdog) {}

WebKitPdfEngine::~WebKitPdfEngine() {
  if (context_) g_object_unref(context_);
}

// GTK's own file printer, found by its backend: its display name is translated.
Result<std::string, std::string> WebKitPdfEngine::file_printer_name() {
  if (printer_) return *printer_;
  struct Search {
    Wait wait;
    std::optional<std::string> name;
    bool alive = true;
  };
  // Shared with GTK's enumeration, which may outlive a wait that timed out.
  auto* search = new Search;
  gtk_enumerate_printers(
      +[](GtkPrinter* printer, gpointer data) -> gboolean {
        auto* s = static_cast<Search*>(data);
        if (!s->alive) return TRUE;
        GtkPrintBackend* backend = gtk_printer_get_backend(printer);
        if (backend && g_strcmp0(G_OBJECT_TYPE_NAME(backend), "GtkPrintBackendFile") == 0) {
          s->name = gtk_printer_get_name(printer);
          s->wait.finish();
          return TRUE;
        }
        return FALSE;
      },
      search,
      +[](gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (s->alive) {
          s->alive = false;
          s->wait.finish();
        } else {
          delete s;
        }
      },
      FALSE);
  search->wait.run(watchdog_, "Aucune imprimante de fichier n’a répondu à temps.");
  std::optional<std::string> name = search->name;
  if (search->alive) {
    search->alive = false;  // enumeration still running: its destroy notify frees the search
  } else {
    delete search;
  }
  if (!name) return fail(std::string("Aucune imprimante de fichier n’est disponible pour créer le PDF."));
  printer_ = name;
  return *name;
}

Result<std::string, std::string> WebKitPdfEngine::print_html(std::string_view html, const PdfPageSetup& page) {
  auto printer = file_printer_name();
  if (!printer) return fail(std::move(printer.error()));
  auto folder = TempFolder::create();
  if (!folder) return fail("Dossier temporaire impossible à créer : " + folder.error());
  if (!context_) context_ = webkit_web_context_new_ephemeral();

  PrintJob job;
  Offscreen offscreen(context_, job);
  const std::string page_text(html);
  webkit_web_view_load_html(offscreen.view, page_text.c_str(), "about:blank");
  job.load.run(watchdog_, "La page à imprimer ne s’est pas chargée à temps.");
  if (job.load.error) return fail(std::move(*job.load.error));

  gchar* uri = g_filename_to_uri((*folder)->file().c_str(), nullptr, nullptr);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, printer->c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  GtkPageSetup* setup = make_page_setup(page);

  WebKitPrintOperation* operation = webkit_print_operation_new(offscreen.view);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, setup);
  g_object_unref(settings);
  g_object_unref(setup);
  g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), &job);
  g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), &job);
  webkit_print_operation_print(operation);
  job.print.run(watchdog_, "La création du PDF n’a pas abouti à temps.");
  g_signal_handlers_disconnect_by_data(operation, &job);
  g_object_unref(operation);
  if (job.print.error) return fail(std::move(*job.print.error));

  // Held to the rule of any export destination: read only if it is a regular file.
  auto copy = posix::read_regular_file((*folder)->file());
  if (!copy) return fail("PDF introuvable après l’impression : " + copy.error().text);
  std::string pdf = std::move(copy->bytes);
  if (pdf.empty()) return fail(std::string("L’impression n’a produit aucun PDF."));
  return pdf;
}

}  // namespace talvo::gtk
