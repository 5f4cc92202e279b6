// Time from an input event in the editor to the end of the page's work on it, while typing
// into a 1 MB document in the real webview.
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" node bench/typing/typing.mjs [keystrokes]
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { programEnv, repo, startSession, webdriver } from "../webview-session.mjs";

const { By } = webdriver;
const keystrokes = Number(process.argv[2] ?? 300);
const corpus = process.env.TALVO_TYPING_CORPUS ?? join(repo, "../shared/corpus/large-emma.md");
const TARGET_BYTES = 1024 * 1024;

/** The corpus, repeated from its start until it is exactly 1 MiB of UTF-8. */
function paddedCorpus() {
  const source = readFileSync(corpus);
  const bytes = Buffer.alloc(TARGET_BYTES);
  for (let at = 0; at < TARGET_BYTES; at += source.length) source.copy(bytes, at, 0, Math.min(source.length, TARGET_BYTES - at));
  // Cut back to the last line break so no UTF-8 sequence is split.
  return bytes.subarray(0, bytes.lastIndexOf(0x0a) + 1);
}

// Installed in the page before typing: the first listener of each input event notes its
// start, the last one (a bubbling listener on the window, after the editor's own) its end.
const INSTRUMENT = `
  window.__typing = [];
  let start = 0;
  window.addEventListener("input", () => { start = performance.now(); }, true);
  window.addEventListener("input", () => {
    const end = performance.now();
    const frame = new Promise((r) => requestAnimationFrame(() => r(performance.now())));
    const sample = { work: end - start, frame: 0 };
    window.__typing.push(sample);
    frame.then((t) => { sample.frame = t - start; });
  });`;

const root = mkdtempSync(join(tmpdir(), "talvo-typing-"));
const documentPath = join(root, "docs", "novel-1mb.md");
mkdirSync(dirname(documentPath));
const text = paddedCorpus();
writeFileSync(documentPath, text);
const dialogs = join(root, "dialogs.txt");
writeFileSync(dialogs, `${documentPath}\n`);

const env = programEnv(root, { TALVO_TEST_DIALOGS: dialogs });
const { driver, stop } = await startSession(env, join(repo, "tests/e2e/launch-app.sh"));
try {
  await driver.wait(() => driver.executeScript("return !!document.querySelector('[data-document-editor]')"), 15000);

  await driver.findElement(By.css(".open-document")).click();
  const length = await driver.wait(
    () => driver.executeScript("const v = document.querySelector('[data-document-editor]').value; return v.length > 0 ? v.length : null;"),
    30000,
  );
  await driver.executeScript(INSTRUMENT);
  const editor = await driver.findElement(By.css("[data-document-editor]"));
  // Type in the middle of the text, where every line after the caret has to move.
  await driver.executeScript("const e = arguments[0]; e.focus(); e.setSelectionRange(e.value.length >> 1, e.value.length >> 1);", editor);
  const words = "le vent souffle sur la lande ";
  let typed = "";
  while (typed.length < keystrokes) typed += words;
  typed = typed.slice(0, keystrokes);
  for (let at = 0; at < typed.length; at += 20) await editor.sendKeys(typed.slice(at, at + 20));
  await driver.sleep(300);

  const result = await driver.executeScript(`return {
    samples: window.__typing,
    words: document.querySelector('[data-word-count]').textContent,
    characters: document.querySelector('[data-character-count]').textContent,
  };`);
  const stats = (values) => {
    const v = [...values].sort((a, b) => a - b);
    const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
    return `median ${at(0.5).toFixed(2)} ms  p95 ${at(0.95).toFixed(2)} ms  max ${v.at(-1).toFixed(2)} ms`;
  };
  console.log(`document: ${text.length} bytes, ${length} UTF-16 units; ${result.samples.length} input events`);
  console.log(`  input → end of the page's work  ${stats(result.samples.map((s) => s.work))}`);
  console.log(`  input → next animation frame    ${stats(result.samples.map((s) => s.frame))}`);
  console.log(`  status bar after typing: ${result.words}, ${result.characters}`);
} finally {
  await stop();
  rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
