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
 * Starts the page in two steps. First everything that decides how the first frame looks:
 * layout, language, theme, panels, the document's status and editor, the writing and
 * display preferences. Then, once that frame is painted, the rest: file autosave, library
 * view and background chain, title editor, export panel. Resolves when all are wired.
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
  const firstFrame = afterFirstFrame();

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
    // The dictionary is loaded by the native process, which also shows the first frame.
    setSpellCheckingLanguage: (locale) => firstFrame.then(() => platform.setSpellCheckingLanguage(locale)),
  });
  controller.initialize().catch((error: unknown) => console.error(error));
  // The writing settings panel and the display settings come ahead of the components below:
  // they set the text's font, size and width, the counters shown and the preview.
  void new WritingSettingsPanel(new WritingPreferencesStore(), dialog, app).initialize(firstFrame);
  new DisplaySettingsController(new DisplayPreferencesStore(), store, app).initialize();

  return firstFrame.then(() => {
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
    void runStartUpChain(startUpSteps);

    // Then the title editor and the export panel.
    new DocumentTitleEditor(store, files, dialog, (id, title) => libraryGateway.rename(id, title), app).initialize();
    new ExportPanel(store, dialog, { root: app }).initialize();
  });
}

/**
 * Resolves just after the next frame is painted (a frame callback runs before its paint),
 * or after a second at the latest: a page started behind a hidden or minimised window gets
 * no frames, and its autosave and library must not wait for the window to be shown.
 */
function afterFirstFrame(): Promise<void> {
  return new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve, 0));
    setTimeout(resolve, FIRST_FRAME_WAIT_MS);
  });
}

/** How long the second half of the start waits for a first frame that does not come. */
const FIRST_FRAME_WAIT_MS = 1000;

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
