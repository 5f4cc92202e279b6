// Where the time goes from exec of the program to the painted start view, over repeated
// starts, drawing as the production program does: the host's own steps up to the page's
// navigation, the page fetched, its stylesheet and module fetched, parsed and compiled and
// the module's imports run (to "script runs"), the composition root up to the undrawn shell
// (DOMContentLoaded), the wait for the start view (the library's answers, the chosen font),
// and the frame that shows it. The marks are the
// test build's (src/platform/test/start_up_marks.cpp), the rest the browser's timings.
// Usage: xvfb-run -a node bench/startup/startup.mjs [runs]
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startSession, testBinary } from "../webview-session.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const runs = Number(process.argv[2] ?? 10);

// One user's folders for every start, as an installed program has: the first start (not
// counted) creates the library and warms the caches.
const home = mkdtempSync(join(tmpdir(), "talvo-bench-home-"));
const cache = join(home, "cache");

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
    const phases = await driver.wait(
      () =>
        driver.executeScript(`
          const at = (name) => performance.timeOrigin + performance.getEntriesByName(name)[0].startTime;
          const marked = (name) => performance.getEntriesByName(name).length > 0;
          if (!marked("talvo:start-view-painted")) return null;
          const [page] = performance.getEntriesByType("navigation");
          return [
            performance.timeOrigin,
            performance.timeOrigin + page.responseEnd,
            at("talvo:script-start"),
            performance.timeOrigin + page.domContentLoadedEventStart,
            at("talvo:start-view-shown"),
            at("talvo:start-view-painted"),
          ];`),
      15000,
    );
    const execMs = Number(BigInt(readFileSync(execFile, "utf8").trim()) / 1000n) / 1000;
    return phases.map((t) => t - execMs);
  } finally {
    await stop();
    rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

const samples = [];
await once(); // warm the file cache
for (let i = 0; i < runs; i++) samples.push(await once());
const stats = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return `median ${v[Math.floor(v.length / 2)].toFixed(0)}  min ${v[0].toFixed(0)}  max ${v.at(-1).toFixed(0)}`;
};
const names = ["navigation start", "page fetched", "script runs", "shell built", "start view shown", "start view painted"];
console.log(`over ${runs} starts, ms after exec:`);
names.forEach((name, i) => console.log(`  ${name.padEnd(20)}${stats(samples.map((s) => s[i]))}`));
if (process.env.TALVO_BENCH_VERBOSE) for (const s of samples) console.log(s.map((v) => v.toFixed(0)).join(" "));
// The last copy's helper processes may still be writing their caches.
setTimeout(() => rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 }), 1000);
