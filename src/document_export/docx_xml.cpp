#include "document_export/docx_xml.hpp"

#include <cstdint>

#include "text/utf8.hpp"

namespace talvo::docx {
namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kHyperlinkType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

bool allowed_in_xml(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends `text` escaped for element content or a quoted attribute.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t run = 0;  // start of the bytes still to copy
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Plain ASCII is the bulk of any document: copied as it stands, in runs.
    if (byte >= 0x20 && byte < 0x80 && byte != '&' && byte != '<' && byte != '>' && byte != '"') {
      ++i;
      continue;
    }
    if (byte >= 0x80) {
      char32_t c = 0;
      const std::size_t n = text::decode_utf8(text, i, c);
      if (n != 0 && allowed_in_xml(c)) {
        i += n;
        continue;
      }
      out.append(text.substr(run, i - run));
      i += n == 0 ? 1 : n;  // ill-formed bytes are dropped like forbidden characters
      run = i;
      continue;
    }
    out.append(text.substr(run, i - run));
    switch (byte) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\r':
        out += "&#13;";  // kept, not folded into a line feed by a reader
        break;
      case '\t':
      case '\n':
        out += static_cast<char>(byte);
        break;
      default:
        break;  // other control characters are forbidden
    }
    run = ++i;
  }
  out.append(text.substr(run));
}

class Xml {
 public:
  explicit Xml(std::size_t capacity = 0) {
    out_.reserve(capacity);
    out_ += kDeclaration;
  }

  Xml& open(std::string_view name) {
    out_ += '<';
    out_ += name;
    return *this;
  }
  Xml& attr(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    append_escaped(out_, value);
    out_ += '"';
    return *this;
  }
  Xml& attr(std::string_view name, long long value) { return attr(name, std::to_string(value)); }
  Xml& close() {
    out_ += '>';
    return *this;
  }
  Xml& empty() {
    out_ += "/>";
    return *this;
  }
  Xml& end(std::string_view name) {
    out_ += "</";
    out_ += name;
    out_ += '>';
    return *this;
  }
  // <name w:val="value"/>
  Xml& val(std::string_view name, std::string_view value) { return open(name).attr("w:val", value).empty(); }
  Xml& val(std::string_view name, long long value) { return val(name, std::to_string(value)); }
  Xml& text(std::string_view text) {
    append_escaped(out_, text);
    return *this;
  }

  std::string finish() && { return std::move(out_); }

 private:
  std::string out_;
};

void shading(Xml& x, const std::string& fill) {
  x.open("w:shd").attr("w:val", "clear").attr("w:color", "auto").attr("w:fill", fill).empty();
}

void run_properties(Xml& x, const RunProperties& p) {
  x.open("w:rPr").close();
  if (p.fonts) {
    const std::string& f = p.fonts->name;
    x.open("w:rFonts").attr("w:ascii", f).attr("w:hAnsi", f).attr("w:eastAsia", f).attr("w:cs", f).empty();
  }
  if (p.bold) x.open("w:b").empty().open("w:bCs").empty();
  if (p.italic) x.open("w:i").empty().open("w:iCs").empty();
  if (p.strike) x.open("w:strike").empty();
  if (p.color) x.val("w:color", *p.color);
  if (p.size) x.val("w:sz", *p.size).val("w:szCs", *p.size);
  if (p.underline_single) x.val("w:u", "single");
  if (p.shading_fill) shading(x, *p.shading_fill);
  x.end("w:rPr");
}

// A run's text, with line feeds as breaks and tabs as tabs.
void run_text(Xml& x, std::string_view text) {
  std::size_t begin = 0;
  auto flush = [&](std::size_t end) {
    if (end > begin)
      x.open("w:t").attr("xml:space", "preserve").close().text(text.substr(begin, end - begin)).end("w:t");
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\t' && c != '\r') continue;
    flush(i);
    begin = i + 1;
    if (c == '\t')
      x.open("w:tab").empty();
    else if (c == '\n' || i + 1 == text.size() || text[i + 1] != '\n')
      x.open("w:br").empty();
  }
  flush(text.size());
}

void run(Xml& x, const Run& r) {
  x.open("w:r").close();
  run_properties(x, r.properties);
  run_text(x, r.text);
  x.end("w:r");
}

void paragraph(Xml& x, const Paragraph& p, std::vector<std::string>& hyperlinks) {
  x.open("w:p").close().open("w:pPr").close().val("w:pStyle", p.style);
  if (p.numbering)
    x.open("w:numPr").close().val("w:ilvl", p.numbering->level).val("w:numId", p.numbering->instance).end("w:numPr");
  x.end("w:pPr");
  for (const auto& item : p.content) {
    if (const Run* r = std::get_if<Run>(&item)) {
      run(x, *r);
      continue;
    }
    const Hyperlink& link = std::get<Hyperlink>(item);
    hyperlinks.push_back(link.url);
    x.open("w:hyperlink").attr("r:id", "rIdH" + std::to_string(hyperlinks.size())).close();
    run(x, link.run);
    x.end("w:hyperlink");
  }
  x.end("w:p");
}

void table(Xml& x, const Table& t, std::vector<std::string>& hyperlinks) {
  x.open("w:tbl").close().open("w:tblPr").close();
  x.open("w:tblW").attr("w:w", t.width).attr("w:type", "dxa").empty();
  x.val("w:jc", "left");
  x.open("w:tblBorders").close();
  for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"})
    x.open(side).attr("w:val", "single").attr("w:sz", 2).attr("w:space", 0).attr("w:color", "000000").empty();
  x.end("w:tblBorders");
  x.open("w:tblCellMar").close();
  const CellMargins& m = t.cell_margins;
  x.open("w:top").attr("w:w", m.top).attr("w:type", "dxa").empty();
  x.open("w:left").attr("w:w", m.left).attr("w:type", "dxa").empty();
  x.open("w:bottom").attr("w:w", m.bottom).attr("w:type", "dxa").empty();
  x.open("w:right").attr("w:w", m.right).attr("w:type", "dxa").empty();
  x.end("w:tblCellMar").end("w:tblPr");
  x.open("w:tblGrid").close();
  for (int w : t.grid) x.open("w:gridCol").attr("w:w", w).empty();
  x.end("w:tblGrid");
  for (const TableRow& row : t.rows) {
    x.open("w:tr").close();
    if (row.cant_split) x.open("w:trPr").close().open("w:cantSplit").empty().end("w:trPr");
    for (const TableCell& cell : row.cells) {
      x.open("w:tc").close().open("w:tcPr").close();
      x.open("w:tcW").attr("w:w", cell.width).attr("w:type", "dxa").empty();
      if (cell.shading_fill) shading(x, *cell.shading_fill);
      x.end("w:tcPr");
      paragraph(x, cell.paragraph, hyperlinks);
      x.end("w:tc");
    }
    x.end("w:tr");
  }
  x.end("w:tbl");
}

void section(Xml& x, const Section& s) {
  x.open("w:sectPr").close();
  x.open("w:pgSz").attr("w:w", s.page_width).attr("w:h", s.page_height).empty();
  x.open("w:pgMar")
      .attr("w:top", s.margin_top)
      .attr("w:right", s.margin_right)
      .attr("w:bottom", s.margin_bottom)
      .attr("w:left", s.margin_left)
      .attr("w:header", s.header)
      .attr("w:footer", s.footer)
      .attr("w:gutter", s.gutter)
      .empty();
  x.end("w:sectPr");
}

void style(Xml& x, const ParagraphStyle& s) {
  x.open("w:style").attr("w:type", "paragraph").attr("w:styleId", s.id).close();
  x.val("w:name", s.name);
  if (s.quick_format) x.open("w:qFormat").empty();
  x.open("w:pPr").close();
  if (s.spacing.before || s.spacing.after || s.spacing.line) {
    x.open("w:spacing");
    if (s.spacing.before) x.attr("w:before", *s.spacing.before);
    if (s.spacing.after) x.attr("w:after", *s.spacing.after);
    if (s.spacing.line) x.attr("w:line", *s.spacing.line).attr("w:lineRule", "auto");
    x.empty();
  }
  if (s.indent_left) x.open("w:ind").attr("w:left", *s.indent_left).empty();
  if (s.outline_level) x.val("w:outlineLvl", *s.outline_level);
  x.end("w:pPr");
  run_properties(x, s.run);
  x.end("w:style");
}

// A little more than the body's XML takes, so that its text is written once, never moved:
// a run's properties and tags are about 250 bytes beside its text.
std::size_t body_capacity(const Document& document) {
  std::size_t bytes = 4096;
  const auto of_paragraph = [&](const Paragraph& p) {
    bytes += 160;
    for (const auto& item : p.content) {
      const Run* r = std::get_if<Run>(&item);
      if (!r) r = &std::get<Hyperlink>(item).run, bytes += 64;
      bytes += 300 + r->text.size() + r->text.size() / 8;
    }
  };
  for (const BodyElement& element : document.body) {
    if (const Paragraph* p = std::get_if<Paragraph>(&element)) {
      of_paragraph(*p);
      continue;
    }
    const Table& t = std::get<Table>(element);
    bytes += 1024 + 32 * t.grid.size();
    for (const TableRow& row : t.rows) {
      bytes += 64;
      for (const TableCell& cell : row.cells) bytes += 160, of_paragraph(cell.paragraph);
    }
  }
  return bytes;
}

}  // namespace

std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::string document_xml(const Document& document, std::vector<std::string>& hyperlinks) {
  Xml x(body_capacity(document));
  x.open("w:document").attr("xmlns:w", kMainNamespace).attr("xmlns:r", kRelationshipsNamespace).close();
  x.open("w:body").close();
  for (const BodyElement& element : document.body) {
    if (const Paragraph* p = std::get_if<Paragraph>(&element))
      paragraph(x, *p, hyperlinks);
    else
      table(x, std::get<Table>(element), hyperlinks);
  }
  section(x, document.section);
  x.end("w:body").end("w:document");
  return std::move(x).finish();
}

std::string styles_xml(const Document& document) {
  Xml x;
  x.open("w:styles").attr("xmlns:w", kMainNamespace).close();
  for (const ParagraphStyle& s : document.styles) style(x, s);
  x.end("w:styles");
  return std::move(x).finish();
}

std::string numbering_xml(const Document& document) {
  Xml x;
  x.open("w:numbering").attr("xmlns:w", kMainNamespace).close();
  // Every abstract numbering comes before the first instance.
  for (const AbstractNumbering& a : document.abstract_numberings) {
    x.open("w:abstractNum").attr("w:abstractNumId", a.id).close();
    for (std::size_t i = 0; i < a.levels.size(); ++i) {
      const NumberingLevel& l = a.levels[i];
      x.open("w:lvl").attr("w:ilvl", static_cast<long long>(i)).close();
      x.val("w:start", l.start).val("w:numFmt", l.format).val("w:lvlText", l.text).val("w:lvlJc", l.justification);
      x.open("w:pPr").close().open("w:ind").attr("w:left", l.indent_left).attr("w:hanging", l.hanging).empty();
      x.end("w:pPr").end("w:lvl");
    }
    x.end("w:abstractNum");
  }
  for (const NumberingInstance& n : document.numbering_instances) {
    x.open("w:num").attr("w:numId", n.id).close().val("w:abstractNumId", n.abstract_id);
    if (n.start_override)
      x.open("w:lvlOverride")
          .attr("w:ilvl", n.start_override->level)
          .close()
          .val("w:startOverride", static_cast<long long>(n.start_override->start))
          .end("w:lvlOverride");
    x.end("w:num");
  }
  x.end("w:numbering");
  return std::move(x).finish();
}

std::string document_relationships_xml(const std::vector<std::string>& hyperlinks) {
  Xml x;
  x.open("Relationships").attr("xmlns", "http://schemas.openxmlformats.org/package/2006/relationships").close();
  x.open("Relationship")
      .attr("Id", "rIdStyles")
      .attr("Type", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles")
      .attr("Target", "styles.xml")
      .empty();
  x.open("Relationship")
      .attr("Id", "rIdNumbering")
      .attr("Type", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering")
      .attr("Target", "numbering.xml")
      .empty();
  for (std::size_t i = 0; i < hyperlinks.size(); ++i)
    x.open("Relationship")
        .attr("Id", "rIdH" + std::to_string(i + 1))
        .attr("Type", kHyperlinkType)
        .attr("Target", hyperlinks[i])
        .attr("TargetMode", "External")
        .empty();
  x.end("Relationships");
  return std::move(x).finish();
}

std::string package_relationships_xml() {
  Xml x;
  x.open("Relationships").attr("xmlns", "http://schemas.openxmlformats.org/package/2006/relationships").close();
  x.open("Relationship")
      .attr("Id", "rId1")
      .attr("Type", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument")
      .attr("Target", "word/document.xml")
      .empty();
  x.end("Relationships");
  return std::move(x).finish();
}

std::string content_types_xml() {
  Xml x;
  x.open("Types").attr("xmlns", "http://schemas.openxmlformats.org/package/2006/content-types").close();
  x.open("Default")
      .attr("Extension", "rels")
      .attr("ContentType", "application/vnd.openxmlformats-package.relationships+xml")
      .empty();
  x.open("Default").attr("Extension", "xml").attr("ContentType", "application/xml").empty();
  const char* kPrefix = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  x.open("Override")
      .attr("PartName", "/word/document.xml")
      .attr("ContentType", std::string(kPrefix) + "document.main+xml")
      .empty();
  x.open("Override")
      .attr("PartName", "/word/styles.xml")
      .attr("ContentType", std::string(kPrefix) + "styles+xml")
      .empty();
  x.open("Override")
      .attr("PartName", "/word/numbering.xml")
      .attr("ContentType", std::string(kPrefix) + "numbering+xml")
      .empty();
  x.end("Types");
  return std::move(x).finish();
}

}  // namespace talvo::docx
