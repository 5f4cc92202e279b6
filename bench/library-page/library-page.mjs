// The library page of the real program at 0, 100, 1,000 and 10,000 documents: start-up until
// the list shows, a search keystroke and a filter click until painted, scrolling to the end,
// opening the last row until the editor shows and its first keystroke is painted, and the
// memory (PSS) of the whole process tree.
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" node bench/library-page/library-page.mjs
// Environment: TALVO_BENCH_SIZES (default 0,100,1000,10000), TALVO_BENCH_RUNS (starts per
// size, default 3), TALVO_BENCH_SAMPLES (keystrokes and clicks per start, default 6),
// TALVO_BENCH_DRAWING ("never", the production drawing policy, by default; "composited" for
// the automation build's own), TALVO_BUILD_DIR (the build whose talvo_desk_test is measured).
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { programEnv, repo, startSession, testBinary, webdriver } from "../webview-session.mjs";
import { writeLibrary } from "../../tests/e2e/library-fixture.mjs";

const { By, Key } = webdriver;
const sizes = (process.env.TALVO_BENCH_SIZES ?? "0,100,1000,10000").split(",").map(Number);
const runs = Number(process.env.TALVO_BENCH_RUNS ?? 3);
const samples = Number(process.env.TALVO_BENCH_SAMPLES ?? 6);
const drawing = process.env.TALVO_BENCH_DRAWING ?? "never";

// In the page: `__painted(type)` resolves, after the next event of `type`, with the time from
// the event's first listener to the end of the frame that follows it (the frame's rendering
// work is done when a task queued from its animation-frame callback runs). Wall-clock end
// times let the bench add what happened before the event reached the page.
const INSTRUMENT = `
  window.__painted = (type) => new Promise((done) => {
    window.addEventListener(type, () => {
      const start = performance.now();
      requestAnimationFrame(() => setTimeout(() => {
        const end = performance.now();
        done({ ms: end - start, endWall: performance.timeOrigin + end });
      }));
    }, { capture: true, once: true });
  });
  // Round trips of the bridge's commands, by name.
  window.__commands = [];
  const handler = window.webkit.messageHandlers.talvo;
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (message) => {
    const start = performance.now();
    const name = JSON.parse(message).name;
    return post(message).finally(() => window.__commands.push({ name, ms: performance.now() - start }));
  };
  window.__afterFrame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(() => done(performance.now()))));`;

/** `pid` and every process below it. */
function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {}
  }
  const tree = [];
  const pending = [pid];
  while (pending.length > 0) {
    const at = pending.pop();
    tree.push(at);
    pending.push(...(children.get(at) ?? []));
  }
  return tree;
}

/**
 * Kibibytes of PSS of `pid` and every process below it: all of it, and its anonymous part.
 * The file-backed part shares WebKit's libraries with every other WebKit process on the
 * machine, so it moves with what else runs; the anonymous part is the program's own.
 */
function treePss(pid) {
  const total = { pss: 0, anon: 0 };
  for (const at of processTree(pid)) {
    try {
      for (const line of readFileSync(`/proc/${at}/smaps_rollup`, "utf8").split("\n")) {
        if (line.startsWith("Pss:")) total.pss += Number(line.split(/\s+/)[1]);
        if (line.startsWith("Pss_Anon:")) total.anon += Number(line.split(/\s+/)[1]);
      }
    } catch {}
  }
  return total;
}

const TICK_MS = 10; // USER_HZ is 100 on Linux

/** CPU milliseconds used so far by the web processes below `pid`, and by the whole tree. */
function cpu(pid) {
  let web = 0;
  let all = 0;
  for (const at of processTree(pid)) {
    try {
      const stat = readFileSync(`/proc/${at}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const used = (Number(fields[11]) + Number(fields[12])) * TICK_MS;
      all += used;
      if (name.startsWith("WebKitWebProces")) web += used;
    } catch {}
  }
  return { web, all };
}

/** CPU milliseconds per repetition of what ran since `before`. */
const cpuSince = (pid, before, repetitions = 1) => {
  const now = cpu(pid);
  return { web: (now.web - before.web) / repetitions, all: (now.all - before.all) / repetitions };
};

const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

async function painted(driver, type, act) {
  const wait = driver.executeAsyncScript(`window.__painted(${JSON.stringify(type)}).then(arguments[arguments.length - 1]);`);
  const sent = Date.now();
  await act();
  const result = await wait;
  return { ms: result.ms, wall: result.endWall - sent };
}

async function once(count) {
  const root = mkdtempSync(join(tmpdir(), "talvo-library-bench-"));
  const exitFile = join(root, "exit.txt");
  const data = join(root, "data");
  writeLibrary(data, count);
  const env = programEnv(root, { XDG_CONFIG_HOME: join(root, "config"), TALVO_E2E_EXIT_FILE: exitFile });
  // The production drawing policy (no hardware acceleration) unless told otherwise.
  if (drawing !== "composited") env.TALVO_TEST_DRAWING = drawing;
  const { driver, stop } = await startSession(env, join(repo, "tests/e2e/launch-app.sh"));
  const result = { count };
  try {
    // The old whole-list page needs seconds per render at 10,000 documents.
    await driver.manage().setTimeouts({ script: 600000 });
    // Start-up: the test build marks the end of the frame that first shows the start view
    // (src/platform/test/start_up_marks.cpp).
    const startView = `const [mark] = performance.getEntriesByName("talvo:start-view-painted");
      return mark ? [mark.startTime, document.querySelector(".app-shell").dataset.mobileView] : null;`;
    let mark = null;
    for (let i = 0; i < 3000 && mark === null; i++) {
      mark = await driver.executeScript(startView);
      if (mark === null) await driver.sleep(10);
    }
    if (mark === null || mark[1] !== "library") throw new Error(`the library page never showed (${mark})`);
    result.startup = mark[0];
    await driver.executeScript(INSTRUMENT);
    await driver.sleep(1500);
    const pid = Number(readFileSync(`${exitFile}.pid`, "utf8"));
    result.startCpu = cpu(pid);
    result.pssIdle = treePss(pid);
    await driver.sleep(2000);
    result.idleCpu = cpuSince(pid, result.startCpu, 2);
    result.list = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const start = performance.now();
      window.webkit.messageHandlers.talvo.postMessage(JSON.stringify({ kind: "command", name: "list_library_documents", args: {} }))
        .then(() => done(performance.now() - start));`);
    if (count === 0) return result;

    const search = await driver.findElement(By.css("[data-library-search]"));
    await search.click();
    result.search = [];
    result.searchWall = [];
    let before = cpu(pid);
    for (let i = 0; i < samples; i++) {
      // Every title holds a "d"; Backspace brings the whole list back.
      for (const key of ["d", Key.BACK_SPACE]) {
        const { ms, wall } = await painted(driver, "input", () => search.sendKeys(key));
        result.search.push(ms);
        result.searchWall.push(wall);
      }
    }
    result.searchCpu = cpuSince(pid, before, 2 * samples);

    result.recent = [];
    result.all = [];
    const [all, recent] = await driver.findElements(By.css("[data-library-filter]"));
    before = cpu(pid);
    for (let i = 0; i < samples; i++) {
      result.recent.push((await painted(driver, "click", () => recent.click())).ms);
      result.all.push((await painted(driver, "click", () => all.click())).ms);
    }
    result.filterCpu = cpuSince(pid, before, 2 * samples);
    before = cpu(pid);

    // Scrolling: 2,000 px a frame down to the end, then a jump back to the top and to the end.
    const scroll = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const scroller = document.querySelector(".library-page-scroll");
      scroller.scrollTop = 0;
      const frames = [];
      let last = null;
      const step = (now) => {
        if (last !== null) frames.push(now - last);
        last = now;
        if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) {
          const start = performance.now();
          scroller.scrollTop = 0;
          window.__afterFrame().then(() => {
            scroller.scrollTop = scroller.scrollHeight;
            return window.__afterFrame();
          }).then((end) => done({ frames, jumps: end - start }));
          return;
        }
        scroller.scrollTop += 2000;
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);`);
    result.scrollFrames = scroll.frames;
    result.scrollJumps = scroll.jumps;
    result.scrollCpu = cpuSince(pid, before, scroll.frames.length);

    // Open the last row, then type one key as soon as the editor shows. The driver's click
    // reaches the page tens of milliseconds after it is sent, whatever the program does: the
    // time from the first pointer event in the page is the program's own.
    const rows = await driver.findElements(By.css("[data-library-documents] .library-document-row"));
    const shown = driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const shell = document.querySelector(".app-shell");
      let pressed = null;
      window.addEventListener("pointerdown", () => (pressed = performance.now()), { capture: true, once: true });
      new MutationObserver((_, observer) => {
        if (shell.dataset.mobileView !== "editor") return;
        observer.disconnect();
        window.__afterFrame().then((end) => done({ endWall: performance.timeOrigin + end, inPage: end - pressed }));
      }).observe(shell, { attributes: true, attributeFilter: ["data-mobile-view"] });`);
    before = cpu(pid);
    const clicked = Date.now();
    await rows.at(-1).click();
    const opened = await shown;
    result.open = opened.endWall - clicked;
    result.openInPage = opened.inPage;
    const editor = await driver.findElement(By.css("[data-document-editor] [contenteditable]"));
    const key = await painted(driver, "keydown", () => editor.sendKeys("x"));
    result.key = key.ms;
    result.keyWall = key.wall;
    result.openToKey = Date.now() - clicked;
    result.openCpu = cpuSince(pid, before);
    result.openCommand = await driver.executeScript(
      "return window.__commands.filter((c) => c.name === 'open_library_document').map((c) => c.ms).pop()",
    );
    await driver.sleep(1500);
    result.pssAfter = treePss(pid);
    return result;
  } finally {
    await stop();
    const pidFile = `${exitFile}.pid`;
    for (let i = 0; i < 60 && !existsSync(exitFile); i++) await new Promise((r) => setTimeout(r, 50));
    if (!existsSync(exitFile) && existsSync(pidFile)) {
      try {
        process.kill(Number(readFileSync(pidFile, "utf8")), "SIGKILL");
      } catch {}
    }
    rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
};
const fmt = (value) => (value === undefined ? "—" : value.toFixed(0));
const cpuPair = (results, key) => {
  const found = results.map((r) => r[key]).filter(Boolean);
  return found.length === 0 ? "—" : `${fmt(median(found.map((c) => c.web)))} / ${fmt(median(found.map((c) => c.all)))}`;
};
const spread = (values) => (values.length === 0 ? "—" : `${fmt(median(values))} (max ${fmt(Math.max(...values))})`);

console.log(`binary ${testBinary}; drawing ${drawing}; load before: ${load()}`);
const table = [];
for (const count of sizes) {
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await once(count));
  if (process.env.TALVO_BENCH_VERBOSE) {
    for (const r of results) {
      const frames = r.scrollFrames ?? [];
      console.log(JSON.stringify({ ...r, scrollFrames: undefined, frames: frames.length, slowest: [...frames].sort((a, b) => b - a).slice(0, 5).map(Math.round), firstFrames: frames.slice(0, 5).map(Math.round) }));
    }
  }
  const all = (key) => results.flatMap((r) => (Array.isArray(r[key]) ? r[key] : r[key] === undefined ? [] : [r[key]]));
  table.push({
    documents: count,
    "start-up, list painted (ms after navigation)": spread(all("startup")),
    "search key → painted (ms)": spread(all("search")),
    "search key, from sendKeys (ms)": spread(all("searchWall")),
    "“Récents” click → painted (ms)": spread(all("recent")),
    "“Tous” click → painted (ms)": spread(all("all")),
    "  CPU per search key, web / all (ms)": cpuPair(results, "searchCpu"),
    "  CPU per filter click, web / all (ms)": cpuPair(results, "filterCpu"),
    "longest frame while scrolling (ms)": results[0].scrollFrames ? spread(results.map((r) => Math.max(...r.scrollFrames))) : "—",
    "jump top, then end (ms)": spread(all("scrollJumps")),
    "  CPU per scroll frame, web / all (ms)": cpuPair(results, "scrollCpu"),
    "open click → editor painted (ms)": spread(all("open")),
    "  from the click's arrival in the page (ms)": spread(all("openInPage")),
    "first key → painted (ms)": spread(all("key")),
    "open click → first key painted (ms)": spread(all("openToKey")),
    "  of which open_library_document (ms)": spread(all("openCommand")),
    "  CPU open to first key, web / all (ms)": cpuPair(results, "openCpu"),
    "  list_library_documents, once idle (ms)": spread(all("list")),
    "  CPU to idle after start-up, web / all (ms)": cpuPair(results, "startCpu"),
    "  CPU per idle second, web / all (ms)": cpuPair(results, "idleCpu"),
    "PSS idle (MiB)": spread(all("pssIdle").map((kb) => kb.pss / 1024)),
    "  anonymous PSS idle (MiB)": spread(all("pssIdle").map((kb) => kb.anon / 1024)),
    "PSS after the run (MiB)": spread(all("pssAfter").map((kb) => kb.pss / 1024)),
    "  anonymous PSS after the run (MiB)": spread(all("pssAfter").map((kb) => kb.anon / 1024)),
  });
  console.error(`${count} documents done; load ${load()}`);
}
console.log(`median over ${runs} starts (max in brackets); load after: ${load()}`);
for (const key of Object.keys(table[0])) {
  if (key === "documents") continue;
  console.log(`${key.padEnd(46)} ${table.map((row) => String(row[key]).padStart(16)).join("")}`);
}
console.log(`${"documents".padEnd(46)} ${table.map((row) => String(row.documents).padStart(16)).join("")}`);
