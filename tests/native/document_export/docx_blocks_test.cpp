/*
 * Converts Markdown with build_docx_blocks and compares the resulting tree, flattened to text by
 * the describe overloads, with the expected notation. The overload for a list of blocks calls the
 * one for a single block, which goes back to it for quotes and list items and to the span overload
 * for headings, paragraphs and table cells. Very deep nesting and long runs of unclosed emphasis
 * are checked more loosely, by a fragment of the text or by the result not being empty.
 */
#include "document_export/docx_blocks.hpp"

#include <gtest/gtest.h>

#include <string>

#include "export_fakes.hpp"

namespace talvo {
namespace {

// A compact text of the model: P(...) paragraph, H2(...) heading, Q{...} quote, UL/OL3{item|item}
// lists, T{row/row} table, HR rule, CODE"..." code. A span is "text" with /b /i /s /c and
// @url suffixes.
std::string describe(const InlineSpans& spans) {
  std::string out;
  for (const InlineSpan& s : spans) {
    if (!out.empty()) out += ' ';
    // The text is not escaped, so a line break inside a span or a code block shows as a real one
    // in the expected strings.
    out += '"' + s.text + '"';
    if (s.bold) out += "/b";
    if (s.italic) out += "/i";
    if (s.strikethrough) out += "/s";
    if (s.code) out += "/c";
    if (s.link) out += "@" + *s.link;
  }
  return out;
}

// Declared ahead because a quote or a list item holds blocks of its own, which makes the two
// overloads call each other.
std::string describe(const DocBlocks& blocks);

std::string describe(const DocBlock& block) {
  return std::visit(
      [](const auto& b) -> std::string {
        using T = std::decay_t<decltype(b)>;
        // Each branch is compiled only for its own type, since the others lack its fields. A block
        // type added to the variant needs a branch here.
        if constexpr (std::is_same_v<T, HeadingBlock>)
          return "H" + std::to_string(b.level) + "(" + describe(b.spans) + ")";
        if constexpr (std::is_same_v<T, ParagraphBlock>) return "P(" + describe(b.spans) + ")";
        if constexpr (std::is_same_v<T, QuoteBlock>) return "Q{" + describe(b.blocks) + "}";
        if constexpr (std::is_same_v<T, ListBlock>) {
          std::string out = b.ordered ? "OL" + std::to_string(b.start) + "{" : "UL{";
          // The separator depends on the index, not on the text so far, so an empty item still
          // shows as a gap between bars.
          for (std::size_t i = 0; i < b.items.size(); ++i) out += (i ? "|" : "") + describe(b.items[i]);
          return out + "}";
        }
        if constexpr (std::is_same_v<T, TableBlock>) {
          std::string out = "T{";
          for (std::size_t r = 0; r < b.rows.size(); ++r) {
            out += r ? "/" : "";
            // A short row is seen filled up to the header's width: "| 1 |" under two columns gives
            // "1"| with nothing after the bar. In "b"/i/"1" the first slash marks italic and the
            // second starts a new row.
            for (std::size_t c = 0; c < b.rows[r].size(); ++c) out += (c ? "|" : "") + describe(b.rows[r][c]);
          }
          return out + "}";
        }
        if constexpr (std::is_same_v<T, RuleBlock>) return "HR";
        if constexpr (std::is_same_v<T, CodeBlock>) return "CODE\"" + b.text + "\"";
      },
      block.content);
}

std::string describe(const DocBlocks& blocks) {
  std::string out;
  for (const DocBlock& b : blocks) out += (out.empty() ? "" : " ") + describe(b);
  return out;
}

TEST(DocxBlocksTest, MarkdownBecomesBlocksAndSpans) {
  struct Case {
    const char* markdown;
    const char* blocks;
  };
  // Two spaces before a line break give a "\n" span, a bare line break a " " span. An image
  // becomes its alternative text linked to the file, or nothing when that text is empty. An HTML
  // block is dropped whole, while inline tags vanish and leave their text.
  const Case cases[] = {
      {"Un *mot* en **gras**, ~~barré~~ et `code`.",
       R"(P("Un " "mot"/i " en " "gras"/b ", " "barré"/s " et " "code"/c "."))"},
      {"[site *web*](page.html)", R"(P("site "@page.html "web"/i@page.html))"},
      {"![logo](logo.png)", R"(P("logo"@logo.png))"},
      {"![](logo.png)", "P()"},
      {"ligne un  \nligne deux", "P(\"ligne un\" \"\n\" \"ligne deux\")"},
      {"ligne un\nligne deux", R"(P("ligne un" " " "ligne deux"))"},
      {"## Titre *doux*", R"(H2("Titre " "doux"/i))"},
      {"###### six", R"(H6("six"))"},
      // A tight item keeps its formatting, code and task marker in one paragraph.
      {"- un *deux* trois", R"(UL{P("un " "deux"/i " trois")})"},
      {"- voir `x`", R"(UL{P("voir " "x"/c)})"},
      {"- [x] fait\n- [ ] à faire", R"(UL{P("[x] " "fait")|P("[ ] " "à faire")})"},
      {"- ![logo](logo.png)", R"(UL{P("logo"@logo.png)})"},
      {"- un\n\n- *deux*", R"(UL{P("un")|P("deux"/i)})"},
      {"- [x] fait\n\n- [ ] non", R"(UL{P("[x] " "fait")|P("[ ] " "non")})"},
      {"- a\n  - b\n    - c", R"(UL{P("a") UL{P("b") UL{P("c")}}})"},
      {"3. trois\n4. quatre", R"(OL3{P("trois")|P("quatre")})"},
      {"1. un", R"(OL1{P("un")})"},
      {"0. zéro", R"(OL0{P("zéro")})"},
      {"<div>\nbrut\n</div>", ""},
      {"avant <b>gras</b> après", R"(P("avant " "gras" " après"))"},
      {"```text\nune\ndeux\n```", R"(CODE"une
deux
")"},
      {"    indenté", R"(CODE"indenté
")"},
      {"---", "HR"},
      {"> a\n>\n> b", R"(Q{P("a") P("b")})"},
      {"> - liste\n>\n> > imbriqué", R"(Q{UL{P("liste")} Q{P("imbriqué")}})"},
      {">", "Q{}"},
      {"| a | *b* |\n|---|---|\n| 1 | 2 |", R"(T{"a"|"b"/i/"1"|"2"})"},
      {"| a | b |\n|---|---|\n| 1 |", R"(T{"a"|"b"/"1"|})"},
      {"   ", ""},
      {"", ""},
      {"[a **b**](page.html)", R"(P("a "@page.html "b"/b@page.html))"},
      {"**[lien](u) fort**", R"(P("lien"/b@u " fort"/b))"},
      {"[dehors ![dedans](i.png)](l.html)", R"(P("dehors "@l.html "dedans"@i.png))"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(build_docx_blocks(c.markdown)), c.blocks) << c.markdown;
}

TEST(DocxBlocksTest, AnItemThatStartsWithCodeKeepsItsOrder) {
  EXPECT_EQ(describe(build_docx_blocks("- ```\n  x\n  ```\n  après")), R"(UL{CODE"x
" P("après")})");
}

TEST(DocxBlocksTest, NestingDeeperThanTheLimitKeepsItsText) {
  // Past the limit quotes and lists are read as transparent, and none of it uses the stack.
  using test_support::NestedText;
  for (const NestedText c : {NestedText{">", 100000}, NestedText{"- ", 100000}, NestedText{"> - ", 100000},
                             NestedText{"1. > ", 50000}}) {
    // describe calls itself once per level, so it can only run here because the converter bounds
    // the depth of the tree it returns.
    const std::string text = describe(build_docx_blocks(c.markdown()));
    // Only the innermost paragraph is looked for, so the test does not depend on how many levels
    // the limit keeps.
    EXPECT_NE(text.find(R"(P("fond"))"), std::string::npos) << c.unit;
  }
  // Below the limit both quotes are kept, and the blank line closes them, so "b" lands outside.
  EXPECT_EQ(describe(build_docx_blocks("> > a\n\nb")), R"(Q{Q{P("a")}} P("b"))");

  std::string links;
  // Each marker follows a space or starts the text, so it can open emphasis but never close it:
  // 6000 openers stay unmatched.
  for (int i = 0; i < 3000; ++i) links += "*a **b ";
  EXPECT_FALSE(build_docx_blocks(links).empty());
}

}  // namespace
}  // namespace talvo
