#pragma once
// The Markdown parser both export routes share: CommonMark with exactly the table,
// strikethrough and task-list extensions, raw HTML kept.
#include <memory>
#include <string>
#include <string_view>

struct cmark_node;

namespace talvo {

struct MarkdownTreeDeleter {
  void operator()(cmark_node* node) const;
};

// The parsed document; its nodes carry the extensions that made them.
using MarkdownTree = std::unique_ptr<cmark_node, MarkdownTreeDeleter>;

MarkdownTree parse_markdown(std::string_view markdown);

// The parser's own HTML rendering of `markdown`, with the extensions' HTML forms.
std::string render_markdown_html(std::string_view markdown);

}  // namespace talvo
