/*
 * Drives the export command from the request to the file or the refusal, first by calling
 * export_document directly and then through the JSON bridge. An export proposes a name in a
 * dialog, corrects the extension of the chosen path, asks again if that correction lands on an
 * existing file, then prints the PDF or builds the Word copy and writes it. The fakes answer from
 * queues and record what they were asked: an empty path queue means the user cancels. Success with
 * an empty result is therefore a cancellation, distinct from an error, and checks often test both
 * layers.
 */
#include "document_export/export_command.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "document_export/export_path.hpp"
#include "export_fakes.hpp"
#include "file_commands/temp_folder.hpp"

namespace talvo {
namespace {

using test_support::FakeExportDialogs;
using test_support::FakePdfEngine;
using test_support::TempFolder;

// The content is fixed, so a test varies just the format, the source name and the locale. The size
// and line lie within the limits and are not clamped.
ExportRequest request_of(ExportFormat format, std::string source = "Notes.md", std::string locale = "fr") {
  return ExportRequest{
      format, std::move(source), "# Titre\n\ntexte", {FontKind::Serif, 13, 1.6f, "#302c34"}, std::move(locale)};
}

TEST(ExportCommandTest, TheDialogProposesTheDocumentsStem) {
  struct Case {
    const char* source;
    ExportFormat format;
    const char* suggested;
  };
  // The name is cut after the last slash, backslash or drive colon, then loses its last extension:
  // "notes.tar.md" gives "notes.tar". A leading dot starts a name rather than an extension, so
  // ".md" becomes ".md.pdf". A stem that is empty, blank or ".." falls back to "Document", while
  // spaces around a real name are kept.
  const Case cases[] = {
      {"Sans titre.md", ExportFormat::Docx, "Sans titre.docx"},
      {"", ExportFormat::Pdf, "Document.pdf"},
      {"   .md", ExportFormat::Pdf, "Document.pdf"},
      {"notes.tar.md", ExportFormat::Pdf, "notes.tar.pdf"},
      {".md", ExportFormat::Pdf, ".md.pdf"},
      {"dossier\\x.md", ExportFormat::Pdf, "x.pdf"},
      {"a/b/c.txt", ExportFormat::Docx, "c.docx"},
      {"a/..", ExportFormat::Pdf, "Document.pdf"},
      {"rapport", ExportFormat::Pdf, "rapport.pdf"},
      {"C:notes.md", ExportFormat::Pdf, "notes.pdf"},
      {" deux  espaces .md", ExportFormat::Pdf, " deux  espaces .pdf"},
  };
  for (const Case& c : cases) {
    FakeExportDialogs dialogs;
    FakePdfEngine engine;
    auto result = export_document(request_of(c.format, c.source), dialogs, &engine, os::posix_file_system());
    ASSERT_TRUE(result);
    // No path was queued, so the dialog cancels: the outer result holds, the inner one is empty.
    // The suggestion was still recorded before that.
    EXPECT_FALSE(*result) << "cancelled";
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].suggested_name, c.suggested) << c.source;
  }
}

TEST(ExportCommandTest, TitleAndFilterFollowFormatAndLocale) {
  struct Case {
    ExportFormat format;
    const char* locale;
    const char* title;
    const char* label;
    const char* extension;
  };
  // English needs the exact locale "en". "EN" and "en-CA" get the French titles, as does "fr".
  const Case cases[] = {
      {ExportFormat::Pdf, "en", "Export as PDF", "PDF", "pdf"},
      {ExportFormat::Docx, "en", "Export as Word", "Word", "docx"},
      {ExportFormat::Pdf, "fr", "Exporter en PDF", "PDF", "pdf"},
      {ExportFormat::Docx, "EN", "Exporter en Word", "Word", "docx"},
      {ExportFormat::Pdf, "en-CA", "Exporter en PDF", "PDF", "pdf"},
  };
  for (const Case& c : cases) {
    FakeExportDialogs dialogs;
    // A null engine must do no harm here, even for PDF, since the cancelled dialog ends the export
    // before anything is printed.
    ASSERT_TRUE(export_document(request_of(c.format, "a.md", c.locale), dialogs, nullptr, os::posix_file_system()));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, c.title);
    ASSERT_EQ(dialogs.shown[0].filters.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].filters[0].name, c.label);
    EXPECT_EQ(dialogs.shown[0].filters[0].extensions, std::vector<std::string>{c.extension});
    EXPECT_TRUE(dialogs.confirm_overwrite[0]) << "the export dialog asks before replacing";
  }
}

TEST(ExportCommandTest, TheChosenPathGetsTheFormatsExtension) {
  struct Case {
    const char* chosen;
    ExportFormat format;
    const char* written;
  };
  // An extension that already matches, whatever its case, is left as typed: "rapport.Pdf" stays.
  // Another one is replaced, a missing one is added, and a lone final dot is absorbed: "fin."
  // gives "fin.pdf". The match covers the whole extension, so "pdfx" is not taken for "pdf".
  const Case cases[] = {
      {"rapport", ExportFormat::Pdf, "rapport.pdf"},
      {"rapport.Pdf", ExportFormat::Pdf, "rapport.Pdf"},
      {"report.txt", ExportFormat::Pdf, "report.pdf"},
      {"report.PDF", ExportFormat::Docx, "report.docx"},
      {"report.DOCX", ExportFormat::Docx, "report.DOCX"},
      {".pdf", ExportFormat::Pdf, ".pdf.pdf"},
      {"fin.", ExportFormat::Pdf, "fin.pdf"},
      {"a.pdfx", ExportFormat::Pdf, "a.pdf"},
  };
  for (const Case& c : cases) {
    // A new folder for each row keeps a file written by an earlier one from raising the replace
    // question.
    TempFolder folder;
    FakeExportDialogs dialogs;
    dialogs.paths.push_back(folder / c.chosen);
    FakePdfEngine engine;
    auto result = export_document(request_of(c.format), dialogs, &engine, os::posix_file_system());
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->path, folder / c.written);
    EXPECT_EQ((*result)->name, c.written);
    EXPECT_TRUE(test_support::exists(folder / c.written)) << c.chosen;
    EXPECT_TRUE(dialogs.questions.empty()) << "nothing existed under the corrected name";
  }
  // A dot in a folder name is no extension. The \xC3 byte is not valid UTF-8 on its own: it must
  // pass through unchanged in the stem, and in the extension it just makes a mismatch to be
  // replaced.
  EXPECT_EQ(corrected_export_path("/d.x/rapport", "pdf"), "/d.x/rapport.pdf");
  EXPECT_EQ(corrected_export_path("/d/r\xC3.pdf", "pdf"), "/d/r\xC3.pdf");
  EXPECT_EQ(corrected_export_path("/d/r.p\xC3", "pdf"), "/d/r.pdf");
}

TEST(ExportCommandTest, CancellingWritesNothing) {
  FakeExportDialogs dialogs;
  FakePdfEngine engine;
  auto result = export_document(request_of(ExportFormat::Pdf), dialogs, &engine, os::posix_file_system());
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);
  // This list records printing alone. A page announced to the engine ahead of the dialog goes to
  // another list and does not count as output.
  EXPECT_TRUE(engine.pages.empty());
}

TEST(ExportCommandTest, AnotherExistingFileUnderTheCorrectedNameIsReplacedOnlyWhenTheUserAgrees) {
  for (const bool agree : {false, true}) {
    TempFolder folder;
    test_support::write_file(folder / "rapport.docx", "ancien");
    FakeExportDialogs dialogs;
    // The dialog returns "rapport", which does not exist, so its own overwrite check could not
    // have warned about "rapport.docx". That is why the export has to ask a second time.
    dialogs.paths.push_back(folder / "rapport");
    dialogs.replace_answers.push_back(agree);
    auto result =
        export_document(request_of(ExportFormat::Docx, "a.md", "en"), dialogs, nullptr, os::posix_file_system());
    ASSERT_TRUE(result);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].title, "Export as Word");
    EXPECT_NE(dialogs.questions[0].message.find("rapport.docx"), std::string::npos);
    EXPECT_EQ(bool(*result), agree);
    // Compares two truth values: the old text must still be there exactly when the user declined.
    EXPECT_EQ(test_support::read_file(folder / "rapport.docx") == "ancien", !agree);
  }
  // The file the user picked in the dialog was already confirmed there.
  TempFolder folder;
  // The same file is now picked under its full name. No correction takes place, so the dialog's
  // confirmation is enough and a second question would be redundant.
  test_support::write_file(folder / "rapport.docx", "ancien");
  FakeExportDialogs dialogs;
  dialogs.paths.push_back(folder / "rapport.docx");
  auto result = export_document(request_of(ExportFormat::Docx), dialogs, nullptr, os::posix_file_system());
  ASSERT_TRUE(result && *result);
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_NE(test_support::read_file(folder / "rapport.docx"), "ancien");
}

TEST(ExportCommandTest, RouteFailuresAreTheRejection) {
  TempFolder folder;
  FakeExportDialogs dialogs;
  dialogs.paths.push_back(folder / "x.pdf");
  FakePdfEngine engine;
  // The engine's message reaches the caller unchanged under a code of its own, and no file may
  // appear, since printing comes before writing.
  engine.answer = fail(std::string("panne"));
  auto result = export_document(request_of(ExportFormat::Pdf), dialogs, &engine, os::posix_file_system());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (ExportError{"pdf_generation_error", "panne"}));
  EXPECT_FALSE(test_support::exists(folder / "x.pdf"));

  // The engine still holds its failure from above, yet the Word route has to report its own write
  // error, as it does not print.
  dialogs.paths.push_back(folder / "absent/x.docx");
  auto docx = export_document(request_of(ExportFormat::Docx), dialogs, &engine, os::posix_file_system());
  ASSERT_FALSE(docx);
  EXPECT_EQ(docx.error().code, "export_write_error");

  // A FIFO is answered at once, never opened (without a reader that would block for good).
  ASSERT_EQ(::mkfifo((folder / "tube.pdf").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder / "tube.docx").c_str(), 0600), 0);
  // The engine must succeed again, otherwise the PDF case would stop at generation and never reach
  // the FIFO.
  engine.answer = std::string("%PDF-1.5\n%%EOF\n");
  dialogs.paths.push_back(folder / "tube.pdf");
  auto pdf_fifo = export_document(request_of(ExportFormat::Pdf), dialogs, &engine, os::posix_file_system());
  ASSERT_FALSE(pdf_fifo);
  EXPECT_EQ(pdf_fifo.error().code, "export_write_error");
  // The two routes share the error code but not the wording: a PDF is called the exported copy, a
  // Word file the Word copy.
  EXPECT_EQ(pdf_fifo.error().message.rfind("Impossible de créer la copie exportée : ", 0), 0u);
  dialogs.paths.push_back(folder / "tube.docx");
  auto docx_fifo = export_document(request_of(ExportFormat::Docx), dialogs, &engine, os::posix_file_system());
  ASSERT_FALSE(docx_fifo);
  EXPECT_EQ(docx_fifo.error().code, "export_write_error");
  EXPECT_EQ(docx_fifo.error().message.rfind("Impossible de créer la copie Word : ", 0), 0u);
}

// Runs commands as the page would send them, as JSON, against one set of fakes. The platform holds
// pointers to the sibling members, so a copied Bridge would go on using the fakes of the first.
struct Bridge {
  StateRegistry states;
  FakeExportDialogs dialogs;
  FakePdfEngine engine;
  Platform platform{&dialogs, nullptr, &engine, &os::posix_file_system()};

  Reply call(const char* args_json, std::string_view command = "export_document") {
    // The dispatcher gets a pointer to this value, so it needs a name and must live until the call
    // returns.
    const json::Value args = json::Value::parse(args_json);
    auto reply = dispatch_command({command, &args}, states, platform);
    EXPECT_TRUE(reply);
    return reply ? *reply : Reply{};
  }
};

// Both numbers are out of range on purpose: 8 must come out as 10 pt and 3 as a line height of 2,
// which shows that clamping also applies to requests from the bridge.
constexpr const char* kStyle = R"({"fontKind":"sans","fontSize":8,"lineHeight":3,"textColor":"#000000"})";

// The style is inserted as raw JSON, which lets a test pass an array or a broken style. The
// "extra" field checks that unknown fields are ignored.
std::string request_json(const char* format, const char* style = kStyle) {
  return std::string(R"({"request":{"format":")") + format + R"(","sourceName":"Notes.md","content":"# T","style":)" +
         style + R"(,"locale":"fr","extra":1}})";
}

TEST(ExportCommandTest, TheBridgeReadsTheRequestAndAnswersInItsForms) {
  TempFolder folder;
  Bridge b;
  b.dialogs.paths.push_back(folder / "copie");
  const Reply done = b.call(request_json("pdf").c_str());
  EXPECT_TRUE(done.ok);
  // The slash binds tighter than the plus, so the full path is built first and then placed in the
  // JSON. It is not escaped, which holds as long as the folder's path has no quotes or
  // backslashes.
  EXPECT_EQ(done.json, R"({"path":")" + folder / "copie.pdf" + R"(","name":"copie.pdf"})");
  EXPECT_NE(b.engine.pages.at(0).find("font-size: 10pt; line-height: 2;"), std::string::npos);

  // The one queued path was used above, so this dialog cancels, and the bridge answers success
  // with null.
  const Reply cancelled = b.call(request_json("docx").c_str());
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.json, "null");

  b.dialogs.paths.push_back(folder / "x.pdf");
  b.engine.answer = fail(std::string("panne"));
  const Reply failed = b.call(request_json("pdf").c_str());
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json, R"({"code":"pdf_generation_error","message":"panne"})");

  // Structures may also come as arrays, read by position: format, source name, content, style,
  // locale. The English title proves that the last place was read as the locale.
  const Reply array_form = b.call(R"({"request":["docx","a.md","",["mono",12.5,1.5,"#111111"],"en"]})");
  EXPECT_TRUE(array_form.ok) << array_form.json;
  EXPECT_EQ(b.dialogs.shown.back().title, "Export as Word");
}

TEST(ExportCommandTest, UnreadableRequestsAreRefusedBeforeAnyDialog) {
  // Each request fails in its own way: no request or a null one, wrong case in a format or font
  // kind, a number sent as text, a style one element short, a null name, and a missing locale in
  // both forms.
  const char* refused[] = {
      R"({})",
      R"({"request":null})",
      R"({"request":{"format":"PDF","sourceName":"a","content":"","style":{"fontKind":"serif","fontSize":1,"lineHeight":1,"textColor":""},"locale":"fr"}})",
      R"({"request":{"format":"pdf","sourceName":"a","content":"","style":{"fontKind":"Serif","fontSize":1,"lineHeight":1,"textColor":""},"locale":"fr"}})",
      R"({"request":{"format":"pdf","sourceName":"a","content":"","style":{"fontKind":"serif","fontSize":"1","lineHeight":1,"textColor":""},"locale":"fr"}})",
      R"({"request":{"format":"pdf","sourceName":"a","content":"","style":["serif",1,1],"locale":"fr"}})",
      R"({"request":{"format":"pdf","sourceName":null,"content":"","style":["serif",1,1,""],"locale":"fr"}})",
      R"({"request":{"format":"pdf","sourceName":"a","content":"","style":["serif",1,1,""]}})",
      R"({"request":["pdf","a","",["serif",1,1,""]]})",
  };
  for (const char* args : refused) {
    Bridge b;
    const Reply reply = b.call(args);
    EXPECT_FALSE(reply.ok) << args;
    // A request that cannot be read is answered with a plain JSON string, unlike a failed export,
    // which gives an object with a code and a message.
    EXPECT_EQ(reply.json.front(), '"') << reply.json;
    EXPECT_NE(reply.json.find("request"), std::string::npos) << reply.json;
    EXPECT_NE(reply.json.find("export_document"), std::string::npos) << reply.json;
    EXPECT_TRUE(b.dialogs.shown.empty()) << args;
  }
  Bridge b;
  const Reply wrong = b.call(request_json("PDF").c_str());
  // The refusal of an unknown format has to list the accepted ones.
  EXPECT_NE(wrong.json.find("pdf"), std::string::npos);
  EXPECT_NE(wrong.json.find("docx"), std::string::npos);
  const Reply short_style = b.call(request_json("pdf", R"(["serif",1,1])").c_str());
  EXPECT_NE(short_style.json.find("struct ExportStyle with 4 elements"), std::string::npos) << short_style.json;
}

TEST(ExportCommandTest, PreparingAPdfExportStartsTheEngineInTheStyleSentAndAnswersAtOnce) {
  Bridge b;
  const std::string args = std::string(R"({"style":)") + kStyle + "}";
  const Reply ready = b.call(args.c_str(), "prepare_pdf_export");
  EXPECT_TRUE(ready.ok) << ready.json;
  EXPECT_EQ(ready.json, "null");
  ASSERT_EQ(b.engine.prepared_pages.size(), 1u);
  EXPECT_NE(b.engine.prepared_pages[0].find("font-family: Arial, Helvetica, sans-serif; font-size: 10pt; line-height: 2;"),
            std::string::npos);
  // 210 mm is the width of A4. The fake keeps the setups of preparing and printing in one list,
  // and nothing has been printed yet, so the first entry comes from this call.
  EXPECT_EQ(b.engine.setups.at(0).width_mm, 210);
  EXPECT_TRUE(b.engine.pages.empty());
  EXPECT_TRUE(b.dialogs.shown.empty());

  for (const char* refused : {R"({})", R"({"style":["serif",1,1]})", R"({"style":{"fontKind":"Serif"}})"}) {
    const Reply reply = b.call(refused, "prepare_pdf_export");
    EXPECT_FALSE(reply.ok) << refused;
    EXPECT_NE(reply.json.find("prepare_pdf_export"), std::string::npos) << reply.json;
  }
  // Still one: the refused calls must not have reached the engine.
  EXPECT_EQ(b.engine.prepared_pages.size(), 1u);

  // An export to PDF announces its own page before its dialog, cancelled or not.
  b.call(request_json("pdf").c_str());
  TempFolder folder;
  b.dialogs.paths.push_back(folder / "copie.pdf");
  b.call(request_json("pdf").c_str());
  // One page from the direct call plus one for each of the two exports. The cancelled export
  // printed nothing, so pages.at(0) comes from the second. Both exports had the same request, so
  // both announced pages must equal it exactly.
  ASSERT_EQ(b.engine.prepared_pages.size(), 3u);
  EXPECT_EQ(b.engine.prepared_pages[1], b.engine.pages.at(0));
  EXPECT_EQ(b.engine.prepared_pages[2], b.engine.pages.at(0));
  EXPECT_NE(b.engine.pages[0].find("<h1>T</h1>"), std::string::npos);
}

}  // namespace
}  // namespace talvo
