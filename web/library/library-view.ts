// The library page and the quick list of the left panel: listing, search, filters, and the
// open, rename and delete flows. Saving is the save queue's work, not this page's.
import { cancelAction, type AppDialog } from "../shell/app-dialog";
import { isolate } from "../shell/bidi";
import { localeTag, onLocaleChange, translate } from "../shell/locale";
import { DOCUMENT_CREATED_EVENT } from "../editor/document-controller";
import { DocumentNameError, displayName, validateDocumentName } from "../editor/document-name";
import type { DocumentStore } from "../editor/document-store";
import { LibraryListing, type LibraryFilter } from "./library-document-order";
import { libraryGateway, type LibraryGateway } from "./library-gateway";
import type { LibraryNavigationGuard } from "./library-navigation-guard";
import type { LibraryDocument } from "./library-records";
import { createElementWithClass, createFullRow, createQuickRow, fillFullRow } from "./library-rows";
import { pageViewport, WindowedList, type ListViewport } from "./library-window";
import { startViewFor } from "./start-view";

/** The two views of the page. */
export type LibraryViewName = "editor" | "library";

/** Optional collaborators of the library page. */
export interface LibraryViewOptions {
  gateway?: LibraryGateway;
  /** When false the page does nothing at all. */
  enabled?: boolean;
  root?: ParentNode;
  /** Where the full list is on screen; by default the library page's scrolling area. */
  viewport?: ListViewport;
}

/** Dispatched after a library document was given a new title elsewhere. */
export const LIBRARY_UPDATED_EVENT = "talvo:library-updated";
/** Asks the page to show the library. */
export const REQUEST_LIBRARY_EVENT = "talvo:request-library";

/** The library page; one instance is built at start-up. */
export class LibraryView {
  private listing = new LibraryListing([]);
  /** Why the last listing failed; null after a listing that worked. */
  private listingError: ListingFailure | null = null;
  private filter: LibraryFilter = "all";
  private query = "";
  private readonly gateway: LibraryGateway;
  private readonly enabled: boolean;
  private readonly root: ParentNode;
  private readonly shell: HTMLElement | null;
  private readonly quickList: HTMLElement | null;
  private readonly list: HTMLElement | null;
  private readonly empty: HTMLElement | null;
  private readonly noResults: HTMLElement | null;
  private readonly failure: HTMLElement | null;
  private readonly failureTitle: HTMLElement | null;
  private readonly failureMessage: HTMLElement | null;
  private readonly failureDetail: HTMLElement | null;
  private readonly search: HTMLInputElement | null;
  private readonly viewport: ListViewport | null;
  private rows: WindowedList<LibraryDocument> | null = null;
  private formatDate = dateFormat();
  /** The library page is on screen; while it is not, the full list is only marked stale. */
  private libraryShown = false;
  private shownView: LibraryViewName | null = null;
  private fullListStale = true;
  private renderRequested = false;
  /** The list asked for ahead of `initialize`. */
  private listAsked: Promise<unknown> | null = null;

  constructor(
    private readonly store: DocumentStore,
    private readonly autosave: LibraryNavigationGuard,
    private readonly dialog: AppDialog,
    options: LibraryViewOptions = {},
  ) {
    this.gateway = options.gateway ?? libraryGateway;
    this.enabled = options.enabled ?? true;
    this.root = options.root ?? document;
    const find = <T extends HTMLElement = HTMLElement>(selector: string) => this.root.querySelector<T>(selector);
    this.shell = find(".app-shell");
    this.quickList = find("[data-library-quick-list]");
    this.list = find("[data-library-documents]");
    this.empty = find("[data-library-empty]");
    this.noResults = find("[data-library-no-results]");
    this.failure = find("[data-library-error]");
    this.failureTitle = this.failure?.querySelector<HTMLElement>("h2") ?? null;
    this.failureMessage = this.failure?.querySelector<HTMLElement>("h2 + p") ?? null;
    this.failureDetail = find("[data-library-error-detail]");
    this.search = find<HTMLInputElement>("[data-library-search]");
    this.viewport = options.viewport ?? (this.list ? pageViewport(this.list) : null);
  }

  /**
   * Asks the library for its list now, for `initialize` to take: the answer comes back while
   * the page is still busy. Only while nothing can change the list before then.
   */
  askAhead(): void {
    if (!this.enabled || this.listAsked) return;
    this.listAsked = this.gateway.list();
    // Its failure is `refresh`'s to handle, however late that takes the answer.
    this.listAsked.catch(() => undefined);
  }

  /** Binds the controls, lists the library, then shows the start view. */
  async initialize(): Promise<void> {
    if (!this.enabled) return;
    this.bind();
    await this.refresh(this.listAsked ?? undefined);
    this.listAsked = null;
    this.navigate(startViewFor(this.store.current));
    onLocaleChange(() => this.render());
  }

  /** Shows the library once the open document may be left; false when it may not. */
  async showLibrary(): Promise<boolean> {
    if (!this.enabled || !(await this.autosave.flush())) return false;
    await this.refresh();
    this.navigate("library");
    return true;
  }

  /**
   * Lists the library again. A failed listing lists nothing and says that the library cannot
   * be read, or that another copy of Talvo holds it: shown as an empty library, it would
   * invite the user to start over.
   */
  async refresh(listed: Promise<unknown> = this.gateway.list()): Promise<void> {
    try {
      const answer = await listed;
      this.listing = new LibraryListing(Array.isArray(answer) ? answer : []);
      this.listingError = null;
    } catch (error) {
      this.listing = new LibraryListing([]);
      this.listingError = listingFailure(error);
    }
    this.render();
  }

  /** Rebuilds both lists and marks the current filter; the full list waits until the page shows. */
  render(): void {
    this.renderQuickList();
    if (this.libraryShown) this.renderFullList();
    else this.fullListStale = true;
    for (const button of this.root.querySelectorAll<HTMLElement>("[data-library-filter]")) {
      button.classList.toggle("is-active", button.dataset.libraryFilter === this.filter);
    }
  }

  /** The view on screen; null until one was chosen. */
  get view(): LibraryViewName | null {
    return this.shownView;
  }

  /** Switches between the editor and the library page. */
  navigate(view: LibraryViewName): void {
    this.shownView = view;
    this.libraryShown = view === "library";
    this.shell?.classList.toggle("is-library-view", this.libraryShown);
    this.shell?.setAttribute("data-mobile-view", view);
    if (!this.libraryShown) return;
    if (this.fullListStale) this.renderFullList();
    else this.rows?.update();
  }

  /** Opens a library document into the editor once the open one may be left. */
  async openDocument(documentId: string): Promise<void> {
    if (!(await this.autosave.flush())) return;
    const asked = this.store.current;
    let opened: LibraryDocument;
    try {
      const { document, content } = await this.gateway.open(documentId);
      // Text typed while the answer was awaited is resolved first, like any unsaved change.
      if (this.store.current !== asked && this.store.isDirty && !(await this.autosave.flush())) return;
      this.store.loadLibraryDocument({ id: document.id, title: document.title, content, updatedAt: document.updatedAt });
      this.navigate("editor");
      opened = document;
    } catch (error) {
      await this.dialog.showError(translate("error.openDocument"), messageOf(error, "error.unexpected"));
      this.navigate("library");
      return;
    }
    // An open changes only the document's last-opening time, which its answer carries:
    // listing a large library again would hold up the editor's first keystrokes. (A
    // document the page had not listed makes the store subscriber list again.)
    this.listing = this.listing.replacing(opened);
    this.render();
  }

  /** Asks for a new title and gives it to the document. */
  async renameDocument(documentId: string): Promise<void> {
    const target = this.find(documentId);
    if (!target) return;
    const typed = await this.dialog.prompt({
      title: translate("library.renameTitle"),
      message: translate("library.renameMessage"),
      label: translate("library.renameLabel"),
      value: displayName(target.title),
      confirmLabel: translate("library.rename"),
    });
    if (typed === null) return;
    let title: string;
    try {
      title = validateDocumentName(typed, target.title);
    } catch (error) {
      const reason = error instanceof DocumentNameError ? error.message : translate("rename.windowsInvalid");
      await this.dialog.showError(translate("rename.invalidTitle"), reason);
      return;
    }
    try {
      this.store.markLibraryRenamed(await this.gateway.rename(documentId, title));
    } catch (error) {
      await this.dialog.showError(translate("rename.failedTitle"), messageOf(error, "library.renameFailed"));
      return;
    }
    await this.refresh();
  }

  /** Deletes a document after the user confirms; the open one gives way to a blank document. */
  async deleteDocument(documentId: string): Promise<void> {
    const target = this.find(documentId);
    if (!target) return;
    const answer = await this.dialog.show({
      title: translate("library.deleteTitle"),
      message: translate("library.deleteMessage", { name: isolate(displayName(target.title)) }),
      actions: [
        cancelAction(),
        { id: "delete", label: translate("library.delete"), tone: "danger" },
      ],
    });
    if (answer !== "delete" || !(await this.autosave.flush())) return;
    try {
      await this.gateway.delete(documentId);
    } catch (error) {
      await this.dialog.showError(translate("library.deleteTitle"), messageOf(error, "library.deleteFailed"));
      return;
    }
    if (this.store.current.libraryDocumentId === documentId) {
      this.store.createNew();
      this.navigate("library");
    }
    await this.refresh();
  }

  private bind(): void {
    if (this.list && this.viewport) {
      this.rows = new WindowedList(
        this.list,
        this.viewport,
        (entry) => createFullRow(entry, this.dateText),
        (row, entry) => fillFullRow(row, entry, this.dateText),
      );
      this.viewport.listen(() => {
        if (this.libraryShown && !this.fullListStale) this.rows?.update();
      });
    }
    for (const element of this.root.querySelectorAll<HTMLElement>("[data-library-open]")) {
      element.addEventListener("click", () => void this.showLibrary());
    }
    for (const element of this.root.querySelectorAll<HTMLElement>("[data-library-new]")) {
      element.addEventListener("click", () => this.root.querySelector<HTMLElement>(".new-document")?.click());
    }
    for (const element of this.root.querySelectorAll<HTMLElement>("[data-library-filter]")) {
      element.addEventListener("click", () => {
        this.filter = element.dataset.libraryFilter === "recent" ? "recent" : "all";
        this.render();
      });
    }
    // Keystrokes typed within one frame give one render.
    this.search?.addEventListener("input", () => {
      this.query = this.search?.value ?? "";
      if (this.renderRequested) return;
      this.renderRequested = true;
      requestAnimationFrame(() => {
        this.renderRequested = false;
        this.render();
      });
    });
    this.quickList?.addEventListener("click", (event) => this.handleDocumentClick(event));
    this.list?.addEventListener("click", (event) => this.handleDocumentClick(event));
    document.addEventListener("click", (event) => {
      if (!(event.target instanceof Element) || !event.target.closest("[data-library-menu-root]")) this.closeMenus();
    });
    // A new document stays open whatever is pending: the save queue follows the store by itself.
    document.addEventListener(DOCUMENT_CREATED_EVENT, () => {
      this.navigate("editor");
      void this.refresh();
    });
    document.addEventListener(LIBRARY_UPDATED_EVENT, () => void this.refresh());
    // A file opened from the left panel or the open dialog must be on screen, whichever view
    // was showing.
    // A document that has just entered the library (saved there from a new document) is
    // listed at once.
    // (The store changes at every keystroke: the list is searched only for a new id.)
    let shownPath = this.store.current.path;
    let shownId: string | null = null;
    this.store.subscribe((state) => {
      if (state.path !== null && state.path !== shownPath) this.navigate("editor");
      shownPath = state.path;
      const id = state.libraryDocumentId;
      if (id === shownId) return;
      shownId = id;
      if (id !== null && !this.listing.has(id)) void this.refresh();
    });
    document.addEventListener(REQUEST_LIBRARY_EVENT, () => void this.showLibrary());
  }

  private handleDocumentClick(event: Event): void {
    if (!(event.target instanceof Element)) return;
    const action = event.target.closest<HTMLElement>("[data-library-action][data-library-action-document-id]");
    if (action) {
      event.preventDefault();
      event.stopPropagation();
      this.closeMenus();
      const documentId = action.dataset.libraryActionDocumentId ?? "";
      if (action.dataset.libraryAction === "rename") void this.renameDocument(documentId);
      else if (action.dataset.libraryAction === "delete") void this.deleteDocument(documentId);
      return;
    }
    const toggle = event.target.closest<HTMLElement>("[data-library-menu-toggle]");
    if (toggle) {
      event.preventDefault();
      event.stopPropagation();
      const menu = toggle.parentElement?.querySelector<HTMLElement>("[data-library-menu]") ?? null;
      const wasHidden = menu?.hidden ?? false;
      this.closeMenus();
      if (menu) menu.hidden = !wasHidden;
      toggle.setAttribute("aria-expanded", String(menu !== null && wasHidden));
      return;
    }
    const row = event.target.closest<HTMLElement>("[data-library-document-id]");
    if (row) void this.openDocument(row.dataset.libraryDocumentId ?? "");
  }

  private closeMenus(): void {
    for (const menu of this.root.querySelectorAll<HTMLElement>("[data-library-menu]")) menu.hidden = true;
    for (const toggle of this.root.querySelectorAll<HTMLElement>("[data-library-menu-toggle]")) {
      toggle.setAttribute("aria-expanded", "false");
    }
  }

  private renderQuickList(): void {
    if (!this.quickList) return;
    const documents = this.listing.quickList();
    if (documents.length === 0) {
      const empty = createElementWithClass("p", "sidebar-empty");
      empty.textContent = translate(this.listingError?.title ?? "library.emptyTitle");
      this.quickList.replaceChildren(empty);
      return;
    }
    this.quickList.replaceChildren(...documents.map((document) => createQuickRow(document)));
  }

  private renderFullList(): void {
    if (!this.rows || !this.empty || !this.noResults) return;
    this.fullListStale = false;
    const shown = this.listing.filter(this.filter, this.query);
    this.formatDate = dateFormat();
    this.rows.replace(shown);
    const listed = this.listing.documents.length;
    const unreadable = this.listingError !== null;
    this.empty.hidden = listed > 0 || unreadable;
    this.noResults.hidden = listed === 0 || shown.length > 0;
    if (this.failure) this.failure.hidden = !unreadable;
    if (this.listingError) {
      showKeyedText(this.failureTitle, this.listingError.title);
      showKeyedText(this.failureMessage, this.listingError.message);
    }
    if (this.failureDetail) this.failureDetail.textContent = this.listingError?.detail ?? "";
  }

  private readonly dateText = (moment: Date): string => this.formatDate.format(moment);

  private find(documentId: string): LibraryDocument | undefined {
    return this.listing.documents.find((document) => document.id === documentId);
  }
}

/** A row's date: two-digit day, short month, year, in the current language. */
function dateFormat(): Intl.DateTimeFormat {
  return new Intl.DateTimeFormat(localeTag(), { day: "2-digit", month: "short", year: "numeric" });
}

/** Why a listing failed: the keys of the texts that say so, and the library's own words, if any. */
interface ListingFailure {
  title: string;
  message: string;
  detail: string;
}

/**
 * The end of the library's refusal while another running copy of Talvo holds it. The library
 * rejects with its French text alone, so this is how the page tells that refusal apart.
 */
const HELD_ELSEWHERE = "la bibliothèque est déjà utilisée par un autre Talvo ouvert";

function listingFailure(error: unknown): ListingFailure {
  const text = failureText(error);
  // Held elsewhere, the library is whole: what it says in French adds nothing to the page's text.
  if (text.endsWith(HELD_ELSEWHERE)) return { title: "library.inUseTitle", message: "library.inUseMessage", detail: "" };
  return { title: "library.unreadableTitle", message: "library.unreadableMessage", detail: text };
}

/** What a failed call said: a plain text as it is, an error object's message, else nothing. */
function failureText(error: unknown): string {
  if (typeof error === "string") return error;
  return error instanceof Error ? error.message : "";
}

/** Writes the text of `key` in `element`, which the page translates again at a language switch. */
function showKeyedText(element: HTMLElement | null, key: string): void {
  if (!element) return;
  element.dataset.i18n = key;
  element.textContent = translate(key);
}

/** A failure's own message when it is an error object; else the text of `fallbackKey`. */
function messageOf(error: unknown, fallbackKey: string): string {
  return error instanceof Error ? error.message : translate(fallbackKey);
}
