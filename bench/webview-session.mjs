// Starts the real program under WebKitWebDriver for a benchmark and hands back the driver.
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { programEnv as sessionProgramEnv } from "../tests/e2e/webdriver-session.mjs";

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), "..");
export const testBinary = join(process.env.TALVO_BUILD_DIR ?? join(repo, "build"), "talvo_desk_test");

const require = createRequire(join(repo, "web/package.json"));
export const webdriver = require("selenium-webdriver");

// The session starter the end-to-end tests use: it fails with the driver's words when the
// driver or the program never starts.
export { startSession } from "../tests/e2e/webdriver-session.mjs";

/**
 * The environment of the program for a bench: folders of its own under `root`, no
 * accessibility bus, the test build as the binary; `extra` adds or replaces variables.
 */
export function programEnv(root, extra = {}) {
  const folders = { home: root, data: join(root, "data"), state: join(root, "state"), cache: join(root, "cache"), config: join(root, "config") };
  return sessionProgramEnv(folders, { TALVO_E2E_BINARY: testBinary, ...extra });
}
