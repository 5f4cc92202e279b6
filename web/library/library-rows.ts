// The rows of the two library lists. Titles and dates are set as text; only the fixed icons
// are inserted as markup.
import { setAttribute, setText } from "../shell/dom-writes";
import { icon, type IconName } from "../shell/icons";
import { translate } from "../shell/locale";
import { templateCatalogue } from "../editor/templates";
import type { LibraryDocument } from "./library-records";

/** The row of the full list on the library page; `formatDate` writes its date in the current language. */
export function createFullRow(document: LibraryDocument, formatDate: (moment: Date) => string): HTMLElement {
  const item = createElementWithClass("div", "library-document-item");
  item.setAttribute("data-library-menu-root", "");
  const row = documentButton("library-document-row", document);
  const meta = createElementWithClass("span", "library-document-meta");
  const time = window.document.createElement("time");
  const badge = window.document.createElement("em");
  meta.append(time, badge);
  row.append(meta);
  item.append(row, createMenu(document.id));
  fillFullRow(item, document, formatDate);
  return item;
}

/**
 * Gives a row made by `createFullRow` the content of `document`, as a new row would have
 * it, its menu closed: the windowed list reuses the rows that scroll out of view.
 */
export function fillFullRow(item: HTMLElement, document: LibraryDocument, formatDate: (moment: Date) => string): void {
  const row = item.firstElementChild as HTMLElement;
  fillDocumentButton(row, document);
  const time = row.querySelector("time")!;
  setAttribute(time, "datetime", document.updatedAt);
  const updated = new Date(document.updatedAt);
  setText(time, Number.isNaN(updated.getTime()) ? document.updatedAt : formatDate(updated));
  setText(row.querySelector("em")!, translate("library.localBadge"));
  fillMenu(item.lastElementChild as HTMLElement, document.id);
}

/** The row of the quick list in the left panel: no date, no badge. */
export function createQuickRow(document: LibraryDocument): HTMLElement {
  const item = createElementWithClass("div", "library-quick-item");
  item.setAttribute("data-library-menu-root", "");
  item.append(documentButton("library-quick-document", document), createMenu(document.id));
  return item;
}

/** A row's menu: its toggle and the hidden list of actions. */
export function createMenu(documentId: string): HTMLElement {
  const actions = createElementWithClass("div", "library-document-actions");
  const toggle = createElementWithClass("button", "library-document-menu-toggle");
  toggle.setAttribute("type", "button");
  toggle.setAttribute("data-library-menu-toggle", "");
  toggle.append(iconElement("more"));
  const menu = createElementWithClass("div", "library-document-menu");
  menu.setAttribute("data-library-menu", "");
  menu.append(
    createMenuAction("rename", "library.rename", documentId, false),
    createMenuAction("delete", "library.delete", documentId, true),
  );
  actions.append(toggle, menu);
  fillMenu(actions, documentId);
  return actions;
}

/** A menu made by `createMenu`, closed, for `documentId` in the current language. */
function fillMenu(actions: HTMLElement, documentId: string): void {
  const toggle = actions.firstElementChild as HTMLElement;
  setAttribute(toggle, "aria-label", translate("library.actions"));
  setAttribute(toggle, "aria-expanded", "false");
  const menu = actions.lastElementChild as HTMLElement;
  if (!menu.hidden) menu.hidden = true;
  for (const button of menu.children) {
    setAttribute(button, "data-library-action-document-id", documentId);
    setText(button as HTMLElement, translate(`library.${button.getAttribute("data-library-action")}`));
  }
}

/** One button of a row menu. */
export function createMenuAction(action: string, key: string, documentId: string, danger: boolean): HTMLButtonElement {
  const button = window.document.createElement("button");
  button.type = "button";
  button.className = danger ? "is-danger" : "";
  button.setAttribute("data-library-action", action);
  button.setAttribute("data-library-action-document-id", documentId);
  button.textContent = translate(key);
  return button;
}

/** The name of the template a document was made from; "Document" when unknown. */
export function templateTypeLabel(templateType: string | null): string {
  if (!templateType) return translate("library.unknownType");
  const known = templateCatalogue.some((template) => template.id === templateType);
  return translate(known ? `templates.${templateType}.name` : "library.unknownType");
}

/** A book for novels, a page for everything else. */
export function templateTypeIcon(templateType: string | null): IconName {
  return templateType === "novel" ? "book" : "document";
}

/** A new element of `tag` with one class. */
export function createElementWithClass<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className: string,
): HTMLElementTagNameMap[K] {
  const element = window.document.createElement(tag);
  element.className = className;
  return element;
}

const parsedIcons = new Map<IconName, Element>();

/** A copy of an icon; each icon's markup is parsed once, since rows are built as the list scrolls. */
function iconElement(name: IconName): Node {
  let parsed = parsedIcons.get(name);
  if (!parsed) {
    const template = window.document.createElement("template");
    template.innerHTML = icon(name);
    parsed = template.content.firstElementChild!;
    parsedIcons.set(name, parsed);
  }
  return parsed.cloneNode(true);
}

/** The icon each row's button shows now, so that a reused row swaps it only when it changes. */
const shownIcons = new WeakMap<Element, IconName>();

function documentButton(className: string, document: LibraryDocument): HTMLButtonElement {
  const button = createElementWithClass("button", className);
  button.type = "button";
  const names = window.document.createElement("span");
  // The title takes its own direction: an Arabic or Hebrew title starts at its own edge.
  const title = window.document.createElement("strong");
  title.dir = "auto";
  names.append(title, window.document.createElement("small"));
  button.append(names);
  fillDocumentButton(button, document);
  return button;
}

function fillDocumentButton(button: HTMLElement, document: LibraryDocument): void {
  setAttribute(button, "data-library-document-id", document.id);
  const iconName = templateTypeIcon(document.templateType);
  if (shownIcons.get(button) !== iconName) {
    // The icon, when there is one, stands just before the names: the span holding the title.
    const names = button.querySelector("strong")!.parentElement!;
    if (shownIcons.has(button)) names.previousSibling?.remove();
    button.insertBefore(iconElement(iconName), names);
    shownIcons.set(button, iconName);
  }
  setText(button.querySelector("strong")!, document.title);
  setText(button.querySelector("small")!, templateTypeLabel(document.templateType));
}
