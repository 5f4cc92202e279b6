// The export request as the page sends it: the forms read and the exact texts refused.
#include "document_export/export_request.hpp"

#include <gtest/gtest.h>

#include <cfloat>

#include "json/parsed.hpp"

namespace talvo {
namespace {

using test_support::parsed;

// The style is pasted in as raw JSON, so it may be of any type. The fields around it are valid,
// which leaves the style as the one possible cause of a refusal.
std::string request_with_style(const std::string& style) {
  return R"({"format":"docx","sourceName":"a.md","content":"# A","style":)" + style + R"(,"locale":"fr"})";
}

// The object form is read by key, in any order, and ignores unknown keys such as "extra". The
// array form is read by position: format, source name, content, style, locale, with the style
// itself as an array of kind, size, line height and colour.
TEST(ExportRequestTest, ReadsEveryNameOfBothForms) {
  const auto object = read_export_request(parsed(
      R"({"locale":"en","format":"docx","sourceName":"a.md","content":"# A","extra":1,)"
      R"("style":{"fontKind":"mono","fontSize":13.5,"lineHeight":1.7,"textColor":"#38333b"}})"));
  ASSERT_TRUE(object.ok()) << object.error();
  EXPECT_EQ(object->format, ExportFormat::Docx);
  EXPECT_EQ(object->source_name, "a.md");
  EXPECT_EQ(object->content, "# A");
  EXPECT_EQ(object->locale, "en");
  EXPECT_EQ(object->style.font_kind, FontKind::Mono);
  EXPECT_EQ(object->style.font_size, 13.5f);
  // 1.7 has no exact binary form, so the expected value must be the float literal; comparing with
  // the double 1.7 would fail. 13.5 is exact in both.
  EXPECT_EQ(object->style.line_height, 1.7f);
  EXPECT_EQ(object->style.text_color, "#38333b");

  // 1e300 is a valid JSON number but exceeds the float range. It must saturate to FLT_MAX, with
  // its sign kept, and not become infinity or a refusal. The empty colour passes too, as this
  // reader does not judge colours.
  const auto array = read_export_request(parsed(R"(["pdf","b.md","x",["sans",1e300,-1e300,""],"fr"])"));
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->format, ExportFormat::Pdf);
  EXPECT_EQ(array->source_name, "b.md");
  EXPECT_EQ(array->content, "x");
  EXPECT_EQ(array->style.font_kind, FontKind::Sans);
  EXPECT_EQ(array->style.font_size, FLT_MAX);
  EXPECT_EQ(array->style.line_height, -FLT_MAX);

  const std::pair<const char*, FontKind> kinds[] = {
      {"serif", FontKind::Serif}, {"sans", FontKind::Sans}, {"mono", FontKind::Mono}};
  for (const auto& [name, kind] : kinds) {
    // For "serif" the text is ["serif",1,2,"c"]. The differing 1 and 2 would expose a swap of font
    // size and line height.
    const auto style = read_export_style(parsed(std::string(R"([")") + name + R"(",1,2,"c"])"));
    ASSERT_TRUE(style.ok()) << name;
    EXPECT_EQ(style->font_kind, kind) << name;
    EXPECT_EQ(style->font_size, 1.0f);
    EXPECT_EQ(style->line_height, 2.0f);
  }
}

// The whole text of each refusal, per record kind: wrong type, missing key, wrong length,
// and names outside the list.
TEST(ExportRequestTest, RefusalTextsAreExact) {
  // Several texts depend on the order of checks: {} lacks every field but names `format`, the
  // first. Lengths are worded differently on each side: too few elements name the struct and its
  // expected count, too many say "expected fewer elements in array". Names are case-sensitive, so
  // `PDF` and `Serif` are unknown.
  const std::pair<std::string, const char*> cases[] = {
      {"5", "invalid type: integer `5`, expected struct ExportRequest"},
      {"{}", "missing field `format`"},
      {"[]", "invalid length 0, expected struct ExportRequest with 5 elements"},
      {R"(["pdf","a","",["serif",1,1,""],"fr",0])", "invalid length 6, expected fewer elements in array"},
      {R"({"format":"PDF","sourceName":"a","content":"","locale":"fr"})",
       "unknown variant `PDF`, expected one of `pdf`, `docx`"},
      {R"({"format":1,"sourceName":"a","content":"","locale":"fr"})",
       "invalid type: integer `1`, expected one of `pdf`, `docx`"},
      {R"({"format":null,"sourceName":"a","content":"","locale":"fr"})",
       "invalid type: null, expected one of `pdf`, `docx`"},
      {R"({"format":"pdf","sourceName":"a","content":"","locale":"fr"})", "missing field `style`"},
      {R"({"format":"pdf","sourceName":5,"content":"","locale":"fr"})", "invalid type: integer `5`, expected a string"},
      {request_with_style("5"), "invalid type: integer `5`, expected struct ExportStyle"},
      {request_with_style("null"), "invalid type: null, expected struct ExportStyle"},
      {request_with_style(R"(["serif",1,1])"), "invalid length 3, expected struct ExportStyle with 4 elements"},
      {request_with_style(R"({"fontKind":"serif","fontSize":1,"lineHeight":1})"), "missing field `textColor`"},
      {request_with_style(R"(["Serif",1,1,""])"), "unknown variant `Serif`, expected one of `serif`, `sans`, `mono`"},
      {request_with_style(R"([[],1,1,""])"), "invalid type: sequence, expected one of `serif`, `sans`, `mono`"},
      {request_with_style(R"(["serif","1",1,""])"), R"(invalid type: string "1", expected f32)"},
      {request_with_style(R"(["serif",1,null,""])"), "invalid type: null, expected f32"},
      {request_with_style(R"(["serif",1,1,0])"), "invalid type: integer `0`, expected a string"},
  };
  for (const auto& [text, error] : cases) {
    const auto read = read_export_request(parsed(text));
    // An assertion and not an expectation, because the next line reads the error, which exists
    // only when the read was refused.
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_EQ(read.error(), error) << text;
  }
}

}  // namespace
}  // namespace talvo
