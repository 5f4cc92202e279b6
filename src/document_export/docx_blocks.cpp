#include "document_export/docx_blocks.hpp"

#include <cstddef>

#include "document_export/markdown_events.hpp"
#include "text/unicode_space.hpp"

namespace talvo {
namespace {

using Kind = MarkdownEventKind;
using Container = MarkdownContainer;

// Quotes and lists nested deeper than this are read as if transparent: their text stays,
// and the model stays shallow enough for the DOCX renderer's recursion.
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
// Quotes, lists and items are kept on an explicit stack, so no input nests the stack.
class BlockReader {
 public:
  explicit BlockReader(const std::vector<MarkdownEvent>& events) : events_(events) {}

  DocBlocks document() {
    std::vector<Frame> stack(1);
    int depth = 0;  // quotes and lists open
    while (pos_ < events_.size()) {
      const MarkdownEvent& event = events_[pos_++];
      Frame& top = stack.back();
      if (top.kind == FrameKind::List) {
        // Between items only the items count.
        if (event.kind == Kind::End) {
          close(stack, depth);
        } else if (event.kind == Kind::Start && event.container == Container::Item) {
          stack.push_back(Frame{FrameKind::Item});
        } else if (event.kind == Kind::Start) {
          skip_container();
        }
        continue;
      }
      switch (event.kind) {
        case Kind::End:
          if (top.transparent > 0)
            --top.transparent;
          else if (stack.size() > 1)
            close(stack, depth);
          break;
        case Kind::Start:
          start_block(event, stack, depth);
          break;
        case Kind::Text:
          if (!text::trim_unicode_space(event.text).empty())
            top.blocks.push_back({ParagraphBlock{{plain_span(event.text)}}});
          break;
        case Kind::Rule:
          top.blocks.push_back({RuleBlock{}});
          break;
        default:
          break;  // inline code, breaks, raw HTML, task markers
      }
    }
    while (stack.size() > 1) close(stack, depth);
    return std::move(stack.front().blocks);
  }

 private:
  enum class FrameKind { Blocks, Quote, List, Item };

  // A container being read. Containers read as transparent are only counted: their
  // blocks join the frame's own.
  struct Frame {
    explicit Frame(FrameKind frame_kind = FrameKind::Blocks) : kind(frame_kind) {}
    FrameKind kind;
    DocBlocks blocks;  // Blocks, Quote, Item
    ListBlock list;    // List
    std::size_t transparent = 0;
  };

  // Ends the frame on top: its block joins the frame below.
  static void close(std::vector<Frame>& stack, int& depth) {
    Frame done = std::move(stack.back());
    stack.pop_back();
    Frame& parent = stack.back();
    switch (done.kind) {
      case FrameKind::Quote:
        parent.blocks.push_back({QuoteBlock{std::move(done.blocks)}});
        --depth;
        break;
      case FrameKind::List:
        parent.blocks.push_back({std::move(done.list)});
        --depth;
        break;
      case FrameKind::Item:
        parent.list.items.push_back(std::move(done.blocks));
        break;
      case FrameKind::Blocks:
        break;
    }
  }

  void start_block(const MarkdownEvent& event, std::vector<Frame>& stack, int& depth) {
    DocBlocks& out = stack.back().blocks;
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
          stack.push_back(Frame{FrameKind::Quote});
          ++depth;
          return;
        }
        break;
      case Container::List:
        if (depth < kMaxNesting) {
          Frame list{FrameKind::List};
          list.list = ListBlock{event.ordered, event.start, {}};
          stack.push_back(std::move(list));
          ++depth;
          return;
        }
        break;
      default:
        break;
    }
    // Transparent: the container's blocks join the current list.
    ++stack.back().transparent;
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
  return reader.document();
}

}  // namespace talvo
