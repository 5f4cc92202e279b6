// The spell checker follows the page's language: the native side loads that dictionary, and
// names its own notices in that language too.
import { currentLocale, onLocaleChange } from "../shell/locale";

/** Names the page's language with `setLanguage` now and at every switch. */
export function followPageLanguageInSpelling(setLanguage: (locale: string) => Promise<unknown>): void {
  // Without it the text is checked in the last language named; nothing to tell the user.
  const tell = () => void setLanguage(currentLocale()).catch(() => {});
  tell();
  onLocaleChange(tell);
}
