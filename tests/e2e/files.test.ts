import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, realpathSync, rmSync, statSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { type App, launch, makeDirs } from "./harness";

interface FileVersion {
  modifiedMillis: number;
  size: number;
  fingerprint: string;
}
interface OpenedDocument {
  path: string;
  name: string;
  content: string;
  version: FileVersion;
}

describe("documents on disk through the real bridge", () => {
  const running: App[] = [];
  const start = async (options: Parameters<typeof launch>[0] = {}): Promise<App> => {
    const app = await launch(options);
    running.push(app);
    return app;
  };
  afterEach(async () => {
    while (running.length) await running.pop()?.close();
  });

  it("opens, saves, and refuses to overwrite a file changed on disk", async () => {
    const app = await start();
    const docs = join(app.dirs.root, "docs");
    mkdirSync(docs);
    const path = join(realpathSync(docs), "Roman.md");
    writeFileSync(path, "\uFEFF# Chapitre un\n");
    app.scriptDialogs([path]);

    const opened = (await app.invoke("choose_document_to_open", { locale: "en" })).ok as OpenedDocument;
    expect(opened.path).toBe(path);
    expect(opened.name).toBe("Roman.md");
    expect(opened.content).toBe("\uFEFF# Chapitre un\n");
    expect(app.dialogLog()).toEqual([
      {
        kind: "open",
        title: "Open a document",
        filters: [{ name: "Markdown and text documents", extensions: ["md", "txt"] }],
        suggestedName: null,
      },
    ]);

    const first = await app.invoke("save_document", {
      request: { path, content: "# Chapitre un\nété", expectedVersion: opened.version, allowOverwrite: false },
    });
    const saved = first.ok as { path: string; name: string; version: FileVersion };
    expect(saved.path).toBe(path);
    expect(saved.version.size).toBe(Buffer.byteLength("# Chapitre un\nété"));
    expect(readFileSync(path, "utf8")).toBe("# Chapitre un\nété");

    // Changed elsewhere: same size, same modification time, other bytes.
    const { mtime } = statSync(path);
    writeFileSync(path, "# Chapitre un\nÉté");
    utimesSync(path, mtime, mtime);
    const second = await app.invoke("save_document", {
      request: { path, content: "ma version", expectedVersion: saved.version, allowOverwrite: false },
    });
    expect(second.err).toMatchObject({ code: "external_change" });
    expect(readFileSync(path, "utf8")).toBe("# Chapitre un\nÉté");

    const forced = await app.invoke("save_document", {
      request: { path, content: "ma version", expectedVersion: saved.version, allowOverwrite: true },
    });
    expect(forced.ok).toBeTruthy();
    expect(readFileSync(path, "utf8")).toBe("ma version");
  });

  it("save as onto an existing file asks for confirmation", async () => {
    const app = await start();
    const folder = realpathSync(app.dirs.root);
    const target = join(folder, "existant.md");
    writeFileSync(target, "ancien");
    app.scriptDialogs([target]);

    const chosen = await app.invoke("choose_document_save_path", { suggestedName: "Sans titre.md", locale: "fr" });
    expect(chosen.ok).toEqual({ path: target, name: "existant.md", exists: true });
    expect(app.dialogLog()[0]).toEqual({
      kind: "save",
      title: "Enregistrer le document sous",
      filters: [
        { name: "Markdown", extensions: ["md"] },
        { name: "Texte", extensions: ["txt"] },
      ],
      suggestedName: "Sans titre.md",
    });

    const refused = await app.invoke("save_document", {
      request: { path: target, content: "nouveau", expectedVersion: null, allowOverwrite: false },
    });
    expect(refused.err).toEqual({
      code: "already_exists",
      message: "Un fichier existe déjà à cet emplacement. Confirmez son remplacement.",
    });
    expect(readFileSync(target, "utf8")).toBe("ancien");

    const written = await app.invoke("save_document", {
      request: { path: target, content: "nouveau", allowOverwrite: true },
    });
    expect(written.ok).toMatchObject({ path: target, name: "existant.md" });
    expect(readFileSync(target, "utf8")).toBe("nouveau");

    // A path never chosen in this run is refused, and a malformed request is the bridge's string.
    const other = join(folder, "autre.md");
    expect(
      (await app.invoke("save_document", { request: { path: other, content: "x", allowOverwrite: true } })).err,
    ).toMatchObject({ code: "not_authorized" });
    const malformed = await app.invoke("save_document", { request: { path: target, content: "x" } });
    expect(typeof malformed.err).toBe("string");
    expect(malformed.err as string).toContain("request");
    expect(readFileSync(target, "utf8")).toBe("nouveau");
  });

  it("keeps the recent list across a restart and opens only what it holds", async () => {
    // Both runs share these folders; the harness leaves them to us.
    const dirs = makeDirs();
    const first = await start({ dirs });
    const folder = realpathSync(first.dirs.root);
    const a = join(folder, "a.md");
    const b = join(folder, "b.txt");
    writeFileSync(a, "A");
    writeFileSync(b, "B");
    first.scriptDialogs([a, b]);
    expect((await first.invoke("choose_document_to_open", { locale: "fr" })).ok).toBeTruthy();
    expect((await first.invoke("choose_document_to_open", { locale: "fr" })).ok).toBeTruthy();
    const dataFolder = join(first.dirs.data, "os.orvane.talvo");
    expect(readFileSync(join(dataFolder, "recent-documents.txt"), "utf8")).toBe(`${b}\n${a}`);
    expect(statSync(dataFolder).mode & 0o777).toBe(0o700);
    await first.close();
    running.pop();

    const second = await start({ dirs });
    const listed = (await second.invoke("list_recent_documents")).ok as Array<Record<string, unknown>>;
    expect(listed.map((r) => [r.path, r.name])).toEqual([
      [b, "b.txt"],
      [a, "a.md"],
    ]);
    expect(typeof listed[0].modifiedMillis).toBe("number");

    // The recent list authorises opening, and the open authorises saving.
    const unlisted = join(folder, "c.md");
    writeFileSync(unlisted, "C");
    expect((await second.invoke("open_recent_document", { path: unlisted })).err).toMatchObject({
      code: "not_authorized",
    });
    expect((await second.invoke("save_document", { request: [a, "A2", null, true] })).err).toMatchObject({
      code: "not_authorized",
    });
    const reopened = (await second.invoke("open_recent_document", { path: join(folder, ".", "a.md") }))
      .ok as OpenedDocument;
    expect(reopened.content).toBe("A");
    expect((await second.invoke("save_document", { request: [a, "A2", reopened.version, false] })).ok).toBeTruthy();
    expect(readFileSync(a, "utf8")).toBe("A2");

    // Rename in place passes the right to the new name; the list puts it first.
    const renamed = await second.invoke("rename_document", { path: a, newName: "  Nouveau nom.md  " });
    expect(renamed.ok).toMatchObject({ path: join(folder, "Nouveau nom.md"), name: "Nouveau nom.md" });
    const after = (await second.invoke("list_recent_documents")).ok as Array<Record<string, unknown>>;
    expect(after.map((r) => r.name)).toEqual(["Nouveau nom.md", "b.txt"]);
    expect(await second.invoke("remove_recent_document", { path: b })).toEqual({ ok: true });
    expect(await second.invoke("remove_recent_document", { path: b })).toEqual({ ok: false });
    await second.close();
    running.pop();
    // The program may still be finishing its own cache files as it goes.
    rmSync(dirs.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  it("refuses a FIFO named like a document at once", async () => {
    const app = await start();
    const folder = realpathSync(app.dirs.root);
    const fifo = join(folder, "p.md");
    execFileSync("mkfifo", ["-m", "600", fifo]);
    app.scriptDialogs([fifo]);
    const answer = await app.invoke("choose_document_to_open", { locale: "fr" });
    expect(answer.err).toMatchObject({ code: "read_error" });
    expect(await app.invoke("get_app_info")).toMatchObject({ ok: { os: "linux" } });
  });
});
