// The full list of the library page holds only the rows near the visible part of the page.
// Every row has the same height, so a row's place follows from its position in the list and
// the list keeps the height of all its rows.
import { setAttribute } from "../shell/dom-writes";

/** Height of a row of the full list, in CSS pixels; the stylesheet gives rows this height. */
export const LIBRARY_ROW_HEIGHT = 76;
/** Space between two rows of the full list, in CSS pixels. */
export const LIBRARY_ROW_GAP = 8;
const ROW_PITCH = LIBRARY_ROW_HEIGHT + LIBRARY_ROW_GAP;
/** Rows kept beyond each edge of the visible part, so that a quick scroll shows no gap. */
const OVERSCAN = 6;

/** The part of the list on screen, in pixels from the list's top edge. */
export interface VisibleSpan {
  top: number;
  height: number;
}

/** Where the list is on screen. Page tests give their own: happy-dom has no layout. */
export interface ListViewport {
  span(): VisibleSpan;
  /** Calls `listener` after every scroll or resize. */
  listen(listener: () => void): void;
}

/** The viewport of a list that scrolls with the library page. */
export function pageViewport(list: HTMLElement): ListViewport {
  const scroller = list.closest<HTMLElement>(".library-page-scroll") ?? list.parentElement ?? list;
  return {
    span: () => ({
      top: scroller.getBoundingClientRect().top - list.getBoundingClientRect().top,
      height: scroller.clientHeight,
    }),
    listen: (listener) => {
      scroller.addEventListener("scroll", listener, { passive: true });
      window.addEventListener("resize", listener);
    },
  };
}

/**
 * A list element showing a long list of items, of which only the rows near the viewport,
 * the first and the last row, and the focused row with its two neighbours are in the DOM.
 * The first and last rows keep Tab entering and leaving the list where it would with every
 * row present; the neighbours let Tab and Shift+Tab move from the focused row to the next.
 */
export class WindowedList<T> {
  private items: readonly T[] = [];
  private readonly rows = new Map<number, HTMLElement>();
  /** Rows out of the DOM, to be filled again rather than built: scrolling makes no garbage. */
  private readonly spare: HTMLElement[] = [];

  constructor(
    private readonly list: HTMLElement,
    private readonly viewport: ListViewport,
    private readonly createRow: (item: T) => HTMLElement,
    /** Gives a row that `createRow` made the content of another item. */
    private readonly fillRow: (row: HTMLElement, item: T) => void,
  ) {
    list.setAttribute("role", "list");
    list.addEventListener("focusin", () => this.update());
  }

  /**
   * Shows `items` in place of the previous ones. The rows in the DOM stay where they are and
   * take the content of the item now at their place, so that a search keystroke that leaves
   * the visible rows as they were changes nothing on screen.
   */
  replace(items: readonly T[]): void {
    this.items = items;
    for (const [index, row] of this.rows) {
      if (index < items.length) {
        this.fillRow(row, items[index]);
        setAttribute(row, "aria-setsize", String(items.length));
        continue;
      }
      row.remove();
      this.rows.delete(index);
      this.spare.push(row);
    }
    this.list.style.height = `${Math.max(0, items.length * ROW_PITCH - LIBRARY_ROW_GAP)}px`;
    this.update();
  }

  /** Brings the rows in the DOM in line with the viewport; rows that stay are not touched. */
  update(): void {
    const wanted = this.wantedRows();
    for (const [index, row] of this.rows) {
      if (wanted.has(index)) continue;
      row.remove();
      this.rows.delete(index);
      this.spare.push(row);
    }
    // From the last row up, each missing row goes before the one after it, so that rows
    // already present (the focused one among them) never move.
    let next: HTMLElement | null = null;
    for (const index of [...wanted].sort((a, b) => b - a)) {
      let row = this.rows.get(index);
      if (!row) {
        row = this.buildRow(index);
        this.list.insertBefore(row, next);
        this.rows.set(index, row);
      }
      next = row;
    }
  }

  private wantedRows(): Set<number> {
    const count = this.items.length;
    const wanted = new Set<number>();
    if (count === 0) return wanted;
    const { top, height } = this.viewport.span();
    const first = Math.max(0, Math.floor(top / ROW_PITCH) - OVERSCAN);
    const last = Math.min(count - 1, Math.floor((top + height) / ROW_PITCH) + OVERSCAN);
    for (let index = first; index <= last; index++) wanted.add(index);
    wanted.add(0);
    wanted.add(count - 1);
    const focused = this.focusedRow();
    if (focused !== null) {
      for (const index of [focused - 1, focused, focused + 1]) if (index >= 0 && index < count) wanted.add(index);
    }
    return wanted;
  }

  private focusedRow(): number | null {
    const active = document.activeElement;
    if (!active || !this.list.contains(active)) return null;
    for (const [index, row] of this.rows) if (row.contains(active)) return index;
    return null;
  }

  private buildRow(index: number): HTMLElement {
    const item = this.items[index];
    const spare = this.spare.pop();
    if (spare) this.fillRow(spare, item);
    const row = spare ?? this.createRow(item);
    row.setAttribute("role", "listitem");
    row.setAttribute("aria-setsize", String(this.items.length));
    row.setAttribute("aria-posinset", String(index + 1));
    row.style.top = `${index * ROW_PITCH}px`;
    return row;
  }
}
