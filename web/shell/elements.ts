// Finding the layout's elements. A component that misses one of its elements stops start-up:
// the layout and the component disagree, and the message names the selector.

/** The first element under `root` matching `selector`; throws `missing` followed by the selector. */
export function requireElement<T extends HTMLElement = HTMLElement>(root: ParentNode, selector: string, missing: string): T {
  const element = root.querySelector<T>(selector);
  if (!element) throw new Error(missing + selector);
  return element;
}
