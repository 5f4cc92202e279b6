import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const web = dirname(fileURLToPath(import.meta.url));
const repository = resolve(web, "..");

// The real program under Xvfb: one file at a time, each test starting its own copy. The
// tests that type, open and save run a second time drawing as the production program does
// (no hardware acceleration), the path users get.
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
    fileParallelism: false,
    testTimeout: 60000,
    hookTimeout: 60000,
    projects: [
      {
        extends: true,
        test: { name: "composited", include: ["tests/e2e/**/*.test.ts"], sequence: { groupOrder: 0 } },
      },
      {
        extends: true,
        test: {
          name: "production drawing",
          include: ["tests/e2e/{editor,files,library,typing}.test.ts"],
          env: { TALVO_TEST_DRAWING: "never" },
          sequence: { groupOrder: 1 },
        },
      },
    ],
  },
});
