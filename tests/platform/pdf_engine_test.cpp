/*
 * Drives a real WebKit PDF engine through GTK's main loop and judges it by what comes out: the
 * returned bytes, the text and page size that pdftotext and pdfinfo report, connections to a
 * loopback socket, and folders left on disk. Most tests build an engine on the POSIX file system,
 * print a page with print_html and inspect the result; some first announce a page with prepare and
 * turn the main loop until its folder appears. The helpers share the temporary directory and GTK's
 * process-wide state, so the tests rely on running one after another within a process.
 */
#include "platform/gtk/pdf_engine.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "../native/os/forwarding_file_system.hpp"
#include "document_export/markdown_parser.hpp"
#include "document_export/pdf_export.hpp"

namespace talvo::gtk {
namespace {

// Millimetres: width, height, then four margins of 20.
PdfPageSetup a4() { return PdfPageSetup{210, 297, 20, 20, 20, 20}; }

class PdfEngineTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. gtk_init_check returns false without a display,
  // where gtk_init would end the whole test process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "platform tests need a display"; }
};

bool looks_like_pdf(const std::string& bytes) {
  // rfind with position 0 can match only at the start, so this is a prefix test. The end marker is
  // sought in the last 64 bytes, as a line break may follow it; the size check keeps the unsigned
  // subtraction from wrapping on shorter input.
  return bytes.rfind("%PDF-", 0) == 0 &&
         bytes.find("%%EOF", bytes.size() > 64 ? bytes.size() - 64 : 0) != std::string::npos;
}

// A loopback listener that records whether anything connected to it.
class Listener {
 public:
  Listener() {
    // Non-blocking, so that accept in was_contacted returns at once when nobody has connected.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // The port stays 0, which makes bind pick a free one; getsockname then tells which, for url to
    // use.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  bool was_contacted() const {
    // The kernel completes connections into the listen backlog without the program's help, so one
    // made during a print is still waiting here afterwards. Each call takes one connection off
    // that queue.
    const int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return false;
    ::close(client);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(PdfEngineTest, PrintsASmallPageToPdfBytes) {
  WebKitPdfEngine engine(os::posix_file_system());
  const std::string page =
      "<!doctype html>\n<html><head><meta charset=\"utf-8\"><style>\nbody { font-size: 12pt; }\n</style></head>"
      "<body><h1>Titre</h1><p>Un <em>mot</em> accentué, ~~barré~~.</p><table><tr><td>a</td></tr></table></body></html>";
  auto pdf = engine.print_html(page, a4());
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_TRUE(looks_like_pdf(*pdf));
  // The engine stays usable for the next export, empty page included.
  auto again = engine.print_html("<!doctype html><html><body></body></html>", a4());
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(looks_like_pdf(*again));
}

TEST_F(PdfEngineTest, ThePrintedFileIsReadBackThroughTheEnginesFileSystem) {
  class Unreadable final : public test_support::ForwardingFileSystem {
   public:
    // Fails for every path, so the print itself can go through while fetching its result cannot.
    Result<os::FileContent, os::OsError> read_file(const std::string&) override { return fail(os::os_error(EIO)); }
  } unreadable;
  WebKitPdfEngine engine(unreadable);
  auto pdf = engine.print_html("<!doctype html><html><body><p>x</p></body></html>", a4());
  ASSERT_FALSE(pdf);
  // Only the start of the message is compared; what follows the colon is left open.
  EXPECT_EQ(pdf.error().rfind("PDF introuvable après l’impression : ", 0), 0u) << pdf.error();
}

TEST_F(PdfEngineTest, RawHtmlNeitherReachesTheNetworkNorNavigatesAway) {
  Listener listener;
  WebKitPdfEngine engine(os::posix_file_system());
  // Each way out has its own path: an immediate refresh, a stylesheet, an image and a frame.
  // Nothing answers on the listener, but the connection alone would be enough to be noticed.
  const std::string page =
      "<!doctype html><html><head><meta http-equiv=\"refresh\" content=\"0; url=" + listener.url("/refresh") +
      "\"><link rel=\"stylesheet\" href=\"" + listener.url("/style.css") + "\"></head><body><p>texte</p><img src=\"" +
      listener.url("/image.png") + "\"><iframe src=\"" + listener.url("/frame") +
      "\"></iframe>"
      "<script>document.body.textContent = 'script';</script></body></html>";
  auto pdf = engine.print_html(page, a4());
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_TRUE(looks_like_pdf(*pdf));
  EXPECT_FALSE(listener.was_contacted());
}

// What `tool` prints about `pdf` (its path goes between `tool` and `after`).
std::string run_on_pdf(const std::string& tool, const std::string& pdf, const std::string& after = "") {
  // The process id keeps test programs running side by side apart. Within one process the name is
  // reused, so calls must not overlap.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("talvo-pdftool-" + std::to_string(::getpid()) + ".pdf")).string();
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // tool opens the file.
  std::ofstream(path, std::ios::binary) << pdf;
  std::string text;
  // Errors are discarded, so a tool that is missing or fails without output gives an empty string.
  if (FILE* out = ::popen((tool + " '" + path + "'" + after + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    ::pclose(out);
  }
  std::filesystem::remove(path);
  return text;
}

// The text of a PDF in the order it was drawn, every white space removed; "" without pdftotext.
std::string pdf_text_without_spaces(const std::string& pdf) {
  // The closing "-" makes pdftotext write to standard output, where run_on_pdf reads, instead of
  // to a file beside the PDF.
  const std::string text = run_on_pdf("pdftotext -raw -enc UTF-8", pdf, " -");
  std::string kept;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\t' && c != '\f' && c != '\r') kept += c;
  return kept;
}

TEST_F(PdfEngineTest, AWordLongerThanTheLineBreaksInsteadOfLeavingThePage) {
  // Without the tool every extracted text would be empty, and the searches below would fail for a
  // misleading reason.
  ASSERT_EQ(std::system("command -v pdftotext >/dev/null 2>&1"), 0) << "pdftotext is missing (scripts/install-deps)";
  // A URL, a hash: 400 characters without a place to break.
  auto word = [](char tag) {
    // The tag and the address make 22 characters; 24 blocks of 16 bring that to 406, which is then
    // cut to exactly 400.
    std::string w = std::string(1, tag) + "https://exemple.test/";
    while (w.size() < 400) w += "0a1b2c3d4e5f6789";
    return w.substr(0, 400);
  };
  // One long word for each kind of block: heading, paragraph, list item, quote, code, table header
  // and table cell. The differing first letter tells which one was lost.
  const std::string markdown = "# " + word('H') + "\n\n" + word('P') + "\n\n- " + word('L') + "\n\n> " + word('Q') +
                               "\n\n```\n" + word('C') + "\n```\n\n| " + word('T') +
                               " | deuxième colonne |\n|---|---|\n| " + word('R') + " | fin du tableau |\n";
  WebKitPdfEngine engine(os::posix_file_system());
  auto pdf = engine.print_html(pdf_html_page(render_markdown_html(markdown), {FontKind::Serif, 13.5f, 1.7f, "#302c34"}),
                               a4());
  ASSERT_TRUE(pdf) << pdf.error();
  const std::string text = pdf_text_without_spaces(*pdf);
  // With white space removed, a word broken over several lines reads as one again, so it is found
  // only if all 400 characters were extracted in order.
  for (char tag : {'H', 'P', 'L', 'Q', 'C', 'T', 'R'}) EXPECT_NE(text.find(word(tag)), std::string::npos) << tag << "\n" << text;
  // The second column must survive next to a first column holding an unbreakable word.
  EXPECT_NE(text.find("deuxièmecolonne"), std::string::npos) << text;
  EXPECT_NE(text.find("findutableau"), std::string::npos) << text;
}

TEST_F(PdfEngineTest, EachExportPrintsItsOwnPageFromTheKeptView) {
  Listener listener;
  WebKitPdfEngine engine(os::posix_file_system());
  auto page = [](const std::string& head, const std::string& text) {
    return "<!doctype html><html><head>" + head + "</head><body><p>" + text + "</p></body></html>";
  };
  // An immediate refresh on the first page could replace a later one, as the engine is kept
  // between exports.
  const std::string refresh = "<meta http-equiv=\"refresh\" content=\"0; url=" + listener.url("/ailleurs") + "\">";
  const std::string large(300 * 1024, 'x');
  const std::vector<std::pair<std::string, std::string>> pages = {
      {page(refresh, "premier"), "premier"}, {page("", "deuxième"), "deuxième"}, {page("", large), large},
      {page("", "quatrième"), "quatrième"}};
  // A placeholder that none of the page texts contains, so the first round passes the check
  // against the previous page.
  std::string previous = "-";
  for (const auto& [html, text] : pages) {
    auto pdf = engine.print_html(html, a4());
    ASSERT_TRUE(pdf) << pdf.error();
    const std::string printed = pdf_text_without_spaces(*pdf);
    // At most 50 bytes are compared, so the 307,200-byte text need not come out whole. Only that
    // ASCII text is long enough to be cut, so no accented letter is split.
    EXPECT_NE(printed.find(text.substr(0, 50)), std::string::npos) << printed.substr(0, 200);
    EXPECT_EQ(printed.find(previous.substr(0, 50)), std::string::npos) << "the last export's page is gone";
    previous = text;
  }
  EXPECT_FALSE(listener.was_contacted());
}

// What pdfinfo says of the first page's size.
std::string pdf_page_size(const std::string& pdf) {
  const std::string info = run_on_pdf("pdfinfo", pdf);
  const auto at = info.find("Page size:");
  // Without that line the whole output is returned, to show up in the failure message.
  return at == std::string::npos ? info : info.substr(at, info.find('\n', at) - at);
}

// Runs the main loop until `done` holds, or a minute has passed; says whether it held.
bool run_loop_until(const std::function<bool()>& done) {
  // The monotonic clock counts microseconds and is not moved by changes to the system time.
  const gint64 limit = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > limit) return false;
    // Does not block when no event is pending: a condition such as a folder appearing may wake
    // nothing in the loop, and the deadline must still be checked.
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// The hyphen after "pdf" matters: this program's own "talvo-pdftest-" and "talvo-pdftool-" names
// do not match the prefix.
bool an_engine_folder_exists() {
  for (const auto& entry : std::filesystem::directory_iterator(g_get_tmp_dir()))
    if (entry.path().filename().string().rfind("talvo-pdf-", 0) == 0) return true;
  return false;
}

// A private folder for one test's files, removed with them.
class TestFolder {
 public:
  TestFolder() {
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer that this object
    // owns.
    std::string pattern = (std::filesystem::temp_directory_path() / "talvo-pdftest-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TestFolder() { std::filesystem::remove_all(path_); }
  // A copy's destructor would delete the folder while the other object still uses it.
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, which the recent files test reads as
  // nothing listed.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether a recent file that the manager holds lies in `folder`.
bool listed_in_memory(GtkRecentManager* manager, const std::string& folder) {
  bool found = false;
  // The caller owns both the list and a reference to each item, hence the full release below, even
  // after a match.
  GList* items = gtk_recent_manager_get_items(manager);
  for (GList* i = items; i; i = i->next) {
    const char* uri = gtk_recent_info_get_uri(static_cast<GtkRecentInfo*>(i->data));
    found = found || (uri && std::strstr(uri, folder.c_str()));
  }
  g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
  return found;
}

TEST_F(PdfEngineTest, ItsFilesNeverReachTheRecentFilesOnDisk) {
  TestFolder temporary;
  GtkRecentManager* recent = gtk_recent_manager_get_default();
  const std::string list = std::string(g_get_user_data_dir()) + "/recently-used.xbel";
  // The engine works inside this test's own folder, so that path alone identifies its files in the
  // recent list.
  WebKitPdfEngine engine(os::posix_file_system(), std::chrono::seconds(60), temporary.path());
  auto pdf = engine.print_html("<!doctype html><html><body><p>x</p></body></html>", a4());
  ASSERT_TRUE(pdf) << pdf.error();
  // GTK's file printer lists what it wrote among the recent files, later; each "changed"
  // has written the list to disk by the time it reaches this handler. Taking the engine's
  // file out again makes a second one.
  struct Seen {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const std::string* list;
    const std::string* folder;
    int writes = 0;
    bool listed = false;
    bool timed_out = false;
  } seen{.list = &list, .folder = &temporary.path()};
  // The unary plus turns the captureless lambda into a plain function pointer, as a C callback
  // needs; its state travels through the data pointer.
  const gulong handler = g_signal_connect(recent, "changed", G_CALLBACK(+[](GtkRecentManager* manager, gpointer data) {
                                            auto* s = static_cast<Seen*>(data);
                                            // Once true it stays true, so an entry seen at the
                                            // first change is not forgotten when the second has
                                            // removed it.
                                            s->listed = s->listed || read_whole(*s->list).find(*s->folder) != std::string::npos ||
                                                        listed_in_memory(manager, *s->folder);
                                            // Two changes are expected, the addition and the
                                            // removal. A listed file already settles the test, so
                                            // the loop stops early.
                                            if (++s->writes == 2 || s->listed) g_main_loop_quit(s->loop);
                                          }),
                                          &seen);
  const guint limit = g_timeout_add_seconds(
      60,
      +[](gpointer data) -> gboolean {
        auto* s = static_cast<Seen*>(data);
        s->timed_out = true;
        g_main_loop_quit(s->loop);
        return G_SOURCE_REMOVE;
      },
      &seen);
  g_main_loop_run(seen.loop);
  // A timeout that fired has removed itself by returning G_SOURCE_REMOVE, and removing its id
  // again would make GLib complain.
  if (!seen.timed_out) g_source_remove(limit);
  // The default manager outlives this test, while the handler points to a local variable.
  g_signal_handler_disconnect(recent, handler);
  g_main_loop_unref(seen.loop);
  EXPECT_FALSE(seen.listed) << "the engine's file was written into " << list;
  EXPECT_FALSE(seen.timed_out) << "the recent files never changed";
}

TEST_F(PdfEngineTest, LeftoversOfAKilledRunGoButFoldersInUseOrNotItsOwnStay) {
  namespace fs = std::filesystem;
  TestFolder root;
  const fs::path at = root.path();
  auto make = [&](const std::string& name, std::initializer_list<const char*> files) {
    fs::create_directory(at / name);
    for (const char* file : files) std::ofstream(at / name / file) << "x";
  };
  // A folder goes only if it has the prefix, holds the lock file, contains nothing foreign and is
  // not locked. Each of the folders that stay breaks one of these conditions.
  make("talvo-pdf-killed", {"in-use.lock", "export.pdf"});
  make("talvo-pdf-killed-early", {"in-use.lock"});
  make("talvo-pdf-unmarked", {"export.pdf"});  // no lock mark: not provably the engine's
  make("talvo-pdf-with-more", {"in-use.lock", "export.pdf", "notes.txt"});
  make("autre-dossier", {"in-use.lock", "export.pdf"});
  make("talvo-pdf-in-use", {"in-use.lock", "export.pdf"});
  make("cible", {"in-use.lock", "export.pdf"});
  // The link has the right prefix and its target looks like a leftover, so only the refusal to
  // follow links protects the target.
  fs::create_directory_symlink(at / "cible", at / "talvo-pdf-link");
  // Held by another instance, as a live engine holds its folders.
  const int held = ::open((at / "talvo-pdf-in-use").c_str(), O_RDONLY | O_DIRECTORY);
  // An flock lock belongs to the open file description, so it also conflicts with a second open of
  // the folder in this same process. It is held until the end, as the later engines sweep this
  // root too.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  remove_engine_leftovers(root.path());
  struct Case {
    const char* name;
    bool stays;
  };
  // symlink_status looks at the link itself, so the link's own survival is checked and not its
  // target's.
  for (const Case& c : {Case{"talvo-pdf-killed", false}, Case{"talvo-pdf-killed-early", false},
                        Case{"talvo-pdf-unmarked", true}, Case{"talvo-pdf-with-more", true}, Case{"autre-dossier", true},
                        Case{"talvo-pdf-in-use", true}, Case{"talvo-pdf-link", true}})
    EXPECT_EQ(fs::exists(fs::symlink_status(at / c.name)), c.stays) << c.name;
  EXPECT_TRUE(fs::exists(at / "talvo-pdf-with-more" / "notes.txt"));
  EXPECT_TRUE(fs::exists(at / "talvo-pdf-in-use" / "export.pdf"));
  EXPECT_TRUE(fs::exists(at / "cible" / "export.pdf")) << "a link is not followed";

  // An engine sweeps its folder as it is made, and leaves a live engine's folder alone.
  WebKitPdfEngine live(os::posix_file_system(), std::chrono::seconds(60), root.path());
  live.prepare("<!doctype html><html><body><p>annoncée</p></body></html>", a4());
  // Links are left out, so "talvo-pdf-link" does not count in the totals below.
  auto engine_folders = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(at))
      if (entry.path().filename().string().rfind("talvo-pdf-", 0) == 0 && !entry.is_symlink())
        names.push_back(entry.path().filename().string());
    return names;
  };
  // Three folders survived the sweep: unmarked, with-more and in-use. The fourth is the one the
  // live engine makes for the announced page.
  ASSERT_TRUE(run_loop_until([&] { return engine_folders().size() == 4; })) << "the page was not printed ahead";
  // A fresh leftover serves as a signal: once it is gone, the next engine's sweep has run and the
  // count of four means something.
  make("talvo-pdf-killed", {"in-use.lock", "export.pdf"});
  WebKitPdfEngine next(os::posix_file_system(), std::chrono::seconds(60), root.path());
  ASSERT_TRUE(run_loop_until([&] { return !fs::exists(at / "talvo-pdf-killed"); }));
  EXPECT_EQ(engine_folders().size(), 4u) << "the live engine's folder was taken";
  auto pdf = live.print_html("<!doctype html><html><body><p>annoncée</p></body></html>", a4());
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_NE(pdf_text_without_spaces(*pdf).find("annoncée"), std::string::npos);
  ::close(held);
}

TEST_F(PdfEngineTest, APageAnnouncedAheadIsPrintedOnlyForAnExportOfThatPage) {
  auto page = [](const std::string& text) { return "<!doctype html><html><body><p>" + text + "</p></body></html>"; };
  // A failed ASSERT_TRUE leaves only this lambda, which must therefore return nothing.
  auto expect_printed = [](const Result<std::string, std::string>& pdf, const std::string& text,
                           const char* not_there) {
    ASSERT_TRUE(pdf) << pdf.error();
    const std::string printed = pdf_text_without_spaces(*pdf);
    EXPECT_NE(printed.find(text.substr(0, 50)), std::string::npos) << printed.substr(0, 200);
    EXPECT_EQ(printed.find(not_there), std::string::npos) << printed.substr(0, 200);
  };
  {
    // The export comes at once: the announced page is still loading.
    WebKitPdfEngine engine(os::posix_file_system());
    engine.prepare(page("annoncée"), a4());
    // The loop has not been turned since prepare, so this export meets unfinished work for another
    // page; the second pair below does the same with matching pages.
    expect_printed(engine.print_html(page("aussitôt"), a4()), "aussitôt", "annoncée");
    engine.prepare(page("annoncée"), a4());
    expect_printed(engine.print_html(page("annoncée"), a4()), "annoncée", "aussitôt");
  }
  WebKitPdfEngine engine(os::posix_file_system());
  const std::string large(300 * 1024, 'y');
  for (const std::string& text : {std::string("préambule"), large, std::string("suivante")}) {
    engine.prepare(page(text), a4());
    // The page is printed ahead, to a private folder of its own.
    ASSERT_TRUE(run_loop_until(an_engine_folder_exists));
    expect_printed(engine.print_html(page(text), a4()), text, "autre");
    // A page that was not announced follows each announced one, to show that the earlier result is
    // not handed out again.
    expect_printed(engine.print_html(page("autre"), a4()), "autre", text.substr(0, 50).c_str());
  }
  // Printed ahead in another page size: not the export's file.
  engine.prepare(page("format"), PdfPageSetup{148, 210, 10, 10, 10, 10});
  ASSERT_TRUE(run_loop_until(an_engine_folder_exists));
  auto pdf = engine.print_html(page("format"), a4());
  expect_printed(pdf, "format", "autre");
  // A4 in points: 210 / 25.4 × 72 is 595.3 and 297 / 25.4 × 72 is 841.9. The announced 148 by 210
  // mm page would give about 420 x 595.
  EXPECT_NE(pdf_page_size(*pdf).find("595 x 842 pts"), std::string::npos) << pdf_page_size(*pdf);
}

TEST_F(PdfEngineTest, AWatchdogThatRunsOutAnswersAnErrorInsteadOfWaiting) {
  {
    // Due at the loop's first turn: before any page can load.
    WebKitPdfEngine impatient(os::posix_file_system(), std::chrono::milliseconds(0));
    auto pdf = impatient.print_html("<!doctype html><html><body><p>x</p></body></html>", a4());
    EXPECT_FALSE(pdf);
  }
  // A print cut short must not keep a later engine in the same process from working.
  WebKitPdfEngine engine(os::posix_file_system());
  auto pdf = engine.print_html("<!doctype html><html><body><p>x</p></body></html>", a4());
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_TRUE(looks_like_pdf(*pdf));
}

}  // namespace
}  // namespace talvo::gtk
