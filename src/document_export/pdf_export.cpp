/*
 * Builds a self-contained HTML page from Markdown and has the engine print it to a file. The
 * Markdown becomes body HTML, pdf_html_page puts a style sheet before it and marks table words
 * that are too wide, and export_pdf_page prints the page and stores the bytes. Building the page
 * and printing it are separate calls, so the same builder also serves the warm-up page. The page
 * geometry comes from pdf_page_setup both when words are measured and when the page is printed,
 * which keeps the two in step.
 */
#include "document_export/pdf_export.hpp"

#include <charconv>
#include <cmath>

#include "document_export/export_file.hpp"
#include "document_export/markdown_parser.hpp"
#include "document_export/pdf_table_words.hpp"
#include "text/ascii.hpp"

namespace talvo {
namespace {

// Must itself be a valid colour, since it is returned without passing the checks it stands in for.
constexpr std::string_view kDefaultTextColor = "#302c34";

// Lengths in em follow the clamped body size. The table word estimate repeats some of them as
// constants: the cell padding and borders, the list padding and the quote's padding and border. A
// change to those here needs the same change there, or words are marked against the wrong width.
constexpr std::string_view kFixedRules =
    "h1 { font-size: 2em; margin: 0 0 0.55em; }\n"
    "h2 { font-size: 1.55em; margin: 1.15em 0 0.45em; }\n"
    "h3 { font-size: 1.3em; margin: 1em 0 0.4em; }\n"
    "h4, h5, h6 { margin: 0.9em 0 0.35em; }\n"
    "p { margin: 0 0 0.8em; }\n"
    "ul, ol { margin: 0 0 0.85em; padding-left: 1.7em; }\n"
    "li { margin-bottom: 0.25em; }\n"
    "blockquote { margin: 0.9em 0; padding: 0.35em 0 0.35em 1em; border-left: 3px solid #9a7bb5; font-style: italic; "
    "}\n"
    "table { width: 100%; margin: 1em 0; border-collapse: collapse; }\n"
    "th, td { padding: 0.45em 0.55em; border: 1px solid #cec5b9; text-align: left; vertical-align: top; }\n"
    "th { font-weight: bold; }\n"
    "hr { margin: 1.35em 0; border: 0; border-top: 1px solid #cec5b9; }\n"
    "code { font-family: Consolas, 'Courier New', monospace; }\n"
    "pre { padding: 0.8em; white-space: pre-wrap; background: #f3f0eb; }\n"
    "a { color: #765b91; text-decoration: underline; }\n"
    // A word longer than the line (a URL, a hash) breaks anywhere rather than leave the
    // page. In a table that would let every column narrow to a letter, so a cell breaks
    // only the words marked as too long for any width the table can give them.
    "body { overflow-wrap: anywhere; }\n"
    "th, td { overflow-wrap: break-word; }\n"
    ".talvo-break { overflow-wrap: anywhere; }\n";

// The colour's contrast with white paper, as accessibility guidelines measure it.
double contrast_on_white(std::string_view color) {
  // Expects "#" and six valid hexadecimal digits, which pdf_text_color checks before calling.
  // Black gives 1.05 / 0.05 = 21 and white gives 1.05 / 1.05 = 1.
  double luminance = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    // Channel i takes characters 1 + 2i and 2 + 2i, so green (i = 1) is read from positions 3 and
    // 4; "80" gives 128 / 255, about 0.5.
    const double c = (text::hex_digit_value(color[1 + 2 * i]) * 16 + text::hex_digit_value(color[2 + 2 * i])) / 255.0;
    luminance += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return 1.05 / (luminance + 0.05);
}

}  // namespace

// The view outlives the temporary struct because it points at a string literal.
std::string_view pdf_font_families(FontKind kind) { return font_kind_names(kind).css_families; }

std::string pdf_text_color(std::string_view text_color) {
  // The length is tested first, so an empty string is not indexed. Short forms such as "#fff" and
  // named colours fall back to the default too.
  if (text_color.size() != 7 || text_color[0] != '#') return std::string(kDefaultTextColor);
  for (char c : text_color.substr(1))
    if (text::hex_digit_value(c) < 0) return std::string(kDefaultTextColor);
  // The editor's colour suits its own background; a light one (the dark theme's) would
  // not read on paper.
  if (contrast_on_white(text_color) < 4.5) return std::string(kDefaultTextColor);
  // What gets this far is copied into the style sheet as it is, which the checks on its shape make
  // possible.
  return std::string(text_color);
}

std::string css_number(float value) {
  char buffer[64];
  // to_chars ignores the locale, so the decimal sign is the point CSS needs. The result is not
  // tested because 64 characters hold any finite float in fixed form; 1.2f gives "1.2".
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, written.ptr);
}

std::string pdf_html_page(std::string_view body_html, const ExportStyle& style) {
  std::string page;
  page.reserve(body_html.size() + 1500);
  page += "<!doctype html>\n<html><head><meta charset=\"utf-8\"><style>\n";
  page += "body { font-family: ";
  page += pdf_font_families(style.font_kind);
  page += "; font-size: " + css_number(clamped_font_size(style.font_size));
  page += "pt; line-height: " + css_number(clamped_line_height(style.line_height));
  page += "; color: " + pdf_text_color(style.text_color) + "; }\n";
  // The fixed rules have a body rule as well; it sets a different property, so it adds to the one
  // above and does not replace it.
  page += kFixedRules;
  page += "</style></head><body>";
  // Takes the same clamped size as the style sheet above; with the raw size the estimate would
  // describe a different page from the one printed.
  page += mark_unfitting_table_words(body_html, clamped_font_size(style.font_size), pdf_page_setup());
  page += "</body></html>";
  return page;
}

// Going through pdf_html_page gives the sample the style sheet a document with this style will
// get. The bold, italic and code samples call on separate font faces.
std::string pdf_warm_up_page(const ExportStyle& style) {
  return pdf_html_page(
      "<h1>Aa</h1><h2>Aa</h2><p>Aa <strong>Aa</strong> <em>Aa</em> <code>Aa</code> <a>Aa</a></p>"
      "<blockquote><p>Aa</p></blockquote><ul><li>Aa</li></ul><pre><code>Aa</code></pre>"
      "<table><tr><th>Aa</th><td>Aa</td></tr></table><hr>",
      style);
}

// The side margins leave 210 - 20 - 20 = 170 mm for text, the width that tables are measured
// against.
PdfPageSetup pdf_page_setup() { return PdfPageSetup{210, 297, 20, 20, 20, 20}; }

std::string pdf_document_page(std::string_view markdown, const ExportStyle& style) {
  return pdf_html_page(render_markdown_html(markdown), style);
}

Status<ExportError> export_pdf_page(const std::string& path, std::string_view page, PdfEngine& engine,
                                    os::FileSystem& fs) {
  // Printing comes first, so a failure in the engine leaves the destination untouched.
  auto pdf = engine.print_html(page, pdf_page_setup());
  if (!pdf) return fail(ExportError{std::string(kPdfGenerationError), std::move(pdf.error())});
  // The error constant tells a failed write from a failed print, and the second text carries the
  // system's detail. Whether creating or writing the file failed is not passed on.
  if (auto written = write_export_file(path, *pdf, fs); !written)
    return fail(ExportError{std::string(kExportWriteError),
                            "Impossible de créer la copie exportée : " + written.error().os.text});
  return Unit{};
}

}  // namespace talvo
