// The recent-documents list of the left panel as the workspace runs it: asked for again when
// the open document's path changes or the language switches, and shortened from its rows.
import type { RecentDocument } from "./document-records";
import type { DocumentStore } from "./document-store";
import type { FileService } from "./file-service";
import { RecentDocumentsList } from "./recent-documents-list";

/** What the list needs from the workspace around it. */
export interface RecentDocumentsHost {
  /** True while a file operation runs: the rows are drawn disabled. */
  isBusy(): boolean;
  /** Opens a row's document, with the workspace's questions. */
  open(path: string): void;
  /** Shows a failed file command under the title of `titleKey`. */
  showFileError(titleKey: string, error: unknown): Promise<void>;
}

/** Keeps the recent list in step with the file service and the open document. */
export class RecentDocuments {
  /** The document path for which the list was last refreshed; undefined before the first. */
  private activePath: string | null | undefined = undefined;
  private request = 0;
  private readonly list: RecentDocumentsList;
  private drawn = (): void => {};
  /** Resolves once the list has been drawn from an answer (or a failure) for the first time. */
  readonly listed = new Promise<void>((resolve) => (this.drawn = resolve));

  constructor(
    private readonly container: HTMLElement,
    private readonly store: DocumentStore,
    private readonly files: Pick<FileService, "listRecentDocuments" | "removeRecentDocument">,
    private readonly host: RecentDocumentsHost,
  ) {
    this.list = new RecentDocumentsList(container);
  }

  /** Opens a row on a click, or removes it on a click of its remove button. */
  bind(): void {
    this.container.addEventListener("click", (event) => this.onClick(event));
  }

  /** Refreshes the list when the open document's path is not the one it was drawn for. */
  follow(path: string | null): void {
    if (path === this.activePath) return;
    this.activePath = path;
    void this.refresh();
  }

  /** Asks for the list and draws it; a rejection draws it empty, without a dialog. */
  async refresh(): Promise<void> {
    const request = ++this.request;
    let documents: RecentDocument[];
    try {
      documents = await this.files.listRecentDocuments();
    } catch {
      documents = [];
    }
    // A later refresh has started meanwhile: its answer is the one to show.
    if (request !== this.request) return;
    this.list.render(documents, this.store.current.path, this.host.isBusy());
    this.drawn();
  }

  /** Removes a path from the list, then draws the list again. */
  async remove(path: string): Promise<void> {
    try {
      await this.files.removeRecentDocument(path);
    } catch (error) {
      await this.host.showFileError("dialog.removeRecentError", error);
    }
    await this.refresh();
  }

  /** Enables or disables every row. */
  setDisabled(disabled: boolean): void {
    this.list.setDisabled(disabled);
  }

  private onClick(event: Event): void {
    if (!(event.target instanceof Element)) return;
    const remove = event.target.closest<HTMLElement>("[data-remove-recent-path]");
    if (remove) {
      event.preventDefault();
      void this.remove(remove.dataset.removeRecentPath ?? "");
      return;
    }
    const open = event.target.closest<HTMLElement>("[data-recent-document-path]");
    if (open) this.host.open(open.dataset.recentDocumentPath ?? "");
  }
}
