// The page's side of typing, timed inside the real webview (the test build, drawing as the
// production program does): opening the novel from the library to its first screen, and per
// keystroke the script run for it (editor view, store and every subscriber) and the time to
// the end of the next frame's layout; for the three corpus files, a 10 MB document and a
// document of one 1 MB line. keylatency.py beside it measures what the user sees.
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" node bench/typing/typing.mjs [keystrokes] [name prefix…]
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { programEnv, repo, startSession, webdriver } from "../webview-session.mjs";

const { By, Key } = webdriver;
const keystrokes = Number(process.argv[2] ?? 40);
const corpusDir = process.env.TALVO_CORPUS_DIR ?? besideRepository("corpus");
const corpus = readdirSync(corpusDir)
  .filter((name) => name.endsWith(".md") && ["small", "medium", "large"].includes(name.split("-")[0]))
  .sort((a, b) => ["small", "medium", "large"].indexOf(a.split("-")[0]) - ["small", "medium", "large"].indexOf(b.split("-")[0]));

const line = "Le vent souffle sur la lande, et la pluie revient avant le soir.\n";
/** `../shared/<name>` beside the repository, or beside its main checkout for a worktree. */
function besideRepository(name) {
  const common = execFileSync("git", ["-C", repo, "rev-parse", "--path-format=absolute", "--git-common-dir"], { encoding: "utf8" }).trim();
  const found = [repo, dirname(common)].map((top) => join(top, "../shared", name)).find((path) => existsSync(path));
  return found ?? join(repo, "../shared", name);
}

const only = process.argv.slice(3);
const documents = [
  ...corpus.map((name) => ({ name, text: () => readFileSync(join(corpusDir, name), "utf8") })),
  { name: "10 MB", text: () => line.repeat(Math.ceil((10 * 1024 * 1024) / line.length)) },
  { name: "one 1 MB line", text: () => "mot ".repeat(256 * 1024) },
].filter(({ name }) => only.length === 0 || only.some((prefix) => name.startsWith(prefix)));

// Installed in the page before typing. Each key: from its keydown to the end of the task that
// handles it (the editor view, the store and its subscribers), and to the end of the layout
// of the next frame, forced in a frame callback that runs after the page's own.
const INSTRUMENT = `
  window.__typing = [];
  window.addEventListener("keydown", () => {
    const start = performance.now();
    const sample = { script: 0, frame: 0 };
    window.__typing.push(sample);
    setTimeout(() => {
      sample.script = performance.now() - start;
      requestAnimationFrame(() => {
        document.body.offsetHeight;
        sample.frame = performance.now() - start;
      });
    }, 0);
  }, true);`;

const ID = "3f6c2a1e-7b1d-4c5e-9a0b-2d4e6f8a1c3e";
const STAMP = "2026-12-16T10:00:00.000Z";

/** A library of one document, not active: the program starts on the library page. */
function makeLibrary(data, title, text) {
  const library = join(data, "os.orvane.talvo", "library");
  mkdirSync(join(library, "documents"), { recursive: true });
  writeFileSync(join(library, "documents", `${ID}.md`), text);
  const record = { id: ID, projectId: null, title, fileName: `${ID}.md`, templateType: null, createdAt: STAMP, updatedAt: STAMP, lastOpenedAt: STAMP };
  const index = { schemaVersion: 1, activeDocumentId: null, migrations: { recoveryDraftV1: null }, documents: [record] };
  writeFileSync(join(library, "index.json"), `${JSON.stringify(index, null, 2)}\n`);
}

const stats = (values) => {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * (v.length - 1)))];
  return { median: at(0.5), p90: at(0.9), max: v.at(-1) };
};
const ms = (value) => `${value.toFixed(1)} ms`;

async function measure({ name, text: read }) {
  const text = read();
  const root = mkdtempSync(join(tmpdir(), "talvo-typing-"));
  const data = join(root, "data");
  makeLibrary(data, "document.md", text);
  const env = programEnv(root, { TALVO_TEST_DRAWING: "never" });
  const { driver, stop } = await startSession(env, join(repo, "tests/e2e/launch-app.sh"));
  try {
    const row = "[data-library-documents] .library-document-row";
    await driver.wait(() => driver.executeScript(`return !!document.querySelector(${JSON.stringify(row)})`), 30000);
    const firstLine = text.slice(0, 40).split(/\r\n|\r|\n/)[0];
    // From the click on the row to the frame after the editor first shows the text.
    const opened = await driver.executeAsyncScript(
      `const [selector, expected, done] = arguments;
       const start = performance.now();
       document.querySelector(selector).click();
       const check = () => {
         const line = document.querySelector("[data-document-editor] [contenteditable] > *");
         if (line && line.textContent.startsWith(expected) && line.getClientRects().length > 0) {
           requestAnimationFrame(() => { document.body.offsetHeight; done(performance.now() - start); });
         } else requestAnimationFrame(check);
       };
       check();`,
      row,
      firstLine,
    );
    await driver.executeScript(INSTRUMENT);
    const input = await driver.findElement(By.css("[data-document-editor] [contenteditable]"));
    const rows = [];
    const typed = "le vent souffle sur la lande ".repeat(4).slice(0, keystrokes);
    for (const [caret, keys] of [
      ["start", []],
      ["end", [Key.CONTROL, Key.END]],
    ]) {
      if (keys.length) await driver.actions().keyDown(keys[0]).sendKeys(keys[1]).keyUp(keys[0]).perform();
      await driver.executeScript("window.__typing = [];");
      for (const character of typed) await input.sendKeys(character);
      await driver.sleep(300);
      const samples = await driver.executeScript("return window.__typing;");
      rows.push({ caret, script: stats(samples.map((s) => s.script)), frame: stats(samples.map((s) => s.frame)), count: samples.length });
    }
    return { name, bytes: Buffer.byteLength(text), opened, rows };
  } finally {
    await stop();
    rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

console.log("| document | open from the library | caret | keys | script per key (median / p90) | to the next frame's layout (median / p90) |");
console.log("|---|---|---|---|---|---|");
for (const document of documents) {
  const result = await measure(document);
  for (const row of result.rows) {
    console.log(
      `| ${result.name} (${(result.bytes / 1024).toFixed(0)} KB) | ${ms(result.opened)} | ${row.caret} | ${row.count} | ` +
        `${ms(row.script.median)} / ${ms(row.script.p90)} | ${ms(row.frame.median)} / ${ms(row.frame.p90)} |`,
    );
  }
}
