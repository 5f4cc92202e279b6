// Titles are the writer's text, in any script. Each element that shows one takes its direction
// from the title itself (dir="auto"), so that an Arabic or Hebrew title starts at its own edge
// and an ellipsis cuts its own end; a title quoted in a sentence is isolated from the words
// around it, so that neither reorders the other.

const ISOLATED = /\u2068([^\u2068\u2069]*)\u2069/g;

/** Marks `text` as a run of its own direction inside a sentence (first strong isolate). */
export function isolate(text: string): string {
  return `\u2068${text}\u2069`;
}

/** Writes `text` into `element`, each run marked by `isolate` as a `bdi`: the marks never reach the page. */
export function setTextWithIsolates(element: HTMLElement, text: string): void {
  const parts: (string | Node)[] = [];
  let last = 0;
  for (const match of text.matchAll(ISOLATED)) {
    const run = document.createElement("bdi");
    run.textContent = match[1]!;
    parts.push(text.slice(last, match.index), run);
    last = match.index + match[0].length;
  }
  parts.push(text.slice(last));
  element.replaceChildren(...parts.filter((part) => part !== ""));
}
