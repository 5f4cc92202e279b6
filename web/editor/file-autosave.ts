// The autosave card: two seconds after the last change, a file document is written to its
// file and any other document to the recovery draft. A failure pauses it until the switch is
// touched again.
import { setAttribute, setText } from "../shell/dom-writes";
import { onLocaleChange, translate } from "../shell/locale";
import { requireElement } from "../shell/elements";
import { readStored, writeStored, type StorageSource } from "../shell/local-storage";
import type { DocumentStore } from "./document-store";
import type { DraftSource } from "./recovery-draft";

/** The document controller's hook: a guarded save of the current file. */
export interface AutosaveTarget {
  /** Resolves true once written; false when busy, refused or failed. */
  autosaveCurrentDocument(): Promise<boolean>;
}

/** Where a document without a path is kept. */
export interface DraftWriter {
  save(document: DraftSource): void;
}

/** The local-storage key of the switch. */
export const AUTOSAVE_KEY = "talvo.autosave.v1";
/** Time from the last change to the save. */
export const AUTOSAVE_DELAY_MS = 2000;

const MISSING_MESSAGE = "Élément d’autosauvegarde introuvable : ";

/** Drives the autosave switch and plans the saves. */
export class FileAutosaveController {
  private enabled: boolean;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private paused = false;
  private readonly toggle: HTMLElement;
  private readonly label: HTMLElement;
  private readonly status: HTMLElement;

  constructor(
    private readonly store: DocumentStore,
    private readonly controller: AutosaveTarget,
    private readonly drafts: DraftWriter,
    private readonly root: ParentNode = document,
    private readonly storage?: StorageSource,
  ) {
    this.enabled = this.readSwitch();
    this.toggle = requireElement(this.root, "[data-autosave-toggle]", MISSING_MESSAGE);
    this.label = requireElement(this.root, "[data-autosave-toggle] span", MISSING_MESSAGE);
    this.status = requireElement(this.root, "[data-autosave-status]", MISSING_MESSAGE);
  }

  /** Binds the switch, follows the document and the language, and renders. */
  initialize(): void {
    this.toggle.addEventListener("click", () => this.flip());
    this.store.subscribe(() => this.schedule());
    onLocaleChange(() => this.render());
    this.render();
  }

  private flip(): void {
    this.enabled = !this.enabled;
    this.paused = false;
    writeStored(AUTOSAVE_KEY, String(this.enabled), this.storage);
    this.render();
    this.schedule();
  }

  private schedule(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (!this.enabled || this.paused || !this.store.isDirty) {
      this.render();
      return;
    }
    this.timer = setTimeout(() => void this.save(), AUTOSAVE_DELAY_MS);
  }

  private async save(): Promise<void> {
    this.timer = null;
    if (!this.enabled || !this.store.isDirty) return;
    const current = this.store.current;
    if (current.path === null) {
      try {
        this.drafts.save(current);
        this.setStatus("autosave.draftOnly");
      } catch {
        this.pause();
      }
      return;
    }
    this.setStatus("autosave.saving");
    const generation = this.store.generation;
    const saved = await this.controller.autosaveCurrentDocument();
    // The answer is about the file that was open; another document opened meanwhile has its own plan.
    if (this.store.generation !== generation) return;
    if (saved) {
      this.setStatus("autosave.saved");
    } else if (this.store.isDirty) {
      this.pause();
    }
  }

  private pause(): void {
    this.paused = true;
    this.setStatus("autosave.paused");
  }

  private render(): void {
    this.toggle.classList.toggle("is-on", this.enabled);
    setAttribute(this.toggle, "aria-checked", String(this.enabled));
    setText(this.label, translate(this.enabled ? "autosave.enabled" : "autosave.disabled"));
    if (this.paused) this.setStatus("autosave.paused");
    else if (this.store.current.path === null) this.setStatus("autosave.draftOnly");
    else if (!this.enabled) this.setStatus("autosave.description");
  }

  private setStatus(key: string): void {
    setText(this.status, translate(key));
  }

  private readSwitch(): boolean {
    return readStored(AUTOSAVE_KEY, this.storage) === "true";
  }

}
