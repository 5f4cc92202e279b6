// The page's side of the export: the card's format buttons, the sidebar's format question, the
// progress line and the result or failure dialog.
import { cancelAction, type AppDialog } from "../shell/app-dialog";
import { invoke } from "../shell/bridge";
import { exportErrorMessage } from "../shell/command-rejection";
import { requireElement } from "../shell/elements";
import { currentLocale, translate } from "../shell/locale";
import type { DocumentStore } from "../editor/document-store";
import {
  isExportFormat,
  type DocumentExportInvoker,
  type ExportFormat,
  type ExportResult,
  type ExportStyle,
  type PdfExportPreparer,
} from "./export-records";
import { exportStyleOf } from "./export-style";

const MISSING_MESSAGE = "Élément d’export introuvable : ";

/** What the bootstrap and the tests may give the panel besides its store and dialog. */
export interface ExportPanelOptions {
  root?: ParentNode;
  invokeDocumentExport?: DocumentExportInvoker;
  preparePdfExport?: PdfExportPreparer;
}

/** Exports the open document with the editor's own look, one export at a time. */
export class ExportPanel {
  private readonly section: HTMLElement;
  private readonly editor: HTMLElement;
  private readonly status: HTMLElement;
  private readonly menuButton: HTMLButtonElement;
  private readonly buttons: HTMLButtonElement[];
  private readonly invokeDocumentExport: DocumentExportInvoker;
  private readonly preparePdfExport: PdfExportPreparer;
  private busy = false;

  constructor(
    private readonly store: DocumentStore,
    private readonly dialog: AppDialog,
    options: ExportPanelOptions = {},
  ) {
    const root = options.root ?? document;
    this.invokeDocumentExport = options.invokeDocumentExport ?? invokeExportDocument;
    this.preparePdfExport = options.preparePdfExport ?? invokePreparePdfExport;
    this.section = requireElement(root, "[data-document-export]", MISSING_MESSAGE);
    this.editor = requireElement(root, "[data-document-editor]", MISSING_MESSAGE);
    this.status = requireElement(this.section, "[data-export-status]", MISSING_MESSAGE);
    this.menuButton = requireElement<HTMLButtonElement>(root, "[data-export-open]", MISSING_MESSAGE);
    this.buttons = [...this.section.querySelectorAll<HTMLButtonElement>("[data-export-format]")];
    if (this.buttons.length === 0) throw new Error(`${MISSING_MESSAGE}[data-export-format]`);
  }

  /** Binds the format buttons and the sidebar button. */
  initialize(): void {
    for (const button of this.buttons) {
      button.addEventListener("click", () => {
        const format = button.dataset.exportFormat;
        if (isExportFormat(format)) void this.export(format);
      });
    }
    this.menuButton.addEventListener("click", () => void this.chooseFormat());
  }

  /** Asks for the format, then exports in it; cancel or Escape does nothing. The PDF engine
   * starts while the user chooses, so that a PDF copy does not wait for it. */
  async chooseFormat(): Promise<void> {
    if (this.busy) return;
    // A warm-up that fails costs nothing: the export starts the engine itself.
    this.preparePdfExport(this.readCurrentStyle()).catch(() => undefined);
    const answer = await this.dialog.show({
      title: translate("export.title"),
      message: translate("export.chooseFormat"),
      actions: [
        cancelAction(),
        { id: "pdf", label: translate("export.asPdf"), tone: "primary" },
        { id: "docx", label: translate("export.asDocx"), tone: "primary" },
      ],
    });
    if (isExportFormat(answer)) await this.export(answer);
  }

  /** Exports the document as the store holds it now; resolves when the result is dismissed, never rejects. */
  async export(format: ExportFormat): Promise<void> {
    const state = this.store.current;
    if (this.busy) return;
    this.setBusy(true);
    try {
      this.status.textContent = translate(format === "pdf" ? "export.pdfCreating" : "export.wordCreating");
      let result: ExportResult | null;
      try {
        result = await this.invokeDocumentExport({
          format,
          sourceName: state.name,
          content: state.content,
          style: this.readCurrentStyle(),
          locale: currentLocale(),
        });
      } catch (rejection) {
        this.status.textContent = translate("export.failed");
        this.status.removeAttribute("title");
        await this.dialog.showError(translate("export.failed"), exportErrorMessage(rejection));
        return;
      }
      if (result === null) {
        this.status.textContent = translate("export.cancelled");
        this.status.removeAttribute("title");
        return;
      }
      const created = translate("export.created", { name: result.name });
      this.status.textContent = created;
      this.status.title = result.path;
      await this.dialog.show({
        title: translate("export.createdTitle"),
        message: created,
        actions: [{ id: "ok", label: translate("common.understood"), tone: "primary" }],
      });
    } catch (error) {
      // A dialog that fails must not leave the buttons disabled for good.
      console.error(error);
    } finally {
      this.setBusy(false);
    }
  }

  /** The editor's look as its computed style shows it now. */
  readCurrentStyle(): ExportStyle {
    return exportStyleOf(getComputedStyle(this.editor));
  }

  /** Sets the busy flag and disables or enables the format buttons and the sidebar button. */
  setBusy(busy: boolean): void {
    this.busy = busy;
    for (const button of [...this.buttons, this.menuButton]) button.disabled = busy;
  }
}

function invokeExportDocument(request: Parameters<DocumentExportInvoker>[0]): Promise<ExportResult | null> {
  return invoke<ExportResult | null>("export_document", { request });
}

function invokePreparePdfExport(style: ExportStyle): Promise<unknown> {
  return invoke<null>("prepare_pdf_export", { style });
}
