// Starts WebKitWebDriver and one session whose "browser" is a launcher script that runs the
// program. Shared by the end-to-end harness and the benches, which run it under plain Node:
// selenium-webdriver therefore comes from web/node_modules through require.
import { spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const repository = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const require = createRequire(join(repository, "web/package.json"));
const { Capabilities, WebDriver } = require("selenium-webdriver");
const { Executor, HttpClient } = require("selenium-webdriver/http");

/** How long the driver may take to listen; generous, as a loaded machine is slow to start it. */
const DRIVER_START_MS = 30000;
/** How long a page script may run. */
const SCRIPT_MS = 120000;
/**
 * How long the driver may take to start the program and hand over its page (a few seconds
 * even on a loaded machine). Now and then the handshake between the two never ends; the
 * session is then started again, up to SESSION_STARTS times in all.
 */
const SESSION_START_MS = 45000;
const SESSION_STARTS = 3;
/**
 * How long the program's event loop may run without a session once the driver has started
 * it. WebKit sometimes drops the driver's request when the driver reached the program's
 * inspector before the program itself did; the driver then waits for ever. The test build
 * says in TALVO_TEST_SESSION_FILE when its loop runs and when a session starts, so such a
 * start is given up after this rather than after SESSION_START_MS. A driver reaches a running
 * program within a fraction of a second, even on a loaded machine.
 */
const REQUEST_LOST_MS = 10000;

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.on("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => (typeof address === "object" && address ? done(address.port) : fail(new Error("no free port"))));
    });
  });
}

/** Resolves once the driver answers on `port`; rejects when it exits or never listens. */
async function waitForDriver(port, driverProcess, errors) {
  const deadline = Date.now() + DRIVER_START_MS;
  let exited = null;
  driverProcess.once("exit", (code, signal) => (exited = signal ?? code));
  driverProcess.once("error", (error) => (exited = error.message));
  while (exited === null) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) {
      throw new Error(`WebKitWebDriver did not listen on port ${port} within ${DRIVER_START_MS / 1000} s\n${errors()}`);
    }
    await new Promise((ready) => setTimeout(ready, 50));
  }
  throw new Error(`WebKitWebDriver ended before it listened (${exited})\n${errors()}`);
}

/**
 * The program's environment for a test or a bench: folders of its own (`home`, `data`,
 * `state`, `cache`, `config`), no accessibility bus; `extra` adds or replaces variables.
 */
export function programEnv(folders, extra = {}) {
  return {
    ...process.env,
    HOME: folders.home,
    XDG_DATA_HOME: folders.data,
    XDG_STATE_HOME: folders.state,
    XDG_CACHE_HOME: folders.cache,
    XDG_CONFIG_HOME: folders.config,
    GTK_A11Y: "none",
    // WebKit's helper processes may outlive a killed program; keep them out of the folders
    // a test removes.
    MESA_SHADER_CACHE_DISABLE: "true",
    NO_AT_BRIDGE: "1",
    ...extra,
  };
}

/**
 * The processes still running with `home` as their home folder: a started driver, the
 * program and WebKit's own processes, which outlive the program for a while. One that has
 * ended but is not yet reaped (the container's first process may never reap it) is not
 * counted. With `among`, only those processes are looked at: a look at every process costs
 * tens of milliseconds on a busy machine, too much to repeat while waiting for a few to end.
 */
export function processesWithHome(home, among = null) {
  const entry = `HOME=${home}`;
  const found = [];
  const names = among ? among.map(String) : readdirSync("/proc").filter((name) => /^\d+$/.test(name));
  for (const name of names) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "latin1");
      if (stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z")) continue;
      if (readFileSync(`/proc/${name}/environ`, "latin1").split("\0").includes(entry)) found.push(Number(name));
    } catch {
      // ended meanwhile, or another user's
    }
  }
  return found;
}

/** Ends every process still running with `home` as its home folder. */
export function killProcessesWithHome(home) {
  for (const pid of processesWithHome(home)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
}

/**
 * Starts the driver with `env` and a session running `launcher --automation`.
 * Resolves with the driver, the driver's process, its error output so far, and `stop`,
 * which ends the session and the driver. Rejects with the driver's own words when either
 * never starts. A session that has not started within SESSION_START_MS is given up, with
 * what it started (found by `env.HOME`), and started again.
 */
export async function startSession(env, launcher) {
  for (let start = 1; ; start++) {
    try {
      return await startSessionOnce(env, launcher);
    } catch (error) {
      if (!(error instanceof SessionStartTimeout) || start === SESSION_STARTS) throw error;
      console.warn(`${error.message}; starting it again`);
      killProcessesWithHome(env.HOME);
    }
  }
}

class SessionStartTimeout extends Error {}

/**
 * Rejects with a SessionStartTimeout once the program's event loop has run for
 * REQUEST_LOST_MS without a session, as `sessionFile` tells; `stop` ends the watch.
 */
function watchForLostRequest(sessionFile) {
  let timer;
  let waitingSince = null;
  const lost = new Promise((_, fail) => {
    timer = setInterval(() => {
      let text = "";
      try {
        text = readFileSync(sessionFile, "utf8");
      } catch {
        return; // the loop has not run yet
      }
      if (text.startsWith("started")) return clearInterval(timer);
      waitingSince ??= Date.now();
      if (Date.now() - waitingSince >= REQUEST_LOST_MS) {
        clearInterval(timer);
        fail(new SessionStartTimeout(`the program ran ${REQUEST_LOST_MS / 1000} s without the driver's session`));
      }
    }, 250);
  });
  return { lost, stop: () => clearInterval(timer) };
}

async function startSessionOnce(env, launcher) {
  const port = await freePort();
  const sessionFolder = mkdtempSync(join(tmpdir(), "talvo-session-"));
  const sessionFile = join(sessionFolder, "session");
  env = { ...env, TALVO_TEST_SESSION_FILE: sessionFile };
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "pipe"] });
  let errorText = "";
  driverProcess.stderr.on("data", (chunk) => (errorText += String(chunk)));
  const errors = () => errorText;
  try {
    await waitForDriver(port, driverProcess, errors);
    const capabilities = new Capabilities();
    // No browser name: the driver starts the binary it is given.
    capabilities.set("webkitgtk:browserOptions", { binary: launcher, args: ["--automation"] });
    let timer;
    const late = new Promise((_, fail) => {
      timer = setTimeout(
        () => fail(new SessionStartTimeout(`the session did not start within ${SESSION_START_MS / 1000} s\n${errorText}`)),
        SESSION_START_MS,
      );
    });
    const driver = WebDriver.createSession(new Executor(new HttpClient(`http://127.0.0.1:${port}`)), capabilities);
    const watch = watchForLostRequest(sessionFile);
    const started = driver.getSession().catch((error) => {
      throw new Error(`session failed: ${String(error)}\n${errorText}`);
    });
    // A start given up fails later too, once its driver is ended: nobody waits for it then.
    started.catch(() => {});
    try {
      await Promise.race([started, late, watch.lost]);
      // A page script may wait on the program for long on a loaded machine (WebDriver's
      // default is 30 s).
      await Promise.race([driver.manage().setTimeouts({ script: SCRIPT_MS }), late]);
    } finally {
      clearTimeout(timer);
      watch.stop();
      rmSync(sessionFolder, { recursive: true, force: true, maxRetries: 5 });
    }
    const stop = async () => {
      await driver.quit().catch(() => {});
      driverProcess.kill();
    };
    return { driver, driverProcess, errors, stop };
  } catch (error) {
    driverProcess.kill();
    rmSync(sessionFolder, { recursive: true, force: true, maxRetries: 5 });
    throw error;
  }
}
