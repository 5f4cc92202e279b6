// How long a save holds the program's window: the novel and a 40 MB document saved through
// the real bridge, as a file (save_document) and as a library document
// (save_library_document), posted from the page the way its bridge posts them. While each
// save runs, main-thread-probe.py pings the window from outside (_NET_WM_PING, answered by
// the main loop) and reports the longest wait for an answer: the time the window could not
// draw or take a key. The same save is then timed by the page from the post to the reply,
// without the probe. Rounds are interleaved; the table holds medians and the worst round.
// Compare "before" and "after" builds in one run: TALVO_BUILD_DIR picks the build.
//
// Where the window's time goes (perf of the program, WebKitGTK 2.50): WebKit copies the
// posted string twice on the main thread, decoding the page's message and then making the
// script value handed to the program, each copy the string's size in memory (two bytes a
// character once one character is outside Latin-1), about half of it page faults on fresh
// memory. The program's reading, parsing and writing run on the queue's thread. Bytes do
// not help: this WebKit hands a posted ArrayBuffer over as an empty object and a typed
// array as an object of numbered properties. So the page posts a long message in parts of
// at most 1 MiB code units, one after the other, and the window is held for one part's
// copies at a time. The page's bridge is not reachable from outside the page, so the bench
// posts with a copy of its cutting (`__benchPost` below); TALVO_BENCH_PART_LENGTH sets the
// parts' length, 0 posts every message whole (a build that takes no parts).
//
// Needs (for this bench only): apt-get install -y xvfb python3-xlib
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" node bench/save/save.mjs [rounds]
// The corpus is found in TALVO_CORPUS_DIR, else in ../shared/corpus beside the repository.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { programEnv, repo, startSession } from "../webview-session.mjs";

const rounds = Number(process.argv[2] ?? 5);
const partLength = Number(process.env.TALVO_BENCH_PART_LENGTH ?? 1024 * 1024);
const here = dirname(fileURLToPath(import.meta.url));

function findCorpus() {
  if (process.env.TALVO_CORPUS_DIR) return process.env.TALVO_CORPUS_DIR;
  const common = execFileSync("git", ["-C", repo, "rev-parse", "--path-format=absolute", "--git-common-dir"], { encoding: "utf8" }).trim();
  const found = [repo, dirname(common)].map((top) => join(top, "../shared/corpus")).find((path) => existsSync(path));
  return found ?? join(repo, "../shared/corpus");
}
const novel = readFileSync(join(findCorpus(), "large-emma.md"), "utf8");
const BIG = 40 * 1024 * 1024;
// A French line in every copy of the novel. The typographic apostrophe makes the page's
// string two bytes a character, as a French writer's text is; with straight ones every
// character fits in one byte, which the web engine copies at half the cost.
const frenchLine = "\nL’été revient ; « déjà », dit-elle, à l’ombre des peupliers.\n";
const latinLine = frenchLine.replaceAll("’", "'");

const root = mkdtempSync(join(tmpdir(), "talvo-save-bench-"));
const docs = join(root, "docs");
mkdirSync(docs);
const path = join(realpathSync(docs), "document.md");
writeFileSync(path, "");
const dialogs = join(root, "dialogs.txt");
writeFileSync(dialogs, `${path}\n`);
const env = programEnv(root, { TALVO_TEST_DIALOGS: dialogs });

const { driver, stop } = await startSession(env, join(repo, "tests/e2e/launch-app.sh"));

/** One message through the page's bridge; resolves with the page's time to the reply and the reply. */
async function post(name, args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const start = performance.now();
     window.webkit.messageHandlers.talvo.postMessage(JSON.stringify({ kind: "command", name: arguments[0], args: arguments[1] }))
       .then((reply) => done({ ms: performance.now() - start, reply: JSON.parse(reply) }), (e) => done({ ms: -1, reply: { err: String(e) } }));`,
    name,
    args,
  );
}

/** A save of the page's text `key`, its message built in the page as the bridge builds it. */
async function saveFrom(key, kind, documentId) {
  return driver.executeAsyncScript(
    `const [key, kind, path, documentId, done] = arguments;
     const content = window.__benchTexts[key];
     const message = kind === "file"
       ? { kind: "command", name: "save_document", args: { request: { path, content, expectedVersion: null, allowOverwrite: true } } }
       : { kind: "command", name: "save_library_document", args: { request: { documentId, content } } };
     const start = performance.now();
     window.__benchPost(JSON.stringify(message), message.name)
       .then((reply) => done({ ms: performance.now() - start, reply: JSON.parse(reply).ok ? "ok" : reply.slice(0, 300) }),
             (e) => done({ ms: -1, reply: String(e) }));`,
    key,
    kind,
    path,
    documentId ?? null,
  );
}

// ---- the probe: one process for the run, one measured span per save ----
const probe = spawn("/usr/bin/python3", [join(here, "main-thread-probe.py"), "Talvo"], { stdio: ["pipe", "pipe", "inherit"] });
const probeLines = createInterface({ input: probe.stdout });
const spans = [];
probeLines.on("line", (line) => spans.push(JSON.parse(line)));
const nextSpan = async () => {
  while (spans.length === 0) await new Promise((r) => setTimeout(r, 5));
  return spans.shift();
};
/** Runs `work` inside one measured span; resolves with the work's result and the longest unanswered ping. */
async function held(work) {
  probe.stdin.write("start\n");
  const result = await work();
  probe.stdin.write("stop\n");
  return { result, span: await nextSpan() };
}

const samples = new Map();
const note = (key, value) => {
  if (!samples.has(key)) samples.set(key, []);
  samples.get(key).push(value);
};
const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

try {
  await driver.wait(() => driver.executeScript("return !!document.querySelector('main#app')"), 15000);
  await new Promise((r) => setTimeout(r, 2000)); // let the start-up's own work end
  const chosen = await post("choose_document_save_path", { suggestedName: "document.md", locale: "fr" });
  if (!chosen.reply.ok) throw new Error(`the save path was not authorised: ${JSON.stringify(chosen.reply)}`);
  const created = await post("create_library_document", { request: { title: "Banc d’essai", content: "", templateType: null } });
  if (!created.reply.ok) throw new Error(`no library document: ${JSON.stringify(created.reply)}`);
  const documentId = created.reply.ok.id;
  await driver.executeScript(
    `const [novel, line, latin, big] = arguments;
     const grown = (copy) => copy.repeat(Math.ceil(big / copy.length)).slice(0, big);
     window.__benchTexts = { novel, big: grown(novel + line), latin: grown(novel + latin) };`,
    novel,
    frenchLine,
    latinLine,
    BIG,
  );

  // The page's bridge posting `text`: whole, or in parts cut as web/shell/bridge.ts cuts them.
  await driver.executeScript(
    `const partLength = arguments[0];
     const talvo = window.webkit.messageHandlers.talvo;
     let id = 0;
     window.__benchPost = async (text, name) => {
       if (partLength === 0 || text.length <= partLength) return talvo.postMessage(text);
       const ends = [];
       for (let start = 0; start < text.length; start = ends[ends.length - 1]) {
         let end = Math.min(start + partLength, text.length);
         const last = text.charCodeAt(end - 1);
         if (end < text.length && last >= 0xd800 && last <= 0xdbff) end--;
         ends.push(end);
       }
       id++;
       for (let index = 0, start = 0; ; start = ends[index++]) {
         const args = { id, index, count: ends.length, text: text.slice(start, ends[index]) };
         const reply = await talvo.postMessage(JSON.stringify({ kind: "part", name, args }));
         if (index === ends.length - 1 || reply !== '{"ok":null}') return reply;
       }
     };`,
    partLength,
  );

  const load = loadavg();
  for (let round = 0; round < rounds; round++) {
    const { span: idle } = await held(() => post("get_app_info", {}));
    note("idle", { hold: idle.longest_ms, total: (await post("get_app_info", {})).ms });
    for (const key of ["novel", "big", "latin"]) {
      for (const kind of ["file", "library"]) {
        const { result, span } = await held(() => saveFrom(key, kind, documentId));
        // Timed again without the probe, whose pings load the machine while the window answers.
        const unprobed = await saveFrom(key, kind, documentId);
        for (const r of [result, unprobed]) if (r.reply !== "ok") throw new Error(`${kind} save of ${key} failed: ${r.reply}`);
        note(`${key}|${kind}`, { hold: span.longest_ms, total: unprobed.ms });
      }
    }
  }

  const label = { idle: "no save (get_app_info)", "novel|file": "novel 883 KB, file", "novel|library": "novel 883 KB, library", "big|file": "40 MB, file", "big|library": "40 MB, library", "latin|file": "40 MB one-byte, file", "latin|library": "40 MB one-byte, library" };
  console.log(partLength ? `messages over ${partLength} code units in parts of at most that` : "messages posted whole");
  console.log(`${cpus().length} cores; load average at start ${load.map((l) => l.toFixed(2)).join(" ")}, at end ${loadavg().map((l) => l.toFixed(2)).join(" ")}; ${rounds} rounds`);
  console.log(`${"save".padEnd(26)}  ${"window held, median".padStart(20)}  ${"worst".padStart(10)}  ${"post to reply, median".padStart(22)}`);
  for (const [key, values] of samples) {
    const holds = values.map((v) => v.hold);
    console.log(
      `${label[key].padEnd(26)}  ${`${median(holds).toFixed(1)} ms`.padStart(20)}  ${`${Math.max(...holds).toFixed(1)} ms`.padStart(10)}  ${`${median(values.map((v) => v.total)).toFixed(1)} ms`.padStart(22)}`,
    );
  }
  console.log("window held: the longest wait for the window's answer to a ping, from the post to the reply;");
  console.log("post to reply: the page's time for the same save, the probe stopped");
} finally {
  probe.stdin.end("quit\n");
  await stop();
  rmSync(root, { recursive: true, force: true });
}
