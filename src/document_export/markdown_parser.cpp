/*
 * Configures cmark in one place, so that the tree and the HTML come from the same grammar. Each
 * call makes a fresh parser, feeds it the whole text and finishes it; one function hands the tree
 * to the caller, the other renders it and frees it.
 */
#include "document_export/markdown_parser.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdlib>

namespace talvo {
namespace {

// Raw HTML passes into the page; the PDF engine runs no script and loads nothing.
constexpr int kOptions = CMARK_OPT_UNSAFE;

struct ParserDeleter {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};

std::unique_ptr<cmark_parser, ParserDeleter> make_parser() {
  // Must run before the lookups below: an unregistered name is not found, and the loop would skip
  // it silently.
  cmark_gfm_core_extensions_ensure_registered();
  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(kOptions));
  for (const char* name : {"table", "strikethrough", "tasklist"})
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), extension);
  return parser;
}

}  // namespace

void MarkdownTreeDeleter::operator()(cmark_node* node) const { cmark_node_free(node); }

MarkdownTree parse_markdown(std::string_view markdown) {
  auto parser = make_parser();
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  // Ownership of the root passes to the caller, and the tree stays valid after the parser is freed
  // on return.
  return MarkdownTree(cmark_parser_finish(parser.get()));
}

std::string render_markdown_html(std::string_view markdown) {
  auto parser = make_parser();
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  MarkdownTree tree(cmark_parser_finish(parser.get()));
  // The extension list belongs to the parser, which therefore has to live until rendering is done.
  char* html = cmark_render_html(tree.get(), kOptions, cmark_parser_get_syntax_extensions(parser.get()));
  std::string text(html ? html : "");
  // cmark allocates the rendered text with malloc by default, so it is released with free once
  // copied.
  std::free(html);
  return text;
}

}  // namespace talvo
