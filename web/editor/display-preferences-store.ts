// Which counters the status bar shows and whether the preview replaces the text area.
import { readStoredJson, writeStoredJson, type StorageSource } from "../shell/local-storage";

/** The four switches of the display card. */
export interface DisplayPreferences {
  wordCount: boolean;
  characterCount: boolean;
  lineCount: boolean;
  markdownPreview: boolean;
}

/** The local-storage key of the display preferences. */
export const DISPLAY_PREFERENCES_KEY = "talvo.display-preferences.v1";

const DEFAULTS: Readonly<DisplayPreferences> = Object.freeze({
  wordCount: true,
  characterCount: true,
  lineCount: true,
  markdownPreview: false,
});

/** Loads and saves the display preferences; never fails. */
export class DisplayPreferencesStore {
  constructor(private readonly storage?: StorageSource) {}

  /** The stored switches, each non-boolean one replaced by its default. */
  load(): DisplayPreferences {
    const stored = readStoredJson(DISPLAY_PREFERENCES_KEY, this.storage);
    if (stored === null || typeof stored !== "object") return { ...DEFAULTS };
    const fields = stored as Record<string, unknown>;
    return {
      wordCount: booleanOrDefault(fields.wordCount, DEFAULTS.wordCount),
      characterCount: booleanOrDefault(fields.characterCount, DEFAULTS.characterCount),
      lineCount: booleanOrDefault(fields.lineCount, DEFAULTS.lineCount),
      markdownPreview: booleanOrDefault(fields.markdownPreview, DEFAULTS.markdownPreview),
    };
  }

  /** Writes the whole record; a refused write is ignored. */
  save(preferences: DisplayPreferences): void {
    const { wordCount, characterCount, lineCount, markdownPreview } = preferences;
    writeStoredJson(DISPLAY_PREFERENCES_KEY, { wordCount, characterCount, lineCount, markdownPreview }, this.storage);
  }
}

/** `value` when it is a boolean, else `fallback`. */
function booleanOrDefault(value: unknown, fallback: boolean): boolean {
  return typeof value === "boolean" ? value : fallback;
}
