import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  type App,
  launch,
  makeDirs,
  productionBinary,
  programEnv,
  runProgram,
  testBinary,
  windowNames,
} from "./harness";

describe("the program through its real bridge", () => {
  let app: App;
  beforeAll(async () => {
    app = await launch();
  });
  afterAll(async () => {
    await app?.close();
  });

  it("answers get_app_info whatever the arguments", async () => {
    expect(await app.invoke("get_app_info")).toEqual({ ok: { os: "linux", arch: "x86_64" } });
    expect(await app.invoke("get_app_info", { extra: [1, 2] })).toEqual({ ok: { os: "linux", arch: "x86_64" } });
  });

  it("refuses unknown names and malformed messages with a plain string", async () => {
    for (const name of ["Get_app_info", "get_app_info ", "no_such_command"]) {
      const answer = await app.invoke(name);
      expect(typeof answer.err).toBe("string");
      expect(answer.err as string).toContain(name.trim() === name ? name : "get_app_info");
    }
    for (const message of ["not json", "{\"kind\":\"command\"}", "[1]", "{\"kind\":\"other\",\"name\":\"x\"}"]) {
      const answer = await app.post(message);
      expect(typeof answer.err).toBe("string");
    }
  });

  it("serves the page with its security policy and refuses platform calls outside the list", async () => {
    const answer = await app.post({ kind: "platform", name: "maximize", args: {} });
    expect(typeof answer.err).toBe("string");
    const version = await app.post({ kind: "platform", name: "app_version", args: {} });
    expect(version).toEqual({ ok: "0.1.0" });
    // An inline script injected into the page must not run under the policy.
    // An allowed inline script runs as it is appended; a refused one raises a violation event.
    const ran = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__inlineRan = false;
      document.addEventListener("securitypolicyviolation", () => done({ ran: window.__inlineRan, refused: true }), { once: true });
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true";
      document.body.append(s);
      if (window.__inlineRan) done({ ran: true, refused: false });`);
    expect(ran).toEqual({ ran: false, refused: true });
  });

  it("sets the window title", async () => {
    expect(await app.post({ kind: "platform", name: "set_title", args: { title: "Essai — Talvo" } })).toEqual({
      ok: null,
    });
    const title = await app.post({ kind: "platform", name: "set_title", args: { title: 5 } });
    expect(typeof title.err).toBe("string");
  });

  it("opens only allowed links, recording them", async () => {
    const refused = await app.post({ kind: "platform", name: "open_url", args: { url: "https://example.org/" } });
    expect(typeof refused.err).toBe("string");
    expect(app.openedUrls()).toEqual([]);
  });

  it("takes a message in parts and answers its last part as the whole", async () => {
    const whole = JSON.stringify({ kind: "platform", name: "set_title", args: { title: "L’été 🎉 — Talvo" } });
    const cuts = [0, 20, whole.indexOf("🎉"), whole.length];
    const part = (index: number, name = "set_title") => ({
      kind: "part",
      name,
      args: { id: 7, index, count: 3, text: whole.slice(cuts[index], cuts[index + 1]) },
    });
    expect(await app.post(part(0))).toEqual({ ok: null });
    expect(await app.invoke("get_app_info")).toEqual({ ok: { os: "linux", arch: "x86_64" } });
    expect(await app.post(part(1))).toEqual({ ok: null });
    expect(await app.post(part(2))).toEqual({ ok: null });
    await app.driver.wait(() => windowNames().includes('"L’été 🎉 — Talvo"'), 10000, "the title was never set");
    // A part out of order is refused, and so is the rest of its message.
    await app.post(part(0));
    for (const refused of [part(2), part(1)]) expect(typeof (await app.post(refused)).err).toBe("string");
  });

  it("writes nothing at start-up but what the page's first commands do", () => {
    // The page lists the recent documents (an empty file) and loads the library (its folder);
    // the first of them takes the data folder's lock (an empty file).
    const folder = join(app.dirs.data, "os.orvane.talvo");
    if (!existsSync(folder)) return;
    for (const entry of readdirSync(folder)) expect(["recent-documents.txt", "library", "talvo.lock"]).toContain(entry);
    if (existsSync(join(folder, "talvo.lock"))) expect(readFileSync(join(folder, "talvo.lock"), "utf8")).toBe("");
    if (existsSync(join(folder, "recent-documents.txt")))
      expect(readFileSync(join(folder, "recent-documents.txt"), "utf8")).toBe("");
  });
});

describe("the program's life", () => {
  it("exits with 0 after the page destroys the window", async () => {
    const app = await launch();
    try {
      await app.post({ kind: "platform", name: "destroy", args: {} }).catch(() => undefined);
      expect(await app.waitForExit()).toBe(0);
    } finally {
      await app.close();
    }
  });

  it("exits with 101 without a display or a data folder", async () => {
    const dirs = makeDirs();
    const noDisplay = programEnv(dirs);
    delete noDisplay.DISPLAY;
    delete noDisplay.WAYLAND_DISPLAY;
    const run = await runProgram(testBinary, [], noDisplay);
    expect(run.code).toBe(101);
    expect(run.stderr).toContain("erreur pendant l’exécution de Talvo: ");

    const noFolder = programEnv(dirs);
    delete noFolder.XDG_DATA_HOME;
    noFolder.HOME = "relative/home";
    const run2 = await runProgram(testBinary, [], noFolder);
    expect(run2.code).toBe(101);
  });

  it("the production program ignores the test hooks", async () => {
    const dirs = makeDirs();
    // With --automation honoured it would wait for a driver; with the dialog hook it would
    // read the file. It must start as a plain window, which we then stop.
    const run = await runProgram(
      productionBinary,
      ["--automation"],
      programEnv(dirs, { TALVO_TEST_DIALOGS: join(dirs.root, "dialogs.txt") }),
      3000,
    );
    expect(run.timedOut).toBe(true);
    expect(existsSync(join(dirs.root, "dialogs.txt.log"))).toBe(false);
  });
});
