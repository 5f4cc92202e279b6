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
import { showStartView } from "../library/start-view";
import { AppDialog } from "../shell/app-dialog";
import { platform } from "../shell/bridge";
import { applyTranslations } from "../shell/locale";
import { applyDrawnInterfaceFaces } from "../shell/faces";
import { applyPlatform } from "../shell/platform-flag";
import { setupResponsivePanels } from "../shell/responsive-panels";
import { SettingsDialog } from "../shell/settings-dialog";
import { applyTheme, currentTheme, initialTheme, isTheme } from "../shell/theme";
import { appShellMarkup } from "./app-shell-markup";
import { runStartUpChain, type StartUpStep } from "./start-up-chain";

/** The library is part of this program: the save queue, the library page and the draft migration. */
const LIBRARY_ENABLED = true;

/**
 * Builds the page in the start-up's order and starts the background chain; the shell stays
 * undrawn until the start view is decided (library/start-view.ts). Resolves once it shows.
 */
export function bootstrapFrontEnd(): Promise<void> {
  const app = document.getElementById("app");
  if (!app) throw new Error("Le conteneur principal est introuvable.");

  applyPlatform();
  applyDrawnInterfaceFaces();
  app.innerHTML = appShellMarkup();
  applyTranslations(app);
  applyTheme(initialTheme());
  bindThemeButtons(app);
  setupResponsivePanels(app);
  let shown = (): void => {};
  const startViewShown = new Promise<void>((resolve) => (shown = resolve));
  // Work that would hold the start view's frame back waits until it is painted.
  const startViewPainted = startViewShown.then(afterNextFrame);

  // One line per component. The order is the order in which store and language changes reach
  // them (each subscribes as it is built): the document controller renders a change before the
  // file autosave, title editor and display settings see it; the save queue is built before
  // the controller, which follows its save state, but subscribes to the store only when the
  // chain has loaded the active document.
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
  // The two answers that pick the start view are asked for while the page is built, so that
  // they come back while its styles are resolved; the chain takes them in its order. A draft
  // to move into the library would change both: then each step asks in its turn.
  if (!migrator.hasDraft()) {
    library.askAhead();
    libraryView.askAhead();
  }

  // Background chain, strictly in order: a migrated draft becomes the active document that
  // the save queue's start loads, and the library page picks the start view from the document
  // the queue left in the store.
  const startUpSteps: StartUpStep[] = [
    () => migrator.initialize(),
    () => library.initialize(),
    () => libraryView.initialize(),
  ];
  const chain = runStartUpChain(startUpSteps);

  new DocumentTitleEditor(store, files, dialog, (id, title) => libraryGateway.rename(id, title), app).initialize();
  // The other installed fonts are measured once the start view is painted.
  const chosenFont = new WritingSettingsPanel(new WritingPreferencesStore(), dialog, app).initialize(startViewPainted);
  new DisplaySettingsController(new DisplayPreferencesStore(), store, app).initialize(startViewShown);
  new ExportPanel(store, dialog, { root: app }).initialize();

  // Once all of it is in place, the next frame shows the view: by its own frame callback the
  // editor has measured itself, the status bar fits itself to the laid-out width before that
  // frame paints, and a face its text needs that is not in yet holds the view back until it is.
  const ready = Promise.all([chain, controller.recentListed, chosenFont]).then(inNextFrame).then(facesIn);
  return showStartView(app.querySelector<HTMLElement>(".app-shell"), libraryView, chain, ready).then(shown);
}

/**
 * Resolves in the next frame's callbacks, before that frame is laid out and painted, or after a
 * second at the latest: a window started hidden or minimised gets no frames.
 */
function inNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    requestAnimationFrame(() => resolve());
    setTimeout(resolve, FRAME_WAIT_MS);
  });
}

/** Resolves just after the next frame is painted (a frame callback runs before its paint), or as late as `inNextFrame`. */
function afterNextFrame(): Promise<void> {
  return inNextFrame().then(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

/**
 * Lays the page out now, which asks for every face its text needs; resolves at once when all of
 * them are in (still within the frame), else once they have come.
 */
function facesIn(): Promise<unknown> | undefined {
  void document.body.offsetHeight;
  const fonts = document.fonts;
  return fonts && fonts.status !== "loaded" ? fonts.ready : undefined;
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
