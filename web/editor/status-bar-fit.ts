// Fits the status bar to its width. Every text keeps its whole width; when they do not all fit,
// the lesser ones give way, whole and in a fixed order, so that the counts and the last-save
// time stay. It acts only when a size changes (the bar's or a text's), so a keystroke that
// leaves every width as it was costs nothing here.

/** The steps of giving way, in order; each adds to the ones before it. */
export const GIVE_WAY_STEPS = [
  "is-feather-gone",
  "is-centre-gone",
  "is-save-words-gone",
  // The last-save time goes to a line of its own below the counts.
  "is-stacked",
  "is-lines-gone",
  "is-characters-gone",
] as const;

type Step = (typeof GIVE_WAY_STEPS)[number];

/** Whole widths of the bar's texts, the gaps between them and the room inside the bar, in CSS pixels. */
export interface StatusBarWidths {
  available: number;
  words: number;
  characters: number;
  lines: number;
  format: number;
  feather: number;
  saveWords: number;
  time: number;
  dot: number;
  barGap: number;
  countGap: number;
  centreGap: number;
  rightGap: number;
  labelGap: number;
}

/** How many of the steps the bar needs so that every text it keeps shows whole. */
export function stepsToFit(widths: StatusBarWidths): number {
  for (let steps = 0; steps < GIVE_WAY_STEPS.length; steps++) {
    if (neededWidth(widths, steps) <= widths.available) return steps;
  }
  return GIVE_WAY_STEPS.length;
}

function neededWidth(w: StatusBarWidths, steps: number): number {
  const kept = (step: Step) => GIVE_WAY_STEPS.indexOf(step) >= steps;
  const left =
    w.words + (kept("is-characters-gone") ? w.countGap + w.characters : 0) + (kept("is-lines-gone") ? w.countGap + w.lines : 0);
  // Without the time (the narrowest layouts show the counts alone), the counts are all there is.
  if (w.time === 0) return left;
  const right = (kept("is-save-words-gone") ? w.saveWords + w.labelGap : 0) + w.time + w.rightGap + w.dot;
  if (!kept("is-stacked")) return Math.max(left, right);
  const centre = kept("is-centre-gone") ? w.barGap + w.format + (kept("is-feather-gone") ? w.centreGap + w.feather : 0) : 0;
  return left + centre + w.barGap + right;
}

const ITEMS = {
  words: "[data-word-count]",
  characters: "[data-character-count]",
  lines: "[data-line-count]",
  centre: ".status-center",
  format: "[data-document-format]",
  feather: ".status-feather",
  right: ".status-right",
  label: ".status-save-label",
  saveWords: ".status-save-label > span",
  time: "[data-last-save-time]",
  dot: ".status-right [data-document-save-dot]",
} as const;

type ItemName = keyof typeof ITEMS;
const MEASURED: readonly ItemName[] = ["words", "characters", "lines", "format", "feather", "saveWords", "time", "dot"];

/**
 * Keeps the status bar's texts whole from now on, setting the classes of `GIVE_WAY_STEPS` on
 * the bar; the stylesheet takes a text that gives way out of the flow at its own size, so that
 * it is still measured while away. A bar without its parts is left as it is.
 */
export function fitStatusBar(bar: HTMLElement): void {
  const items = {} as Record<ItemName, HTMLElement>;
  for (const [name, selector] of Object.entries(ITEMS) as Array<[ItemName, string]>) {
    const element = bar.querySelector<HTMLElement>(selector);
    if (!element) return;
    items[name] = element;
  }
  const widths = new Map<Element, number>();
  let available = 0;
  const width = (name: ItemName) => widths.get(items[name]) ?? 0;
  // The gaps follow the window's width; styles are up to date when the observer reports.
  const gap = (element: HTMLElement) => parseFloat(getComputedStyle(element).columnGap) || 0;

  const fit = () => {
    let steps = 0;
    // A bar that is not drawn (the library page shows) has nothing to fit.
    if (available > 0) {
      steps = stepsToFit({
        available,
        words: width("words"),
        characters: width("characters"),
        lines: width("lines"),
        format: width("format"),
        feather: width("feather"),
        saveWords: width("saveWords"),
        time: width("time"),
        dot: width("dot"),
        barGap: gap(bar),
        countGap: gap(items.words.parentElement!),
        centreGap: gap(items.centre),
        rightGap: gap(items.right),
        labelGap: gap(items.label),
      });
    }
    GIVE_WAY_STEPS.forEach((step, index) => bar.classList.toggle(step, index < steps));
  };

  const observer = new ResizeObserver((entries) => {
    for (const entry of entries) {
      if (entry.target === bar) available = entry.contentRect.width;
      else widths.set(entry.target, entry.borderBoxSize[0]?.inlineSize ?? entry.contentRect.width);
    }
    fit();
  });
  observer.observe(bar);
  for (const name of MEASURED) observer.observe(items[name], { box: "border-box" });
}
