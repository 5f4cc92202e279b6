// The recent-documents list of the left panel: one row per document, each with a remove
// button. Paths and names are user texts and only ever go in through textContent and attributes.
import { icon } from "../shell/icons";
import { translate } from "../shell/locale";
import type { RecentDocument } from "./document-records";
import { shortDate } from "./date-formats";
import { displayName } from "./document-name";

/** Renders the recent list into its container. */
export class RecentDocumentsList {
  constructor(private readonly container: HTMLElement) {}

  /** Replaces the rows; the open document's row is marked active. */
  render(documents: readonly RecentDocument[], activePath: string | null, disabled: boolean): void {
    if (documents.length === 0) {
      const empty = document.createElement("p");
      empty.className = "sidebar-empty";
      empty.textContent = translate("nav.noRecent");
      this.container.replaceChildren(empty);
      return;
    }
    this.container.replaceChildren(...documents.map((entry) => row(entry, activePath, disabled)));
  }

  /** Enables or disables every button of the list. */
  setDisabled(disabled: boolean): void {
    for (const button of this.container.querySelectorAll("button")) button.disabled = disabled;
  }
}

function row(entry: RecentDocument, activePath: string | null, disabled: boolean): HTMLElement {
  const container = document.createElement("div");
  container.className = "document-card-row";

  const open = document.createElement("button");
  open.type = "button";
  open.className = entry.path === activePath ? "document-card is-active" : "document-card";
  open.dataset.recentDocumentPath = entry.path;
  open.title = entry.path;
  open.disabled = disabled;

  const iconSlot = document.createElement("span");
  iconSlot.className = "document-icon";
  iconSlot.innerHTML = icon("document");

  const copy = document.createElement("span");
  copy.className = "document-copy";
  const name = document.createElement("strong");
  name.dir = "auto";
  name.textContent = displayName(entry.name);
  const meta = document.createElement("span");
  const moment = new Date(entry.modifiedMillis);
  const time = document.createElement("time");
  time.dateTime = moment.toISOString();
  time.textContent = shortDate(moment);
  const kind = document.createElement("em");
  kind.textContent = /\.txt$/i.test(entry.name) ? "TXT" : "MD";
  meta.append(time, kind);
  copy.append(name, meta);

  const chevron = document.createElement("span");
  chevron.innerHTML = icon("chevronRight");
  open.append(iconSlot, copy, ...chevron.childNodes);

  const remove = document.createElement("button");
  remove.type = "button";
  remove.className = "remove-recent-document";
  remove.dataset.removeRecentPath = entry.path;
  remove.setAttribute("aria-label", translate("nav.removeRecent", { name: displayName(entry.name) }));
  remove.textContent = "×";
  remove.disabled = disabled;

  container.append(open, remove);
  return container;
}
