// Focus mode: the shell hides everything but the text, the status bar and this toggle.
// Never stored; every start is out of focus mode.
import { isKey } from "../shell/keys";
import { onLocaleChange, translate } from "../shell/locale";

const MISSING_MESSAGE = "Élément du mode concentration introuvable : ";

/** The focus-mode toggle and the state it drives. */
export class FocusModeController {
  private active = false;
  private readonly shell: HTMLElement;
  private readonly toggle: HTMLElement;
  private readonly label: HTMLElement;
  private readonly editor: HTMLElement;

  constructor(private readonly root: ParentNode = document) {
    this.shell = this.requireElement(".app-shell");
    this.toggle = this.requireElement("[data-focus-mode-toggle]");
    this.label = this.requireElement("[data-focus-mode-label]");
    this.editor = this.requireElement("[data-document-editor]");
  }

  /** Binds the toggle and Escape, follows the language, and renders. */
  initialize(): void {
    this.toggle.addEventListener("click", () => this.setActive(!this.active));
    document.addEventListener("keydown", (event) => {
      if (!isKey(event, "Escape") || !this.active) return;
      event.preventDefault();
      this.setActive(false);
    });
    onLocaleChange(() => this.render());
    this.render();
  }

  /** Enters or leaves focus mode and announces it with `talvo:focus-change`. */
  setActive(active: boolean): void {
    this.active = active;
    this.shell.classList.toggle("is-focus-mode", active);
    document.dispatchEvent(new CustomEvent("talvo:focus-change", { detail: { active } }));
    this.render();
    if (!active) this.toggle.focus();
    else if (!this.editor.hidden) this.editor.focus();
  }

  /** Writes the toggle's pressed state, accessible name and label. */
  render(): void {
    this.toggle.setAttribute("aria-pressed", String(this.active));
    this.toggle.setAttribute("aria-label", translate(this.active ? "focus.disableLabel" : "focus.enableLabel"));
    this.label.textContent = translate(this.active ? "focus.disable" : "focus.enable");
  }

  /** The element for `selector`; a missing one is an error. */
  requireElement<T extends HTMLElement>(selector: string): T {
    const element = this.root.querySelector<T>(selector);
    if (!element) throw new Error(MISSING_MESSAGE + selector);
    return element;
  }
}
