/*
 * Turns markdown into a Word document and writes it to a path. `build_docx` has
 * `build_docx_document` parse the text into blocks, set up the styles and list numberings, and let
 * a `Renderer` append paragraphs and tables to the body; the result is then packaged as bytes and
 * written. Paragraphs refer to styles and numberings only by id, so the ids defined in
 * `build_docx_document` must match those the `Renderer` uses. Ordered lists add further numbering
 * instances while the body is being rendered.
 */
#include "document_export/docx_export.hpp"

#include <algorithm>
#include <cmath>

#include "document_export/docx_package.hpp"
#include "document_export/export_file.hpp"

namespace talvo {
namespace {

using docx::Paragraph;
using docx::Run;

constexpr std::string_view kCodeFont = "Consolas";
constexpr std::string_view kCodeFill = "F3F3F3";
constexpr std::string_view kHeadFill = "F2F2F2";
constexpr std::string_view kLinkColor = "1155CC";
constexpr std::string_view kRuleColor = "DADCE0";
constexpr std::string_view kBodyStyle = "TalvoBody";
constexpr std::string_view kQuoteStyle = "TalvoQuote";
constexpr int kTableWidth = 9360;
constexpr int kBulletInstance = 11;
// Ordered lists each get a numbering instance of their own, numbered on from this one.
constexpr int kFirstOrderedListInstance = 13;
// `make_list_numbering` gives an instance the same id as its abstract numbering, so 11 and 12 are
// both taken as instance ids and the lists' own ones can start at 13.
constexpr int kDecimalAbstract = 12;
// Half-points, indexed by heading level minus one: level 1 is 40, or 20 points. Both the heading
// styles and the heading runs read this table, so the two agree.
constexpr int kHeadingSizes[] = {40, 32, 28, 24, 22, 22};

docx::RunProperties sized_font(std::string_view font, int size) {
  docx::RunProperties p;
  p.fonts = docx::RunFonts{std::string(font)};
  p.size = size;
  return p;
}

docx::ParagraphStyle make_heading_style(std::string id, std::string name, std::string_view font, int size,
                                        int outline_level, int before, int after) {
  docx::ParagraphStyle s;
  s.id = std::move(id);
  s.name = std::move(name);
  s.quick_format = true;
  // The line value is fixed, so the line height chosen for the export affects body and quote text
  // but not headings.
  s.spacing = {before, after, 276};
  s.outline_level = outline_level;
  s.run = sized_font(font, size);
  // The outline level counts from 0, so headings 1 and 2 are black and 3 to 6 grey.
  s.run.color = outline_level <= 1 ? "000000" : "434343";
  return s;
}

// Defines nine levels, 0 to 8, which is why `list` caps its level at 8. An ordered level 0 has the
// text "%1.", level 1 "%2."; the bullets repeat every three levels, so level 3 looks like level 0
// but is indented by 720 + 3 * 360 = 1800.
std::pair<docx::AbstractNumbering, docx::NumberingInstance> make_list_numbering(bool ordered, int id) {
  static const char* const kBullets[] = {"\u25CF", "\u25CB", "\u25AA"};
  docx::AbstractNumbering abstract{id, {}};
  for (int level = 0; level < 9; ++level)
    abstract.levels.push_back({1, ordered ? "decimal" : "bullet",
                               ordered ? "%" + std::to_string(level + 1) + "." : kBullets[level % 3], "left",
                               720 + 360 * level, 360});
  return {abstract, docx::NumberingInstance{id, id, std::nullopt}};
}

// Appends what the blocks become to the document's body.
class Renderer {
 public:
  // The document and the characters behind `font` are borrowed and must outlive the renderer.
  Renderer(docx::Document& document, std::string_view font, int body_size) : doc_(document), font_(font), body_size_(body_size) {}

  // `text_style` is the style of the paragraphs that carry text: the body's, or a quote's.
  void blocks(const DocBlocks& blocks, int depth, std::string_view text_style) {
    for (const DocBlock& block : blocks) one_block(block, depth, text_style);
  }

 private:
  void one_block(const DocBlock& block, int depth, std::string_view text_style) {
    std::visit(
        [&](const auto& b) {
          using T = std::decay_t<decltype(b)>;
          if constexpr (std::is_same_v<T, HeadingBlock>) {
            // The clamp keeps both the style id and the table index valid: a level of 0 becomes 1,
            // and 9 becomes 6.
            const int level = std::clamp(b.level, 1, 6);
            push(paragraph("TalvoHeading" + std::to_string(level), b.spans, kHeadingSizes[level - 1]));
          } else if constexpr (std::is_same_v<T, ParagraphBlock>) {
            push(paragraph(text_style, b.spans, body_size_));
          } else if constexpr (std::is_same_v<T, QuoteBlock>) {
            // No text style is passed on, since a quote sets its own, even within another quote or
            // a list.
            quote(b, depth);
          } else if constexpr (std::is_same_v<T, ListBlock>) {
            list(b, depth, text_style);
          } else if constexpr (std::is_same_v<T, TableBlock>) {
            // Cells use the body style wherever the table stands, inside a quote too.
            table(b);
          } else if constexpr (std::is_same_v<T, RuleBlock>) {
            Paragraph p{std::string(text_style), std::nullopt, {}};
            Run rule;
            rule.properties.color = std::string(kRuleColor);
            for (int i = 0; i < 24; ++i) rule.text += "\u2500";
            p.content.push_back(std::move(rule));
            push(std::move(p));
          } else {
            // The last branch takes the code block, the only type left. A new block type in the
            // variant would land here as well unless it gets a branch of its own above. The whole
            // text, line feeds included, stays in one run.
            Paragraph p{std::string(text_style), std::nullopt, {}};
            Run code{sized_font(kCodeFont, body_size_), b.text};
            code.properties.shading_fill = std::string(kCodeFill);
            p.content.push_back(std::move(code));
            push(std::move(p));
          }
        },
        block.content);
  }

  // Each run carries its font and size itself, and in Word such direct formatting wins over the
  // paragraph style. Changing a font or size in the styles alone would therefore not show in this
  // text.
  Paragraph paragraph(std::string_view style, const InlineSpans& spans, int size) const {
    Paragraph p{std::string(style), std::nullopt, {}};
    inline_runs(p, spans, size);
    return p;
  }

  void inline_runs(Paragraph& p, const InlineSpans& spans, int size) const {
    for (const InlineSpan& span : spans) {
      Run run{sized_font(span.code ? kCodeFont : font_, size), span.text};
      run.properties.bold = span.bold;
      run.properties.italic = span.italic;
      run.properties.strike = span.strikethrough;
      // Set before the link is looked at, so code inside a link keeps its font and fill and gains
      // the link's colour and underline.
      if (span.code) run.properties.shading_fill = std::string(kCodeFill);
      if (!span.link) {
        p.content.push_back(std::move(run));
        continue;
      }
      run.properties.color = std::string(kLinkColor);
      run.properties.underline_single = true;
      p.content.push_back(docx::Hyperlink{*span.link, std::move(run)});
    }
  }

  // Headings and paragraphs of a quote share one quote paragraph, a line feed between
  // them; its lists, code, rules, tables and nested quotes follow in place.
  void quote(const QuoteBlock& quote, int depth) {
    // The shared paragraph not yet in the body. A quote of heading A, paragraph B, a list and
    // paragraph C gives one paragraph "A", line feed, "B", then the list, then a second paragraph
    // "C".
    std::optional<Paragraph> open;
    bool wrote = false;
    // Spans already in the open paragraph, not blocks: children without spans leave it at 0, so
    // the paragraph does not begin with a line feed.
    std::size_t collected = 0;
    for (const DocBlock& child : quote.blocks) {
      const InlineSpans* spans = nullptr;
      if (const auto* h = std::get_if<HeadingBlock>(&child.content)) spans = &h->spans;
      if (const auto* p = std::get_if<ParagraphBlock>(&child.content)) spans = &p->spans;
      if (!spans) {
        // The collected text must go out before the child, or it would end up below a block it
        // precedes.
        if (open) push(std::move(*open));
        open.reset();
        collected = 0;
        one_block(child, depth, kQuoteStyle);
        wrote = true;
        continue;
      }
      if (!open) open = Paragraph{std::string(kQuoteStyle), std::nullopt, {}};
      InlineSpans joined;
      if (collected > 0) joined.push_back(plain_span("\n"));
      joined.insert(joined.end(), spans->begin(), spans->end());
      collected += spans->size();
      // A heading in a quote loses its heading style and size here and reads as ordinary quote
      // text.
      inline_runs(*open, joined, body_size_);
    }
    // A quote with no children still leaves one empty quote paragraph, so it does not vanish from
    // the document.
    if (open)
      push(std::move(*open));
    else if (!wrote)
      push(Paragraph{std::string(kQuoteStyle), std::nullopt, {}});
  }

  void list(const ListBlock& list, int depth, std::string_view text_style) {
    // Bullet lists all share one instance, as they have no count to restart.
    int instance = kBulletInstance;
    const int level = std::min(depth, 8);
    if (list.ordered) {
      // Each ordered list counts from its own first number.
      instance = next_ordered_instance_++;
      // An ordered list at depth 0 that starts at 3, if it is the first one met, adds instance 13
      // with level 0 overridden to start at 3.
      doc_.numbering_instances.push_back({instance, kDecimalAbstract, docx::StartOverride{level, list.start}});
    }
    for (const DocBlocks& item : list.items) {
      // Only the first paragraph directly in an item carries the number or bullet; later ones are
      // plain paragraphs, so one item does not count twice.
      bool numbered = false;
      for (const DocBlock& block : item) {
        const auto* p = std::get_if<ParagraphBlock>(&block.content);
        if (p && !numbered) {
          Paragraph paragraph_out = paragraph(text_style, p->spans, body_size_);
          paragraph_out.numbering = docx::NumberingReference{instance, level};
          push(std::move(paragraph_out));
          numbered = true;
        } else if (const auto* nested = std::get_if<ListBlock>(&block.content)) {
          // The parameter `list` hides the method of that name, hence `this->`. The extra depth
          // gives the nested list the next level.
          this->list(*nested, depth + 1, text_style);
        } else {
          one_block(block, depth + 1, text_style);
        }
      }
    }
  }

  void table(const TableBlock& table) {
    // Starting at 1 keeps the division below from dividing by zero when no row has a cell.
    std::size_t columns = 1;
    for (const auto& row : table.rows) columns = std::max(columns, row.size());
    // Whole units only: 4 columns get 2340 each, while 7 get 1337 and leave one unit over. The
    // test for too many columns also keeps the cast to `int` in range.
    const int width = columns > static_cast<std::size_t>(kTableWidth) ? 0 : kTableWidth / static_cast<int>(columns);
    docx::Table out;
    out.width = kTableWidth;
    out.grid.assign(columns, width);
    out.cell_margins = {80, 120, 80, 120};
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      docx::TableRow row{true, {}};
      // Runs to the widest row's count, so shorter rows are filled up with empty cells and every
      // row matches the grid.
      for (std::size_t c = 0; c < columns; ++c) {
        static const InlineSpans kEmpty;
        const InlineSpans& spans = c < table.rows[r].size() ? table.rows[r][c] : kEmpty;
        docx::TableCell cell{width, std::nullopt, paragraph(kBodyStyle, spans, body_size_)};
        if (r == 0) cell.shading_fill = std::string(kHeadFill);
        row.cells.push_back(std::move(cell));
      }
      out.rows.push_back(std::move(row));
    }
    if (table.rows.empty()) out.grid.assign(1, kTableWidth);
    doc_.body.push_back(std::move(out));
  }

  void push(Paragraph p) { doc_.body.push_back(std::move(p)); }

  docx::Document& doc_;
  std::string_view font_;
  int body_size_;  // half-points
  // Counts across the whole document, so one renderer must render all of it; a second one would
  // hand out the same ids again.
  int next_ordered_instance_ = kFirstOrderedListInstance;
};

}  // namespace

std::string_view docx_font_name(FontKind kind) { return font_kind_names(kind).docx_font; }

// Word sizes are in half-points: 11 points give 22, and 10.25 round up to 21, provided the clamp
// leaves them as they are.
int docx_body_size(const ExportStyle& style) {
  return static_cast<int>(std::lround(clamped_font_size(style.font_size) * 2.0f));
}

int docx_body_line(const ExportStyle& style) {
  return static_cast<int>(std::lround(clamped_line_height(style.line_height) * 240.0f));
}

docx::Document build_docx_document(std::string_view markdown, const ExportStyle& style) {
  const DocBlocks blocks = build_docx_blocks(markdown);
  const std::string_view font = docx_font_name(style.font_kind);
  const int hp = docx_body_size(style);
  const int line = docx_body_line(style);

  docx::Document doc;
  doc.section = {11906, 16838, 1440, 1440, 1440, 1440, 708, 708, 0};

  docx::ParagraphStyle body{std::string(kBodyStyle),   "Talvo Body", false,
                            {std::nullopt, 160, line}, std::nullopt, std::nullopt,
                            sized_font(font, hp)};
  doc.styles.push_back(body);
  // Space before and after each heading, by level from 0 like `kHeadingSizes`; all three need six
  // entries for the loop below.
  const int befores[] = {400, 360, 320, 280, 240, 200};
  const int afters[] = {120, 120, 80, 80, 60, 60};
  for (int i = 0; i < 6; ++i)
    doc.styles.push_back(make_heading_style("TalvoHeading" + std::to_string(i + 1),
                                            "Talvo Heading " + std::to_string(i + 1), font, kHeadingSizes[i], i,
                                            befores[i], afters[i]));
  // The values are matched to the fields by position, so a change in the field order of
  // `ParagraphStyle` must be followed here and in the body style.
  docx::ParagraphStyle quote{std::string(kQuoteStyle),  "Talvo Quote", false,
                             {std::nullopt, 160, line}, 420,           std::nullopt,
                             sized_font(font, hp)};
  quote.run.italic = true;
  quote.run.color = "555555";
  doc.styles.push_back(quote);

  // Bullets get id 11 and decimals 12, the ids `list` refers to. The per-list instances pushed
  // during rendering come after these two.
  for (const bool ordered : {false, true}) {
    auto [abstract, instance] = make_list_numbering(ordered, ordered ? kDecimalAbstract : kBulletInstance);
    doc.abstract_numberings.push_back(std::move(abstract));
    doc.numbering_instances.push_back(instance);
  }

  Renderer(doc, font, hp).blocks(blocks, 0, kBodyStyle);
  return doc;
}

Status<ExportError> build_docx(const std::string& path, std::string_view markdown, const ExportStyle& style,
                               os::FileSystem& fs) {
  // Packaging is finished in memory first, so a failure there leaves the target path untouched.
  auto bytes = docx::package_bytes(build_docx_document(markdown, style));
  if (!bytes) return fail(ExportError{std::string(kDocxGenerationError), std::move(bytes.error())});
  if (auto written = write_export_file(path, *bytes, fs); !written) {
    // Failing to create the file is reported as a write error with a message of its own; a failure
    // at a later stage counts as a generation error and carries just the system's text.
    if (written.error().stage == ExportFileStage::Create)
      return fail(ExportError{std::string(kExportWriteError),
                              "Impossible de créer la copie Word : " + written.error().os.text});
    return fail(ExportError{std::string(kDocxGenerationError), std::move(written.error().os.text)});
  }
  return Unit{};
}

}  // namespace talvo
