// Adds up the result files of every test layer and prints "N passed, N failed".
// A layer that left no readable result, or ran no test, counts as one failure.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

const [folder, ...files] = process.argv.slice(2);
let passed = 0;
let failed = 0;
for (const name of files) {
  const path = join(folder, name);
  let layerPassed = 0;
  let layerFailed = 0;
  try {
    if (!existsSync(path)) throw new Error("no result file");
    const text = readFileSync(path, "utf8");
    if (name.endsWith(".junit.xml")) {
      // CTest's JUnit report: one <testcase> per test; skipped ones carry <skipped>.
      for (const [, attributes, body = ""] of text.matchAll(/<testcase\b([^>]*?)(?:\/>|>([\s\S]*?)<\/testcase>)/g)) {
        if (/<skipped\b/.test(body) || /status="(notrun|disabled)"/.test(attributes)) continue;
        if (/<(failure|error)\b/.test(body) || /status="fail"/.test(attributes)) layerFailed += 1;
        else layerPassed += 1;
      }
    } else if (name.endsWith(".gtest.json")) {
      for (const suite of JSON.parse(text).testsuites ?? []) {
        for (const test of suite.testsuite ?? []) {
          if (test.result === "SKIPPED" || test.status === "NOTRUN") continue;
          if (test.failures?.length) layerFailed += 1;
          else layerPassed += 1;
        }
      }
    } else {
      const data = JSON.parse(text);
      layerPassed = data.numPassedTests ?? 0;
      layerFailed = data.numFailedTests ?? 0;
      // A file that failed to load, or whose set-up failed, has no failed test of its own
      // but still failed.
      for (const result of data.testResults ?? []) {
        const failedTests = (result.assertionResults ?? []).filter((test) => test.status === "failed");
        if (result.status === "failed" && failedTests.length === 0) layerFailed += 1;
      }
    }
    if (layerPassed + layerFailed === 0) throw new Error("no test ran");
  } catch (error) {
    console.log(`${name}: ${error.message}`);
    layerFailed += 1;
  }
  console.log(`${name.split(".")[0]}: ${layerPassed} passed, ${layerFailed} failed`);
  passed += layerPassed;
  failed += layerFailed;
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
