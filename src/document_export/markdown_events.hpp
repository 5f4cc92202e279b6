#pragma once
// The parser's tree as one flat list of events in document order: the form the DOCX
// blocks are read from.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvo {

enum class MarkdownContainer {
  Paragraph,
  Heading,
  BlockQuote,
  CodeBlock,
  HtmlBlock,
  List,
  Item,
  Table,
  TableHead,
  TableRow,
  TableCell,
  Emphasis,
  Strong,
  Strikethrough,
  Link,
  Image,
};

enum class MarkdownEventKind { Start, End, Text, Code, Html, SoftBreak, HardBreak, Rule, TaskMarker };

struct MarkdownEvent {
  MarkdownEventKind kind = MarkdownEventKind::Text;
  MarkdownContainer container = MarkdownContainer::Paragraph;  // Start and End only
  int level = 0;                                               // Heading
  bool ordered = false;                                        // List
  std::uint32_t start = 1;                                     // ordered List
  bool checked = false;                                        // TaskMarker
  std::string text;                                            // Text, Code, Html; a Link's or an Image's URL
};

// Every event of `markdown`. Unlike the parser's HTML, the content of a tight list item
// keeps its paragraph, so its inline formatting survives; a task item's marker is the
// first event of its first paragraph.
std::vector<MarkdownEvent> markdown_events(std::string_view markdown);

}  // namespace talvo
