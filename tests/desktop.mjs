// A desktop of its own for one test process: an Xvfb display, whose free number Xvfb finds
// itself, and a private session bus. The end-to-end workers and the platform tests start
// one each, so no test shares a screen, a bus name or a display number with another.
//   node tests/desktop.mjs COMMAND [ARG…]   runs COMMAND on a desktop of its own
// When the desktop cannot start, COMMAND does not run and this ends with status 1.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

/** The one screen every test layer draws on. */
export const SCREEN = "1920x1080x24";

/** How long Xvfb or the bus may take to come up on a loaded machine. */
const START_MS = 30000;

/** Spawns `command`, resolving with the first line it writes on stdout. */
function firstLine(command, args, env) {
  return new Promise((done, fail) => {
    const child = spawn(command, args, { stdio: ["ignore", "pipe", "pipe"], env });
    let out = "";
    let err = "";
    const timer = setTimeout(() => fail(new Error(`${command} did not start within ${START_MS / 1000} s\n${err}`)), START_MS);
    child.on("error", (error) => {
      clearTimeout(timer);
      fail(new Error(`${command}: ${error.message}`));
    });
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      fail(new Error(`${command} ended before it started (${signal ?? code})\n${err}`));
    });
    child.stderr.on("data", (chunk) => (err += String(chunk)));
    child.stdout.on("data", (chunk) => {
      out += String(chunk);
      const end = out.indexOf("\n");
      if (end < 0) return;
      clearTimeout(timer);
      child.removeAllListeners("exit");
      done({ child, line: out.slice(0, end).trim() });
    });
  });
}

/**
 * Starts Xvfb and a session bus. Resolves with the variables that point at them and `stop`;
 * rejects with the reason when either cannot start (what it had started is stopped).
 */
export async function startDesktop() {
  const started = [];
  // What the bus starts (the accessibility bus, say) keeps its sockets here, not in the
  // user's folders, where another desktop's would meet it.
  const runtime = mkdtempSync(join(tmpdir(), "talvo-desktop-"));
  const stop = () => {
    for (const child of started) child.kill("SIGTERM");
    rmSync(runtime, { recursive: true, force: true });
  };
  try {
    const display = await firstLine("Xvfb", ["-displayfd", "1", "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"]);
    started.push(display.child);
    const env = { DISPLAY: `:${display.line}`, XDG_RUNTIME_DIR: runtime };
    const bus = await firstLine("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { ...process.env, ...env });
    started.push(bus.child);
    // Gone with this process, whichever way it ends.
    process.once("exit", stop);
    return { env: { ...env, DBUS_SESSION_BUS_ADDRESS: bus.line }, stop };
  } catch (error) {
    stop();
    throw error;
  }
}

async function main(command, args) {
  let desktop = null;
  // Listing a program's tests needs no desktop.
  if (!args.includes("--gtest_list_tests")) {
    try {
      desktop = await startDesktop();
    } catch (error) {
      // Not run at all: a GoogleTest program without a display would report its tests as
      // skipped, not failed.
      console.error(`no desktop for ${command}, so it did not run: ${error.message}`);
      process.exit(1);
    }
  }
  const child = spawn(command, args, { stdio: "inherit", env: { ...process.env, ...desktop?.env } });
  const forward = (signal) => child.kill(signal);
  for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, forward);
  child.on("error", (error) => {
    console.error(`${command}: ${error.message}`);
    desktop?.stop();
    process.exit(127);
  });
  child.on("exit", (code, signal) => {
    desktop?.stop();
    if (code !== null) process.exit(code);
    // Ends the way COMMAND ended, so that a crash reads as one.
    for (const name of ["SIGINT", "SIGTERM"]) process.off(name, forward);
    process.kill(process.pid, signal);
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main(process.argv[2], process.argv.slice(3));
