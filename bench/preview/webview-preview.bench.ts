// The preview in the real program's webview: each update goes through the editor's input
// event, the document store and every subscriber, as typing does. The same update with the
// preview off is the baseline; the difference is the preview's share. "layout" adds the
// forced style and layout pass of the page after the update.
import { it } from "vitest";
import { launch } from "../../tests/e2e/harness";
import { document100k, document1m, median } from "./corpus";

const RUNS = 15;

interface Times {
  script: number[];
  layout: number[];
}

it("updates the preview in the webview", async () => {
  const app = await launch({ readySelector: "[data-display-setting]" });
  try {
    for (const [label, text] of [["100 KB", document100k()], ["1 MB", document1m()]] as const) {
      const measure = async (preview: boolean, from: "empty" | "typed"): Promise<Times> =>
        (await app.driver.executeScript(
          `const [runs, preview, from, text] = arguments;
           // The editor's own view, found the way CodeMirror finds it from its content element:
           // its edits reach the store and every subscriber exactly as typed ones do.
           const view = document.querySelector("[data-document-editor] .cm-content")?.cmTile?.root?.view;
           if (!view) throw new Error("the editor's view was not found");
           const edit = (from, to, insert) => view.dispatch({ changes: { from, to, insert }, selection: { anchor: from + insert.length }, userEvent: "input.type" });
           const toggle = document.querySelector('[data-display-setting="markdownPreview"]');
           if (toggle.classList.contains("is-on") !== preview) toggle.click();
           const input = (value) => edit(0, view.state.doc.length, value);
           const times = { script: [], layout: [] };
           input(text);
           document.body.offsetHeight;
           // A keystroke edits the text in place, as typing does; a full render replaces it all.
           const at = text.indexOf(" ", Math.floor(text.length / 2));
           for (let round = 0; round < runs; round += 1) {
             if (from === "empty") { input(""); document.body.offsetHeight; }
             const start = performance.now();
             if (from === "empty") input(text);
             else {
               if (round % 2 === 0) edit(at, at, "x"); else edit(at, at + 1, "");
             }
             const scripted = performance.now();
             document.body.offsetHeight;
             times.script.push(scripted - start);
             times.layout.push(performance.now() - start);
           }
           return times;`,
          RUNS,
          preview,
          from,
          text,
        )) as Times;
      for (const from of ["typed", "empty"] as const) {
        const off = await measure(false, from);
        const on = await measure(true, from);
        const what = from === "typed" ? "update after a keystroke" : "full render from an empty document";
        console.log(
          `webview ${label} ${what}: preview on ${median(on.script).toFixed(1)} ms script / ${median(on.layout).toFixed(1)} ms with layout; ` +
            `preview off ${median(off.script).toFixed(1)} / ${median(off.layout).toFixed(1)} ms (median of ${RUNS})`,
        );
      }
    }
  } finally {
    await app.close();
  }
});
