import { execFileSync } from "node:child_process";
import { availableParallelism } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const web = dirname(fileURLToPath(import.meta.url));
const repository = resolve(web, "..");
const buildDir = process.env.TALVO_BUILD_DIR ?? join(repository, "build");

// The fonts, dictionaries, locale and time zone the tests set for themselves; the programs
// they start inherit them.
const environment = execFileSync(
  join(repository, "scripts/test-environment"),
  [join(buildDir, "test-environment"), join(buildDir, "web-dist")],
  { encoding: "utf8" },
);
for (const line of environment.trim().split("\n")) {
  const equals = line.indexOf("=");
  process.env[line.slice(0, equals)] = line.slice(equals + 1);
}

// The real program, each test file in a worker on a display and a session bus of its own
// (tests/e2e/desktop-setup.ts), three quarters of the cores at a time: each file starts its
// own copies of the program, whose WebKit takes a core while it starts, but a file spends
// most of its time waiting on what the program shows. The files draw as the production
// program does (no hardware acceleration), the path users get. The composited drawing, which
// a driver's screenshots wait for, costs a core or more per program in software GL: it is
// kept for the files below, and the tests that type, open and save run in it a second time.
// The files that run composited only: those that read screenshots, and the keys typed during
// a refused save, which must reach the page within the quarter second before the refusal's
// dialog takes them; under a full test run that held composited, not in the production
// drawing.
const COMPOSITED_FILES = "layout,status-bar,export-pdf-pages,typing-during-save";

export default defineConfig({
  root: repository,
  // The tests sit beside web/, outside the folder Vite serves from by default.
  server: { fs: { allow: [repository] } },
  resolve: {
    // The tests live outside web/, whose node_modules they use.
    alias: { "selenium-webdriver": resolve(web, "node_modules/selenium-webdriver") },
  },
  test: {
    environment: "node",
    pool: "forks",
    maxWorkers: Math.max(1, Math.floor((availableParallelism() * 3) / 4)),
    minWorkers: 1,
    setupFiles: [join(repository, "tests/e2e/desktop-setup.ts")],
    // Deadlines for a loaded machine: the tests wait on what the program shows, and a slow
    // start is not a failure.
    testTimeout: 180000,
    hookTimeout: 180000,
    projects: [
      {
        extends: true,
        test: {
          name: "production drawing",
          include: ["tests/e2e/**/*.test.ts"],
          exclude: [`tests/e2e/{${COMPOSITED_FILES}}.test.ts`],
          env: { TALVO_TEST_DRAWING: "never" },
        },
      },
      {
        extends: true,
        test: { name: "composited", include: [`tests/e2e/{${COMPOSITED_FILES},editor,files,library,typing}.test.ts`] },
      },
    ],
  },
});
