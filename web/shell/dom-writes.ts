// Writes that leave the page alone when nothing changes: the same text or attribute written
// again still lays out and repaints its box, and some of these run on every keystroke.

/** Sets the element's text unless it already reads so. */
export function setText(element: HTMLElement, text: string): void {
  if (element.textContent !== text) element.textContent = text;
}

/** Sets the attribute unless it already holds this value. */
export function setAttribute(element: Element, name: string, value: string): void {
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}
