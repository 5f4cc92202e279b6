#pragma once
// The small document model the Word copy is written from: blocks whose text is held in
// spans that carry the inline formatting.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace talvo {

struct InlineSpan {
  std::string text;  // never empty
  std::optional<std::string> link;
  bool bold = false;
  bool italic = false;
  bool strikethrough = false;
  bool code = false;

  bool operator==(const InlineSpan&) const = default;
};

// A span of `text` without link or formatting.
inline InlineSpan plain_span(std::string text) {
  InlineSpan span;
  span.text = std::move(text);
  return span;
}

using InlineSpans = std::vector<InlineSpan>;

struct DocBlock;
using DocBlocks = std::vector<DocBlock>;

struct HeadingBlock {
  int level = 1;
  InlineSpans spans;
};
struct ParagraphBlock {
  InlineSpans spans;
};
struct QuoteBlock {
  DocBlocks blocks;
};
struct ListBlock {
  bool ordered = false;
  std::uint32_t start = 1;  // the first number of an ordered list
  std::vector<DocBlocks> items;
};
struct TableBlock {
  std::vector<std::vector<InlineSpans>> rows;  // the first row is the head
};
struct RuleBlock {};
struct CodeBlock {
  std::string text;
};

struct DocBlock {
  std::variant<HeadingBlock, ParagraphBlock, QuoteBlock, ListBlock, TableBlock, RuleBlock, CodeBlock> content;
};

// The blocks of `markdown`, read from the parser's events with the tables, strikethrough
// and task-list extensions.
DocBlocks build_docx_blocks(std::string_view markdown);

}  // namespace talvo
