/*
 * Estimates how wide the words in table cells are and wraps those that cannot fit in spans the
 * page's style sheet allows to break. One pass over the HTML separates tags from text, follows
 * indentation, bold and monospace, and files each word under a column of the innermost open table.
 * When a table closes, settle marks its widest words until the columns fit. The spans are inserted
 * after the pass, because words are stored as offsets into the original text. Widths are averages
 * in em and not real font metrics.
 */
#include "document_export/pdf_table_words.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "text/ascii.hpp"

namespace talvo {
namespace {

// An inch is 72 points or 25.4 mm, so 170 mm of text width is about 481.9 points.
constexpr double kPointsPerMm = 72.0 / 25.4;
// What a column needs besides its widest word: the cell's padding on both sides and its
// borders (the page's `th, td` rule).
constexpr double kCellExtraEm = 2 * 0.55 + 0.15;
// Equals the left padding of ul and ol in the page's style sheet.
constexpr double kListIndentEm = 1.7;
// The quote's 1em padding plus its 3px border. The border is 2.25 points, or 0.225em at the
// smallest size of 10 points, so 1.25 covers it.
constexpr double kQuoteIndentEm = 1.25;
// A word that may break anywhere still needs its widest letter.
constexpr double kBrokenWordEm = 1.1;
// Bold letters run wider than regular ones, so their estimate is scaled up by this.
constexpr double kBoldFactor = 1.07;

// Inline elements: a word goes on through them ("Ope<b>rato</b>r" is one word).
constexpr std::array<std::string_view, 29> kInline = {
    "a",   "abbr", "b",    "bdi", "bdo",  "cite", "code", "data",   "del",    "dfn",
    "em",  "font", "i",    "ins", "kbd",  "mark", "q",    "s",      "samp",   "small",
    "span", "strike", "strong", "sub", "sup", "time", "tt", "u", "var"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_alnum(char c) { return (c >= '0' && c <= '9') || text::is_ascii_letter(c); }

// Estimated advance of one byte of UTF-8 text, in em: the averages of the fonts the page's
// stacks find, rounded up (continuation bytes add nothing).
double letter_width_em(unsigned char c, bool mono) {
  // A multi-byte character is counted once, at its lead byte: "é" is two bytes and adds 0.61 + 0.
  if (c >= 0x80 && c < 0xC0) return 0;
  if (mono) return 0.61;
  if (c >= 0xE3) return 1.0;  // ideographs and other full-width letters
  if (c >= 'A' && c <= 'Z') return 0.74;
  return 0.61;
}

// A half-open range of byte offsets into the scanned HTML.
struct Segment {
  std::size_t begin;
  std::size_t end;
};

// "Ope<b>rato</b>r" has three segments but one width: the word is measured whole, while its spans
// must stay between the tags to keep the HTML well nested.
struct Word {
  std::vector<Segment> segments;  // its text between tags
  double width_em = 0;
  bool marked = false;
};

// Columns refer to words by index, because the vector that holds the words reallocates as it grows
// and would invalidate pointers.
struct Table {
  double available_em;
  std::vector<std::vector<std::size_t>> columns;  // the words of each column
  std::size_t next_column = 0;                   // in the current row
  std::ptrdiff_t cell_column = -1;               // of the open cell; -1 between cells
  bool header = false;
};

// Position after the tag that starts at `at` (quoted attribute values may hold ">").
std::size_t tag_end(std::string_view html, std::size_t at) {
  // Holds the quote character that opened a value, so an apostrophe inside double quotes does not
  // end it.
  char quote = 0;
  for (std::size_t i = at + 1; i < html.size(); ++i) {
    const char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return html.size();
}

// Position of "</name" from `from` on, any case; the end of the text when there is none.
std::size_t closing_tag(std::string_view html, std::size_t from, std::string_view name) {
  // The name must be given in lower case, since only the HTML side is lowered.
  for (std::size_t i = html.find("</", from); i != std::string_view::npos; i = html.find("</", i + 2)) {
    std::size_t k = 0;
    while (k < name.size() && i + 2 + k < html.size() && text::ascii_to_lower(html[i + 2 + k]) == name[k]) ++k;
    if (k == name.size()) return i;
  }
  return html.size();
}

// A span of "3" gives 3; a missing, zero or unreadable one gives 1, so a cell takes up at least
// one column.
std::size_t colspan_of(std::string_view tag) {
  std::string low(tag);
  std::transform(low.begin(), low.end(), low.begin(), text::ascii_to_lower);
  std::size_t at = low.find("colspan");
  if (at == std::string::npos) return 1;
  at += 7;
  while (at < low.size() && (is_space(low[at]) || low[at] == '=' || low[at] == '"' || low[at] == '\'')) ++at;
  // The bound stops reading after four digits, so "99999" becomes 9999. That limits how far the
  // column list can grow and rules out overflow.
  std::size_t span = 0;
  while (at < low.size() && low[at] >= '0' && low[at] <= '9' && span < 1000) span = span * 10 + (low[at++] - '0');
  return std::max<std::size_t>(span, 1);
}

class Scanner {
 public:
  Scanner(std::string_view html, double page_em) : html_(html), page_em_(page_em) {}

  std::string run() {
    std::size_t i = 0;
    while (i < html_.size()) {
      const char c = html_[i];
      if (c == '<' && i + 1 < html_.size() && (html_[i + 1] == '!' || html_[i + 1] == '?')) {
        end_word();
        const bool comment = html_.compare(i, 4, "<!--") == 0;
        const std::size_t end = comment ? html_.find("-->", i + 4) : std::string_view::npos;
        // Comments are skipped to "-->" because they may contain ">"; other declarations end like
        // a tag. An unclosed comment takes the rest of the text.
        i = comment ? (end == std::string_view::npos ? html_.size() : end + 3) : tag_end(html_, i);
      } else if (c == '<' && i + 1 < html_.size() && (is_alnum(html_[i + 1]) || html_[i + 1] == '/')) {
        // A "<" followed by anything else, as in "a < b", is not a tag and is measured as a letter
        // below.
        i = tag(i);
      } else if (c == '&') {
        // A character reference such as "&amp;" is measured as one letter but keeps all its bytes
        // in the word, so a span cannot cut through it. Without a closing semicolon within reach,
        // the ampersand alone is taken and the rest is read as plain letters.
        std::size_t end = i + 1;
        while (end < html_.size() && end - i < 12 && (is_alnum(html_[end]) || html_[end] == '#')) ++end;
        const std::size_t next = end < html_.size() && html_[end] == ';' ? end + 1 : i + 1;
        letters(i, next, 'a');
        i = next;
      } else if (is_space(c)) {
        end_word();
        ++i;
      } else {
        letters(i, i + 1, static_cast<unsigned char>(c));
        ++i;
      }
    }
    end_word();
    return marked_html();
  }

 private:
  std::size_t tag(std::size_t at) {
    const bool closing = html_[at + 1] == '/';
    std::size_t k = at + (closing ? 2 : 1);
    std::string name;
    while (k < html_.size() && is_alnum(html_[k])) name += text::ascii_to_lower(html_[k++]);
    const std::size_t end = tag_end(html_, at);
    // Runs before the table state changes below, so a word cannot carry over from one cell into
    // the next column.
    if (std::find(kInline.begin(), kInline.end(), name) == kInline.end()) end_word();
    const int step = closing ? -1 : 1;
    // The counters are depths because these tags nest. Stopping at zero keeps a stray closing tag
    // from cancelling a later opening one.
    if (name == "code" || name == "kbd" || name == "samp" || name == "tt" || name == "pre") mono_ = std::max(0, mono_ + step);
    if (name == "b" || name == "strong") bold_ = std::max(0, bold_ + step);
    if (name == "ul" || name == "ol") indent_em_ = std::max(0.0, indent_em_ + step * kListIndentEm);
    if (name == "blockquote") indent_em_ = std::max(0.0, indent_em_ + step * kQuoteIndentEm);
    if (name == "table") {
      if (!closing) {
        // The width is fixed when the table opens: at 12 points the page is about 40.2em wide, and
        // inside one list 38.5em remain.
        tables_.push_back(Table{page_em_ - indent_em_, {}});
      } else if (!tables_.empty()) {
        // Settling needs the table's columns, so it comes before the pop. The enclosing table, if
        // there is one, then resumes with its open cell unchanged.
        settle(tables_.back());
        tables_.pop_back();
      }
    } else if (!tables_.empty()) {
      Table& table = tables_.back();
      if (name == "tr") {
        table.cell_column = -1;
        if (!closing) table.next_column = 0;
      } else if (name == "td" || name == "th") {
        table.cell_column = -1;
        if (!closing) {
          // A spanning cell's words are filed under its first column. After a span of 3 at column
          // 0, the next cell starts at column 3.
          table.cell_column = static_cast<std::ptrdiff_t>(table.next_column);
          table.next_column += colspan_of(html_.substr(at, end - at));
          table.header = name == "th";
          // Guarantees that the open cell's column exists before letters indexes it. Columns
          // without words add nothing to the total in settle.
          if (table.columns.size() <= table.next_column) table.columns.resize(table.next_column + 1);
        }
      }
    }
    // Style and script contents are not visible text, so scanning resumes at their closing tag,
    // which is then handled as usual.
    if (!closing && (name == "style" || name == "script")) return closing_tag(html_, end, name);
    return end;
  }

  // Text from `begin` to `end` (one letter) belongs to the word under way, in a cell.
  void letters(std::size_t begin, std::size_t end, unsigned char first) {
    // Text outside a cell needs no marking, as the page's body rule already lets it break
    // anywhere.
    if (tables_.empty() || tables_.back().cell_column < 0) return;
    Table& table = tables_.back();
    // A word is created at its first letter, so runs of spaces and empty cells leave no empty
    // entries.
    if (!word_) {
      word_ = words_.size();
      words_.emplace_back();
      table.columns[static_cast<std::size_t>(table.cell_column)].push_back(*word_);
    }
    Word& word = words_[*word_];
    // Letters that touch extend the last segment; a tag in between starts a new one.
    if (!word.segments.empty() && word.segments.back().end == begin)
      word.segments.back().end = end;
    else
      word.segments.push_back({begin, end});
    // The bold factor applies once, even to a strong element inside a header cell.
    word.width_em += letter_width_em(first, mono_ > 0) * (bold_ > 0 || table.header ? kBoldFactor : 1.0);
  }

  void end_word() { word_.reset(); }

  // While the widest words of the columns cannot stand side by side, the widest of all
  // may break.
  void settle(const Table& table) {
    // Sorted copies leave the table as it was. Widest first means the next word to give way in a
    // column is the one after the last marked.
    std::vector<std::vector<std::size_t>> by_width = table.columns;
    for (auto& column : by_width)
      std::sort(column.begin(), column.end(),
                [&](std::size_t a, std::size_t b) { return words_[a].width_em > words_[b].width_em; });
    // For each column, the position of its widest word still whole; those before it are marked.
    std::vector<std::size_t> first(by_width.size(), 0);
    // A ten-letter lower-case word needs 6.1 + 1.25 = 7.35em. Once a column's words are all
    // marked, it still needs 1.1 + 1.25 = 2.35em.
    auto need = [&](std::size_t c) {
      const double widest = first[c] < by_width[c].size() ? words_[by_width[c][first[c]]].width_em : 0;
      return std::max(widest, kBrokenWordEm) + kCellExtraEm;
    };
    double total = 0;
    for (std::size_t c = 0; c < by_width.size(); ++c)
      if (!by_width[c].empty()) total += need(c);
    // With 40.2em available, words of 50 and 20 letters need 31.75 + 13.45 = 45.2em, so the longer
    // is marked. If the next in its column has 5 letters, that column falls to 4.3em, the total to
    // 17.75em, and the other column stays whole.
    while (total > table.available_em) {
      std::size_t widest = by_width.size();
      for (std::size_t c = 0; c < by_width.size(); ++c)
        if (first[c] < by_width[c].size() && (widest == by_width.size() || need(c) > need(widest))) widest = c;
      // With every word marked and the columns still too wide, nothing is left to give way, so the
      // loop must end here.
      if (widest == by_width.size()) break;
      // The old need has to come off before the next line advances the column, because need reads
      // the position that line changes.
      total -= need(widest);
      words_[by_width[widest][first[widest]++]].marked = true;
      total += need(widest);
    }
  }

  std::string marked_html() const {
    std::vector<std::pair<std::size_t, bool>> edges;  // position, opening
    for (const Word& word : words_)
      if (word.marked)
        for (const Segment& s : word.segments) {
          edges.emplace_back(s.begin, true);
          edges.emplace_back(s.end, false);
        }
    if (edges.empty()) return std::string(html_);
    // The copying below subtracts positions as unsigned numbers, so they must not decrease. At
    // equal positions a closing edge goes first, which keeps spans from overlapping.
    std::stable_sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : !a.second && b.second;
    });
    const std::string open = "<span class=\"" + std::string(kBreakAnywhereClass) + "\">";
    std::string out;
    out.reserve(html_.size() + edges.size() * 16);
    std::size_t at = 0;
    for (const auto& [position, opening] : edges) {
      // Copies the untouched text up to the edge, then the tag; the text after the last edge is
      // added once the loop ends.
      out.append(html_, at, position - at);
      out += opening ? open : std::string("</span>");
      at = position;
    }
    out.append(html_, at);
    return out;
  }

  // A view, so the caller's HTML must stay alive while the scanner runs.
  std::string_view html_;
  double page_em_;
  std::vector<Word> words_;
  // A stack of open tables, the innermost last.
  std::vector<Table> tables_;
  // Index into words_ of the word being read, empty between words.
  std::optional<std::size_t> word_;
  int mono_ = 0;
  int bold_ = 0;
  double indent_em_ = 0;
};

}  // namespace

std::string mark_unfitting_table_words(std::string_view html, float font_size_pt, const PdfPageSetup& page) {
  // Text without a tag beginning with "t" cannot hold a table, so it is returned as it came and
  // the scan is spared.
  if (html.find("<t") == std::string_view::npos && html.find("<T") == std::string_view::npos) return std::string(html);
  const double text_width_pt = (page.width_mm - page.margin_left_mm - page.margin_right_mm) * kPointsPerMm;
  // Dividing by the font size turns points into em, so the size must be above zero; 481.9 points
  // at 12 points is about 40.2em.
  return Scanner(html, text_width_pt / font_size_pt).run();
}

}  // namespace talvo
