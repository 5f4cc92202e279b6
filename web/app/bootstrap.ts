// The composition root: builds the layout and every component of the page once, in order.
import { DisplayPreferencesStore } from "../editor/display-preferences-store";
import { DisplaySettingsController } from "../editor/display-settings";
import { FileAutosaveController } from "../editor/file-autosave";
import { FocusModeController } from "../editor/focus-mode";
import { DocumentController } from "../editor/document-controller";
import { DocumentStore } from "../editor/document-store";
import { FileService } from "../editor/file-service";
import { RecoveryDraftStore } from "../editor/recovery-draft";
import { TemplateDialog } from "../editor/template-dialog";
import { DocumentTitleEditor } from "../editor/title-editor";
import { WritingSettingsPanel } from "../editor/writing-preferences-panel";
import { WritingPreferencesStore } from "../editor/writing-preferences-store";
import { ExportPanel } from "../export/export-panel";
import { LibraryAutosave } from "../library/library-autosave";
import { libraryGateway } from "../library/library-gateway";
import { LibraryView } from "../library/library-view";
import { RecoveryDraftMigrator } from "../library/recovery-draft-migrator";
import { AppDialog } from "../shell/app-dialog";
import { platform } from "../shell/bridge";
import { applyTranslations } from "../shell/locale";
import { applyPlatform } from "../shell/platform-flag";
import { setupResponsivePanels } from "../shell/responsive-panels";
import { SettingsDialog } from "../shell/settings-dialog";
import { applyTheme, currentTheme, initialTheme, isTheme } from "../shell/theme";
import { appShellMarkup } from "./app-shell-markup";
import { runStartUpChain, type StartUpStep } from "./start-up-chain";

/** The library is part of this program: the save queue, the library page and the draft migration. */
const LIBRARY_ENABLED = true;

/**
 * Builds the page in the start-up's order and starts the background chain, with the shell
 * kept undrawn (`is-starting`) until the start view is decided: the library page when the
 * chain leaves no library document in the store, else the editor with that document, with
 * the recent list and the chosen writing font in place. So the first frame the user sees is
 * the start view, and nothing in it changes when the rest arrives. Resolves once the shell
 * is shown.
 */
export function bootstrapFrontEnd(): Promise<void> {
  const app = document.getElementById("app");
  if (!app) throw new Error("Le conteneur principal est introuvable.");

  applyPlatform();
  app.innerHTML = appShellMarkup();
  applyTranslations(app);
  applyTheme(initialTheme());
  bindThemeButtons(app);
  setupResponsivePanels(app);
  let shown = (): void => {};
  const startViewShown = new Promise<void>((resolve) => (shown = resolve));
  // Work that would hold the start view's frame back waits until it is painted.
  const startViewPainted = startViewShown.then(afterNextFrame);

  // One line per component, in this order; the library save queue goes before the template
  // dialog and the library view after the file autosave.
  new FocusModeController(app).initialize();
  const dialog = new AppDialog(app);
  new SettingsDialog(dialog, app).initialize();
  const store = new DocumentStore();
  const files = new FileService();
  const drafts = new RecoveryDraftStore();
  const library = new LibraryAutosave(store, { enabled: LIBRARY_ENABLED, drafts, root: app });
  const templates = new TemplateDialog(app);
  const controller = new DocumentController(store, files, dialog, templates, drafts, {
    library,
    libraryEnabled: LIBRARY_ENABLED,
    root: app,
    // The dictionary is loaded by the native process, which also draws the first frame.
    setSpellCheckingLanguage: (locale) => startViewPainted.then(() => platform.setSpellCheckingLanguage(locale)),
  });
  controller.initialize().catch((error: unknown) => console.error(error));
  new FileAutosaveController(store, controller, drafts, app).initialize();
  const libraryView = new LibraryView(store, { flush: () => controller.prepareForLibraryNavigation() }, dialog, {
    enabled: LIBRARY_ENABLED,
    root: app,
  });
  const migrator = new RecoveryDraftMigrator(drafts, LIBRARY_ENABLED);

  // Background chain, strictly in order: draft migration, save queue start, library view start.
  const startUpSteps: StartUpStep[] = [
    () => migrator.initialize(),
    () => library.initialize(),
    () => libraryView.initialize(),
  ];
  const chain = runStartUpChain(startUpSteps);

  new DocumentTitleEditor(store, files, dialog, (id, title) => libraryGateway.rename(id, title), app).initialize();
  // The other installed fonts are measured once the start view is painted.
  const chosenFont = new WritingSettingsPanel(new WritingPreferencesStore(), dialog, app).initialize(startViewPainted);
  new DisplaySettingsController(new DisplayPreferencesStore(), store, app).initialize();
  new ExportPanel(store, dialog, { root: app }).initialize();

  const decided = Promise.all([chain, controller.recentListed, chosenFont]).then(() => document.fonts?.ready);
  return withinStartWait(decided).then((inTime) => {
    // A chain still waiting on the native side shows the library page, the view of a store
    // without a library document, and navigates again when it ends.
    if (!inTime) libraryView.navigate("library");
    app.querySelector(".app-shell")?.classList.remove("is-starting");
    shown();
  });
}

/** Resolves true when `work` ends within the start's wait, false when the wait ends first. */
function withinStartWait(work: Promise<unknown>): Promise<boolean> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), START_VIEW_WAIT_MS);
    const done = () => {
      clearTimeout(timer);
      resolve(true);
    };
    work.then(done, done);
  });
}

/** How long the shell stays undrawn at most while the native side has not answered. */
const START_VIEW_WAIT_MS = 3000;

/**
 * Resolves just after the next frame is painted (a frame callback runs before its paint), or
 * after a second at the latest: a window started hidden or minimised gets no frames.
 */
function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve, 0));
    setTimeout(resolve, FRAME_WAIT_MS);
  });
}

const FRAME_WAIT_MS = 1000;

function bindThemeButtons(root: ParentNode): void {
  for (const button of root.querySelectorAll<HTMLElement>("[data-theme-option]")) {
    button.addEventListener("click", () => {
      const theme = button.dataset.themeOption;
      if (isTheme(theme)) applyTheme(theme);
    });
  }
  root.querySelector(".mobile-theme-toggle")?.addEventListener("click", () => {
    applyTheme(currentTheme() === "nuit" ? "aube" : "nuit");
  });
}
