// @vitest-environment happy-dom
// The preview's own work under happy-dom: a fresh render, and an update after one keystroke.
import { it } from "vitest";
import { renderMarkdownPreview } from "../../web/editor/markdown-preview";
import { document100k, document1m, median, typed } from "./corpus";

const RUNS = 15;

function time(run: () => void): number {
  const start = performance.now();
  run();
  return performance.now() - start;
}

it("renders the preview", () => {
  for (const [label, text] of [["100 KB", document100k()], ["1 MB", document1m()]] as const) {
    const full: number[] = [];
    for (let i = 0; i < RUNS; i += 1) full.push(time(() => renderMarkdownPreview(document.createElement("article"), text)));
    const preview = document.createElement("article");
    renderMarkdownPreview(preview, text);
    const update: number[] = [];
    for (let i = 0; i < RUNS; i += 1) {
      const next = typed(text, i);
      update.push(time(() => renderMarkdownPreview(preview, next)));
    }
    console.log(
      `happy-dom ${label} (${Buffer.byteLength(text)} bytes, ${preview.childNodes.length} blocks): ` +
        `full render ${median(full).toFixed(1)} ms, update after a keystroke ${median(update).toFixed(1)} ms (median of ${RUNS})`,
    );
  }
}, 600_000);
