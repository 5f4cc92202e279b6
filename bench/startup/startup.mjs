// Time from exec of the program to the page's first paint, over repeated starts.
// Usage: xvfb-run -a node bench/startup/startup.mjs [runs]
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const require = createRequire(join(repo, "web/package.json"));
const { Capabilities, WebDriver } = require("selenium-webdriver");
const { Executor, HttpClient } = require("selenium-webdriver/http");

const runs = Number(process.argv[2] ?? 10);
const binary = join(process.env.TALVO_BUILD_DIR ?? join(repo, "build"), "talvo_desk_test");

const freePort = () =>
  new Promise((done) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => done(port));
    });
  });

// One user's folders for every start, as an installed program has: the first start (not
// counted) creates the library and warms the caches.
const home = mkdtempSync(join(tmpdir(), "talvo-bench-home-"));
const cache = join(home, "cache");

async function once() {
  const root = mkdtempSync(join(tmpdir(), "talvo-bench-"));
  const execFile = join(root, "exec.txt");
  const port = await freePort();
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_STATE_HOME: join(home, "state"),
    XDG_CACHE_HOME: cache,
    NO_AT_BRIDGE: "1",
    TALVO_BENCH_EXEC_FILE: execFile,
    TALVO_BENCH_BINARY: binary,
  };
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  try {
    for (let i = 0; i < 200; i++) {
      try {
        if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) break;
      } catch {}
      await new Promise((r) => setTimeout(r, 25));
    }
    const caps = new Capabilities();
    caps.set("webkitgtk:browserOptions", { binary: join(here, "exec-clock.sh"), args: ["--automation"] });
    const driver = await WebDriver.createSession(new Executor(new HttpClient(`http://127.0.0.1:${port}`)), caps);
    const paint = await driver.wait(
      () =>
        driver.executeScript(`
          const at = (name) => performance.timeOrigin + performance.getEntriesByName(name)[0].startTime;
          if (!performance.getEntriesByName("first-contentful-paint").length) return null;
          return [performance.timeOrigin, at("talvo:script-start"), at("talvo:bootstrapped"), at("first-contentful-paint")];`),
      15000,
    );
    const execMs = Number(BigInt(readFileSync(execFile, "utf8").trim()) / 1000n) / 1000;
    await driver.quit().catch(() => {});
    return paint.map((t) => t - execMs);
  } finally {
    driverProcess.kill();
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
