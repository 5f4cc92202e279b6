#include "platform/gtk/pdf_engine.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "os/file_system.hpp"

namespace talvo::gtk {
namespace {

// Nothing may be fetched: the page is self-contained, images and fonts only as data URLs.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; font-src data:";

constexpr const char* kAbandoned = "La création du PDF a été abandonnée : le programme se ferme.";

}  // namespace

// One wait on the main loop, ended by the first outcome or by the watchdog.
struct Wait {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool done = false;
  std::optional<std::string> error;

  Wait() = default;
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;
  ~Wait() { g_main_loop_unref(loop); }

  void finish() {
    if (done) return;
    done = true;
    g_main_loop_quit(loop);
  }
  void fail(std::string failure) {
    if (done) return;
    error.emplace(std::move(failure));
    finish();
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
          w->wait->fail(w->text);
          return G_SOURCE_REMOVE;
        },
        &watchdog);
    g_main_loop_run(loop);
    if (!watchdog.fired) g_source_remove(source);
  }
};

namespace {

// The state of one print, shared with the view's and the operation's signal handlers.
struct PrintJob {
  Wait load;
  Wait print;

  Wait& current() { return load.done ? print : load; }
};

constexpr const char* kFolderPrefix = "talvo-pdf-";
constexpr const char* kPrintedFile = "export.pdf";
// Present in a folder whose owner holds a lock on the folder for as long as it uses it.
constexpr const char* kLockMark = "in-use.lock";

// A private folder (0700) for the engine's output, removed with its file. It stays locked
// while it exists, so that another instance that starts meanwhile knows it is in use and
// the next start after a crash knows it is not.
class TempFolder {
 public:
  static Result<std::unique_ptr<TempFolder>, std::string> create(const std::string& root) {
    const std::string pattern = root + "/" + kFolderPrefix + "XXXXXX";
    std::string text = "mkdtemp";
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::string path = pattern;
      if (!g_mkdtemp_full(path.data(), 0700)) {
        text = g_strerror(errno);
        break;
      }
      const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      struct stat held {}, named {};
      // The lock is taken before the mark exists: a sweep that finds the mark and gets the
      // lock has found a leftover. A sweep that came between the folder and its lock took
      // the folder away; a new one is made then.
      if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
          ::lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
        const int mark = ::openat(fd, kLockMark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (mark >= 0) {
          ::close(mark);
          return std::unique_ptr<TempFolder>(new TempFolder(std::move(path), fd));
        }
        text = g_strerror(errno);
        ::rmdir(path.c_str());
      }
      if (fd >= 0) ::close(fd);
    }
    return fail(std::move(text));
  }
  ~TempFolder() {
    ::unlinkat(fd_, kPrintedFile, 0);
    ::unlinkat(fd_, kLockMark, 0);
    ::rmdir(path_.c_str());
    ::close(fd_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string file() const { return path_ + "/" + kPrintedFile; }

 private:
  TempFolder(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_;
};

void on_print_finished(WebKitPrintOperation*, gpointer data) { static_cast<PrintJob*>(data)->print.finish(); }

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  static_cast<PrintJob*>(data)->print.fail(std::string("Impression PDF impossible : ") +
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

}  // namespace

constexpr const char* kBlankUri = "about:blank";
// A page up to this size may stay in the view until the next export; a larger one is
// replaced by an empty page at once, so that its layout does not hold memory.
constexpr std::size_t kKeptPageBytes = 256 * 1024;

bool same_setup(const PdfPageSetup& a, const PdfPageSetup& b) {
  return a.width_mm == b.width_mm && a.height_mm == b.height_mm && a.margin_top_mm == b.margin_top_mm &&
         a.margin_right_mm == b.margin_right_mm && a.margin_bottom_mm == b.margin_bottom_mm &&
         a.margin_left_mm == b.margin_left_mm;
}

// A print that no export has asked for yet: the page an export is about to ask for,
// printed while the user still chooses where the copy goes. An export of that page takes
// its file; any other drops it.
struct AheadPrint {
  WebKitPrintOperation* operation = nullptr;  // until it ends
  std::unique_ptr<TempFolder> folder;
  std::string page;
  PdfPageSetup setup;
  bool failed = false;
};

// The offscreen view every export of the engine prints from, kept between exports so
// that its web process is started once. Loads come only from the engine, each in the
// view's turn: the page of an export, then an empty page that gives back its memory.
struct PdfView {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  PrintJob* job = nullptr;        // the export under way
  bool loading = false;           // a load of the engine's has not finished yet
  bool navigation_open = false;   // that load may still navigate (until it commits)
  bool usable = true;             // false once the web process is gone or a print went wrong
  Wait* idle_wait = nullptr;      // an export waiting for the view to be free
  std::string page;               // the page laid out, once its load ended well
  std::string loading_page;       // the page of the load under way
  // Called once when the engine's next load ends well with no export waiting.
  std::function<void()> when_loaded;
  std::unique_ptr<AheadPrint> ahead;

  explicit PdfView(WebKitWebContext* context);
  ~PdfView();
  PdfView(const PdfView&) = delete;
  PdfView& operator=(const PdfView&) = delete;

  bool busy() const { return loading || (ahead && ahead->operation); }

  void drop_ahead() {
    if (ahead && ahead->operation) g_signal_handlers_disconnect_by_data(ahead->operation, this);
    if (ahead) g_clear_object(&ahead->operation);
    ahead.reset();
  }

  void ahead_ended() {
    if (!ahead || !ahead->operation) return;
    g_signal_handlers_disconnect_by_data(ahead->operation, this);
    g_clear_object(&ahead->operation);
    if (idle_wait)
      idle_wait->finish();
    else if (usable && page.size() > kKeptPageBytes)
      load("");  // no export came yet: a large layout gives back its memory meanwhile
  }

  void load(const std::string& html) {
    loading = true;
    navigation_open = true;
    loading_page = html;
    page.clear();
    webkit_web_view_load_html(view, html.c_str(), kBlankUri);
  }

  // `error` is empty when the load went well.
  void load_ended(std::string error) {
    if (!loading) return;
    loading = false;
    navigation_open = false;
    if (error.empty()) page = std::move(loading_page);
    loading_page.clear();
    auto then = std::exchange(when_loaded, nullptr);
    if (job && error.empty())
      job->load.finish();
    else if (job)
      job->load.fail(std::move(error));
    else if (idle_wait)
      idle_wait->finish();
    else if (then && error.empty())
      then();
  }
};

namespace {

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* v = static_cast<PdfView*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) v->navigation_open = false;
  if (event == WEBKIT_LOAD_FINISHED) v->load_ended({});
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  static_cast<PdfView*>(data)->load_ended(std::string("Chargement de la page impossible (") + (uri ? uri : "") +
                                          ") : " + (error ? error->message : ""));
  return TRUE;
}

// Only the engine's own loads may navigate, to the blank base of the page and before it
// commits; links, refreshes and new windows are refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* v = static_cast<PdfView*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && v->navigation_open) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (g_strcmp0(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)), kBlankUri) == 0)
      return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* v = static_cast<PdfView*>(data);
  v->usable = false;
  v->loading = false;
  if (v->ahead) v->ahead->failed = true;
  v->ahead_ended();
  if (v->idle_wait) v->idle_wait->finish();
  if (!v->job) return;
  v->job->current().fail(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                               ? "Le processus de rendu a dépassé sa limite de mémoire pendant la création du PDF."
                               : "Le processus de rendu s’est arrêté pendant la création du PDF.");
}

}  // namespace

PdfView::PdfView(WebKitWebContext* context) {
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-javascript", FALSE, "enable-javascript-markup", FALSE, "enable-page-cache", FALSE,
      "enable-html5-local-storage", FALSE, "enable-html5-database", FALSE, "enable-developer-extras", FALSE,
      "javascript-can-open-windows-automatically", FALSE, "hardware-acceleration-policy",
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                      "default-content-security-policy", kContentSecurityPolicy, nullptr));
  g_object_unref(settings);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 1100);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
}

PdfView::~PdfView() {
  // A watchdog may leave the web process busy; it must not call back into a dead view.
  g_signal_handlers_disconnect_by_data(view, this);
  drop_ahead();
  webkit_web_view_terminate_web_process(view);
  gtk_widget_destroy(window);
}

namespace {

// GTK's file printer adds each file it writes to the user's recent files (the desktop's
// list, on disk), a moment after the print. The engines' files are private and short-lived:
// they are taken out of the list in memory each time just before GTK writes it, so that
// they never reach the disk, even when the program is killed.
std::vector<std::string>& printed_uris() {
  static std::vector<std::string> uris;
  return uris;
}

void (*gtk_recent_changed)(GtkRecentManager*) = nullptr;

void write_recent_without_engine_files(GtkRecentManager* manager) {
  std::erase_if(printed_uris(),
                [&](const std::string& uri) { return gtk_recent_manager_remove_item(manager, uri.c_str(), nullptr); });
  if (gtk_recent_changed) gtk_recent_changed(manager);
}

// A print of the view's page to `file` through GTK's file printer, not started yet.
WebKitPrintOperation* new_file_print(WebKitWebView* view, const std::string& printer, const std::string& file,
                                     const PdfPageSetup& page) {
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  printed_uris().emplace_back(uri);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, printer.c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  GtkPageSetup* setup = make_page_setup(page);
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, setup);
  g_object_unref(settings);
  g_object_unref(setup);
  return operation;
}

void on_ahead_print_failed(WebKitPrintOperation*, GError*, gpointer data) {
  auto* v = static_cast<PdfView*>(data);
  if (v->ahead) v->ahead->failed = true;
}

void on_ahead_print_finished(WebKitPrintOperation*, gpointer data) { static_cast<PdfView*>(data)->ahead_ended(); }

}  // namespace

// GTK's own file printer, found by its backend: its display name is translated. The
// search is shared with GTK's enumeration, which may outlive a wait that timed out.
struct PrinterSearch {
  Wait wait;
  std::optional<std::string> name;
  bool alive = true;
};

namespace {

void let_go(PrinterSearch* search) {
  if (!search) return;
  if (search->alive) {
    search->alive = false;  // enumeration still running: its destroy notify frees the search
  } else {
    delete search;
  }
}

}  // namespace

void remove_engine_leftovers(const std::string& root) {
  DIR* folder = ::opendir(root.c_str());
  if (!folder) return;
  const int root_fd = ::dirfd(folder);
  const std::string_view prefix = kFolderPrefix;
  while (const dirent* entry = ::readdir(folder)) {
    if (std::string_view(entry->d_name).substr(0, prefix.size()) != prefix) continue;
    const int fd = ::openat(root_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {}, mark {};
    // Another user's folder, or one without the mark (being made, or not the engine's),
    // is left alone; so is one whose owner still holds its lock.
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() &&
        ::fstatat(fd, kLockMark, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(fd, kPrintedFile, 0);
      ::unlinkat(fd, kLockMark, 0);
      ::unlinkat(root_fd, entry->d_name, AT_REMOVEDIR);  // anything else inside keeps it
    }
    ::close(fd);
  }
  ::closedir(folder);
}

WebKitPdfEngine::WebKitPdfEngine(std::chrono::milliseconds watchdog, std::string temporary_root)
    : watchdog_(watchdog), temporary_root_(temporary_root.empty() ? g_get_tmp_dir() : std::move(temporary_root)) {
  // What an earlier run left when it was killed in the middle of an export goes now, off
  // the start-up's path.
  std::thread([root = temporary_root_] { remove_engine_leftovers(root); }).detach();
}

WebKitPdfEngine::~WebKitPdfEngine() {
  let_go(search_);
  view_.reset();
  if (context_) g_object_unref(context_);
}

void WebKitPdfEngine::start_printer_search() {
  if (printer_ || search_) return;
  search_ = new PrinterSearch;
  gtk_enumerate_printers(
      +[](GtkPrinter* printer, gpointer data) -> gboolean {
        auto* s = static_cast<PrinterSearch*>(data);
        if (!s->alive) return TRUE;
        GtkPrintBackend* backend = gtk_printer_get_backend(printer);
        if (backend && g_strcmp0(G_OBJECT_TYPE_NAME(backend), "GtkPrintBackendFile") == 0) {
          s->name = gtk_printer_get_name(printer);
          s->wait.finish();
          return TRUE;
        }
        return FALSE;
      },
      search_,
      +[](gpointer data) {
        auto* s = static_cast<PrinterSearch*>(data);
        if (s->alive) {
          s->alive = false;
          s->wait.finish();
        } else {
          delete s;
        }
      },
      FALSE);
}

Result<std::string, std::string> WebKitPdfEngine::file_printer_name() {
  if (printer_) return *printer_;
  start_printer_search();
  PrinterSearch* search = std::exchange(search_, nullptr);
  await(search->wait, "Aucune imprimante de fichier n’a répondu à temps.");
  std::optional<std::string> name = search->name;
  let_go(search);
  if (!name) return fail(std::string("Aucune imprimante de fichier n’est disponible pour créer le PDF."));
  printer_ = name;
  return *name;
}

Result<PdfView*, std::string> WebKitPdfEngine::ready_view() {
  if (view_ && view_->busy() && view_->usable) {
    // A page announced ahead (its load or its print), or the empty page after a large
    // export, is still under way: it must end first.
    Wait idle;
    view_->idle_wait = &idle;
    await(idle, "");
    view_->idle_wait = nullptr;
    if (view_->busy()) view_->usable = false;
  }
  if (view_ && !view_->usable) view_.reset();
  if (!view_) new_view();
  return view_.get();
}

void WebKitPdfEngine::new_view() {
  if (!context_) context_ = webkit_web_context_new_ephemeral();
  view_ = std::make_unique<PdfView>(context_);
}

void WebKitPdfEngine::prepare_gtk() {
  if (gtk_prepared_) return;
  gtk_prepared_ = true;
  // The program prints only to files. Without the other print backends, the printer
  // lookup WebKit makes for each print does not ask the print server (and the session
  // bus) again every time.
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-print-backends", "file", nullptr);
  // Every write of the recent list goes through the class's "changed" handler.
  if (!gtk_recent_changed) {
    auto* recent = static_cast<GtkRecentManagerClass*>(g_type_class_ref(GTK_TYPE_RECENT_MANAGER));
    gtk_recent_changed = recent->changed;
    recent->changed = write_recent_without_engine_files;
  }
}

void WebKitPdfEngine::await(Wait& wait, const char* timeout_text) {
  if (abandoned_) return wait.fail(kAbandoned);
  waiting_.push_back(&wait);
  wait.run(watchdog_, timeout_text);
  std::erase(waiting_, &wait);
}

// The web process starts, and lays out a page in the export's fonts and styles, while the
// user is still choosing where the copy goes rather than after it, when the user waits.
void WebKitPdfEngine::prepare(std::string_view page, const PdfPageSetup& setup) {
  if (abandoned_) return;
  prepare_gtk();
  start_printer_search();
  // An export holds the view: the page it prints stays.
  if (view_claimed_) return;
  // A view at work (an earlier page still loading or printing) is left to it: the export
  // then lays out its page itself.
  if (view_ && (view_->busy() || !view_->usable)) return;
  if (view_ && view_->ahead && view_->ahead->page == page) return;
  if (!view_) new_view();
  view_->drop_ahead();
  view_->when_loaded = [this, setup] { print_ahead(setup); };
  view_->load(std::string(page));
}

// Only once the file printer is known: printing ahead never waits for anything. The first
// print of a web process also does work once, which a later export need not wait for.
void WebKitPdfEngine::print_ahead(const PdfPageSetup& setup) {
  if (abandoned_ || !view_ || view_->ahead) return;
  if (!printer_ && search_ && search_->wait.done && search_->name) {
    printer_ = search_->name;
    let_go(std::exchange(search_, nullptr));
  }
  if (!printer_) return;
  auto folder = TempFolder::create(temporary_root_);
  if (!folder) return;
  auto ahead = std::make_unique<AheadPrint>();
  ahead->folder = std::move(*folder);
  ahead->page = view_->page;
  ahead->setup = setup;
  ahead->operation = new_file_print(view_->view, *printer_, ahead->folder->file(), setup);
  g_signal_connect(ahead->operation, "failed", G_CALLBACK(on_ahead_print_failed), view_.get());
  g_signal_connect(ahead->operation, "finished", G_CALLBACK(on_ahead_print_finished), view_.get());
  view_->ahead = std::move(ahead);
  webkit_print_operation_print(view_->ahead->operation);
}

namespace {

// Held to the rule of any export destination: read only if it is a regular file.
Result<std::string, std::string> read_printed(const std::string& file) {
  auto copy = os::posix_file_system().read_file(file);
  if (!copy) return fail("PDF introuvable après l’impression : " + copy.error().text);
  if (copy->bytes.empty()) return fail(std::string("L’impression n’a produit aucun PDF."));
  return std::move(copy->bytes);
}

}  // namespace

void WebKitPdfEngine::abandon() {
  abandoned_ = true;
  // Exports started while another waited are waiting inside it: all of them give up.
  for (Wait* wait : std::vector<Wait*>(waiting_)) wait->fail(kAbandoned);
}

Result<std::string, std::string> WebKitPdfEngine::print_html(std::string_view html, const PdfPageSetup& page) {
  if (abandoned_) return fail(std::string(kAbandoned));
  prepare_gtk();
  if (view_claimed_) {
    // An export that began earlier holds the kept view; it runs the main loop that this
    // export came in from, so it goes on only once this one has returned. This one cannot
    // wait for it: it prints from a view of its own.
    if (!context_) context_ = webkit_web_context_new_ephemeral();
    PdfView own(context_);
    return print_page(own, html, page);
  }
  view_claimed_ = true;
  struct Unclaim {
    bool& claimed;
    ~Unclaim() { claimed = false; }
  } unclaim{view_claimed_};
  auto ready = ready_view();
  if (!ready) return fail(std::move(ready.error()));
  PdfView& view = **ready;
  if (std::unique_ptr<AheadPrint> ahead = std::move(view.ahead)) {
    if (!ahead->failed && ahead->page == html && same_setup(ahead->setup, page)) {
      auto pdf = read_printed(ahead->folder->file());
      if (pdf && view.page.size() > kKeptPageBytes && !view.loading) view.load("");
      if (pdf) return pdf;
    }
  }

  // Whatever happens below, the view is handed back: emptied when the print went well,
  // given up otherwise (its web process may be stuck in the page).
  struct Release {
    std::unique_ptr<PdfView>& view;
    bool large;
    ~Release() {
      if (!view->usable)
        view.reset();
      else if (large)
        view->load("");
    }
  } release{view_, html.size() > kKeptPageBytes};
  return print_page(view, html, page);
}

Result<std::string, std::string> WebKitPdfEngine::print_page(PdfView& view, std::string_view html,
                                                             const PdfPageSetup& page) {
  auto printer = file_printer_name();
  if (!printer) return fail(std::move(printer.error()));
  auto folder = TempFolder::create(temporary_root_);
  if (!folder) return fail("Dossier temporaire impossible à créer : " + folder.error());
  PrintJob job;
  view.job = &job;
  struct Done {
    PdfView& view;
    PrintJob& job;
    ~Done() {
      view.job = nullptr;
      if (!job.print.done || job.print.error || job.load.error) view.usable = false;
    }
  } done{view, job};

  if (!view.loading && view.page == html) {
    job.load.finish();  // laid out already, while the user chose where the copy goes
  } else {
    view.load(std::string(html));
    await(job.load, "La page à imprimer ne s’est pas chargée à temps.");
    if (job.load.error) return fail(std::move(*job.load.error));
  }

  WebKitPrintOperation* operation = new_file_print(view.view, *printer, (*folder)->file(), page);
  g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), &job);
  g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), &job);
  webkit_print_operation_print(operation);
  await(job.print, "La création du PDF n’a pas abouti à temps.");
  g_signal_handlers_disconnect_by_data(operation, &job);
  g_object_unref(operation);
  if (job.print.error) return fail(std::move(*job.print.error));

  return read_printed((*folder)->file());
}

}  // namespace talvo::gtk
