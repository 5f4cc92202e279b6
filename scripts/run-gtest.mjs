// Runs a GoogleTest program to the end even when a test kills it (a sanitizer report, a
// stack overflow): the test that was running is counted as failed with the report's last
// lines, and the program is started again on the tests not yet run. Writes one result
// file in GoogleTest's JSON form, which count-results.mjs reads; the program's whole
// output goes to <result>.log.
// Usage: node scripts/run-gtest.mjs <program> <result.gtest.json>
import { spawnSync } from "node:child_process";
import { appendFileSync, existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";

const [program, resultPath] = process.argv.slice(2);
const logPath = `${resultPath}.log`;
const partPath = `${resultPath}.part`;
writeFileSync(logPath, "");

function run(args) {
  const child = spawnSync(program, args, { encoding: "utf8", maxBuffer: 1 << 30 });
  const output = `${child.stdout ?? ""}${child.stderr ?? ""}`;
  appendFileSync(logPath, output);
  return { output, stdout: child.stdout ?? "", stderr: child.stderr ?? "", status: child.status, signal: child.signal };
}

// "Suite." lines, then "  Test  # GetParam() = …" lines.
function listTests() {
  const names = [];
  let suite = "";
  for (const line of run(["--gtest_list_tests"]).stdout.split("\n")) {
    if (!line.trim() || line.startsWith("Running main()")) continue;
    if (!line.startsWith(" ")) suite = line.trim().split(/\s+/)[0];
    else names.push(suite + line.trim().split(/\s+/)[0]);
  }
  return names;
}

const all = listTests();
const results = new Map(); // name → failure text, or null when it passed; absent when skipped
let remaining = all;
while (remaining.length) {
  rmSync(partPath, { force: true });
  const filter = remaining.length === all.length ? [] : [`--gtest_filter=${remaining.join(":")}`];
  const { output, stdout, stderr, status, signal } = run([...filter, `--gtest_output=json:${partPath}`]);
  if (existsSync(partPath)) {
    for (const suite of JSON.parse(readFileSync(partPath, "utf8")).testsuites ?? []) {
      for (const test of suite.testsuite ?? []) {
        if (test.result === "SKIPPED" || test.status === "NOTRUN") continue;
        const failure = (test.failures ?? []).map((f) => f.failure).join("\n");
        results.set(`${suite.name}.${test.name}`, failure || null);
      }
    }
    if (status !== 0 && ![...results.values()].some((failure) => failure))
      results.set("(exit)", `exited with ${status ?? signal} after all tests: ${output.split("\n").slice(-30).join("\n")}`);
    break;
  }
  // Killed: take what finished from the streamed lines, fail the test that was running.
  const ran = new Set();
  let running = null;
  for (const line of stdout.split("\n")) {
    const match = /^\[ +(RUN|OK|FAILED|SKIPPED) +\] ([^ ]+)/.exec(line);
    if (!match) continue;
    const [, state, name] = match;
    if (state === "RUN") {
      running = name;
      continue;
    }
    ran.add(name);
    running = null;
    if (state === "OK") results.set(name, null);
    if (state === "FAILED") results.set(name, results.get(name) ?? "failed");
  }
  // The report without the deeper stack frames.
  const report = stderr.split("\n").filter((line) => !/^ +#\d+ /.test(line) || /#[0-3] /.test(line));
  const text = `killed (${signal ?? `exit ${status}`}):\n${report.slice(-40).join("\n")}`;
  if (running === null) {
    // Died outside any test: nothing left to learn by starting it again.
    results.set("(startup)", text);
    break;
  }
  results.set(running, text);
  ran.add(running);
  remaining = remaining.filter((name) => !ran.has(name));
}
rmSync(partPath, { force: true });

const suites = new Map();
for (const [name, failure] of results) {
  const dot = name.indexOf(".");
  const suite = dot < 0 ? name : name.slice(0, dot);
  if (!suites.has(suite)) suites.set(suite, []);
  suites.get(suite).push({ name: name.slice(dot + 1), result: "COMPLETED", ...(failure ? { failures: [{ failure }] } : {}) });
}
writeFileSync(
  resultPath,
  JSON.stringify({ testsuites: [...suites].map(([name, testsuite]) => ({ name, testsuite })) }, null, 1),
);
const failed = [...results].filter(([, failure]) => failure);
for (const [name, failure] of failed) console.log(`FAILED ${name}\n${failure}\n`);
console.log(`${results.size - failed.length} passed, ${failed.length} failed (whole output: ${logPath})`);
