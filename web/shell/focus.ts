// Where the keyboard focus goes around the page's dialogs: kept inside a modal dialog while
// it is open, and given back to where it was once the dialog closes, so that the keys typed
// next reach what the user was working in.

const FOCUSABLE = "button:not([disabled]), a[href], select, input, [tabindex]:not([tabindex='-1'])";

/** The element that has the keyboard focus, or null when nothing does (the page's body). */
export function focusedElement(): HTMLElement | null {
  const active = document.activeElement;
  return active instanceof HTMLElement && active !== document.body ? active : null;
}

/**
 * Gives the focus back to `element` when it is still on the page and can take it: a row
 * rebuilt, a hidden view or a disabled button is left alone rather than focused in vain.
 * Nothing scrolls: the element is where the user left it, and an editable text whose
 * selection the engine lost meanwhile would otherwise be shown from its top.
 */
export function restoreFocus(element: HTMLElement | null): void {
  if (!element || !element.isConnected || element.closest("[hidden]") !== null) return;
  if ((element as HTMLButtonElement).disabled) return;
  element.focus({ preventScroll: true });
}

/**
 * Keeps Tab and Shift+Tab among the shown focusable elements inside `container`: past the
 * last one the focus goes to the first, before the first to the last, and from outside it
 * comes back in. Between them the key keeps its default action.
 */
export function keepTabInside(container: HTMLElement, event: KeyboardEvent): void {
  if (!container.isConnected) return;
  const focusable = Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (element) => element.closest("[hidden]") === null,
  );
  if (focusable.length === 0) return;
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  const active = document.activeElement;
  const inside = focusable.includes(active as HTMLElement);
  if (event.shiftKey && (!inside || active === first)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (!inside || active === last)) {
    event.preventDefault();
    first.focus();
  }
}
