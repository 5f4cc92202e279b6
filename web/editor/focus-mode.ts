// Focus mode: the shell hides everything but the text, the status bar and this toggle.
// Never stored; every start is out of focus mode.
import { isKey } from "../shell/keys";
import { onLocaleChange, translate } from "../shell/locale";
import { requireElement } from "../shell/elements";

const MISSING_MESSAGE = "Élément du mode concentration introuvable : ";

/** The focus-mode toggle and the state it drives. */
export class FocusModeController {
  private active = false;
  private readonly shell: HTMLElement;
  private readonly toggle: HTMLElement;
  private readonly label: HTMLElement;
  private readonly editor: HTMLElement;

  constructor(private readonly root: ParentNode = document) {
    this.shell = requireElement(this.root, ".app-shell", MISSING_MESSAGE);
    this.toggle = requireElement(this.root, "[data-focus-mode-toggle]", MISSING_MESSAGE);
    this.label = requireElement(this.root, "[data-focus-mode-label]", MISSING_MESSAGE);
    this.editor = requireElement(this.root, "[data-document-editor]", MISSING_MESSAGE);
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
}
