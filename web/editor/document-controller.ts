// The editor workspace's flows: every one that replaces, stores or gives up the open
// document, with its questions, and the busy flag that serialises them. The parts the
// workspace shows run beside it in their own modules: the editor binding, the status bar, the
// recent list, the shortcuts and the window's close request.
import { cancelAction, type AppDialog } from "../shell/app-dialog";
import { isolate } from "../shell/bidi";
import { platform } from "../shell/bridge";
import { FileServiceError } from "../shell/command-rejection";
import { currentLocale, onLocaleChange, translate } from "../shell/locale";
import { requireElement } from "../shell/elements";
import { CloseRequest, type WindowControl } from "./close-request";
import type { FileVersion, OpenedDocument, SaveTarget } from "./document-records";
import { bindDocumentShortcuts } from "./document-shortcuts";
import { findStatusBar, type DocumentStatusBar, type SaveStatus } from "./document-status-bar";
import type { DocumentState, DocumentStore } from "./document-store";
import { EditorBinding } from "./editor-binding";
import type { FileService } from "./file-service";
import { noLibrary, type LibrarySaveQueue, type LibrarySaveState } from "./library-save-queue";
import { RecentDocuments } from "./recent-documents";
import type { RecoveryDraftStore } from "./recovery-draft";
import { followPageLanguageInSpelling } from "./spelling-language";
import type { TemplateDialog } from "./template-dialog";
import { buildTemplateContent, templateFileName } from "./templates";

/** Optional collaborators of the controller. */
export interface DocumentControllerOptions {
  /** The library save queue; without one, nothing is saved into a library. */
  library?: LibrarySaveQueue;
  /** Whether new documents may be saved into the library; otherwise they are saved as files. */
  libraryEnabled?: boolean;
  window?: WindowControl;
  /** Tells the spell checker the page's language; the real platform by default. */
  setSpellCheckingLanguage?: (locale: string) => Promise<unknown>;
  root?: ParentNode;
}

/** Where a file write goes. */
interface WriteTarget {
  path: string;
  name: string;
  exists: boolean;
}

/** What identifies the open document across a wait, whatever is typed meanwhile. */
interface DocumentIdentity {
  generation: number;
  path: string | null;
  libraryDocumentId: string | null;
}

/** Dispatched on the page after a document was made from a template. */
export const DOCUMENT_CREATED_EVENT = "talvo:document-created";

const MISSING_MESSAGE = "Élément de document introuvable : ";

/** Runs the editor workspace; one instance is built at start-up. */
export class DocumentController {
  private busy = false;
  private fileSaving = false;
  private librarySaveState: LibrarySaveState = "dirty";

  private readonly library: LibrarySaveQueue;
  private readonly libraryEnabled: boolean;
  private readonly setSpellCheckingLanguage: (locale: string) => Promise<unknown>;
  private readonly root: ParentNode;
  private readonly editor: EditorBinding;
  private readonly statusBar: DocumentStatusBar;
  private readonly actionButtons: HTMLButtonElement[];
  private readonly recent: RecentDocuments;
  private readonly closeRequest: CloseRequest;

  constructor(
    private readonly store: DocumentStore,
    private readonly files: FileService,
    private readonly dialog: AppDialog,
    private readonly templates: TemplateDialog,
    private readonly drafts: RecoveryDraftStore,
    options: DocumentControllerOptions = {},
  ) {
    this.library = options.library ?? noLibrary;
    this.libraryEnabled = options.libraryEnabled ?? false;
    this.setSpellCheckingLanguage = options.setSpellCheckingLanguage ?? platform.setSpellCheckingLanguage;
    this.root = options.root ?? document;
    this.editor = new EditorBinding(requireElement(this.root, "[data-document-editor]", MISSING_MESSAGE), store);
    this.statusBar = findStatusBar(this.root, MISSING_MESSAGE);
    const recentContainer = requireElement(this.root, "[data-recent-documents]", MISSING_MESSAGE);
    this.actionButtons = [...this.root.querySelectorAll<HTMLButtonElement>("[data-document-action]")];
    const showFileError = (titleKey: string, error: unknown) => this.showFileError(titleKey, error);
    const isBusy = () => this.busy;
    this.recent = new RecentDocuments(recentContainer, store, files, {
      isBusy,
      open: (path) => void this.openRecentDocument(path),
      showFileError,
    });
    this.closeRequest = new CloseRequest(store, dialog, drafts, options.window ?? platform, {
      isBusy,
      save: () => this.saveCurrentDocument(),
      showFileError,
    });
  }

  /** Resolves once the recent list of the left panel was first drawn from the native answer. */
  get recentListed(): Promise<void> {
    return this.recent.listed;
  }

  /** Binds the actions and subscribes; completes once the close-request listener is registered. */
  async initialize(): Promise<void> {
    this.bindActions();
    this.library.subscribeSaveState((state) => {
      this.librarySaveState = state;
      this.renderStatus();
    });
    this.store.subscribe((state) => this.onDocumentChange(state));
    followPageLanguageInSpelling(this.setSpellCheckingLanguage);
    onLocaleChange(() => {
      this.editor.renderLabels();
      this.renderStatus();
      void this.recent.refresh();
    });
    await this.closeRequest.listen();
  }

  /** For the file autosave: writes a dirty file document in place; false when nothing was written. */
  autosaveCurrentDocument(): Promise<boolean> {
    const state = this.store.current;
    if (this.busy || !this.store.isDirty || state.path === null) return Promise.resolve(false);
    const target = { path: state.path, name: state.name, exists: true };
    return this.runBusy(() => this.writeDocument(target, state.version, false), false);
  }

  /** For the library page: true when the open document may be left. */
  prepareForLibraryNavigation(): Promise<boolean> {
    if (this.isLibraryDocument(this.store.current)) return this.library.flush();
    return this.resolveUnsavedChanges(translate("library.title"));
  }

  /** New document: picker, then unsaved work, then the template's body in the current language. */
  async openTemplateAssistant(templateId?: string | null): Promise<void> {
    if (this.busy) return;
    const choice = await this.templates.show(templateId);
    if (!choice) return;
    const ready = this.isLibraryDocument(this.store.current)
      ? await this.library.flush()
      : await this.resolveUnsavedChanges(translate("dialog.createFromTemplate"));
    if (!ready) return;
    const content = buildTemplateContent(choice.template, choice.genre, currentLocale());
    this.drafts.clear();
    this.store.createFromTemplate(templateFileName(choice.template), content);
    document.dispatchEvent(new CustomEvent(DOCUMENT_CREATED_EVENT));
    this.editor.focus();
  }

  /** Opens a file through the native dialog. */
  async openDocument(): Promise<void> {
    if (this.busy) return;
    if (!(await this.resolveUnsavedChanges(translate("dialog.openAnother")))) return;
    const asked = this.store.current;
    const opened = await this.runBusy(async () => {
      try {
        return await this.files.chooseDocumentToOpen();
      } catch (error) {
        await this.showFileError("error.openDocument", error);
        return null;
      }
    }, null);
    if (opened) await this.loadOpened(opened, asked);
  }

  /** Opens a document of the recent list. */
  async openRecentDocument(path: string): Promise<void> {
    if (this.busy) return;
    if (!(await this.resolveUnsavedChanges(translate("dialog.openAnother")))) return;
    const asked = this.store.current;
    const opened = await this.runBusy(async () => {
      try {
        return await this.files.openRecentDocument(path);
      } catch (error) {
        await this.recent.refresh();
        await this.showFileError("error.openRecent", error);
        return null;
      }
    }, null);
    if (opened) await this.loadOpened(opened, asked);
  }

  /** Removes a path from the recent list. */
  removeRecentDocument(path: string): Promise<void> {
    return this.recent.remove(path);
  }

  /** Save button, Ctrl+S and the "Save" answers; true only when the document was stored. */
  saveCurrentDocument(): Promise<boolean> {
    const state = this.store.current;
    if (this.isLibraryDocument(state)) return this.saveCurrentDocumentToLibrary();
    if (state.path === null) return this.chooseSaveDestination();
    if (this.busy) return Promise.resolve(false);
    const target = { path: state.path, name: state.name, exists: true };
    return this.runBusy(() => this.writeDocument(target, state.version, false), false);
  }

  /** A new document: into the library or, through save as, into a file. */
  async chooseSaveDestination(): Promise<boolean> {
    if (!this.libraryEnabled) return this.saveCurrentDocumentAs();
    const answer = await this.dialog.show({
      title: translate("library.saveDestinationTitle"),
      message: translate("library.saveDestinationMessage"),
      actions: [
        cancelAction(),
        { id: "library", label: translate("library.saveToLibrary"), tone: "primary" },
        { id: "explorer", label: translate("library.saveToExplorer"), tone: "neutral" },
      ],
    });
    if (answer === "library") return this.saveCurrentDocumentToLibrary();
    if (answer === "explorer") return this.saveCurrentDocumentAs();
    return false;
  }

  /** A forced save into the library through the save queue. */
  saveCurrentDocumentToLibrary(): Promise<boolean> {
    if (this.busy) return Promise.resolve(false);
    return this.runBusy(async () => {
      const saved = await this.library.saveNow();
      if (!saved) await this.dialog.showError(translate("error.saveFailed"), translate("library.saveFailed"));
      return saved;
    }, false);
  }

  /** Save as: a path from the native dialog, a question before replacing a file, then the write. */
  saveCurrentDocumentAs(): Promise<boolean> {
    if (this.busy) return Promise.resolve(false);
    return this.runBusy(async () => {
      // The path is chosen for the document open now; another one opened meanwhile is not written there.
      const identity = this.documentIdentity();
      let target: SaveTarget | null;
      try {
        target = await this.files.chooseSavePath(this.store.current.name);
      } catch (error) {
        await this.showFileError("error.chooseDestination", error);
        return false;
      }
      if (!target) return false;
      let overwrite = false;
      if (target.exists) {
        const answer = await this.dialog.show({
          title: translate("dialog.replaceTitle"),
          message: translate("dialog.replaceMessage", { name: isolate(target.name) }),
          actions: [
            cancelAction(),
            { id: "overwrite", label: translate("dialog.replace"), tone: "danger" },
          ],
        });
        if (answer !== "overwrite") return false;
        overwrite = true;
      }
      if (!this.isSameDocument(identity)) return false;
      const state = this.store.current;
      const expected = target.path === state.path ? state.version : null;
      return this.writeDocument(target, expected, overwrite);
    }, false);
  }

  private bindActions(): void {
    this.editor.bind();
    const first = (selector: string) => this.root.querySelector<HTMLElement>(selector);
    first(".new-document")?.addEventListener("click", () => void this.openTemplateAssistant());
    first("[data-template-open]")?.addEventListener("click", () => void this.openTemplateAssistant());
    for (const quick of this.root.querySelectorAll<HTMLElement>("[data-template-quick]")) {
      quick.addEventListener("click", () => void this.openTemplateAssistant(quick.dataset.templateQuick));
    }
    first(".open-document")?.addEventListener("click", () => void this.openDocument());
    first(".save-document")?.addEventListener("click", () => void this.saveCurrentDocument());
    first(".save-document-as")?.addEventListener("click", () => void this.saveCurrentDocumentAs());
    this.recent.bind();
    bindDocumentShortcuts({
      save: () => void this.saveCurrentDocument(),
      saveAs: () => void this.saveCurrentDocumentAs(),
      newDocument: () => void this.openTemplateAssistant(),
      open: () => void this.openDocument(),
    });
  }

  /** Asks before the open document is given up; true when it may be. */
  private async resolveUnsavedChanges(action: string): Promise<boolean> {
    if (!this.store.isDirty) return true;
    const answer = await this.dialog.show({
      title: translate("dialog.unsavedTitle"),
      message: translate("dialog.unsavedMessage", { name: isolate(this.store.current.name), action }),
      actions: [
        cancelAction(),
        { id: "discard", label: translate("dialog.discard"), tone: "danger" },
        { id: "save", label: translate("dialog.save"), tone: "primary" },
      ],
    });
    if (answer === "discard") return true;
    // Text typed while the save was in flight is unsaved again: keep the document then.
    if (answer === "save") return (await this.saveCurrentDocument()) && !this.store.isDirty;
    return false;
  }

  /**
   * Puts an opened document into the store, unless the user typed into the open one while
   * the answer was awaited; then that text is first resolved like any unsaved change.
   */
  private async loadOpened(opened: OpenedDocument, asked: DocumentState): Promise<void> {
    if (this.store.current !== asked && this.store.isDirty) {
      if (!(await this.resolveUnsavedChanges(translate("dialog.openAnother")))) return;
    }
    this.drafts.clear();
    this.store.load(opened);
    this.editor.focus();
  }

  /** Writes the current text to `target`; true when it was stored. */
  private async writeDocument(target: WriteTarget, expected: FileVersion | null, overwrite: boolean): Promise<boolean> {
    this.setFileSaving(true);
    try {
      const identity = this.documentIdentity();
      const content = this.store.current.content;
      try {
        const saved = await this.files.save({
          path: target.path,
          content,
          expectedVersion: expected,
          allowOverwrite: overwrite,
        });
        if (!this.isSameDocument(identity)) return false;
        this.store.markSaved(saved, content);
        this.drafts.clear();
        return true;
      } catch (error) {
        const code = error instanceof FileServiceError ? error.code : "";
        if (!overwrite && (code === "external_change" || code === "already_exists")) {
          const answer = await this.dialog.show({
            title: translate("dialog.fileChanged"),
            message: (error as FileServiceError).message,
            actions: [
              cancelAction(),
              { id: "overwrite", label: translate("dialog.overwrite"), tone: "danger" },
            ],
          });
          if (answer !== "overwrite" || !this.isSameDocument(identity)) return false;
          return await this.writeDocument(target, expected, true);
        }
        await this.showFileError("error.saveFailed", error);
        return false;
      }
    } finally {
      this.setFileSaving(false);
    }
  }

  /** Runs `action` holding the busy flag; checks and takes the flag in one step. */
  private async runBusy<T>(action: () => Promise<T>, whenBusy: T): Promise<T> {
    if (this.busy) return whenBusy;
    this.setBusy(true);
    try {
      return await action();
    } finally {
      this.setBusy(false);
    }
  }

  private setBusy(busy: boolean): void {
    this.busy = busy;
    for (const button of this.actionButtons) button.disabled = busy;
    this.recent.setDisabled(busy);
  }

  private setFileSaving(saving: boolean): void {
    this.fileSaving = saving;
    this.renderStatus();
  }

  private onDocumentChange(state: DocumentState): void {
    this.editor.show(state);
    const typed = this.editor.typed;
    if (typed) this.statusBar.typed(state, this.saveStatus(), typed);
    else this.renderStatus();
    this.recent.follow(state.path);
  }

  private renderStatus(): void {
    this.statusBar.render(this.store.current, this.saveStatus());
  }

  private saveStatus(): SaveStatus {
    return { dirty: this.store.isDirty, fileSaving: this.fileSaving, librarySaveState: this.librarySaveState };
  }

  private async showFileError(titleKey: string, error: unknown): Promise<void> {
    const message = error instanceof Error ? error.message : translate("error.unexpected");
    await this.dialog.showError(translate(titleKey), message);
  }

  private isLibraryDocument(state: DocumentState): boolean {
    return state.libraryDocumentId !== null && state.path === null;
  }

  private documentIdentity(): DocumentIdentity {
    const { path, libraryDocumentId } = this.store.current;
    return { generation: this.store.generation, path, libraryDocumentId };
  }

  private isSameDocument(identity: DocumentIdentity): boolean {
    const { path, libraryDocumentId } = this.store.current;
    return (
      identity.generation === this.store.generation && identity.path === path && identity.libraryDocumentId === libraryDocumentId
    );
  }
}
