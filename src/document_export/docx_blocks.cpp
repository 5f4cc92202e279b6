#include "document_export/docx_blocks.hpp"

#include <cstddef>

#include "document_export/markdown_events.hpp"
#include "text/unicode_space.hpp"

namespace talvo {
namespace {

using Kind = MarkdownEventKind;
using Container = MarkdownContainer;

// Quotes and lists nested deeper than this are read as if transparent: their text stays,
// and neither this reader nor the DOCX renderer recurses without bound.
constexpr int kMaxNesting = 100;

// The formatting in force while inline content is read.
struct InlineStyle {
  std::optional<std::string> link;
  bool bold = false;
  bool italic = false;
  bool strikethrough = false;
  bool code = false;
};

void push_inline_span(InlineSpans& spans, const InlineStyle& style, std::string text) {
  if (text.empty()) return;
  spans.push_back({std::move(text), style.link, style.bold, style.italic, style.strikethrough, style.code});
}

// Reads the events front to back. Every container's content is read up to its own end,
// which the parser's tree guarantees is the first end not taken by a nested container.
class BlockReader {
 public:
  explicit BlockReader(const std::vector<MarkdownEvent>& events) : events_(events) {}

  // Blocks up to the end of the enclosing container (or of the events), which is taken.
  DocBlocks blocks(int depth) {
    DocBlocks out;
    while (pos_ < events_.size()) {
      const MarkdownEvent& event = events_[pos_++];
      switch (event.kind) {
        case Kind::End:
          return out;
        case Kind::Start:
          start_block(event, depth, out);
          break;
        case Kind::Text:
          if (!text::trim_unicode_space(event.text).empty()) out.push_back({ParagraphBlock{{plain_span(event.text)}}});
          break;
        case Kind::Rule:
          out.push_back({RuleBlock{}});
          break;
        default:
          break;  // inline code, breaks, raw HTML, task markers
      }
    }
    return out;
  }

 private:
  void start_block(const MarkdownEvent& event, int depth, DocBlocks& out) {
    switch (event.container) {
      case Container::Paragraph:
        out.push_back({ParagraphBlock{spans({})}});
        return;
      case Container::Heading:
        out.push_back({HeadingBlock{event.level, spans({})}});
        return;
      case Container::CodeBlock:
        out.push_back({CodeBlock{code_text()}});
        return;
      case Container::Table:
        out.push_back({table()});
        return;
      case Container::BlockQuote:
        if (depth < kMaxNesting) {
          out.push_back({QuoteBlock{blocks(depth + 1)}});
          return;
        }
        break;
      case Container::List:
        if (depth < kMaxNesting) {
          out.push_back({list(event, depth)});
          return;
        }
        break;
      default:
        break;
    }
    // Transparent: the container's blocks join the current list.
    DocBlocks inner = blocks(depth);
    for (DocBlock& block : inner) out.push_back(std::move(block));
  }

  // Spans up to the end of the enclosing container, which is taken. Nested containers are
  // kept on a stack of styles rather than by recursion.
  InlineSpans spans(InlineStyle base) {
    InlineSpans out;
    std::vector<InlineStyle> styles{std::move(base)};
    while (pos_ < events_.size()) {
      const MarkdownEvent& event = events_[pos_++];
      const InlineStyle& style = styles.back();
      switch (event.kind) {
        case Kind::Start:
          styles.push_back(nested(style, event));
          break;
        case Kind::End:
          styles.pop_back();
          if (styles.empty()) return out;
          break;
        case Kind::Text:
          push_inline_span(out, style, event.text);
          break;
        case Kind::Code: {
          InlineStyle code = style;
          code.code = true;
          push_inline_span(out, code, event.text);
          break;
        }
        case Kind::SoftBreak:
          push_inline_span(out, style, " ");
          break;
        case Kind::HardBreak:
          push_inline_span(out, style, "\n");
          break;
        case Kind::TaskMarker:
          push_inline_span(out, style, event.checked ? "[x] " : "[ ] ");
          break;
        default:
          break;  // raw HTML, rules
      }
    }
    return out;
  }

  static InlineStyle nested(InlineStyle style, const MarkdownEvent& start) {
    switch (start.container) {
      case Container::Emphasis:
        style.italic = true;
        break;
      case Container::Strong:
        style.bold = true;
        break;
      case Container::Strikethrough:
        style.strikethrough = true;
        break;
      case Container::Link:
      case Container::Image:
        style.link = start.text;
        break;
      default:
        break;
    }
    return style;
  }

  // The code block's text, up to its end.
  std::string code_text() {
    std::string text;
    for (int open = 1; pos_ < events_.size() && open > 0;) {
      const MarkdownEvent& event = events_[pos_++];
      if (event.kind == Kind::Start) ++open;
      if (event.kind == Kind::End) --open;
      if (event.kind == Kind::Text || event.kind == Kind::Code) text += event.text;
      if (event.kind == Kind::SoftBreak || event.kind == Kind::HardBreak) text += '\n';
    }
    return text;
  }

  ListBlock list(const MarkdownEvent& start, int depth) {
    ListBlock list{start.ordered, start.start, {}};
    while (pos_ < events_.size()) {
      const MarkdownEvent& event = events_[pos_++];
      if (event.kind == Kind::End) break;
      if (event.kind == Kind::Start && event.container == Container::Item)
        list.items.push_back(blocks(depth + 1));
      else if (event.kind == Kind::Start)
        skip_container();
    }
    return list;
  }

  TableBlock table() {
    TableBlock table;
    while (pos_ < events_.size()) {
      const MarkdownEvent& event = events_[pos_++];
      if (event.kind == Kind::End) break;
      if (event.kind != Kind::Start) continue;
      if (event.container == Container::TableHead || event.container == Container::TableRow)
        table.rows.push_back(table_row());
      else
        skip_container();
    }
    return table;
  }

  std::vector<InlineSpans> table_row() {
    std::vector<InlineSpans> cells;
    while (pos_ < events_.size()) {
      const MarkdownEvent& event = events_[pos_++];
      if (event.kind == Kind::End) break;
      if (event.kind != Kind::Start) continue;
      if (event.container == Container::TableCell)
        cells.push_back(spans({}));
      else
        skip_container();
    }
    return cells;
  }

  // Passes over the rest of a container whose start was just read.
  void skip_container() {
    for (int open = 1; pos_ < events_.size() && open > 0; ++pos_) {
      if (events_[pos_].kind == Kind::Start) ++open;
      if (events_[pos_].kind == Kind::End) --open;
    }
  }

  const std::vector<MarkdownEvent>& events_;
  std::size_t pos_ = 0;
};

}  // namespace

DocBlocks build_docx_blocks(std::string_view markdown) {
  const std::vector<MarkdownEvent> events = markdown_events(markdown);
  BlockReader reader(events);
  return reader.blocks(0);
}

}  // namespace talvo
