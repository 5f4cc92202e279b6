// The page layout. Only fixed texts go in here: every keyed text is written in French and
// translated right after by the locale engine; user texts are set later with textContent.
import { genreOptions } from "../editor/genres";
import { quickTemplateButtons } from "../editor/templates";
import { writingPanelCardsMarkup } from "../editor/writing-preferences-markup";
import { exportCardMarkup } from "../export/export-card-markup";
import { libraryViewMarkup } from "../library/library-view-markup";
import { PENDING_START_VIEW } from "../library/start-view";
import { icon } from "../shell/icons";
import { label, text } from "../shell/markup";

const LOGO_ALT = "Talvo — Dépose ton encre.";
const FEATHER = "🪶";

/** The whole layout of the page, written once into the `#app` container. */
export function appShellMarkup(): string {
  return `<div class="app-shell" ${PENDING_START_VIEW}>
${leftPanelMarkup()}
${topbarMarkup()}
${workspaceRegionMarkup()}
${libraryViewMarkup()}
${rightPanelRegionMarkup()}
${statusbarMarkup()}
<button type="button" class="mobile-panel-scrim" ${label("aria-label", "common.close")} hidden></button>
${generalDialogMarkup()}
${templateDialogMarkup()}
${settingsDialogMarkup()}
</div>`;
}

function leftPanelMarkup(): string {
  return `<aside id="mobile-library-panel" class="left-panel" ${label("aria-label", "nav.library")}>
  <div class="brand">
    <div class="brand-logos">
      <img class="brand-logo brand-logo-aube" src="/logo-aube.svg" alt="${LOGO_ALT}">
      <img class="brand-logo brand-logo-nuit" src="/logo-nuit.svg" alt="${LOGO_ALT}">
    </div>
    <button type="button" class="icon-button collapse-left" ${label("aria-label", "nav.collapseLeft")}>${icon("chevronLeft")}</button>
  </div>
  <button type="button" class="new-document" data-document-action="new" ${label("aria-label", "nav.new")}>${icon("plus")}${text("span", "nav.new")}<b aria-hidden="true">${FEATHER}</b></button>
  <div class="sidebar-scroll">
    <section class="nav-section mobile-library-section">
      <div class="section-heading">${text("h2", "library.section")}</div>
      <div class="mobile-library-quick-list" data-library-quick-list></div>
      <button type="button" class="view-full-library" data-library-open>${icon("book")}${text("span", "library.viewAll")}${icon("chevronRight")}</button>
    </section>
    <section class="nav-section document-files-section">
      <div class="section-heading">${text("h2", "nav.recent")}</div>
      <div class="document-list" data-recent-documents>${text("p", "nav.noRecent", 'class="sidebar-empty"')}</div>
      <button type="button" class="open-document" data-document-action="open" ${label("aria-label", "nav.open")}>${icon("folderOpen")}${text("span", "nav.open")}</button>
    </section>
    <section class="nav-section styles-section">
      <div class="section-heading">${text("h2", "nav.templates")}</div>
      <div class="writing-style-list">${quickTemplateButtons()}</div>
      <button type="button" class="view-all-templates" data-template-open ${label("aria-label", "nav.templates")}>${icon("templates")}${text("span", "nav.templates")}</button>
    </section>
  </div>
  <button type="button" class="sidebar-share-markdown" data-share-markdown hidden>${icon("export")}${text("span", "share.markdown")}</button>
  <button type="button" class="sidebar-export" data-export-open ${label("aria-label", "export.document")} ${label("title", "export.document")}>${icon("export")}${text("span", "export.document")}</button>
  <div class="mobile-android-limitations" hidden>${text("p", "android.saveUnavailable")}${text("p", "android.exportUnavailable")}</div>
  <button type="button" class="sidebar-settings" data-settings-open ${label("aria-label", "nav.settings")}>${icon("settings")}${text("span", "nav.settings")}</button>
</aside>`;
}

function topbarMarkup(): string {
  return `<header class="topbar">
  <button type="button" class="icon-button reveal-left" ${label("aria-label", "nav.showLeft")} aria-controls="mobile-library-panel" aria-expanded="false">${icon("menu")}</button>
  <div class="document-title">
    <button type="button" class="document-title-button" data-document-title aria-describedby="document-title-hint">Sans titre</button>
    ${text("span", "editor.rename", 'id="document-title-hint" hidden')}
    <input class="document-title-input" data-document-title-input type="text" maxlength="255" ${label("aria-label", "editor.newName")} hidden>
    <span class="saved-dot is-unsaved" data-document-save-dot></span>
    <small data-document-status>Nouveau document</small>
  </div>
  <div class="topbar-actions">
    <div class="theme-switcher" role="group" ${label("aria-label", "theme.choose")}>
      <button type="button" data-theme-option="aube" aria-pressed="false">${icon("sun")}${text("span", "theme.dawn")}</button>
      <button type="button" data-theme-option="nuit" aria-pressed="false">${icon("moon")}${text("span", "theme.night")}</button>
    </div>
    <button type="button" class="icon-button mobile-theme-toggle" ${label("aria-label", "theme.choose")} hidden>${icon("moon")}</button>
    <button type="button" class="icon-button document-action save-document" data-document-action="save" ${label("aria-label", "actions.save")} ${label("title", "actions.saveShortcut")}>${icon("save")}</button>
    <button type="button" class="icon-button document-action save-document-as" data-document-action="save-as" ${label("aria-label", "actions.saveAs")} ${label("title", "actions.saveAsShortcut")}>${icon("saveAs")}</button>
    <button type="button" class="icon-button collapse-right" ${label("aria-label", "actions.closeRight")} aria-controls="writing-settings-panel" aria-expanded="true">${icon("menu")}</button>
    <button type="button" class="icon-button mobile-writing-toggle" ${label("aria-label", "writing.title")} aria-controls="writing-settings-panel" aria-expanded="false">${icon("edit")}</button>
  </div>
</header>`;
}

// The editor's own parts (toolbar, text area, preview) take over this region when they arrive.
function workspaceRegionMarkup(): string {
  return `<main class="workspace" ${label("aria-label", "editor.workspace")}>
  <div class="editor-toolbar" role="toolbar" ${label("aria-label", "toolbar.label")}>${text("span", "toolbar.placeholder", 'class="toolbar-empty toolbar-message-desktop"')}</div>
  <div class="editor-scroll">
    <div class="document-editor" data-document-editor></div>
    <article class="markdown-preview" data-markdown-preview ${label("aria-label", "editor.preview")} hidden></article>
  </div>
</main>`;
}

// The writing, display, focus, autosave and export cards follow the header.
function rightPanelRegionMarkup(): string {
  return `<aside id="writing-settings-panel" class="right-panel" ${label("aria-label", "writing.title")}>
  <header class="mobile-panel-header">${text("h2", "writing.title")}<button type="button" class="icon-button mobile-writing-close" ${label("aria-label", "common.close")}>${icon("chevronRight")}</button></header>
${writingPanelCardsMarkup()}
${exportCardMarkup()}
</aside>`;
}

function statusbarMarkup(): string {
  return `<footer class="statusbar">
  <div class="status-group status-left" role="group">
    <span data-word-count>0 mots</span>
    <span class="status-secondary" data-character-count>0 caractères</span>
    <span class="status-secondary" data-line-count>1 ligne</span>
  </div>
  <div class="status-group status-center" role="group">
    <span class="status-format" data-document-format data-short-label="MD">Markdown</span>
    <span class="status-feather" aria-hidden="true">${FEATHER}</span>
  </div>
  <div class="status-group status-right" role="group">
    <span class="status-save-label">${text("span", "editor.lastSave")} <time class="status-save-time" data-last-save-time>—</time></span>
    <i class="saved-dot is-unsaved" data-document-save-dot></i>
  </div>
</footer>`;
}

function generalDialogMarkup(): string {
  return `<div class="app-dialog-backdrop" data-app-dialog hidden>
  <section class="app-dialog" role="dialog" aria-modal="true" aria-labelledby="app-dialog-title" aria-describedby="app-dialog-message">
    <h2 id="app-dialog-title" data-dialog-title></h2>
    <p id="app-dialog-message" data-dialog-message></p>
    <label class="dialog-input-field" data-dialog-input-field hidden><span data-dialog-input-label></span><input data-dialog-input type="text" autocomplete="off"></label>
    <div class="dialog-actions" data-dialog-actions></div>
  </section>
</div>`;
}

function templateDialogMarkup(): string {
  return `<div class="app-dialog-backdrop template-dialog-backdrop" data-template-dialog hidden>
  <section class="app-dialog template-dialog" role="dialog" aria-modal="true" aria-labelledby="template-dialog-title">
    <header class="template-dialog-header">
      ${text("h2", "templates.dialogTitle", 'id="template-dialog-title"')}
      ${text("p", "templates.dialogDescription")}
      <button type="button" class="icon-button" data-template-cancel ${label("aria-label", "common.close")}>×</button>
    </header>
    <div class="template-list" data-template-list></div>
    <footer class="template-dialog-footer">
      <label class="template-genre" data-template-genre-field hidden>${text("span", "templates.optionalGenre")}<select data-template-genre>${genreOptions()}</select></label>
      <div class="dialog-actions">
        ${text("button", "common.cancel", 'type="button" class="dialog-action is-neutral" data-template-cancel')}
        ${text("button", "templates.create", 'type="button" class="dialog-action is-primary" data-template-create')}
      </div>
    </footer>
  </section>
</div>`;
}

function settingsDialogMarkup(): string {
  return `<div class="app-dialog-backdrop settings-dialog-backdrop" data-settings-dialog hidden>
  <section class="app-dialog settings-dialog" role="dialog" aria-modal="true" aria-labelledby="settings-dialog-title">
    <header class="settings-dialog-header">
      ${text("h2", "settings.title", 'id="settings-dialog-title"')}
      <button type="button" class="icon-button" data-settings-close ${label("aria-label", "common.close")}>×</button>
    </header>
    <div class="settings-dialog-body" data-settings-view="settings">
      <section class="settings-page-card">
        ${text("h3", "settings.languageTitle")}
        ${text("p", "settings.languageDescription")}
        <div class="language-options" role="radiogroup" aria-label="Langue / Language">
          ${text("button", "settings.french", 'type="button" role="radio" aria-checked="false" data-locale-option="fr"')}
          ${text("button", "settings.english", 'type="button" role="radio" aria-checked="false" data-locale-option="en"')}
        </div>
      </section>
      <section class="settings-page-card feedback-card">
        ${text("h3", "feedback.title")}
        ${text("p", "feedback.description")}
        ${text("p", "feedback.examples", 'class="feedback-examples"')}
        ${text("button", "feedback.send", 'type="button" class="secondary-action feedback-email-action" data-feedback-email')}
      </section>
      <button type="button" class="settings-about-link" data-about-open>${text("span", "settings.about")}<span aria-hidden="true">›</span></button>
    </div>
    <div class="settings-dialog-body about-page" data-settings-view="about" hidden>
      <button type="button" class="about-back" data-about-back>‹ ${text("span", "about.back")}</button>
      <h3>Talvo</h3>
      ${text("p", "about.tagline", 'class="about-tagline"')}
      <p data-about-version></p>
      ${text("p", "about.description")}
      ${text("p", "about.developedBy")}
      <div class="about-studio">
        <img class="about-studio-logo" src="/logo-orvane-studio.svg" alt="" aria-hidden="true">
        <p class="about-studio-name">Orvane.Studio</p>
        <a class="about-studio-link" data-about-studio-url></a>
      </div>
      <ul class="about-facts">${text("li", "about.localFirst")}${text("li", "about.noAccount")}${text("li", "about.noTracking")}</ul>
      <p data-about-system></p>
      <p data-about-framework></p>
      <div class="about-links">
        ${text("button", "about.licenses", 'type="button" data-about-licenses')}
        ${text("button", "about.privacy", 'type="button" data-about-privacy')}
        ${text("button", "about.support", 'type="button" data-about-support')}
      </div>
      ${text("button", "about.copy", 'type="button" class="secondary-action" data-about-copy')}
      <p class="about-copy-status" data-about-copy-status aria-live="polite"></p>
      <p class="about-copyright">© <span data-about-year></span> Orvane.Studio</p>
    </div>
  </section>
</div>`;
}
