import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const repository = resolve(here, "../..");
const web = resolve(repository, "web");

// Benchmarks of the Markdown preview: `cd web && npx vitest run --config ../bench/preview/vitest.config.ts`
// (add TALVO_BUILD_DIR and xvfb-run for the webview one).
export default {
  root: repository,
  // The benches sit outside web/, the only folder Vite serves from by default.
  server: { fs: { allow: [repository] } },
  resolve: { alias: { "selenium-webdriver": resolve(web, "node_modules/selenium-webdriver") } },
  test: {
    include: ["bench/preview/**/*.bench.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 600_000,
    hookTimeout: 120_000,
  },
};
