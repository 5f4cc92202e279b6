// Where the time goes from exec of the program to the painted start view, over repeated
// starts, drawing as the production program does: the host's own steps up to the page's
// navigation, the page fetched, its stylesheet and module fetched and the module's imports run
// (to "script runs"), the composition root up to the undrawn shell (DOMContentLoaded), each bridge
// call of the start (sent and answered), the wait for the start view (the library's answers,
// the chosen font) and the frame that shows it. The marks and the calls are the test build's
// (src/platform/test/start_up_marks.cpp), the rest the browser's timings.
// Usage: xvfb-run -a node bench/startup/startup.mjs [runs] [documents]
//   documents: 0 (default) an empty library; n > 0 a library of n documents, the second of
//   them open at the last close.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { fixtureId, writeLibrary } from "../../tests/e2e/library-fixture.mjs";
import { startSession, testBinary } from "../webview-session.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const runs = Number(process.argv[2] ?? 10);
const documents = Number(process.argv[3] ?? 0);

// One user's folders for every start, as an installed program has: the first start (not
// counted) creates the library and warms the caches.
const home = mkdtempSync(join(tmpdir(), "talvo-bench-home-"));
const cache = join(home, "cache");
if (documents > 0) {
  writeLibrary(join(home, "data"), documents);
  const index = join(home, "data", "os.orvane.talvo", "library", "index.json");
  writeFileSync(index, JSON.stringify({ ...JSON.parse(readFileSync(index, "utf8")), activeDocumentId: fixtureId(2) }));
}

async function once() {
  const root = mkdtempSync(join(tmpdir(), "talvo-bench-"));
  const execFile = join(root, "exec.txt");
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_STATE_HOME: join(home, "state"),
    XDG_CACHE_HOME: cache,
    NO_AT_BRIDGE: "1",
    TALVO_BENCH_EXEC_FILE: execFile,
    TALVO_BENCH_BINARY: testBinary,
    TALVO_TEST_DRAWING: "never",
  };
  const { driver, stop } = await startSession(env, join(here, "exec-clock.sh"));
  try {
    const { phases, calls } = await driver.wait(
      () =>
        driver.executeScript(`
          const origin = performance.timeOrigin;
          const at = (name) => origin + performance.getEntriesByName(name)[0].startTime;
          const marked = (name) => performance.getEntriesByName(name).length > 0;
          if (!marked("talvo:start-view-painted")) return null;
          const [page] = performance.getEntriesByType("navigation");
          return {
            phases: [
              origin,
              origin + page.responseEnd,
              at("talvo:script-start"),
              origin + page.domContentLoadedEventStart,
              at("talvo:start-view-shown"),
              at("talvo:start-view-painted"),
            ],
            calls: window.__talvoStartCalls
              .filter((c) => c.sent <= performance.getEntriesByName("talvo:start-view-shown")[0].startTime)
              .map((c) => [c.name, origin + c.sent, c.answered === null ? NaN : origin + c.answered]),
          };`),
      15000,
    );
    const execMs = Number(BigInt(readFileSync(execFile, "utf8").trim()) / 1000n) / 1000;
    return { phases: phases.map((t) => t - execMs), calls: calls.map(([name, sent, answered]) => [name, sent - execMs, answered - execMs]) };
  } finally {
    await stop();
    rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

const samples = [];
await once(); // warm the file cache
for (let i = 0; i < runs; i++) samples.push(await once());
const median = (values) => {
  const v = values.filter((x) => !Number.isNaN(x)).sort((a, b) => a - b);
  return v.length ? v[Math.floor(v.length / 2)] : NaN;
};
const stats = (values) => {
  const v = values.filter((x) => !Number.isNaN(x)).sort((a, b) => a - b);
  if (!v.length) return "-";
  return `median ${median(v).toFixed(0)}  min ${v[0].toFixed(0)}  max ${v.at(-1).toFixed(0)}`;
};
const names = ["navigation start", "page fetched", "script runs", "shell built", "start view shown", "start view painted"];
console.log(`over ${runs} starts, ${documents ? `a library of ${documents}, one open` : "an empty library"}; ms after exec (load ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}):`);
names.forEach((name, i) => console.log(`  ${name.padEnd(20)}${stats(samples.map((s) => s.phases[i]))}`));
// The calls in the order the first start sent them; a call's times are its medians.
console.log("bridge calls before the start view shows (sent → answered, median ms after exec):");
for (const [i, [name]] of samples[0].calls.entries()) {
  const sent = median(samples.map((s) => s.calls[i]?.[1] ?? NaN));
  const answered = median(samples.map((s) => s.calls[i]?.[2] ?? NaN));
  console.log(`  ${name.padEnd(32)}${sent.toFixed(0).padStart(6)} → ${answered.toFixed(0).padStart(6)}  (${(answered - sent).toFixed(0)})`);
}
if (process.env.TALVO_BENCH_VERBOSE) for (const s of samples) console.log(s.phases.map((v) => v.toFixed(0)).join(" "));
// The last copy's helper processes may still be writing their caches.
setTimeout(() => rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 }), 1000);
