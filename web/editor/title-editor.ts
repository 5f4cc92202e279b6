// The document's name in the top bar, renamed in place: a file in its folder, a library
// document's title, or only the name of a new document. Also keeps the window title.
import { cancelAction, type AppDialog } from "../shell/app-dialog";
import { isolate } from "../shell/bidi";
import { platform } from "../shell/bridge";
import { setText } from "../shell/dom-writes";
import { isKey } from "../shell/keys";
import { onLocaleChange, translate } from "../shell/locale";
import { requireElement } from "../shell/elements";
import { DocumentNameError, displayName, validateDocumentName } from "./document-name";
import type { LibraryDocumentRecord } from "./document-records";
import type { DocumentState, DocumentStore } from "./document-store";
import type { FileService } from "./file-service";

/** Gives a library document a new title; resolves with the library's record. */
export type LibraryRename = (documentId: string, title: string) => Promise<LibraryDocumentRecord>;

const MISSING_MESSAGE = "Élément de renommage introuvable : ";
const KNOWN_EXTENSION = /\.(md|txt)$/i;

/** The title button and its rename field. */
export class DocumentTitleEditor {
  private editing = false;
  private committing = false;
  /** The store's generation when editing began: the document the typed name is for. */
  private editedGeneration = 0;
  /** The field's text when editing began: leaving it untouched is a cancel. */
  private startText = "";
  private windowTitle: string | null = null;
  private readonly display: HTMLButtonElement;
  private readonly input: HTMLInputElement;

  constructor(
    private readonly store: DocumentStore,
    private readonly files: Pick<FileService, "rename">,
    private readonly dialog: AppDialog,
    private readonly renameLibrary: LibraryRename,
    private readonly root: ParentNode = document,
    private readonly setWindowTitle: (title: string) => Promise<unknown> = (title) => platform.setTitle(title),
  ) {
    this.display = requireElement(this.root, "[data-document-title]", MISSING_MESSAGE);
    this.input = requireElement(this.root, "[data-document-title-input]", MISSING_MESSAGE);
    // A title in Arabic or Hebrew starts at its own edge and is cut at its own end.
    this.display.dir = "auto";
    this.input.dir = "auto";
  }

  /** Binds the button and the field, and follows the document and the language. */
  initialize(): void {
    this.display.addEventListener("click", () => this.start());
    this.input.addEventListener("keydown", (event) => {
      if (isKey(event, "Enter")) {
        event.preventDefault();
        void this.commit();
      } else if (isKey(event, "Escape")) {
        event.preventDefault();
        this.cancel();
      }
    });
    this.input.addEventListener("blur", () => {
      if (this.editing) void this.commit();
    });
    this.store.subscribe((state) => {
      // Another document replaced the one being renamed: its pending name goes, as with Escape.
      if (this.editing && this.replaced(this.editedGeneration)) this.leaveEditing(document.activeElement === this.input);
      this.render(state);
    });
    onLocaleChange(() => {
      if (this.store.current.path === null) this.display.title = translate("rename.unsavedTitle");
    });
  }

  /** Turns the button into the field holding the name without its extension. */
  start(): void {
    if (this.editing) return;
    this.editing = true;
    this.editedGeneration = this.store.generation;
    this.startText = this.store.current.name.replace(KNOWN_EXTENSION, "");
    this.input.value = this.startText;
    this.display.hidden = true;
    this.input.hidden = false;
    this.input.focus();
    this.input.select();
  }

  /** Leaves editing without renaming; the typed text is dropped. */
  cancel(): void {
    this.leaveEditing(true);
  }

  /** Checks the typed name and renames the document where it lives. */
  async commit(): Promise<void> {
    if (!this.editing || this.committing) return;
    this.committing = true;
    try {
      await this.rename();
    } finally {
      this.committing = false;
    }
  }

  private leaveEditing(focusButton: boolean): void {
    this.editing = false;
    this.input.hidden = true;
    this.display.hidden = false;
    if (focusButton) this.display.focus();
  }

  private replaced(generation: number): boolean {
    return this.store.generation !== generation;
  }

  // After each wait the flow goes on only while the store holds the document it started on:
  // a rename acts on the document its name was typed for, never on the one open by then.
  private async rename(): Promise<void> {
    const documentState = this.store.current;
    const generation = this.store.generation;
    if (this.input.value === this.startText) {
      this.cancel();
      return;
    }
    let name: string;
    try {
      name = validateDocumentName(this.input.value, documentState.name);
    } catch (error) {
      const message = error instanceof DocumentNameError ? error.message : translate("rename.windowsInvalid");
      await this.showFailure(translate("rename.invalidTitle"), message);
      return;
    }
    if (name === documentState.name) {
      this.cancel();
      return;
    }

    if (documentState.libraryDocumentId !== null) {
      try {
        const renamed = await this.renameLibrary(documentState.libraryDocumentId, name);
        this.store.markLibraryRenamed(renamed);
        document.dispatchEvent(new CustomEvent("talvo:library-updated"));
        if (!this.replaced(generation)) this.cancel();
      } catch (error) {
        if (this.replaced(generation)) return;
        await this.showFailure(translate("rename.failedTitle"), error instanceof Error ? error.message : translate("library.renameFailed"));
      }
      return;
    }

    if (documentState.path === null) {
      this.store.renameProposed(name);
      this.cancel();
      return;
    }

    const answer = await this.dialog.show({
      title: translate("rename.confirmTitle"),
      message: translate("rename.confirmMessage", { previous: isolate(documentState.name), name: isolate(name) }),
      actions: [
        cancelAction(),
        { id: "rename", label: translate("dialog.rename"), tone: "primary" },
      ],
    });
    if (this.replaced(generation)) return;
    if (answer !== "rename") {
      this.cancel();
      return;
    }
    try {
      this.store.markRenamed(documentState.path, await this.files.rename(documentState.path, name));
      if (!this.replaced(generation)) this.cancel();
    } catch (error) {
      if (this.replaced(generation)) return;
      const message = error instanceof Error && error.message ? error.message : translate("rename.failed");
      await this.showFailure(translate("rename.failedTitle"), message);
    }
  }

  // Editing goes on with the typed text; the field has the focus again once the error is read.
  private async showFailure(title: string, message: string): Promise<void> {
    this.input.focus();
    await this.dialog.showError(title, message);
    if (this.editing) this.input.focus();
  }

  private render(state: DocumentState): void {
    // Unchanged texts are not written again: each write would lay out the top bar.
    setText(this.display, displayName(state.name));
    const tooltip = state.path ?? translate("rename.unsavedTitle");
    if (this.display.title !== tooltip) this.display.title = tooltip;
    const title = `${state.name} — Talvo`;
    // Only a new title crosses the bridge: a keystroke must send nothing.
    if (title === this.windowTitle) return;
    this.windowTitle = title;
    this.setWindowTitle(title).catch(() => {});
  }
}
