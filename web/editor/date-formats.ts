// Date and time texts of the editor, in the locale tag of the current language. The
// formatters are kept per tag: building one costs more than a keystroke may.
import { localeTag } from "../shell/locale";

const cache = new Map<string, Intl.DateTimeFormat>();

function formatter(name: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const tag = localeTag();
  const key = `${tag} ${name}`;
  let format = cache.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(tag, options);
    cache.set(key, format);
  }
  return format;
}

/** "15 déc. 2025 à 14:05": 2-digit day, short month, full year, then the 24-hour time. */
export function lastSaveText(moment: Date): string {
  const date = formatter("save-date", { day: "2-digit", month: "short", year: "numeric" }).format(moment);
  const time = formatter("save-time", { hour: "2-digit", minute: "2-digit", hourCycle: "h23" }).format(moment);
  return `${date} à ${time}`;
}

/** The full date with the medium time style on the 24-hour clock. */
export function lastSaveTooltip(moment: Date): string {
  return formatter("save-full", { dateStyle: "full", timeStyle: "medium", hourCycle: "h23" }).format(moment);
}

/** A recent row's date: the time on the current day, else the day and the short month. */
export function shortDate(moment: Date, now: Date = new Date()): string {
  const today =
    moment.getFullYear() === now.getFullYear() &&
    moment.getMonth() === now.getMonth() &&
    moment.getDate() === now.getDate();
  return today
    ? formatter("short-time", { hour: "2-digit", minute: "2-digit" }).format(moment)
    : formatter("short-date", { day: "2-digit", month: "short" }).format(moment);
}
