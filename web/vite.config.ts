import { readFileSync } from "node:fs";
import { defineConfig } from "vitest/config";

// One page, one module script, one stylesheet: the native side embeds exactly that.
export default defineConfig({
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  test: {
    // The locale and time zone of every test run, not the machine's.
    env: JSON.parse(readFileSync(new URL("../tests/pinned-environment.json", import.meta.url), "utf8")),
    environment: "happy-dom",
    // Deadlines for a loaded machine: a slow test is not a failing one.
    testTimeout: 60000,
    hookTimeout: 60000,
    include: ["**/*.test.ts"],
    exclude: ["node_modules/**", "dist/**"],
  },
});
