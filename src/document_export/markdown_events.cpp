/*
 * Flattens the cmark tree into events by walking it once with the library's iterator. Nodes that
 * container_of recognises give a Start when entered and an End when left, with their children's
 * events between; other nodes go to push_leaf on entry. The boundary function copies node data
 * such as heading levels and URLs into the events, so the result owns its strings and outlives the
 * tree. Task markers are added during the walk, because cmark keeps the checkbox on the item and
 * not as a child node.
 */
#include "document_export/markdown_events.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <memory>
#include <optional>

#include "document_export/markdown_parser.hpp"

namespace talvo {
namespace {

using Kind = MarkdownEventKind;
using Container = MarkdownContainer;

// A node without a literal yields an empty string, since building a std::string from a null
// pointer is undefined.
std::string literal_of(cmark_node* node) {
  const char* text = cmark_node_get_literal(node);
  return text ? text : "";
}

bool has_type(cmark_node* node, const char* type) { return std::strcmp(cmark_node_get_type_string(node), type) == 0; }

// A task item keeps the core item type and differs from a plain one by the name its extension
// reports. A null node gives false, so a parent can be passed unchecked.
bool is_task_item(cmark_node* node) {
  return node && cmark_node_get_type(node) == CMARK_NODE_ITEM && has_type(node, "tasklist");
}

// The container a node opens, or nothing for leaves and transparent nodes.
std::optional<Container> container_of(cmark_node* node) {
  // Extension node types are registered at run time and cannot be case labels, so these nodes are
  // told apart by name. Task items carry an extension too, but are let through to the switch to
  // become ordinary Items.
  if (cmark_node_get_syntax_extension(node) && cmark_node_get_type(node) != CMARK_NODE_ITEM) {
    if (has_type(node, "table")) return Container::Table;
    if (has_type(node, "table_header")) return Container::TableHead;
    // A header row gives TableHead whether it shows by its type name above or by its flag here.
    if (has_type(node, "table_row"))
      return cmark_gfm_extensions_get_table_row_is_header(node) ? Container::TableHead : Container::TableRow;
    if (has_type(node, "table_cell")) return Container::TableCell;
    if (has_type(node, "strikethrough")) return Container::Strikethrough;
    // An unknown extension node gets no events of its own, yet the iterator still visits its
    // children, so their text is kept.
    return std::nullopt;
  }
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH:
      return Container::Paragraph;
    case CMARK_NODE_HEADING:
      return Container::Heading;
    case CMARK_NODE_BLOCK_QUOTE:
      return Container::BlockQuote;
    case CMARK_NODE_LIST:
      return Container::List;
    case CMARK_NODE_ITEM:
      return Container::Item;
    case CMARK_NODE_EMPH:
      return Container::Emphasis;
    case CMARK_NODE_STRONG:
      return Container::Strong;
    case CMARK_NODE_LINK:
      return Container::Link;
    case CMARK_NODE_IMAGE:
      return Container::Image;
    default:
      // The document root ends here as well as the leaves, so the list has no outermost Start and
      // End pair.
      return std::nullopt;
  }
}

MarkdownEvent event_of(Kind kind) {
  MarkdownEvent event;
  event.kind = kind;
  return event;
}

MarkdownEvent boundary(Kind kind, Container container, cmark_node* node) {
  MarkdownEvent event = event_of(kind);
  event.container = container;
  if (container == Container::Heading) event.level = cmark_node_get_heading_level(node);
  // An End repeats a heading's level but not a list's numbering or a link's URL, so a consumer
  // that needs those at the end must keep them from the Start.
  if (kind == Kind::End) return event;
  if (container == Container::List) {
    event.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    // CommonMark limits an ordered list's number to nine digits and allows no minus sign, so the
    // cast loses nothing; a list may start at 0.
    event.start = static_cast<std::uint32_t>(cmark_node_get_list_start(node));
  }
  if (container == Container::Link || container == Container::Image) {
    const char* url = cmark_node_get_url(node);
    event.text = url ? url : "";
  }
  return event;
}

MarkdownEvent leaf(Kind kind, std::string text = {}) {
  MarkdownEvent event = event_of(kind);
  event.text = std::move(text);
  return event;
}

MarkdownEvent task_marker(cmark_node* item) {
  MarkdownEvent event = event_of(Kind::TaskMarker);
  event.checked = cmark_gfm_extensions_get_tasklist_item_checked(item);
  return event;
}

// Leaves become one event, or a container holding their literal.
void push_leaf(std::vector<MarkdownEvent>& events, cmark_node* node) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_CODE_BLOCK:
      events.push_back(boundary(Kind::Start, Container::CodeBlock, node));
      // The whole block arrives as one Text event with its line breaks inside, unlike prose, where
      // a break is an event of its own. The fence's info string is not carried over.
      events.push_back(leaf(Kind::Text, literal_of(node)));
      events.push_back(boundary(Kind::End, Container::CodeBlock, node));
      return;
    case CMARK_NODE_HTML_BLOCK:
      events.push_back(boundary(Kind::Start, Container::HtmlBlock, node));
      events.push_back(leaf(Kind::Html, literal_of(node)));
      events.push_back(boundary(Kind::End, Container::HtmlBlock, node));
      return;
    case CMARK_NODE_THEMATIC_BREAK:
      events.push_back(leaf(Kind::Rule));
      return;
    case CMARK_NODE_TEXT:
      events.push_back(leaf(Kind::Text, literal_of(node)));
      return;
    case CMARK_NODE_CODE:
      events.push_back(leaf(Kind::Code, literal_of(node)));
      return;
    case CMARK_NODE_HTML_INLINE:
      events.push_back(leaf(Kind::Html, literal_of(node)));
      return;
    case CMARK_NODE_SOFTBREAK:
      events.push_back(leaf(Kind::SoftBreak));
      return;
    case CMARK_NODE_LINEBREAK:
      events.push_back(leaf(Kind::HardBreak));
      return;
    default:
      return;
  }
}

// Accepts null because an empty item has no first child to test.
bool is_paragraph(cmark_node* node) { return node && cmark_node_get_type(node) == CMARK_NODE_PARAGRAPH; }

struct IterDeleter {
  void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

}  // namespace

std::vector<MarkdownEvent> markdown_events(std::string_view markdown) {
  const MarkdownTree tree = parse_markdown(markdown);
  std::vector<MarkdownEvent> events;
  // About one event for every twelve bytes of prose: grown a few times at most, not twenty.
  events.reserve(markdown.size() / 12 + 16);
  // The tree is walked without recursion: nesting depth is the writer's, not the stack's.
  std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(tree.get()));
  // The iterator is declared after the tree and so is freed before it. It reports a leaf once, on
  // entry, and a node that can hold children on entry and again on exit.
  for (cmark_event_type e = cmark_iter_next(iter.get()); e != CMARK_EVENT_DONE; e = cmark_iter_next(iter.get())) {
    cmark_node* node = cmark_iter_get_node(iter.get());
    const auto container = container_of(node);
    if (!container) {
      // The entry test matters for the document root, which comes round a second time on exit.
      if (e == CMARK_EVENT_ENTER) push_leaf(events, node);
      continue;
    }
    cmark_node* parent = cmark_node_parent(node);
    // Compares with the item's first child so that later paragraphs of the same task item get no
    // second marker.
    const bool first_of_task = is_task_item(parent) && cmark_node_first_child(parent) == node;
    if (e == CMARK_EVENT_EXIT) {
      events.push_back(boundary(Kind::End, *container, node));
      continue;
    }
    events.push_back(boundary(Kind::Start, *container, node));
    // The marker follows the paragraph's Start and precedes its text: "- [x] done" gives Start
    // Item, Start Paragraph, TaskMarker, Text "done", then the two Ends.
    if (*container == Container::Paragraph && first_of_task) events.push_back(task_marker(parent));
    // Covers a task item that is empty or opens with another kind of block. It excludes the case
    // above, so a task item gets one marker either way.
    if (is_task_item(node) && !is_paragraph(cmark_node_first_child(node))) {
      // The marker needs a paragraph of its own to survive.
      events.push_back(boundary(Kind::Start, Container::Paragraph, node));
      events.push_back(task_marker(node));
      events.push_back(boundary(Kind::End, Container::Paragraph, node));
    }
  }
  return events;
}

}  // namespace talvo
