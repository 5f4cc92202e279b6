import { execFileSync } from "node:child_process";
import { existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { inflateRawSync } from "node:zlib";
import { afterEach, describe, expect, it } from "vitest";
import { type App, launch, makeDirs, requestWindowClose } from "./harness";

const style = { fontKind: "serif", fontSize: 13.5, lineHeight: 1.7000000000000002, textColor: "#38333b" };
const markdown = "# Titre & co\n\nUn *mot* en **gras**, ~~barré~~ et `code`.\n\n- [x] fait\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";

function exportRequest(format: "pdf" | "docx", locale = "fr") {
  return { request: { format, sourceName: "Sans titre.md", content: markdown, style, locale } };
}

/** A novel-length document (about 900 KB of chapters and prose), long enough to print for a while. */
function longDocument(): string {
  const paragraph =
    "Elle avait passé la matinée à la fenêtre, regardant la pluie tomber sur le jardin, et pensait à tout ce qu’elle aurait dû dire la veille. " +
    "Les conversations de salon lui semblaient toujours plus longues que les jours d’hiver, et pourtant elle y revenait chaque soir.";
  return Array.from({ length: 600 }, (_, chapter) => `## Chapitre ${chapter + 1}\n\n${`${paragraph}\n\n`.repeat(5)}`).join("");
}

/** Folders for a program whose temporary folder is watched: its own, and one for the copies. */
function exportDirs() {
  const dirs = makeDirs();
  const temporary = join(dirs.root, "tmp");
  const folder = join(dirs.root, "exports");
  mkdirSync(temporary);
  mkdirSync(folder);
  return { dirs, temporary, folder };
}

/** Posts a PDF export of the long document to `folder` without waiting for its answer; resolves once it prints. */
async function startLongExport(app: App, folder: string, temporary: string): Promise<void> {
  app.scriptDialogs([join(realpathSync(folder), "roman.pdf")]);
  const request = { request: { ...exportRequest("pdf").request, sourceName: "roman.md", content: longDocument() } };
  await app.driver.executeScript(
    "window.webkit.messageHandlers.talvo.postMessage(arguments[0]);",
    JSON.stringify({ kind: "command", name: "export_document", args: request }),
  );
  // The print has begun once its private folder exists.
  await app.driver.wait(() => readdirSync(temporary).some((name) => name.startsWith("talvo-pdf-")), 30000, "the PDF export never started");
}

/** The entries of a ZIP archive, read through its central directory. */
function readZip(zip: Buffer): Map<string, string> {
  const end = zip.length - 22;
  expect(zip.readUInt32LE(end)).toBe(0x06054b50);
  const count = zip.readUInt16LE(end + 10);
  let at = zip.readUInt32LE(end + 16);
  const entries = new Map<string, string>();
  for (let i = 0; i < count; i++) {
    expect(zip.readUInt32LE(at)).toBe(0x02014b50);
    const compressed = zip.readUInt32LE(at + 20);
    const nameLength = zip.readUInt16LE(at + 28);
    const skip = nameLength + zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
    const local = zip.readUInt32LE(at + 42);
    const name = zip.toString("utf8", at + 46, at + 46 + nameLength);
    const data = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
    entries.set(name, inflateRawSync(zip.subarray(data, data + compressed)).toString("utf8"));
    at += 46 + skip;
  }
  return entries;
}

/** Whether the tags of an XML text nest properly (after its declaration). */
function tagsBalance(xml: string): boolean {
  const open: string[] = [];
  for (const [, close, name, selfClosing] of xml.matchAll(/<(\/?)([A-Za-z_][\w:.-]*)[^>]*?(\/?)>/g)) {
    if (close) {
      if (open.pop() !== name) return false;
    } else if (!selfClosing) {
      open.push(name);
    }
  }
  return open.length === 0 && !/&(?!amp;|lt;|gt;|quot;|apos;|#\d+;)/.test(xml);
}

describe("export through the real bridge", () => {
  const running: App[] = [];
  const start = async (): Promise<App> => {
    const app = await launch();
    running.push(app);
    return app;
  };
  afterEach(async () => {
    while (running.length) await running.pop()?.close();
  });

  it("writes a PDF, correcting the typed name's extension", async () => {
    const app = await start();
    const folder = join(app.dirs.root, "exports");
    mkdirSync(folder);
    const base = join(realpathSync(folder), "rapport");
    app.scriptDialogs([base]);

    const answer = await app.invoke("export_document", exportRequest("pdf"));
    expect(answer).toEqual({ ok: { path: `${base}.pdf`, name: "rapport.pdf" } });
    expect(existsSync(base)).toBe(false);
    const pdf = readFileSync(`${base}.pdf`);
    expect(pdf.subarray(0, 5).toString("latin1")).toBe("%PDF-");
    expect(app.dialogLog()).toEqual([
      { kind: "save", title: "Exporter en PDF", filters: [{ name: "PDF", extensions: ["pdf"] }], suggestedName: "Sans titre.pdf" },
    ]);
  });

  it("writes a DOCX whose parts parse, and asks before replacing what the corrected name names", async () => {
    const app = await start();
    const folder = realpathSync(app.dirs.root);
    const target = join(folder, "copie.docx");
    writeFileSync(target, "ancien");
    app.scriptDialogs([join(folder, "copie.txt"), "cancel", join(folder, "copie.txt"), "replace"]);

    expect(await app.invoke("export_document", exportRequest("docx", "en"))).toEqual({ ok: null });
    expect(readFileSync(target, "utf8")).toBe("ancien");

    const answer = await app.invoke("export_document", exportRequest("docx", "en"));
    expect(answer).toEqual({ ok: { path: target, name: "copie.docx" } });
    const entries = readZip(readFileSync(target));
    const document = entries.get("word/document.xml") ?? "";
    expect(tagsBalance(document)).toBe(true);
    expect(document).toContain("Titre &amp; co");
    expect(document).toContain('<w:pStyle w:val="TalvoHeading1"/>');
    for (const [name, xml] of entries) expect(tagsBalance(xml), name).toBe(true);

    const log = app.dialogLog();
    expect(log.map((entry) => entry.kind)).toEqual(["save", "confirm", "save", "confirm"]);
    expect(log[0].title).toBe("Export as Word");
    expect(String(log[1].message)).toContain("copie.docx");
  });

  it("answers null when the dialog is cancelled and rejects a format it does not know", async () => {
    const app = await start();
    app.scriptDialogs(["cancel"]);
    expect(await app.invoke("export_document", exportRequest("pdf"))).toEqual({ ok: null });

    const refused = await app.invoke("export_document", {
      request: { ...exportRequest("pdf").request, format: "PDF" },
    });
    expect(typeof refused.err).toBe("string");
    expect(app.dialogLog()).toHaveLength(1);
  });

  it("rejects with the export error when the copy cannot be created", async () => {
    const app = await start();
    app.scriptDialogs([join(app.dirs.root, "absent", "copie.pdf")]);
    const answer = await app.invoke("export_document", exportRequest("pdf"));
    expect(answer.err).toMatchObject({ code: "export_write_error" });
    expect(String((answer.err as { message: string }).message)).toMatch(/^Impossible de créer la copie exportée : /);
  });

  it("refuses a FIFO destination at once and keeps answering", async () => {
    const app = await start();
    const folder = realpathSync(app.dirs.root);
    for (const [format, name] of [["pdf", "tube.pdf"], ["docx", "tube.docx"]] as const) {
      const fifo = join(folder, name);
      execFileSync("mkfifo", [fifo]);
      app.scriptDialogs([fifo]);
      const answer = await app.invoke("export_document", exportRequest(format));
      expect(answer.err).toMatchObject({ code: "export_write_error" });
      expect(lstatSync(fifo).isFIFO()).toBe(true);
    }
    expect((await app.invoke("get_app_info")).ok).toBeTruthy();
    expect(readdirSync(folder).filter((n) => n.includes("talvo-export"))).toEqual([]);
  });

  it("answers two PDF exports posted together, each with its own copy", async () => {
    const app = await start();
    const folder = realpathSync(app.dirs.root);
    const targets = [join(folder, "premier.pdf"), join(folder, "second.pdf")];
    app.scriptDialogs(targets);
    const message = (word: string) =>
      JSON.stringify({ kind: "command", name: "export_document", args: { request: { ...exportRequest("pdf").request, content: `# ${word}\n` } } });
    // Both replies are awaited together, well short of the engine's one-minute watchdog.
    await app.driver.manage().setTimeouts({ script: 30000 });
    const answers = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const post = (m) => window.webkit.messageHandlers.talvo.postMessage(m).then((r) => JSON.parse(r), (e) => ({ thrown: String(e) }));
       Promise.all([post(arguments[0]), post(arguments[1])]).then(done);`,
      message("Premier"),
      message("Second"),
    );
    expect(answers).toEqual([
      { ok: { path: targets[0], name: "premier.pdf" } },
      { ok: { path: targets[1], name: "second.pdf" } },
    ]);
    for (const [target, word] of [[targets[0], "Premier"], [targets[1], "Second"]]) {
      expect(execFileSync("pdftotext", [target, "-"], { encoding: "utf8" }).trim()).toBe(word);
    }
  });

  it("removes at the next start what an export killed in the middle left", async () => {
    const { dirs, temporary, folder } = exportDirs();
    const engineFolders = () => readdirSync(temporary).filter((name) => name.startsWith("talvo-pdf-"));
    try {
      const killed = await launch({ dirs, env: { TMPDIR: temporary } });
      try {
        await startLongExport(killed, folder, temporary);
        const pidFile = readdirSync(dirs.root).find((name) => /^exit-.*\.pid$/.test(name)) ?? "";
        process.kill(Number(readFileSync(join(dirs.root, pidFile), "utf8")), "SIGKILL");
        await killed.waitForExit(30000);
      } finally {
        await killed.close();
      }
      expect(engineFolders().length).toBeGreaterThan(0);

      const next = await launch({ dirs, env: { TMPDIR: temporary } });
      try {
        await next.driver.wait(() => engineFolders().length === 0, 30000, "the killed export's folder is still there");
        const recent = join(dirs.data, "recently-used.xbel");
        if (existsSync(recent)) expect(readFileSync(recent, "utf8")).not.toContain("talvo-pdf-");
      } finally {
        await next.close();
      }
    } finally {
      rmSync(dirs.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
  });

  it("ends when the window is closed during a PDF export, leaving no file behind", async () => {
    const { dirs, temporary, folder } = exportDirs();
    const app = await launch({ dirs, env: { TMPDIR: temporary } });
    try {
      await startLongExport(app, folder, temporary);
      await requestWindowClose(app.driver);
      expect(await app.waitForExit(30000)).toBe(0);
      expect(readdirSync(folder)).toEqual([]);
      expect(readdirSync(temporary)).toEqual([]);
      const recent = join(dirs.data, "recently-used.xbel");
      if (existsSync(recent)) expect(readFileSync(recent, "utf8")).not.toContain("talvo-pdf-");
    } finally {
      await app.close();
      rmSync(dirs.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
  });
});
