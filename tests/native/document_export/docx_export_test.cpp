/*
 * Checks the Word export at three depths: the style and paragraph model built from Markdown, the
 * XML strings made from that model, and the zip archive in memory or on disk. Data runs from
 * Markdown through build_docx_document to document_xml, styles_xml or numbering_xml, and
 * package_bytes or build_docx covers the whole path. Most checks search the XML text for exact
 * fragments, so attribute order and spacing inside a fragment matter as much as its values. Links
 * are the one state passed between writers: document_xml fills a list that
 * document_relationships_xml then reads, so the body has to be written first.
 */
#include "document_export/docx_export.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "document_export/docx_package.hpp"
#include "document_export/docx_xml.hpp"
#include "file_commands/temp_folder.hpp"
#include "export_fakes.hpp"
#include "package_reader.hpp"

namespace talvo {
namespace {

using test_support::read_zip;
using test_support::style_of;
using test_support::xml_fault;

// Gives the body part alone, in the editor's default look unless a style is passed. The link
// targets gathered on the way are dropped, so a test that needs them calls document_xml itself
// with its own list.
std::string body_xml(std::string_view markdown, const ExportStyle& style = style_of()) {
  std::vector<std::string> links;
  return docx::document_xml(build_docx_document(markdown, style), links);
}

std::size_t count(std::string_view haystack, std::string_view needle) {
  std::size_t n = 0;
  // The search resumes one byte after a match, not after its end, so overlapping matches would
  // count twice. The needles used here cannot overlap themselves: they are tags, attributes or one
  // whole UTF-8 character.
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// Whether each needle occurs after the one before it.
bool in_order(std::string_view text, const std::vector<std::string_view>& needles) {
  std::size_t at = 0;
  for (std::string_view n : needles) {
    at = text.find(n, at);
    if (at == std::string_view::npos) return false;
    // Stepping over the match makes a repeated needle require a second occurrence: two
    // "</w:hyperlink>" in a list need two closed links, not one found twice.
    at += n.size();
  }
  return true;
}

// The reference points into doc.styles, so the caller must keep the document in a named variable
// while using it. An unknown id throws, which fails the test with the id in the message.
const docx::ParagraphStyle& style_named(const docx::Document& doc, std::string_view id) {
  for (const auto& s : doc.styles)
    if (s.id == id) return s;
  throw std::runtime_error("no style " + std::string(id));
}

TEST(DocxExportTest, BodySizeAndLineFollowTheEditorClamped) {
  struct Case {
    float size, line;
    int hp, twips;
  };
  // Sizes are in half-points and lines in 240ths of a line. 13.5 gives 27 and 1.7 × 240 gives 408;
  // 12.75 doubles to 25.5 and rounds up to 26. The last three rows hit the limits: 30 stops at 22
  // pt (44), 8 and 9 rise to 10 pt (20), and the line stays between 1.2 (288) and 2 (480).
  const Case cases[] = {
      {13.5f, 1.7f, 27, 408}, {12.75f, 1.45f, 26, 348}, {30, 2.5f, 44, 480}, {8, 3, 20, 480}, {9, 1, 20, 288}};
  for (const Case& c : cases) {
    const docx::Document doc = build_docx_document("", style_of(FontKind::Serif, c.size, c.line));
    const auto& body = style_named(doc, "TalvoBody");
    EXPECT_EQ(body.run.size, c.hp) << c.size;
    EXPECT_EQ(body.spacing.line, c.twips) << c.line;
    EXPECT_EQ(style_named(doc, "TalvoQuote").spacing.line, c.twips);
  }
}

TEST(DocxExportTest, StylesAndNumberingAreTheProgramsOwn) {
  const docx::Document doc = build_docx_document("", style_of());
  std::vector<std::string> ids;
  for (const auto& s : doc.styles) ids.push_back(s.id);
  // Comparing whole vectors fixes the order of the styles as well as their names, and fails on an
  // added style too.
  EXPECT_EQ(ids, (std::vector<std::string>{"TalvoBody", "TalvoHeading1", "TalvoHeading2", "TalvoHeading3",
                                           "TalvoHeading4", "TalvoHeading5", "TalvoHeading6", "TalvoQuote"}));
  const auto& h3 = style_named(doc, "TalvoHeading3");
  EXPECT_EQ(h3.run.size, 28);
  EXPECT_EQ(h3.run.color, "434343");
  EXPECT_FALSE(h3.run.bold);
  EXPECT_EQ(style_named(doc, "TalvoHeading2").run.color, "000000");
  const auto& quote = style_named(doc, "TalvoQuote");
  EXPECT_TRUE(quote.run.italic);
  EXPECT_EQ(quote.indent_left, 420);

  // Two definitions are expected, 11 for bullets and 12 for numbers, each with an instance of the
  // same id. The "%9." text and the 3600 indent belong to the ninth and deepest level.
  const std::string numbering = docx::numbering_xml(doc);
  EXPECT_TRUE(
      in_order(numbering, {"w:abstractNumId=\"11\"", "<w:lvlText w:val=\"\u25CF\"/>", "<w:lvlText w:val=\"\u25CB\"/>",
                           "<w:lvlText w:val=\"\u25AA\"/>", "w:abstractNumId=\"12\"", "<w:lvlText w:val=\"%1.\"/>",
                           "<w:lvlText w:val=\"%9.\"/>", "<w:ind w:left=\"3600\" w:hanging=\"360\"/>",
                           "<w:num w:numId=\"11\">", "<w:num w:numId=\"12\">"}))
      << numbering;
  // Every abstract numbering before the first instance, as the schema requires.
  EXPECT_LT(numbering.rfind("<w:abstractNum "), numbering.find("<w:num "));
}

TEST(DocxExportTest, MonoUsesConsolasEverywhere) {
  const std::string xml = body_xml("# T\n\ntexte *x*\n\n> q", style_of(FontKind::Mono));
  // Equal totals mean that no font element names another ASCII font, whatever the number of runs.
  // The Markdown mixes a heading, plain and italic text and a quote so that several kinds of run
  // are covered.
  EXPECT_EQ(count(xml, "w:ascii=\"Consolas\""), count(xml, "<w:rFonts "));
  const docx::Document doc = build_docx_document("", style_of(FontKind::Mono));
  for (const auto& s : doc.styles) EXPECT_EQ(s.run.fonts->name, "Consolas") << s.id;
}

TEST(DocxExportTest, BlocksBecomeParagraphsAndRuns) {
  struct Case {
    const char* markdown;
    std::vector<std::string_view> in_order;
  };
  // Each row lists fragments in the order they must appear, with anything allowed between them.
  // The link row expects two hyperlink elements with their own relationship ids, because the plain
  // and the bold part of one link are written separately. In the last row the item opens with
  // code, and a numbered paragraph must still follow it for the text.
  const Case cases[] = {
      {"## Titre", {"<w:pStyle w:val=\"TalvoHeading2\"/>", "<w:sz w:val=\"32\"/>", ">Titre</w:t>"}},
      {"> *a*\n>\n> b", {"<w:pStyle w:val=\"TalvoQuote\"/>", "<w:i/>", ">a</w:t>", "<w:br/>", ">b</w:t>", "</w:p>"}},
      {"```\nune\n\tdeux\n```",
       {"w:ascii=\"Consolas\"", "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F3F3F3\"/>", ">une</w:t>", "<w:br/>",
        "<w:tab/>", ">deux</w:t>", "<w:br/>", "</w:r>"}},
      {"---", {"<w:r><w:rPr><w:color w:val=\"DADCE0\"/></w:rPr>", ">\u2500\u2500\u2500"}},
      {"[a **b**](page.html)",
       {"<w:hyperlink r:id=\"rIdH1\">", "<w:color w:val=\"1155CC\"/>", "<w:u w:val=\"single\"/>", ">a </w:t>",
        "</w:hyperlink>", "<w:hyperlink r:id=\"rIdH2\">", "<w:b/>", ">b</w:t>", "</w:hyperlink>"}},
      {"- un *deux* trois",
       {"<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"11\"/></w:numPr>", ">un </w:t>", "<w:i/>", ">deux</w:t>",
        "> trois</w:t>"}},
      {"- ```\n  code\n  ```\n  texte", {">code</w:t>", "<w:numPr>", ">texte</w:t>"}},
  };
  for (const Case& c : cases) {
    const std::string xml = body_xml(c.markdown);
    EXPECT_TRUE(in_order(xml, c.in_order)) << c.markdown << "\n" << xml;
  }
  // Counting "<w:p>" with its closing bracket leaves out "<w:pPr>" and "<w:pStyle". Two quoted
  // paragraphs share one Word paragraph with breaks between them, and inline emphasis does not
  // split a list item.
  EXPECT_EQ(count(body_xml("> *a*\n>\n> b"), "<w:p>"), 1u);
  EXPECT_EQ(count(body_xml("- un *deux* trois"), "<w:p>"), 1u);
  EXPECT_EQ(count(body_xml("## Titre"), "<w:b/>"), 0u);
  EXPECT_EQ(count(body_xml("---"), "\u2500"), 24u);
}

TEST(DocxExportTest, AQuoteKeepsItsListsCodeAndNestedQuotes) {
  const std::string xml = body_xml("> avant\n>\n> - point\n>\n> ```\n> code\n> ```\n>\n> > dedans\n>\n> après");
  EXPECT_TRUE(in_order(
      xml, {">avant</w:t>", "<w:numId w:val=\"11\"/>", ">point</w:t>", ">code</w:t>", ">dedans</w:t>", ">après</w:t>"}))
      << xml;
  // A paragraph takes at most one style, so equal counts show that the list item, the code and the
  // inner quote keep the quote style too.
  EXPECT_EQ(count(xml, "<w:pStyle w:val=\"TalvoQuote\"/>"), count(xml, "<w:p>"));
}

TEST(DocxExportTest, NestedListsTakeTheirLevelUpToEight) {
  EXPECT_TRUE(in_order(body_xml("- un\n  - deux\n    - trois"),
                       {"<w:ilvl w:val=\"0\"/><w:numId w:val=\"11\"/>", "<w:ilvl w:val=\"1\"/><w:numId w:val=\"11\"/>",
                        "<w:ilvl w:val=\"2\"/><w:numId w:val=\"11\"/>"}));
  std::string deep;
  // Item i is indented by 2 × i spaces, which nests it one level below the item before: n0 sits at
  // level 0 and n9 at level 9.
  for (int i = 0; i < 10; ++i) deep += std::string(2 * i, ' ') + "- n" + std::to_string(i) + "\n";
  const std::string xml = body_xml(deep);
  // Word numbering has nine levels, 0 to 8. n8 belongs at 8 and n9 is held there with it, hence
  // two matches and none for level 9.
  EXPECT_EQ(count(xml, "<w:ilvl w:val=\"8\"/>"), 2u) << xml;
  EXPECT_EQ(count(xml, "<w:ilvl w:val=\"9\"/>"), 0u);
}

// Ids 11 and 12 are the shared instances, so the lists found in the text count up from 13. The
// first starts at 3, the second at 1, and the nested one gets its own instance whose override is
// at level 1, where its item stands.
TEST(DocxExportTest, EachOrderedListStartsAtItsOwnNumber) {
  const docx::Document doc = build_docx_document("3. trois\n4. quatre\n\ntexte\n\n1. un\n   1. sous", style_of());
  const std::string numbering = docx::numbering_xml(doc);
  EXPECT_TRUE(
      in_order(numbering, {"<w:num w:numId=\"13\"><w:abstractNumId w:val=\"12\"/><w:lvlOverride w:ilvl=\"0\">"
                           "<w:startOverride w:val=\"3\"/></w:lvlOverride></w:num>",
                           "<w:num w:numId=\"14\"><w:abstractNumId w:val=\"12\"/><w:lvlOverride w:ilvl=\"0\">"
                           "<w:startOverride w:val=\"1\"/>",
                           "<w:num w:numId=\"15\"><w:abstractNumId w:val=\"12\"/><w:lvlOverride w:ilvl=\"1\">"}))
      << numbering;
  std::vector<std::string> links;
  const std::string xml = docx::document_xml(doc, links);
  // "3." and "4." are items of one list and share its instance. A new instance for the second item
  // would restart the count at 3.
  EXPECT_EQ(count(xml, "<w:numId w:val=\"13\"/>"), 2u);
  EXPECT_TRUE(
      in_order(xml, {"<w:numId w:val=\"13\"/>", ">texte<", "<w:numId w:val=\"14\"/>", "<w:numId w:val=\"15\"/>"}));
}

TEST(DocxExportTest, TablesHaveEvenColumnsAShadedHeadAndRowsThatDoNotSplit) {
  const std::string xml = body_xml("| a | b | c |\n|---|---|---|\n| 1 |\n");
  // The 9360 twips of table width are split evenly: 9360 / 3 = 3120. The second row gives one cell
  // out of three, yet six cell widths are expected, so short rows are filled up to the column
  // count.
  EXPECT_EQ(count(xml, "<w:gridCol w:w=\"3120\"/>"), 3u);
  EXPECT_EQ(count(xml, "<w:tcW w:w=\"3120\" w:type=\"dxa\"/>"), 6u);
  EXPECT_EQ(count(xml, "w:fill=\"F2F2F2\""), 3u);
  EXPECT_EQ(count(xml, "<w:cantSplit/>"), 2u);
  EXPECT_EQ(count(xml, "<w:b/>"), 0u);
  EXPECT_TRUE(
      in_order(xml, {"<w:tblPr>", "<w:tblW w:w=\"9360\" w:type=\"dxa\"/>", "<w:jc w:val=\"left\"/>", "<w:tblBorders>",
                     "<w:insideV w:val=\"single\" w:sz=\"2\" w:space=\"0\" w:color=\"000000\"/>",
                     "<w:tblCellMar><w:top w:w=\"80\" w:type=\"dxa\"/><w:left w:w=\"120\" w:type=\"dxa\"/>",
                     "</w:tblPr><w:tblGrid>", "<w:tr><w:trPr><w:cantSplit/></w:trPr><w:tc><w:tcPr><w:tcW", "<w:shd"}))
      << xml;
}

TEST(DocxExportTest, PropertiesComeInSchemaOrder) {
  // One run carries bold, italic, strike, code and link at once, so the order of its properties
  // can be read in a single fragment. The schema fixes that order, and Word may refuse a file that
  // breaks it.
  const std::string xml = body_xml("- [***~~`x`~~***](u)");
  EXPECT_TRUE(in_order(xml, {"<w:pPr><w:pStyle w:val=\"TalvoBody\"/><w:numPr>", "</w:pPr>", "<w:rPr><w:rFonts ",
                             "<w:b/><w:bCs/><w:i/><w:iCs/><w:strike/><w:color w:val=\"1155CC\"/><w:sz w:val=\"27\"/>"
                             "<w:szCs w:val=\"27\"/><w:u w:val=\"single\"/><w:shd "}))
      << xml;
  const std::string styles = docx::styles_xml(build_docx_document("", style_of()));
  // The heading keeps a line of 276 (1.15 × 240) while the quote takes 408 from the editor's 1.7.
  EXPECT_TRUE(
      in_order(styles, {"<w:style w:type=\"paragraph\" w:styleId=\"TalvoHeading1\"><w:name w:val=\"Talvo "
                        "Heading 1\"/><w:qFormat/><w:pPr><w:spacing w:before=\"400\" w:after=\"120\" "
                        "w:line=\"276\" w:lineRule=\"auto\"/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:rFonts",
                        "<w:color w:val=\"000000\"/><w:sz w:val=\"40\"/>"}))
      << styles;
  EXPECT_TRUE(in_order(styles, {"w:styleId=\"TalvoQuote\"",
                                "<w:spacing w:after=\"160\" w:line=\"408\" "
                                "w:lineRule=\"auto\"/><w:ind w:left=\"420\"/></w:pPr><w:rPr>",
                                "<w:i/><w:iCs/><w:color w:val=\"555555\"/><w:sz w:val=\"27\"/>"}))
      << styles;
  const std::string body = body_xml("texte");
  EXPECT_TRUE(in_order(body, {"</w:p><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" "
                              "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" w:footer=\"708\" "
                              "w:gutter=\"0\"/></w:sectPr></w:body>"}))
      << body;
}

TEST(DocxExportTest, TextIsEscapedAndForbiddenCharactersAreDropped) {
  // Besides the markup characters, the text holds two control characters and the UTF-8 bytes of
  // U+FFFE and U+FFFF, which XML 1.0 does not allow even as references. They vanish without
  // leaving a space. The CRLF pairs check that Windows line ends still separate paragraphs.
  const std::string xml = body_xml("a < b & \"c\" \x01z\x0B\xEF\xBF\xBE\xEF\xBF\xBF fin\r\n\r\nsuite");
  EXPECT_NE(xml.find(">a &lt; b &amp; &quot;c&quot; z fin</w:t>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find('\x01'), std::string::npos);
  EXPECT_EQ(xml.find("\xEF\xBF\xBE"), std::string::npos);
  EXPECT_EQ(xml_fault(xml), "");

  std::vector<std::string> links;
  (void)docx::document_xml(build_docx_document("[x](http://e.test/?a=1&b=\"2\")", style_of()), links);
  // Must follow document_xml, which fills the list. The target sits in an attribute, so its quotes
  // need escaping as well as its ampersand.
  const std::string rels = docx::document_relationships_xml(links);
  EXPECT_NE(rels.find("Target=\"http://e.test/?a=1&amp;b=&quot;2&quot;\" TargetMode=\"External\""), std::string::npos)
      << rels;
}

TEST(DocxExportTest, ThePackageIsAReadableZipOfWellFormedParts) {
  const char* markdown =
      "# Titre & co\n\nUn *mot* [lien](https://e.test/?a=1&b=2)\n\n> cité\n\n1. un\n2. deux\n\n"
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n```\nx\ty\n```\n\n---\n\n- [x] fait\n";
  auto bytes = docx::package_bytes(build_docx_document(markdown, style_of()));
  ASSERT_TRUE(bytes) << bytes.error();
  auto entries = read_zip(*bytes);
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const auto& [name, content] : *entries) {
    names.push_back(name);
    EXPECT_EQ(xml_fault(content), "") << name << "\n" << content;
  }
  // The order of the entries is checked too, and the index used below relies on it: entry 3 is the
  // relationships part, where the link target is kept.
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                             "word/_rels/document.xml.rels", "word/styles.xml", "word/numbering.xml"}));
  EXPECT_NE((*entries)[3].second.find("Target=\"https://e.test/?a=1&amp;b=2\""), std::string::npos);
}

// The archive passes unzip's own test, when unzip is there to run.
bool unzip_accepts(const std::string& path) {
  // The path is placed between single quotes in a shell command, so it must not contain one. A
  // missing unzip counts as a failure rather than a silent pass.
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) {
    ADD_FAILURE() << "unzip is missing (scripts/install-deps installs it)";
    return false;
  }
  return std::system(("unzip -tq '" + path + "' >/dev/null 2>&1").c_str()) == 0;
}

TEST(DocxExportTest, DeeplyNestedTextIsExportedToAValidPackageWithItsText) {
  test_support::TempFolder folder;
  using test_support::NestedText;
  // The last one is a 1 MB text.
  for (const NestedText c : {NestedText{">", 100000}, NestedText{"- ", 100000}, NestedText{"> - ", 100000},
                             NestedText{"> ", 500000}}) {
    const std::string path = folder / "profond.docx";
    auto written = build_docx(path, c.markdown(), style_of(), os::posix_file_system());
    ASSERT_TRUE(written) << written.error().message;
    auto entries = read_zip(test_support::read_file(path));
    ASSERT_TRUE(entries) << c.unit;
    for (const auto& [name, content] : *entries) EXPECT_EQ(xml_fault(content), "") << c.unit << " " << name;
    // Entry 2 is the document body. The innermost word must survive, so cutting the text off at
    // some depth would not pass.
    EXPECT_NE((*entries)[2].second.find(">fond</w:t>"), std::string::npos) << c.unit;
    EXPECT_TRUE(unzip_accepts(path)) << c.unit;
  }
}

TEST(DocxExportTest, TheFileIsWrittenWholeOrTheErrorSaysWhy) {
  test_support::TempFolder folder;
  const std::string path = folder / "copie.docx";
  // The old content is far longer than the new package. A write over it in place, without cutting
  // the file, would leave old bytes behind the archive.
  test_support::write_file(path, std::string(100000, 'x'));
  ASSERT_TRUE(build_docx(path, "texte", style_of(), os::posix_file_system()));
  const std::string written = test_support::read_file(path);
  EXPECT_TRUE(read_zip(written)) << "the old, longer content must be gone";

  auto missing = build_docx(folder / "absent/copie.docx", "texte", style_of(), os::posix_file_system());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "export_write_error");
  // rfind with position 0 tests for a prefix, so the system's own reason may follow in any
  // wording.
  EXPECT_EQ(missing.error().message.rfind("Impossible de créer la copie Word : ", 0), 0u) << missing.error().message;

  // Where /dev/full exists, opening it succeeds and writing to it fails for lack of space. The
  // export has to answer with an error either way.
  if (test_support::exists("/dev/full")) {  // a device is no destination
    auto full = build_docx("/dev/full", "texte", style_of(), os::posix_file_system());
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().code, "export_write_error");
  }
}

}  // namespace
}  // namespace talvo
