#include "document_export/export_command.hpp"

#include "document_export/docx_export.hpp"
#include "document_export/export_path.hpp"
#include "document_export/pdf_export.hpp"
#include "os/path.hpp"
#include "text/utf8.hpp"

namespace talvo {
namespace {

struct FormatNames {
  std::string_view extension;
  std::string_view label;
};

FormatNames names_of(ExportFormat format) {
  return format == ExportFormat::Pdf ? FormatNames{"pdf", "PDF"} : FormatNames{"docx", "Word"};
}

ReplaceQuestion replace_question(const std::string& title, std::string_view name, bool english) {
  const std::string shown = text::to_utf8_lossy(name);
  if (english)
    return {title, "A file named \u201C" + shown + "\u201D already exists. Do you want to replace it?", "Replace",
            "Cancel"};
  return {title, "Un fichier nommé «\u00A0" + shown + "\u00A0» existe déjà. Voulez-vous le remplacer\u00A0?",
          "Remplacer", "Annuler"};
}

}  // namespace

Result<std::optional<ExportResult>, ExportError> export_document(const ExportRequest& request, FileDialogs& dialogs,
                                                                 PdfEngine* pdf, os::FileSystem& fs) {
  const FormatNames names = names_of(request.format);
  const std::string suggested = suggested_export_name(request.source_name, names.extension);
  const bool english = request.locale == "en";
  const std::string title = std::string(english ? "Export as " : "Exporter en ") + std::string(names.label);

  // The page is built, and the engine lays it out, while the user chooses where it goes.
  std::string page;
  if (request.format == ExportFormat::Pdf && pdf) {
    page = pdf_document_page(request.content, request.style);
    pdf->prepare(page, pdf_page_setup());
  }
  FileDialogRequest dialog{title, {FileFilter{std::string(names.label), {std::string(names.extension)}}}, suggested};
  const auto chosen = dialogs.choose_file_to_save(dialog, true);
  if (!chosen) return std::optional<ExportResult>{};

  const std::string path = corrected_export_path(*chosen, names.extension);
  // The dialog asked about the file the user picked, not about the one the new extension
  // names.
  if (path != *chosen && fs.link_status(path) &&
      !dialogs.confirm_replace(replace_question(title, os::file_name(path), english)))
    return std::optional<ExportResult>{};

  if (request.format == ExportFormat::Pdf) {
    if (!pdf) return fail(ExportError{std::string(kPdfGenerationError), "Aucun moteur PDF n’est disponible."});
    if (auto done = export_pdf_page(path, page, *pdf, fs); !done) return fail(std::move(done.error()));
  } else if (auto done = build_docx(path, request.content, request.style, fs); !done) {
    return fail(std::move(done.error()));
  }

  const std::string_view name = os::file_name(path);
  return std::optional<ExportResult>(
      ExportResult{text::to_utf8_lossy(path), text::is_valid_utf8(name) ? std::string(name) : suggested});
}

Reply export_document_command(const Arguments& args, CommandContext& context) {
  auto value = args.value("request");
  if (!value) return std::move(value.error());
  auto request = read_export_request(**value);
  if (!request) return args.reject("request", request.error());
  auto result = export_document(*request, *context.platform.dialogs, context.platform.pdf, *context.platform.disk);
  if (!result) return Reply::rejection(to_json(result.error()));
  return Reply::success(*result ? to_json(**result) : "null");
}

Reply prepare_pdf_export_command(const Arguments& args, CommandContext& context) {
  auto value = args.value("style");
  if (!value) return std::move(value.error());
  auto style = read_export_style(**value);
  if (!style) return args.reject("style", style.error());
  if (context.platform.pdf) context.platform.pdf->prepare(pdf_warm_up_page(*style), pdf_page_setup());
  return Reply::success("null");
}

}  // namespace talvo
