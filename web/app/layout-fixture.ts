// For unit tests whose subject is the layout itself: the whole page mounted in a fresh French page.
import { appShellMarkup } from "./app-shell-markup";
import { applyTranslations, setLocale } from "../shell/locale";

/** Clears local storage, mounts the layout in <main id="app"> in French and returns it. */
export function mountShell(): HTMLElement {
  localStorage.clear();
  setLocale("fr");
  document.body.innerHTML = '<main id="app"></main>';
  const app = document.getElementById("app")!;
  app.innerHTML = appShellMarkup();
  applyTranslations(app);
  return app;
}
