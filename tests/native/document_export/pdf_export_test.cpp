/*
 * Checks PDF export from style and Markdown to the file on disk, with a fake engine in place of a
 * real renderer. pdf_document_page turns Markdown into a full HTML page, export_pdf_page hands
 * that page to the engine and then writes the returned bytes, and the fake records the pages and
 * setups it received. The style rules, colour choice and table-word marking are also tested
 * directly on strings, where exact text can be compared.
 */
#include "document_export/pdf_export.hpp"

#include <gtest/gtest.h>

#include "document_export/pdf_table_words.hpp"
#include "export_fakes.hpp"
#include "file_commands/temp_folder.hpp"

namespace talvo {
namespace {

using test_support::style_of;

// The page's third line: the body rule.
std::string body_rule(const ExportStyle& style) {
  const std::string page = pdf_html_page("", style);
  // The page has a second rule starting with "body {", for overflow-wrap. The first match is the
  // one carrying the font, size and colour.
  const std::size_t begin = page.find("body {");
  return page.substr(begin, page.find('\n', begin) - begin);
}

// Sizes are held between 10 and 22 pt and line heights between 1.2 and 2: 9 becomes 10, 30 becomes
// 22, 1 becomes 1.2 and 2.5 becomes 2. Numbers must print in short form, 1.7 and 2, without the
// digits of float rounding or a trailing .0.
TEST(PdfExportTest, TheBodyRuleCarriesTheEditorsLookClamped) {
  struct Case {
    ExportStyle style;
    const char* rule;
  };
  const Case cases[] = {
      {style_of(FontKind::Serif, 13.5f, 1.7000000000000002),
       "body { font-family: Georgia, 'Times New Roman', serif; font-size: 13.5pt; line-height: 1.7; color: #38333b; }"},
      {style_of(FontKind::Sans, 9, 1),
       "body { font-family: Arial, Helvetica, sans-serif; font-size: 10pt; line-height: 1.2; color: #38333b; }"},
      {style_of(FontKind::Mono, 30, 2.5f),
       "body { font-family: Consolas, 'Courier New', monospace; font-size: 22pt; line-height: 2; color: #38333b; }"},
      {style_of(FontKind::Serif, 18, 1.45f, "red"),
       "body { font-family: Georgia, 'Times New Roman', serif; font-size: 18pt; line-height: 1.45; color: #302c34; }"},
  };
  for (const Case& c : cases) EXPECT_EQ(body_rule(c.style), c.rule);
}

// Accepted colours keep their letter case. The é case has seven characters but eight bytes, and
// its last bytes are not hex digits. Rejected values fall back to #302c34, so nothing but a plain
// colour reaches the style sheet.
TEST(PdfExportTest, OnlyHashAndSixHexDigitsPassAsAColour) {
  for (const char* kept : {"#1A2B3C", "#1a2b3c", "#012345"}) EXPECT_EQ(pdf_text_color(kept), kept);
  for (const char* replaced : {"#abc", "302c34", "#12345g", "#12345\xC3\xA9", "", "#1234567", "red"})
    EXPECT_EQ(pdf_text_color(replaced), "#302c34") << replaced;
}

// The threshold lies between the two greys, in line with the usual 4.5:1 contrast for text.
// #767676 has a luminance of about 0.181, giving 1.05 / 0.231 = 4.54 against white; #777777 gives
// 4.48 and is replaced.
TEST(PdfExportTest, OnlyAColourThatReadsOnWhitePaperIsKept) {
  struct Case {
    const char* sent;
    bool kept;
  };
  const Case cases[] = {
      {"#38333b", true},   // the light theme's reading colour
      {"#000000", true},   {"#767676", true},  // 4.54:1, just enough
      {"#777777", false},  // 4.48:1
      {"#e9e6e1", false},  // the dark theme's reading colour
      {"#ABCDEF", false},  {"#ffffff", false}, {"#FFFF00", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pdf_text_color(c.sent), c.kept ? c.sent : "#302c34") << c.sent;
  // The same replacement seen through the whole page, which shows that the body rule uses the
  // checked colour and not the one sent.
  EXPECT_EQ(body_rule(style_of(FontKind::Sans, 12, 1.5f, "#e9e6e1")),
            "body { font-family: Arial, Helvetica, sans-serif; font-size: 12pt; line-height: 1.5; color: #302c34; }");
}

// The words of `html` (at 13.5 pt on A4) that the page lets break anywhere.
std::vector<std::string> words_let_break(const std::string& html) {
  // Marking needs the font size and the page setup because whether a word fits depends on both.
  const std::string marked = mark_unfitting_table_words(html, 13.5f, pdf_page_setup());
  const std::string open = "<span class=\"talvo-break\">";
  std::vector<std::string> words;
  // Spans are collected in document order, so the expected lists below are in that order too.
  for (std::size_t at = marked.find(open); at != std::string::npos; at = marked.find(open, at + 1)) {
    const std::size_t begin = at + open.size();
    words.push_back(marked.substr(begin, marked.find("</span>", begin) - begin));
  }
  return words;
}

TEST(PdfExportTest, InTablesOnlyWordsThatCannotFitMayBreak) {
  const std::string token(400, 'x');
  const std::string wide(40, 'w');   // about 24 em: fits the page alone, not twice
  const std::string wider(44, 'w');
  struct Case {
    const char* what;
    std::string html;
    std::vector<std::string> broken;
  };
  const Case cases[] = {
      {"a token longer than the page beside short words",
       "<table><tr><td>" + token + "</td><td>fin du tableau</td></tr></table>", {token}},
      {"the manual's constants",
       "<table>\n<tr>\n<th>Constant</th><th>Description</th></tr>\n<tr><td><code>COPYFILE_EXCL</code></td>"
       "<td>If present, the copy operation will fail with an error if <code>dest</code> already exists.</td></tr>"
       "</table>",
       {}},
      {"two wide words side by side: the wider one breaks",
       "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>" + wide + "</td><td>" + wider +
           "</td></tr></tbody></table>",
       {wider}},
      {"a word through inline elements and entities",
       "<TABLE><TR><TD COLSPAN=\"2\">" + token.substr(0, 200) + "<em>&amp;</em>" + token.substr(0, 200) +
           " court</TD></TR></TABLE>",
       {token.substr(0, 200), "&amp;", token.substr(0, 200)}},
      {"outside tables nothing is marked", "<p>" + token + "</p><pre><code>" + token + "</code></pre>", {}},
      {"text after a table is its own", "<table><tr><td>a</td></tr></table><p>" + token + "</p>", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(words_let_break(c.html), c.broken) << c.what;
}

TEST(PdfExportTest, ThePageWrapsTheParsersHtml) {
  const ExportStyle style = style_of(FontKind::Serif, 12, 1.5f);
  const std::string empty = pdf_html_page("", style);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(empty.rfind("<!doctype html>\n<html><head><meta charset=\"utf-8\"><style>\nbody {", 0), 0u);
  // The order and values matter: cells override the inherited `anywhere` with break-word, which
  // does not shrink a column's minimum width, so short words are not split to make room. The
  // marked spans then get `anywhere` back for the words that cannot fit.
  EXPECT_NE(empty.find("a { color: #765b91; text-decoration: underline; }\n"
                       "body { overflow-wrap: anywhere; }\nth, td { overflow-wrap: break-word; }\n"
                       ".talvo-break { overflow-wrap: anywhere; }\n</style></head><body></body></html>"),
            std::string::npos);
  EXPECT_EQ(empty.back(), '>');

  test_support::TempFolder folder;
  test_support::FakePdfEngine engine;
  // One text covers strikethrough, a task list, a table, raw HTML that passes through, and a bare
  // & and < that must be escaped.
  ASSERT_TRUE(export_pdf_page(
      folder / "a.pdf",
      pdf_document_page("~~gone~~\n\n- [x] done\n\n| a |\n|---|\n| 1 |\n\n<span>brut</span> & <", style), engine,
      os::posix_file_system()));
  ASSERT_EQ(engine.pages.size(), 1u);
  const std::string& page = engine.pages[0];
  for (const char* form : {"<del>gone</del>", "<input type=\"checkbox\" checked=\"\" disabled=\"\" /> done", "<table>",
                           "<th>a</th>", "<td>1</td>", "<span>brut</span> &amp; &lt;"})
    EXPECT_NE(page.find(form), std::string::npos) << form << "\n" << page;
  const PdfPageSetup& setup = engine.setups[0];
  EXPECT_EQ(setup.width_mm, 210);
  EXPECT_EQ(setup.height_mm, 297);
  EXPECT_EQ(setup.margin_top_mm, 20);
  EXPECT_EQ(setup.margin_left_mm, 20);
  // The file must hold the engine's bytes unchanged.
  EXPECT_EQ(test_support::read_file(folder / "a.pdf"), "%PDF-1.5 fake\n%%EOF\n");
}

// Separates the two sources of failure by their codes: the engine, before the destination is
// touched, and the file write, after the engine has answered.
TEST(PdfExportTest, FailuresSayWhereTheyHappened) {
  test_support::TempFolder folder;
  const std::string path = folder / "old.pdf";
  test_support::write_file(path, "ancien");
  test_support::FakePdfEngine engine;
  engine.answer = fail(std::string("moteur en panne"));
  const std::string page = pdf_document_page("texte", style_of(FontKind::Serif, 12, 1.5f));
  auto refused = export_pdf_page(path, page, engine, os::posix_file_system());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (ExportError{"pdf_generation_error", "moteur en panne"}));
  EXPECT_EQ(test_support::read_file(path), "ancien") << "nothing is opened before the bytes exist";

  // A second engine is needed because the first still answers with its failure and would hide the
  // write error.
  test_support::FakePdfEngine working;
  auto unwritable = export_pdf_page(folder / "absent/x.pdf", page, working, os::posix_file_system());
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().code, "export_write_error");
  // Only the start is compared, as the rest of the message comes after the fixed French text and
  // may vary with the system.
  EXPECT_EQ(unwritable.error().message.rfind("Impossible de créer la copie exportée : ", 0), 0u);
}

}  // namespace
}  // namespace talvo
