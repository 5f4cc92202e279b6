// Time from exec of the program to the page's first paint, over repeated starts. The marks
// are the test build's (src/platform/test/start_up_marks.cpp), the first paint the browser's.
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
  };
  const { driver, stop } = await startSession(env, join(here, "exec-clock.sh"));
  try {
    const paint = await driver.wait(
      () =>
        driver.executeScript(`
          const at = (name) => performance.timeOrigin + performance.getEntriesByName(name)[0].startTime;
          const marked = (name) => performance.getEntriesByName(name).length > 0;
          if (!marked("first-contentful-paint") || !marked("talvo:bootstrapped")) return null;
          return [performance.timeOrigin, at("talvo:script-start"), at("talvo:bootstrapped"), at("first-contentful-paint")];`),
      15000,
    );
    const execMs = Number(BigInt(readFileSync(execFile, "utf8").trim()) / 1000n) / 1000;
    return paint.map((t) => t - execMs);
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
console.log(`over ${runs} starts, ms after exec:`);
console.log(`  navigation start  ${stats(samples.map((s) => s[0]))}`);
console.log(`  script start      ${stats(samples.map((s) => s[1]))}`);
console.log(`  bootstrapped      ${stats(samples.map((s) => s[2]))}`);
console.log(`  first paint       ${stats(samples.map((s) => s[3]))}`);
if (process.env.TALVO_BENCH_VERBOSE) for (const s of samples) console.log(s.map((v) => v.toFixed(0)).join(" "));
// The last copy's helper processes may still be writing their caches.
setTimeout(() => rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 }), 1000);
