import { resolve } from "node:path";

const web = resolve(import.meta.dirname, "../../web");

// Benchmarks of the Markdown preview: `cd web && npx vitest run --config ../bench/preview/vitest.config.ts`
// (add TALVO_BUILD_DIR and xvfb-run for the webview one).
export default {
  root: resolve(import.meta.dirname, "../.."),
  resolve: { alias: { "selenium-webdriver": resolve(web, "node_modules/selenium-webdriver") } },
  test: {
    include: ["bench/preview/**/*.bench.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 600_000,
    hookTimeout: 120_000,
  },
};
