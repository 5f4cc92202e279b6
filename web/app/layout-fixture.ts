// For unit tests: only the parts of the page's layout a test needs, cut from the layout's own
// markup so that no test runs against a layout of its own. The layout is parsed once per file.
import { appShellMarkup } from "./app-shell-markup";
import { applyTranslations, setLocale } from "../shell/locale";

let layout: HTMLTemplateElement | null = null;

/**
 * Clears local storage and mounts in <main id="app">, in French, only the elements of the
 * layout that match `selectors` (the first match of each, in the order given) inside an
 * empty `.app-shell`; returns the container.
 */
export function mountLayoutParts(...selectors: string[]): HTMLElement {
  const app = freshFrenchPage();
  layout ??= parsedLayout();
  const shell = document.createElement("div");
  shell.className = "app-shell";
  for (const selector of selectors) {
    const part = layout.content.querySelector(selector);
    if (!part) throw new Error(`the layout has no ${selector}`);
    shell.append(document.importNode(part, true));
  }
  app.append(shell);
  applyTranslations(app);
  return app;
}

function freshFrenchPage(): HTMLElement {
  localStorage.clear();
  setLocale("fr");
  document.body.innerHTML = '<main id="app"></main>';
  return document.getElementById("app")!;
}

function parsedLayout(): HTMLTemplateElement {
  const template = document.createElement("template");
  template.innerHTML = appShellMarkup();
  return template;
}
