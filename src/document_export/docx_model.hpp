#pragma once
// The WordprocessingML document as the program sets it: only what the Word copy uses.
// Sizes in half-points; spacing, indentation, widths and margins in twentieths of a point.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace talvo::docx {

struct RunFonts {
  std::string name;  // the same font in the ASCII, high ANSI, East Asian and complex slots
};

struct RunProperties {
  std::optional<RunFonts> fonts;
  bool bold = false;
  bool italic = false;
  bool strike = false;
  std::optional<std::string> color;  // "RRGGBB"
  std::optional<int> size;           // also the complex-script size
  bool underline_single = false;
  std::optional<std::string> shading_fill;  // pattern clear, colour auto
};

struct Run {
  RunProperties properties;
  std::string text;  // a line feed is a break, a tab a tab
};

struct Hyperlink {
  std::string url;  // external target
  Run run;
};

struct NumberingReference {
  int instance = 0;
  int level = 0;
};

struct Paragraph {
  std::string style;
  std::optional<NumberingReference> numbering;
  std::vector<std::variant<Run, Hyperlink>> content;
};

struct TableCell {
  int width = 0;
  std::optional<std::string> shading_fill;
  Paragraph paragraph;
};

struct TableRow {
  bool cant_split = false;
  std::vector<TableCell> cells;
};

struct CellMargins {
  int top = 0, left = 0, bottom = 0, right = 0;
};

struct Table {
  int width = 0;
  std::vector<int> grid;
  CellMargins cell_margins;
  std::vector<TableRow> rows;
};

using BodyElement = std::variant<Paragraph, Table>;

struct Spacing {
  std::optional<int> before;
  std::optional<int> after;
  std::optional<int> line;  // with the rule "auto"
};

struct ParagraphStyle {
  std::string id;
  std::string name;
  bool quick_format = false;
  Spacing spacing;
  std::optional<int> indent_left;
  std::optional<int> outline_level;
  RunProperties run;
};

struct NumberingLevel {
  int start = 1;
  std::string format;  // "bullet", "decimal"
  std::string text;
  std::string justification;
  int indent_left = 0;
  int hanging = 0;
};

struct AbstractNumbering {
  int id = 0;
  std::vector<NumberingLevel> levels;
};

struct StartOverride {
  int level = 0;
  std::uint32_t start = 1;
};

struct NumberingInstance {
  int id = 0;
  int abstract_id = 0;
  std::optional<StartOverride> start_override;
};

struct Section {
  int page_width = 0, page_height = 0;
  int margin_top = 0, margin_right = 0, margin_bottom = 0, margin_left = 0;
  int header = 0, footer = 0, gutter = 0;
};

struct Document {
  Section section;
  std::vector<ParagraphStyle> styles;
  std::vector<AbstractNumbering> abstract_numberings;
  std::vector<NumberingInstance> numbering_instances;
  std::vector<BodyElement> body;
};

}  // namespace talvo::docx
