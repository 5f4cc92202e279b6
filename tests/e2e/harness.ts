// Starts the real program (talvo_desk_test --automation) under WebKitWebDriver, each run
// with its own temporary XDG folders, and drives its page with selenium-webdriver.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { By, Key, type WebDriver } from "selenium-webdriver";
import {
  killProcessesWithHome,
  processesWithHome,
  programEnv as sharedProgramEnv,
  startSession,
} from "./webdriver-session.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../..");
export const buildDir = process.env.TALVO_BUILD_DIR ?? join(repoRoot, "build");
export const testBinary = join(buildDir, "talvo_desk_test");
export const productionBinary = join(buildDir, "talvo_desk");
export const artifactsDir = join(here, "artifacts");

/** The shared corpus: TALVO_CORPUS_DIR, else beside the clone, else beside the main checkout. */
export function findCorpus(): string | null {
  if (process.env.TALVO_CORPUS_DIR) return process.env.TALVO_CORPUS_DIR;
  const beside = join(repoRoot, "../shared/corpus");
  if (existsSync(beside)) return beside;
  try {
    const common = execFileSync("git", ["rev-parse", "--path-format=absolute", "--git-common-dir"], { cwd: repoRoot, encoding: "utf8" }).trim();
    const main = join(dirname(common), "../shared/corpus");
    return existsSync(main) ? main : null;
  } catch {
    return null;
  }
}

export interface Dirs {
  root: string;
  home: string;
  data: string;
  state: string;
  cache: string;
}

export interface LaunchOptions {
  width?: number;
  height?: number;
  /** Extra environment for the program. */
  env?: Record<string, string>;
  /** Lines of the scripted-dialog file: an absolute path answers a dialog, "" or "cancel" cancels. */
  dialogs?: string[];
  /** Reuse the folders of an earlier run (a restart). */
  dirs?: Dirs;
  /** Wait for this CSS selector before returning (default: the page's <main id="app">). */
  readySelector?: string;
}

export interface BridgeAnswer {
  ok?: unknown;
  err?: unknown;
}

export interface App {
  driver: WebDriver;
  dirs: Dirs;
  dialogsFile: string;
  urlsFile: string;
  /** Calls a command through the real bridge from the page; resolves with the envelope. */
  invoke(name: string, args?: unknown): Promise<BridgeAnswer>;
  /** Posts a raw message text to the bridge. */
  post(message: unknown): Promise<BridgeAnswer>;
  /** Appends lines to the scripted-dialog file. */
  scriptDialogs(lines: string[]): void;
  /** Lines of the dialog log: one JSON record per dialog shown. */
  dialogLog(): Array<Record<string, unknown>>;
  /** URLs the program was asked to open. */
  openedUrls(): string[];
  screenshot(name: string): Promise<string>;
  /** The program's exit code once it has ended (null while it runs). */
  exitCode(): number | null;
  /** Waits for the program to end; resolves with its exit code. */
  waitForExit(timeoutMs?: number): Promise<number>;
  close(): Promise<void>;
}

export function makeDirs(): Dirs {
  const root = mkdtempSync(join(tmpdir(), "talvo-e2e-"));
  const dirs = {
    root,
    home: join(root, "home"),
    data: join(root, "data"),
    state: join(root, "state"),
    cache: join(root, "cache"),
  };
  mkdirSync(dirs.home);
  return dirs;
}

export function programEnv(dirs: Dirs, extra: Record<string, string> = {}): NodeJS.ProcessEnv {
  return sharedProgramEnv({ ...dirs, config: join(dirs.root, "config") }, extra);
}

export async function launch(options: LaunchOptions = {}): Promise<App> {
  const dirs = options.dirs ?? makeDirs();
  const dialogsFile = join(dirs.root, "dialogs.txt");
  const urlsFile = join(dirs.root, "urls.txt");
  const exitFile = join(dirs.root, `exit-${Date.now()}.txt`);
  writeFileSync(dialogsFile, (options.dialogs ?? []).map((l) => `${l}\n`).join(""));
  const env = programEnv(dirs, {
    TALVO_TEST_DIALOGS: dialogsFile,
    TALVO_TEST_URLS: urlsFile,
    TALVO_E2E_BINARY: testBinary,
    TALVO_E2E_EXIT_FILE: exitFile,
    ...options.env,
  });
  const { driver, stop } = await startSession(env, join(here, "launch-app.sh"));
  try {
    if (options.width && options.height) {
      await driver.manage().window().setRect({ width: options.width, height: options.height });
    }
    const ready = options.readySelector ?? "main#app";
    await driver.wait(async () => {
      return (await driver.executeScript(`return !!document.querySelector(${JSON.stringify(ready)})`)) === true;
    }, 15000);
    // The page wires every component before its first frame, which shows the start view.
    await driver.wait(async () => {
      return (await driver.executeScript(`return performance.getEntriesByName("talvo:start-view-painted").length > 0`)) === true;
    }, 15000);
  } catch (error) {
    // A page that never came up leaves no driver behind.
    await stop();
    throw error;
  }

  // The launcher may have made the file and not yet written the code in it.
  const readExit = (): number | null => {
    const code = existsSync(exitFile) ? readFileSync(exitFile, "utf8").trim() : "";
    return code === "" ? null : Number(code);
  };

  const post = async (message: unknown): Promise<BridgeAnswer> => {
    const text = typeof message === "string" ? message : JSON.stringify(message);
    const raw = (await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.talvo.postMessage(arguments[0]).then(done, (e) => done(JSON.stringify({ thrown: String(e) })));`,
      text,
    )) as string;
    return JSON.parse(raw) as BridgeAnswer;
  };

  const app: App = {
    driver,
    dirs,
    dialogsFile,
    urlsFile,
    invoke: (name, args = {}) => post({ kind: "command", name, args }),
    post,
    scriptDialogs(lines) {
      writeFileSync(dialogsFile, readFileSync(dialogsFile, "utf8") + lines.map((l) => `${l}\n`).join(""));
    },
    dialogLog() {
      const log = `${dialogsFile}.log`;
      if (!existsSync(log)) return [];
      return readFileSync(log, "utf8")
        .split("\n")
        .filter(Boolean)
        .map((l) => JSON.parse(l) as Record<string, unknown>);
    },
    openedUrls() {
      return existsSync(urlsFile) ? readFileSync(urlsFile, "utf8").split("\n").filter(Boolean) : [];
    },
    async screenshot(name) {
      mkdirSync(artifactsDir, { recursive: true });
      const file = join(artifactsDir, `${name}.png`);
      writeFileSync(file, await driver.takeScreenshot(), "base64");
      return file;
    },
    exitCode: readExit,
    async waitForExit(timeoutMs = 10000) {
      // Exit code 0 is falsy: the wait is for the file.
      await until(driver, "the program did not exit", () => readExit() !== null, timeoutMs);
      return readExit()!;
    },
    async close() {
      // The program may already have gone; the driver ends either way.
      await stop();
      // The program and WebKit's processes, which outlive it for a while, may still be
      // writing in the run's folders as they go; what outlives its session is stopped so
      // that no copy is left running. The driver often ends the launcher before the
      // program, so no exit code comes: the wait is on the processes themselves, those found
      // now, then on any that came up meanwhile.
      let left = processesWithHome(dirs.home);
      const gone = await until(driver, "", () => (left = processesWithHome(dirs.home, left)).length === 0, 10000).then(
        () => processesWithHome(dirs.home).length === 0,
        () => false,
      );
      if (!gone) killProcessesWithHome(dirs.home);
      if (!options.dirs) rmSync(dirs.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
  return app;
}

/** The program's process id, which its launcher keeps beside the exit file. */
export function programPid(app: App): number {
  const file = readdirSync(app.dirs.root).find((name) => name.startsWith("exit-") && name.endsWith(".pid"));
  if (!file) throw new Error("the program's process id is not written");
  return Number(readFileSync(join(app.dirs.root, file), "utf8").trim());
}

/**
 * Waits until `check` gives a truthy value and resolves with it; fails with `what` at the
 * deadline, which is meant for a loaded machine, even when a check never answers. The
 * driver only keeps the time: a check may read anything, and the wait needs no live session.
 */
export async function until<T>(
  driver: WebDriver,
  what: string,
  check: () => T | Promise<T>,
  timeoutMs = 40000,
): Promise<NonNullable<T>> {
  let timer: NodeJS.Timeout | undefined;
  const late = new Promise<never>((_, fail) => {
    timer = setTimeout(() => fail(new Error(`${what}\nWait timed out after ${timeoutMs}ms`)), timeoutMs);
  });
  try {
    return (await driver.wait(() => Promise.race([check(), late]), timeoutMs, what, 50)) as NonNullable<T>;
  } finally {
    clearTimeout(timer);
  }
}

export interface SessionBus {
  address: string;
  stop(): void;
}

/** Starts a private session bus and resolves once it gives its address. */
export function startSessionBus(): Promise<SessionBus> {
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((done, fail) => {
    let output = "";
    bus.stdout!.on("data", (chunk) => {
      output += String(chunk);
      if (output.includes("\n")) done({ address: output.trim(), stop: () => bus.kill() });
    });
    bus.once("exit", (code) => fail(new Error(`dbus-daemon ended (${code})`)));
  });
}

/** Runs a program binary directly (no driver) and resolves with its exit code and stderr. */
export function runProgram(
  binary: string,
  args: string[],
  env: NodeJS.ProcessEnv,
  timeoutMs = 10000,
): Promise<{ code: number | null; stderr: string; timedOut: boolean }> {
  return new Promise((done) => {
    const child = spawn(binary, args, { env, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    let timedOut = false;
    child.stderr?.on("data", (c) => (stderr += String(c)));
    const timer = setTimeout(() => {
      timedOut = true;
      child.kill("SIGTERM");
    }, timeoutMs);
    child.on("exit", (code) => {
      clearTimeout(timer);
      done({ code, stderr, timedOut });
    });
  });
}

/** Waits until no transition or animation is running and two frames were drawn (size observers report within them). */
export async function settle(app: App): Promise<void> {
  await app.driver.wait(
    () =>
      app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        requestAnimationFrame(() => requestAnimationFrame(() =>
          done(document.getAnimations().every((a) => a.playState !== "running"))));`),
    10000,
  );
}

/** Waits until the start view shows: the library page or the editor, as the start-up chose. */
export async function waitForStartUp(app: App): Promise<void> {
  await app.driver.wait(
    async () =>
      (await app.driver.executeScript(
        "return document.querySelector('.app-shell:not([data-start-view=\"pending\"])') !== null",
      )) === true,
    10000,
    "the library never chose a view",
  );
}

/**
 * Brings the editor on screen as a user does: "Nouveau document" (on the library page when it
 * shows, else in the left panel), the blank template, then "Créer".
 */
export async function showEditorWithNewDocument(app: App): Promise<void> {
  const { driver } = app;
  await waitForStartUp(app);
  const onLibrary = (await driver.executeScript("return document.querySelector('.app-shell').dataset.mobileView")) === "library";
  await driver.findElement(By.css(onLibrary ? "[data-library-view] .library-new-document" : ".left-panel .new-document")).click();
  const picker = await driver.findElement(By.css("[data-template-dialog]"));
  await driver.wait(() => picker.isDisplayed(), 5000, "the template picker never opened");
  await driver.findElement(By.css("[data-template-list] [data-template-id='blank']")).click();
  await driver.findElement(By.css("[data-template-create]")).click();
  await driver.wait(
    async () =>
      (await driver.executeScript(
        `return document.querySelector('.app-shell').dataset.mobileView === "editor"
           && document.querySelector('[data-template-dialog]').hidden
           && document.querySelector('[data-document-editor]').getClientRects().length > 0`,
      )) === true,
    5000,
    "the editor never came on screen",
  );
}

/** The editor's editable content, where the keyboard types. */
export const EDITOR_INPUT = "[data-document-editor] [contenteditable]";

/**
 * The text the editor shows, its lines joined with line feeds; a short text shows whole.
 * Parts hidden from assistive technologies (the placeholder) are left out.
 */
export async function shownEditorText(driver: WebDriver): Promise<string> {
  return (await driver.executeScript(`
    return [...document.querySelectorAll(${JSON.stringify(EDITOR_INPUT)} + " > *")].map((line) => {
      const copy = line.cloneNode(true);
      for (const hidden of copy.querySelectorAll("[aria-hidden='true']")) hidden.remove();
      return copy.textContent;
    }).join("\\n");`)) as string;
}

/** Moves the caret to the end of the text (Ctrl+End) and types `keys` there. */
export async function typeAtEndOfEditor(driver: WebDriver, ...keys: string[]): Promise<void> {
  const input = await driver.findElement(By.css(EDITOR_INPUT));
  await input.sendKeys(Key.END);
  await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).perform();
  await input.sendKeys(...keys);
}

/** The names of the X windows on screen, as a window manager reads them. */
export function windowNames(): string {
  // The tree is read window by window: one that closes meanwhile fails the whole read, so
  // it is read again.
  for (let attempt = 1; ; attempt += 1) {
    try {
      return execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    } catch (error) {
      if (attempt === 5) throw error;
    }
  }
}

/**
 * Asks the program's window to close as a window manager does (WM_DELETE_WINDOW); there is
 * no window manager under Xvfb, so Python's ctypes sends the message through libX11.
 */
export async function requestWindowClose(driver: WebDriver): Promise<void> {
  const script = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
display = x.XOpenDisplay(None)
target = int(sys.argv[1], 16)
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]
event = Event()
event.client.type = 33
event.client.window = target
event.client.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.client.format = 32
event.client.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XSendEvent(display, target, 0, 0, ctypes.byref(event))
x.XFlush.argtypes = [ctypes.c_void_p]
x.XFlush(display)
`;
  const find = () => / (0x[0-9a-f]+) "[^"\n]* — Talvo"/.exec(windowNames());
  await driver.wait(() => find() !== null, 5000, "the program's window is not on screen");
  execFileSync("python3", ["-c", script, find()![1]], { encoding: "utf8" });
}
