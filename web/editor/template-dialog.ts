// The modal picker of a new document's template and optional genre. It only chooses; the
// document controller builds the document from the choice.
import { isKey } from "../shell/keys";
import { onLocaleChange, translate } from "../shell/locale";
import { requireElement } from "../shell/elements";
import { focusedElement, restoreFocus } from "../shell/focus";
import { genreOptions } from "./genres";
import {
  categoryKey,
  findTemplate,
  templateCatalogue,
  templateCategories,
  templateLabel,
  type WritingTemplate,
} from "./templates";

/** What the user chose: the template and the genre id ("" for none). */
export interface TemplateChoice {
  template: WritingTemplate;
  genre: string;
}

const MISSING_MESSAGE = "Élément de modèle introuvable : ";

/** The template picker; one instance lives as long as the page. */

export class TemplateDialog {
  private readonly backdrop: HTMLElement;
  private readonly list: HTMLElement;
  private readonly genreField: HTMLElement;
  private readonly genre: HTMLSelectElement;
  private readonly createButton: HTMLButtonElement;
  private selected: WritingTemplate | null = null;
  private resolveSelection: ((choice: TemplateChoice | null) => void) | null = null;
  /** Where the focus was when the picker opened; it goes back there when the picker closes. */
  private opener: HTMLElement | null = null;
  private readonly keyListener = (event: KeyboardEvent) => this.onKeyDown(event);

  constructor(private readonly root: ParentNode = document) {
    this.backdrop = requireElement(this.root, "[data-template-dialog]", MISSING_MESSAGE);
    this.list = requireElement(this.root, "[data-template-list]", MISSING_MESSAGE);
    this.genreField = requireElement(this.root, "[data-template-genre-field]", MISSING_MESSAGE);
    this.genre = requireElement<HTMLSelectElement>(this.root, "[data-template-genre]", MISSING_MESSAGE);
    this.createButton = requireElement<HTMLButtonElement>(this.root, "[data-template-create]", MISSING_MESSAGE);

    this.createButton.addEventListener("click", () => {
      if (this.selected) this.finish({ template: this.selected, genre: this.genre.value });
    });
    for (const cancel of this.root.querySelectorAll("[data-template-cancel]")) {
      cancel.addEventListener("click", () => this.finish(null));
    }
    this.backdrop.addEventListener("click", (event) => {
      if (event.target === this.backdrop) this.finish(null);
    });
    this.renderTemplates();
    onLocaleChange(() => this.renderTemplates());
  }

  /** Opens the picker with `templateId` (or the blank template) selected; resolves with the choice or null. */
  show(templateId?: string | null): Promise<TemplateChoice | null> {
    if (this.resolveSelection) return Promise.resolve(null);
    this.opener = focusedElement();
    this.select(templateId ?? "blank");
    this.backdrop.hidden = false;
    document.addEventListener("keydown", this.keyListener);
    const pending = new Promise<TemplateChoice | null>((resolve) => {
      this.resolveSelection = resolve;
    });
    queueMicrotask(() => this.list.querySelector<HTMLElement>(".is-selected")?.focus());
    return pending;
  }

  /** Rebuilds the groups and the genre options in the current language. */
  renderTemplates(): void {
    this.list.replaceChildren();
    this.genre.innerHTML = genreOptions();
    for (const category of templateCategories()) {
      const group = document.createElement("section");
      group.className = "template-group";
      const heading = document.createElement("h3");
      heading.textContent = translate(categoryKey(category));
      const grid = document.createElement("div");
      grid.className = "template-grid";
      for (const template of templateCatalogue.filter((t) => t.category === category)) {
        grid.append(this.templateButton(template));
      }
      group.append(heading, grid);
      this.list.append(group);
    }
    if (this.selected) this.select(this.selected.id);
  }

  /** Selects a template (the blank one for an unknown id) and resets the genre. */
  select(templateId: string): void {
    this.selected = findTemplate(templateId) ?? templateCatalogue[0];
    for (const button of this.list.querySelectorAll<HTMLElement>("[data-template-id]")) {
      const isSelected = button.dataset.templateId === this.selected.id;
      button.classList.toggle("is-selected", isSelected);
      button.setAttribute("aria-pressed", String(isSelected));
    }
    this.genreField.hidden = !this.selected.narrative;
    this.genre.value = "";
    this.createButton.disabled = false;
  }

  /** Ends the open request with `choice`; nothing when none is open. */
  finish(choice: TemplateChoice | null): void {
    const resolve = this.resolveSelection;
    if (!resolve) return;
    this.resolveSelection = null;
    this.backdrop.hidden = true;
    document.removeEventListener("keydown", this.keyListener);
    restoreFocus(this.opener);
    this.opener = null;
    resolve(choice);
  }

  private templateButton(template: WritingTemplate): HTMLButtonElement {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "template-option";
    button.dataset.templateId = template.id;
    const symbol = document.createElement("span");
    symbol.setAttribute("aria-hidden", "true");
    symbol.textContent = template.symbol;
    const name = document.createElement("strong");
    name.textContent = templateLabel(template);
    button.append(symbol, name);
    button.addEventListener("click", () => this.select(template.id));
    button.addEventListener("dblclick", () => this.finish({ template, genre: this.genre.value }));
    return button;
  }

  private onKeyDown(event: KeyboardEvent): void {
    if (isKey(event, "Escape")) this.finish(null);
  }
}
