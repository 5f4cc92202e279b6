// The cards of the right panel that shape the writing: writing settings, display, focus mode
// and autosave. Fixed texts only, written in French and translated by the locale engine.
import { label, text } from "../shell/markup";
import { icon } from "../shell/icons";
import type { Theme } from "../shell/theme";
import { fontCatalogue, fontCategories, readingPalettes } from "./writing-preferences";

/** The cards that follow the right panel's header, in order. */
export function writingPanelCardsMarkup(): string {
  return [writingCardMarkup(), displayCardMarkup(), focusCardMarkup(), autosaveCardMarkup()].join("\n");
}

/** The font select's groups and options. */
export function fontOptions(): string {
  return fontCategories
    .map(({ category, key }) => {
      const options = fontCatalogue
        .filter((font) => font.category === category)
        .map((font) => `<option value="${font.id}">${font.name}</option>`)
        .join("");
      return `<optgroup ${label("label", key)}>${options}</optgroup>`;
    })
    .join("");
}

/** One swatch button per reading colour of `theme`. */
export function paletteSwatches(theme: Theme): string {
  return readingPalettes[theme]
    .map(
      ({ id, name }) =>
        `<button type="button" class="panel-color-swatch" data-panel-writing-palette="${id}" data-panel-palette-theme="${theme}" aria-label="${name}" title="${name}" data-i18n-aria-label="palette.${id}" data-i18n-title="palette.${id}"><i data-palette-swatch="${id}" aria-hidden="true"></i></button>`,
    )
    .join("");
}

function writingCardMarkup(): string {
  return `<section class="settings-card writing-settings-card">
  ${text("h3", "writing.title")}
  <label class="panel-select-setting">${text("span", "writing.typography")}<select data-panel-writing-font>${fontOptions()}</select><small data-panel-font-status aria-live="polite"></small></label>
  ${rangeMarkup("writing.fontSize", "font", "data-panel-font-size", "18 px", "Font", 'data-panel-writing-font-size min="14" max="28" step="1" value="18"')}
  ${rangeMarkup("writing.lineHeight", "line-height", "data-panel-line-height", "1,7", "Line", 'data-panel-writing-line-height min="1.4" max="2" step="0.1" value="1.7"')}
  ${rangeMarkup("writing.readingWidth", "width", "data-panel-writing-width", "680 px", "Width", 'data-panel-writing-width-range min="0" max="3" step="1" value="1"')}
  <fieldset>
    ${text("legend", "writing.readingColor")}
    <div data-panel-palette-group="nuit">${paletteSwatches("nuit")}</div>
    <div data-panel-palette-group="aube">${paletteSwatches("aube")}</div>
  </fieldset>
  ${text("button", "writing.reset", 'type="button" class="panel-reset-preferences" data-panel-writing-reset')}
</section>`;
}

// One stepped setting: its label, "−" and "+" around the value, and the slider.
function rangeMarkup(key: string, hook: string, outputHook: string, value: string, nameSuffix: string, rangeAttributes: string): string {
  return `<div class="range-setting">
    <div>${text("span", key)}<span class="range-stepper"><button type="button" data-panel-${hook}-decrease ${label("aria-label", `writing.decrease${nameSuffix}`)}>−</button><output ${outputHook}>${value}</output><button type="button" data-panel-${hook}-increase ${label("aria-label", `writing.increase${nameSuffix}`)}>+</button></span></div>
    <input type="range" ${rangeAttributes} ${label("aria-label", key)}>
  </div>`;
}

function displayCardMarkup(): string {
  const toggle = (field: string, key: string, on: boolean) =>
    `<button type="button" class="setting-toggle${on ? " is-on" : ""}" role="switch" aria-checked="${on}" data-display-setting="${field}">${text("span", key)}<i aria-hidden="true"></i></button>`;
  return `<section class="settings-card display-card">
  ${text("h3", "display.title")}
  ${toggle("wordCount", "display.words", true)}
  ${toggle("characterCount", "display.characters", true)}
  ${toggle("lineCount", "display.lines", true)}
  ${toggle("markdownPreview", "display.preview", false)}
</section>`;
}

function focusCardMarkup(): string {
  return `<section class="settings-card focus-card">
  ${text("h3", "focus.title")}
  ${text("p", "focus.description")}
  <button type="button" class="secondary-action focus-mode-toggle" data-focus-mode-toggle aria-pressed="false" aria-label="Activer le mode concentration">${icon("focus")}<span data-focus-mode-label>Activer</span></button>
</section>`;
}

function autosaveCardMarkup(): string {
  return `<section class="settings-card autosave-card">
  ${text("h3", "autosave.title")}
  <button type="button" class="setting-toggle" role="switch" aria-checked="false" data-autosave-toggle><span>Désactivée</span><i aria-hidden="true"></i></button>
  ${text("p", "autosave.draftOnly", "data-autosave-status")}
</section>`;
}
