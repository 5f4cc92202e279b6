// Starts the real program under WebKitWebDriver for a benchmark and hands back the driver.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), "..");
export const testBinary = join(process.env.TALVO_BUILD_DIR ?? join(repo, "build"), "talvo_desk_test");

const require = createRequire(join(repo, "web/package.json"));
export const webdriver = require("selenium-webdriver");
const { Executor, HttpClient } = require("selenium-webdriver/http");

function freePort() {
  return new Promise((done) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

/**
 * Starts WebKitWebDriver with `env` and a session whose browser is `launcher` (a script
 * that runs the program). Resolves with the driver and a function that ends both.
 */
export async function startSession(env, launcher) {
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  try {
    for (let i = 0; i < 400; i++) {
      try {
        if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) break;
      } catch {}
      await new Promise((r) => setTimeout(r, 25));
    }
    const caps = new webdriver.Capabilities();
    caps.set("webkitgtk:browserOptions", { binary: launcher, args: ["--automation"] });
    const driver = await webdriver.WebDriver.createSession(new Executor(new HttpClient(`http://127.0.0.1:${port}`)), caps);
    const stop = async () => {
      await driver.quit().catch(() => {});
      driverProcess.kill();
    };
    return { driver, stop };
  } catch (error) {
    driverProcess.kill();
    throw error;
  }
}

/**
 * The environment of the program for a bench: folders of its own under `root`, no
 * accessibility bus, the test build as the binary; `extra` adds or replaces variables.
 */
export function programEnv(root, extra = {}) {
  return {
    ...process.env,
    HOME: root,
    XDG_DATA_HOME: join(root, "data"),
    XDG_STATE_HOME: join(root, "state"),
    XDG_CACHE_HOME: join(root, "cache"),
    NO_AT_BRIDGE: "1",
    GTK_A11Y: "none",
    TALVO_E2E_BINARY: testBinary,
    ...extra,
  };
}
