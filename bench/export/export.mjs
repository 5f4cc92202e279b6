// Export speed and memory beside peer converters, in the same run: PDF and DOCX of the
// corpus files and of an empty document through the real bridge, and pandoc (DOCX),
// pandoc + WeasyPrint and wkhtmltopdf (PDF) on the same texts. Rounds are interleaved;
// the table holds medians.
//
// Peers (for measurement only, not needed by the build or the tests):
//   apt-get install pandoc weasyprint wkhtmltopdf
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" node bench/export/export.mjs [rounds]
// The corpus is found in TALVO_CORPUS_DIR, else in ../shared/corpus beside the repository.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import os, { cpus, loadavg, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { programEnv, repo, startSession, testBinary } from "../webview-session.mjs";

const rounds = Number(process.argv[2] ?? 7);
// Beside the repository, or beside the main checkout when this is a linked worktree.
function findCorpus() {
  if (process.env.TALVO_CORPUS_DIR) return process.env.TALVO_CORPUS_DIR;
  const beside = join(repo, "../shared/corpus");
  if (existsSync(beside)) return beside;
  const common = execFileSync("git", ["rev-parse", "--path-format=absolute", "--git-common-dir"], { cwd: repo, encoding: "utf8" }).trim();
  return join(dirname(common), "../shared/corpus");
}
const corpusDir = findCorpus();
const texts = [
  { label: "empty", markdown: "" },
  { label: "small", file: "small-pip-dependency-resolution.md" },
  { label: "manual", file: "medium-node18-fs.md" },
  { label: "novel", file: "large-emma.md" },
].map((t) => ({ ...t, markdown: t.file ? readFileSync(join(corpusDir, t.file), "utf8") : t.markdown }));

const has = (tool) => spawnSync("sh", ["-c", `command -v ${tool}`]).status === 0;
const peers = { pandoc: has("pandoc"), weasyprint: has("weasyprint"), wkhtmltopdf: has("wkhtmltopdf") };

const root = mkdtempSync(join(tmpdir(), "talvo-export-bench-"));
const out = join(root, "out");
mkdirSync(out);
const dialogs = join(root, "dialogs.txt");
writeFileSync(dialogs, "");
for (const t of texts) {
  t.path = join(root, `${t.label}.md`);
  writeFileSync(t.path, t.markdown);
  if (peers.pandoc) {
    t.html = join(root, `${t.label}.html`);
    execFileSync("pandoc", ["-f", "gfm", "-t", "html5", "-s", "--metadata", `title=${t.label}`, "-o", t.html, t.path]);
  }
}

const env = programEnv(root, { TALVO_TEST_DIALOGS: dialogs });

// ---- memory of the program: its own process and the web processes it started ----
function processTree() {
  const parents = new Map();
  let program = null;
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
      if (!program && readFileSync(`/proc/${name}/cmdline`, "utf8").startsWith(testBinary)) {
        if (readFileSync(`/proc/${name}/environ`, "utf8").includes(`HOME=${root}\0`)) program = Number(name);
      }
    } catch {}
  }
  if (!program) return [];
  const tree = [program];
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, parent] of parents)
      if (tree.includes(parent) && !tree.includes(pid)) {
        tree.push(pid);
        grew = true;
      }
  }
  return tree;
}

/** Proportional set size of the program's processes, in MiB (shared pages counted once). */
function memoryMiB(tree) {
  let kb = 0;
  for (const pid of tree) {
    try {
      const m = /^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      if (m) kb += Number(m[1]);
    } catch {}
  }
  return kb / 1024;
}

// ---- one export through the bridge, timed in the page from the call to the reply ----
const launchApp = join(repo, "tests/e2e/launch-app.sh");
let { driver, stop } = await startSession(env, launchApp);
const appReady = () => driver.wait(() => driver.executeScript("return !!document.querySelector('main#app')"), 15000);
const style = { fontKind: "serif", fontSize: 13.5, lineHeight: 1.7000000000000002, textColor: "#38333b" };
let serial = 0;
async function talvoExport(text, format) {
  const path = join(out, `talvo-${serial++}.${format}`);
  writeFileSync(dialogs, `${path}\n`);
  const request = { request: { format, sourceName: `${text.label}.md`, content: text.markdown, style, locale: "fr" } };
  let ms;
  try {
    ms = await command("export_document", request);
  } catch (error) {
    // A driver timeout alone does not say which export stopped answering.
    throw new Error(`${format.toUpperCase()} export of the ${text.label} text: ${error.message}`, { cause: error });
  }
  rmSync(path, { force: true });
  return ms;
}

/** One bridge command, timed in the page from the call to the reply. */
async function command(name, args) {
  const answer = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const start = performance.now();
     window.webkit.messageHandlers.talvo.postMessage(arguments[0]).then(
       (reply) => done({ ms: performance.now() - start, reply }),
       (e) => done({ ms: -1, reply: String(e) }));`,
    JSON.stringify({ kind: "command", name, args }),
  );
  const reply = typeof answer.reply === "string" ? JSON.parse(answer.reply) : answer.reply;
  if (!("ok" in reply)) throw new Error(`${name} failed: ${JSON.stringify(reply).slice(0, 300)}`);
  return answer.ms;
}

function timed(command, args) {
  const start = process.hrtime.bigint();
  const run = spawnSync(command, args, { stdio: ["ignore", "ignore", "pipe"] });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (run.status !== 0) throw new Error(`${command} failed: ${run.stderr}`);
  return ms;
}

const peerRuns = {
  "pandoc DOCX": (t) => (peers.pandoc ? timed("pandoc", ["-f", "gfm", "-o", join(out, "p.docx"), t.path]) : null),
  "pandoc + weasyprint": (t) =>
    peers.pandoc && peers.weasyprint ? timed("sh", ["-c", `pandoc -f gfm -t html5 -s --metadata title=x '${t.path}' | weasyprint - '${join(out, "w.pdf")}'`]) : null,
  "wkhtmltopdf (pandoc's HTML)": (t) => (t.html && peers.wkhtmltopdf ? timed("wkhtmltopdf", ["-q", t.html, join(out, "k.pdf")]) : null),
};

const samples = new Map();
const note = (key, ms) => {
  if (ms === null) return;
  if (!samples.has(key)) samples.set(key, []);
  samples.get(key).push(ms);
};
const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

try {
  await appReady();
  await new Promise((r) => setTimeout(r, 1000)); // let the start-up's own work end
  const tree = processTree();
  const idle = memoryMiB(tree);
  const load = loadavg();

  // The first PDF of the run: the engine starts cold (the scripted save dialog answers at once).
  const first = await talvoExport(texts[1], "pdf");

  // Peak memory during the novel's PDF, sampled while it runs.
  let peak = idle;
  const sampler = setInterval(() => {
    peak = Math.max(peak, memoryMiB(processTree()));
  }, 5);
  await talvoExport(texts[3], "pdf");
  clearInterval(sampler);
  peak = Math.max(peak, memoryMiB(processTree()));

  const roundLoads = [];
  for (let round = 0; round < rounds; round++) {
    roundLoads.push(loadavg()[0]);
    for (const t of texts) {
      note(`${t.label}|Talvo DOCX`, await talvoExport(t, "docx"));
      note(`${t.label}|Talvo PDF`, await talvoExport(t, "pdf"));
      if (t.label === "empty") continue;
      for (const [name, run] of Object.entries(peerRuns)) note(`${t.label}|${name}`, run(t));
    }
  }

  // The first PDF of a fresh program again, as a user meets it from the sidebar: the format
  // question starts the engine, and picking the format and the file takes a moment.
  await stop();
  ({ driver, stop } = await startSession(env, launchApp));
  await appReady();
  await new Promise((r) => setTimeout(r, 1000));
  let firstWarmed = null;
  try {
    await command("prepare_pdf_export", { style });
    await new Promise((r) => setTimeout(r, 2000));
    firstWarmed = await talvoExport(texts[1], "pdf");
  } catch (e) {
    console.error(`no warm-up in this build: ${e.message}`);
  }

  const columns = ["Talvo DOCX", "pandoc DOCX", "Talvo PDF", "pandoc + weasyprint", "wkhtmltopdf (pandoc's HTML)"];
  const cell = (key) => (samples.has(key) ? `${(median(samples.get(key)) / 1000).toFixed(3)} s` : "—");
  console.log(`${cpus().length} cores; load average at start ${load.map((l) => l.toFixed(2)).join(" ")}, at end ${loadavg().map((l) => l.toFixed(2)).join(" ")}`);
  console.log(`1-minute load average at the start of each round: ${Math.min(...roundLoads).toFixed(1)} to ${Math.max(...roundLoads).toFixed(1)}; niceness ${os.getPriority()}`);
  console.log(`medians of ${rounds} interleaved rounds (Talvo: bridge call → reply, timed in the page)\n`);
  console.log(`| text | ${columns.join(" | ")} |`);
  console.log(`|---|${columns.map(() => "---").join("|")}|`);
  for (const t of texts) {
    const size = t.markdown.length ? `${(Buffer.byteLength(t.markdown) / 1024).toFixed(0)} KB` : "0 B";
    console.log(`| ${t.label} (${size}) | ${columns.map((c) => cell(`${t.label}|${c}`)).join(" | ")} |`);
  }
  const warmed = firstWarmed === null ? "—" : `${(firstWarmed / 1000).toFixed(3)} s`;
  console.log(`\nfirst PDF export of the run (small): ${(first / 1000).toFixed(3)} s from a cold engine; ${warmed} when the format question started the engine 2 s before`);
  console.log(`memory (PSS of the program and its web processes): idle ${idle.toFixed(0)} MiB, peak during the novel's PDF ${peak.toFixed(0)} MiB (+${(peak - idle).toFixed(0)} MiB)`);
} finally {
  await stop();
  rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
