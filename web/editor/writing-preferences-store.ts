// The writer's choice of look, kept in local storage and read back field by field.
import { readStoredJson, removeStored, writeStoredJson, type StorageSource } from "../shell/local-storage";
import {
  FONT_SIZE_MAX,
  FONT_SIZE_MIN,
  LINE_HEIGHT_MAX,
  LINE_HEIGHT_MIN,
  defaultPreferences,
  defaultWritingPreferences,
  isKnownFont,
  isKnownPalette,
  isKnownReadingWidth,
  type WritingPreferences,
} from "./writing-preferences";

/** The local-storage key of the writing preferences. */
export const WRITING_PREFERENCES_KEY = "talvo.writing-preferences.v1";

/** Loads, saves and resets the stored writing preferences; never fails. */
export class WritingPreferencesStore {
  constructor(private readonly storage?: StorageSource) {}

  /** The stored record with every unusable field replaced by its default. */
  load(): WritingPreferences {
    return validate(readStoredJson(WRITING_PREFERENCES_KEY, this.storage));
  }

  /** Writes the record; a refused write is ignored. */
  save(preferences: WritingPreferences): void {
    const { fontId, fontSize, lineHeight, readingWidth, palettes } = preferences;
    const stored = { fontId, fontSize, lineHeight, readingWidth, palettes: { nuit: palettes.nuit, aube: palettes.aube } };
    writeStoredJson(WRITING_PREFERENCES_KEY, stored, this.storage);
  }

  /** Removes the stored record and returns a copy of the defaults (which it does not write). */
  reset(): WritingPreferences {
    // A refused removal changes nothing for this run: the defaults apply.
    removeStored(WRITING_PREFERENCES_KEY, this.storage);
    return defaultPreferences();
  }
}

/** A finite number bounded to [minimum, maximum], no rounding; anything else gives `fallback`. */
function clampNumber(value: unknown, minimum: number, maximum: number, fallback: number): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
  return Math.min(maximum, Math.max(minimum, value));
}

function validate(value: unknown): WritingPreferences {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return defaultPreferences();
  const stored = value as Record<string, unknown>;
  const defaults = defaultWritingPreferences;
  const palettes = stored.palettes !== null && typeof stored.palettes === "object" ? (stored.palettes as Record<string, unknown>) : {};
  return {
    fontId: isKnownFont(stored.fontId) ? stored.fontId : defaults.fontId,
    fontSize: clampNumber(stored.fontSize, FONT_SIZE_MIN, FONT_SIZE_MAX, defaults.fontSize),
    lineHeight: clampNumber(stored.lineHeight, LINE_HEIGHT_MIN, LINE_HEIGHT_MAX, defaults.lineHeight),
    readingWidth: isKnownReadingWidth(stored.readingWidth) ? stored.readingWidth : defaults.readingWidth,
    palettes: {
      nuit: isKnownPalette("nuit", palettes.nuit) ? palettes.nuit : defaults.palettes.nuit,
      aube: isKnownPalette("aube", palettes.aube) ? palettes.aube : defaults.palettes.aube,
    },
  };
}
