import { afterEach, describe, expect, it, vi } from "vitest";
import { mountLayoutParts } from "../app/layout-fixture";
import { GIVE_WAY_STEPS, fitStatusBar, stepsToFit, type StatusBarWidths } from "./status-bar-fit";

// The novel's bar at 11px: counts 247 wide with their gaps, the centre 97 with the gap before
// it, the save label and time 242; 598 in all.
const NOVEL: StatusBarWidths = {
  available: 0,
  words: 68,
  characters: 95,
  lines: 60,
  format: 57,
  feather: 14,
  saveWords: 110,
  time: 112,
  dot: 7,
  barGap: 12,
  countGap: 12,
  centreGap: 14,
  rightGap: 10,
  labelGap: 3,
};

describe("stepsToFit", () => {
  it.each([
    [2000, 0],
    [598, 0],
    [597.9, 1], // the feather
    [570, 1],
    [569, 2], // the format label with the centre group
    [501, 2],
    [500, 3], // the words before the time
    [388, 3],
    [387, 4], // the time below the counts
    [247, 4],
    [246, 5], // the line count
    [175, 5],
    [174, 6], // the character count; the word count and the time always stay
    [10, 6],
  ])("in %f px takes %i steps", (available, steps) => {
    expect(stepsToFit({ ...NOVEL, available })).toBe(steps);
  });

  it.each([
    [223, 0],
    [222, 5],
    [163, 5],
    [162, 6],
  ])("without the time, fits the counts alone: in %i px takes %i steps", (available, steps) => {
    expect(stepsToFit({ ...NOVEL, time: 0, countGap: 0, available })).toBe(steps);
  });

  it("stacked, needs the wider of the two lines", () => {
    const short = { ...NOVEL, words: 30, characters: 40, lines: 30 };
    // Counts 124 wide, time and dot 129: the time's line decides.
    expect(stepsToFit({ ...short, available: 129 })).toBe(GIVE_WAY_STEPS.indexOf("is-stacked") + 1);
    expect(stepsToFit({ ...short, available: 128 })).toBe(GIVE_WAY_STEPS.length);
  });
});

describe("fitStatusBar", () => {
  type Report = (entries: Array<{ target: Element; width: number }>) => void;
  let report: Report = () => {};
  const observed: Element[] = [];

  class FakeObserver {
    constructor(callback: (entries: ResizeObserverEntry[]) => void) {
      report = (entries) =>
        callback(
          entries.map(({ target, width }) => ({
            target,
            contentRect: { width } as DOMRectReadOnly,
            borderBoxSize: [{ inlineSize: width, blockSize: 15 }],
          })) as unknown as ResizeObserverEntry[],
        );
    }
    observe(target: Element): void {
      observed.push(target);
    }
  }

  afterEach(() => {
    vi.unstubAllGlobals();
    observed.length = 0;
  });

  function mountBar(): HTMLElement {
    vi.stubGlobal("ResizeObserver", FakeObserver);
    const bar = mountLayoutParts(".statusbar").querySelector<HTMLElement>(".statusbar")!;
    fitStatusBar(bar);
    return bar;
  }

  const q = (bar: HTMLElement, selector: string) => bar.querySelector(selector)!;
  const steps = (bar: HTMLElement) => GIVE_WAY_STEPS.filter((step) => bar.classList.contains(step));

  function reportNovel(bar: HTMLElement, available: number): void {
    report([
      { target: bar, width: available },
      { target: q(bar, "[data-word-count]"), width: 68 },
      { target: q(bar, "[data-character-count]"), width: 95 },
      { target: q(bar, "[data-line-count]"), width: 60 },
      { target: q(bar, "[data-document-format]"), width: 57 },
      { target: q(bar, ".status-feather"), width: 14 },
      { target: q(bar, ".status-save-label > span"), width: 110 },
      { target: q(bar, "[data-last-save-time]"), width: 112 },
      { target: q(bar, ".status-right [data-document-save-dot]"), width: 7 },
    ]);
  }

  it("watches the bar and each text whose width counts", () => {
    const bar = mountBar();
    expect(observed).toHaveLength(9);
    expect(observed[0]).toBe(bar);
  });

  it("sets the steps taken, in order, and takes them back when room comes back", () => {
    const bar = mountBar();
    // No gaps in the fixture's styles: the novel's texts alone are 523 wide.
    reportNovel(bar, 400);
    expect(steps(bar)).toEqual(["is-feather-gone", "is-centre-gone", "is-save-words-gone"]);
    reportNovel(bar, 200);
    expect(steps(bar)).toEqual([...GIVE_WAY_STEPS.slice(0, 5)]);
    report([{ target: bar, width: 600 }]);
    expect(steps(bar)).toEqual([]);
  });

  it("fits the counts alone where the time is not drawn, and nothing where the bar is not", () => {
    const bar = mountBar();
    reportNovel(bar, 400);
    report([{ target: q(bar, "[data-last-save-time]"), width: 0 }]);
    expect(steps(bar)).toEqual([]);
    report([{ target: bar, width: 200 }]);
    expect(steps(bar)).toEqual([...GIVE_WAY_STEPS.slice(0, 5)]);
    report([{ target: bar, width: 0 }]);
    expect(steps(bar)).toEqual([]);
  });

  it("does nothing for a bar without its parts", () => {
    vi.stubGlobal("ResizeObserver", FakeObserver);
    const bar = document.createElement("footer");
    fitStatusBar(bar);
    expect(observed).toEqual([]);
  });
});
