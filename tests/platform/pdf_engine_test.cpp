#include "platform/gtk/pdf_engine.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "document_export/markdown_parser.hpp"
#include "document_export/pdf_export.hpp"

namespace talvo::gtk {
namespace {

PdfPageSetup a4() { return PdfPageSetup{210, 297, 20, 20, 20, 20}; }

class PdfEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "platform tests need a display"; }
};

bool looks_like_pdf(const std::string& bytes) {
  return bytes.rfind("%PDF-", 0) == 0 &&
         bytes.find("%%EOF", bytes.size() > 64 ? bytes.size() - 64 : 0) != std::string::npos;
}

// A loopback listener that records whether anything connected to it.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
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
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  bool was_contacted() const {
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
  WebKitPdfEngine engine;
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

TEST_F(PdfEngineTest, RawHtmlNeitherReachesTheNetworkNorNavigatesAway) {
  Listener listener;
  WebKitPdfEngine engine;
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
  const std::string path =
      (std::filesystem::temp_directory_path() / ("talvo-pdftool-" + std::to_string(::getpid()) + ".pdf")).string();
  std::ofstream(path, std::ios::binary) << pdf;
  std::string text;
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
  const std::string text = run_on_pdf("pdftotext -raw -enc UTF-8", pdf, " -");
  std::string kept;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\t' && c != '\f' && c != '\r') kept += c;
  return kept;
}

TEST_F(PdfEngineTest, AWordLongerThanTheLineBreaksInsteadOfLeavingThePage) {
  ASSERT_EQ(std::system("command -v pdftotext >/dev/null 2>&1"), 0) << "pdftotext is missing (scripts/install-deps)";
  // A URL, a hash: 400 characters without a place to break.
  auto word = [](char tag) {
    std::string w = std::string(1, tag) + "https://exemple.test/";
    while (w.size() < 400) w += "0a1b2c3d4e5f6789";
    return w.substr(0, 400);
  };
  const std::string markdown = "# " + word('H') + "\n\n" + word('P') + "\n\n- " + word('L') + "\n\n> " + word('Q') +
                               "\n\n```\n" + word('C') + "\n```\n\n| " + word('T') +
                               " | deuxième colonne |\n|---|---|\n| " + word('R') + " | fin du tableau |\n";
  WebKitPdfEngine engine;
  auto pdf = engine.print_html(pdf_html_page(render_markdown_html(markdown), {FontKind::Serif, 13.5f, 1.7f, "#302c34"}),
                               a4());
  ASSERT_TRUE(pdf) << pdf.error();
  const std::string text = pdf_text_without_spaces(*pdf);
  for (char tag : {'H', 'P', 'L', 'Q', 'C', 'T', 'R'}) EXPECT_NE(text.find(word(tag)), std::string::npos) << tag << "\n" << text;
  EXPECT_NE(text.find("deuxièmecolonne"), std::string::npos) << text;
  EXPECT_NE(text.find("findutableau"), std::string::npos) << text;
}

TEST_F(PdfEngineTest, EachExportPrintsItsOwnPageFromTheKeptView) {
  Listener listener;
  WebKitPdfEngine engine;
  auto page = [](const std::string& head, const std::string& text) {
    return "<!doctype html><html><head>" + head + "</head><body><p>" + text + "</p></body></html>";
  };
  const std::string refresh = "<meta http-equiv=\"refresh\" content=\"0; url=" + listener.url("/ailleurs") + "\">";
  const std::string large(300 * 1024, 'x');
  const std::vector<std::pair<std::string, std::string>> pages = {
      {page(refresh, "premier"), "premier"}, {page("", "deuxième"), "deuxième"}, {page("", large), large},
      {page("", "quatrième"), "quatrième"}};
  std::string previous = "-";
  for (const auto& [html, text] : pages) {
    auto pdf = engine.print_html(html, a4());
    ASSERT_TRUE(pdf) << pdf.error();
    const std::string printed = pdf_text_without_spaces(*pdf);
    EXPECT_NE(printed.find(text.substr(0, 50)), std::string::npos) << printed.substr(0, 200);
    EXPECT_EQ(printed.find(previous.substr(0, 50)), std::string::npos) << "the last export's page is gone";
    previous = text;
  }
  EXPECT_FALSE(listener.was_contacted());
}

// How many recent files are an engine's own (earlier runs may have left some).
int engine_files_among_recent(GtkRecentManager* manager) {
  int count = 0;
  GList* items = gtk_recent_manager_get_items(manager);
  for (GList* i = items; i; i = i->next) {
    const char* uri = gtk_recent_info_get_uri(static_cast<GtkRecentInfo*>(i->data));
    if (uri && std::strstr(uri, "/talvo-pdf-")) ++count;
  }
  g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
  return count;
}

TEST_F(PdfEngineTest, ItsFilesAreNotLeftAmongTheRecentFiles) {
  GtkRecentManager* recent = gtk_recent_manager_get_default();
  const int before = engine_files_among_recent(recent);
  WebKitPdfEngine engine;
  auto pdf = engine.print_html("<!doctype html><html><body><p>x</p></body></html>", a4());
  ASSERT_TRUE(pdf) << pdf.error();
  // GTK's file printer lists what it wrote among the recent files, later: wait for that.
  struct Seen {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int listed = -1;
    guint limit = 0;
  } seen;
  const gulong handler = g_signal_connect(recent, "changed", G_CALLBACK(+[](GtkRecentManager* manager, gpointer data) {
                                            auto* s = static_cast<Seen*>(data);
                                            s->listed = engine_files_among_recent(manager);
                                            g_main_loop_quit(s->loop);
                                          }),
                                          &seen);
  seen.limit = g_timeout_add_seconds(
      60,
      +[](gpointer data) -> gboolean {
        auto* s = static_cast<Seen*>(data);
        s->limit = 0;
        g_main_loop_quit(s->loop);
        return G_SOURCE_REMOVE;
      },
      &seen);
  g_main_loop_run(seen.loop);
  if (seen.limit) g_source_remove(seen.limit);
  g_signal_handler_disconnect(recent, handler);
  g_main_loop_unref(seen.loop);
  EXPECT_LE(seen.listed, before);
}

// What pdfinfo says of the first page's size.
std::string pdf_page_size(const std::string& pdf) {
  const std::string info = run_on_pdf("pdfinfo", pdf);
  const auto at = info.find("Page size:");
  return at == std::string::npos ? info : info.substr(at, info.find('\n', at) - at);
}

// Runs the main loop until `done` holds, or a minute has passed; says whether it held.
bool run_loop_until(const std::function<bool()>& done) {
  const gint64 limit = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > limit) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

bool an_engine_folder_exists() {
  for (const auto& entry : std::filesystem::directory_iterator(g_get_tmp_dir()))
    if (entry.path().filename().string().rfind("talvo-pdf-", 0) == 0) return true;
  return false;
}

TEST_F(PdfEngineTest, APageAnnouncedAheadIsPrintedOnlyForAnExportOfThatPage) {
  auto page = [](const std::string& text) { return "<!doctype html><html><body><p>" + text + "</p></body></html>"; };
  auto expect_printed = [](const Result<std::string, std::string>& pdf, const std::string& text,
                           const char* not_there) {
    ASSERT_TRUE(pdf) << pdf.error();
    const std::string printed = pdf_text_without_spaces(*pdf);
    EXPECT_NE(printed.find(text.substr(0, 50)), std::string::npos) << printed.substr(0, 200);
    EXPECT_EQ(printed.find(not_there), std::string::npos) << printed.substr(0, 200);
  };
  {
    // The export comes at once: the announced page is still loading.
    WebKitPdfEngine engine;
    engine.prepare(page("annoncée"), a4());
    expect_printed(engine.print_html(page("aussitôt"), a4()), "aussitôt", "annoncée");
    engine.prepare(page("annoncée"), a4());
    expect_printed(engine.print_html(page("annoncée"), a4()), "annoncée", "aussitôt");
  }
  WebKitPdfEngine engine;
  const std::string large(300 * 1024, 'y');
  for (const std::string& text : {std::string("préambule"), large, std::string("suivante")}) {
    engine.prepare(page(text), a4());
    // The page is printed ahead, to a private folder of its own.
    ASSERT_TRUE(run_loop_until(an_engine_folder_exists));
    expect_printed(engine.print_html(page(text), a4()), text, "autre");
    expect_printed(engine.print_html(page("autre"), a4()), "autre", text.substr(0, 50).c_str());
  }
  // Printed ahead in another page size: not the export's file.
  engine.prepare(page("format"), PdfPageSetup{148, 210, 10, 10, 10, 10});
  ASSERT_TRUE(run_loop_until(an_engine_folder_exists));
  auto pdf = engine.print_html(page("format"), a4());
  expect_printed(pdf, "format", "autre");
  EXPECT_NE(pdf_page_size(*pdf).find("595 x 842 pts"), std::string::npos) << pdf_page_size(*pdf);
}

TEST_F(PdfEngineTest, AWatchdogThatRunsOutAnswersAnErrorInsteadOfWaiting) {
  {
    // Due at the loop's first turn: before any page can load.
    WebKitPdfEngine impatient(std::chrono::milliseconds(0));
    auto pdf = impatient.print_html("<!doctype html><html><body><p>x</p></body></html>", a4());
    EXPECT_FALSE(pdf);
  }
  WebKitPdfEngine engine;
  auto pdf = engine.print_html("<!doctype html><html><body><p>x</p></body></html>", a4());
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_TRUE(looks_like_pdf(*pdf));
}

}  // namespace
}  // namespace talvo::gtk
