// Whatever the page posts, however large, the program answers it once and lives on, and
// nothing it stores makes a later start fail.
import { mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { type App, type BridgeAnswer, type Dirs, launch, makeDirs, waitForStartUp, windowNames } from "./harness";

const TITLE_REFUSAL = "Le titre du document dépasse 1000 caractères.";
const MIB = 1024 * 1024;

let running: App | null = null;

async function start(dirs?: Dirs): Promise<App> {
  running = await launch({ dirs });
  await waitForStartUp(running);
  return running;
}

afterEach(async () => {
  await running?.close();
  running = null;
});

/**
 * Runs `body`, the source of an async function, in the page; it is given `post`, which
 * posts a message (a text, or a value written as JSON) and resolves with the parsed reply.
 * Large messages are built there, so that only small results cross the driver.
 */
async function inPage<T>(app: App, body: string): Promise<T> {
  return (await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const post = async (message) => JSON.parse(await window.webkit.messageHandlers.talvo.postMessage(
      typeof message === "string" ? message : JSON.stringify(message)));
    (${body})(post).then(done, (e) => done({ thrown: String(e) }));`)) as T;
}

/** The program still answers, and its window carries `title` cut at 1000 characters. */
async function expectAliveWithCutTitle(app: App, title: string): Promise<void> {
  await app.driver.wait(() => windowNames().includes(`"${title.slice(0, 1000)}…"`), 10000, "the title was never cut");
  expect(await app.post({ kind: "platform", name: "app_version", args: {} })).toEqual({ ok: "0.1.0" });
  expect(app.exitCode()).toBeNull();
}

const libraryFolder = (dirs: Dirs) => join(dirs.data, "os.orvane.talvo", "library");

describe("large and broken input from the page", () => {
  it("cuts a huge window title instead of ending the program", async () => {
    const app = await start();
    const answer = await inPage<BridgeAnswer>(
      app,
      `async (post) => post({ kind: "platform", name: "set_title", args: { title: "T".repeat(${16 * MIB}) } })`,
    );
    expect(answer).toEqual({ ok: null });
    await expectAliveWithCutTitle(app, "T".repeat(1001));
  });

  it("refuses library titles past the limit with its own text", async () => {
    const app = await start();
    const results = await inPage<unknown[]>(
      app,
      `async (post) => {
        const create = (title) => post({ kind: "command", name: "create_library_document",
          args: { request: { title, content: "texte", templateType: null } } });
        const huge = await create("x".repeat(${20 * MIB}));
        const over = await create("é".repeat(1001));
        const kept = await create("é".repeat(1000));
        const renamed = await post({ kind: "command", name: "rename_library_document",
          args: { request: { documentId: kept.ok.id, title: "y".repeat(1001) } } });
        const listed = await post({ kind: "command", name: "list_library_documents", args: {} });
        return [huge, over, kept.ok.title.length, renamed, listed.ok.map((d) => d.title.length)];
      }`,
    );
    expect(results).toEqual([{ err: TITLE_REFUSAL }, { err: TITLE_REFUSAL }, 1000, { err: TITLE_REFUSAL }, [1000]]);
  });

  it("starts with a library whose active document already has a huge title", async () => {
    const dirs = makeDirs();
    const id = "0d5e3c1a-7b2f-4c4e-9a51-3f1e2d4c5b6a";
    const title = `Roman ${"x".repeat(20 * MIB)}.md`;
    mkdirSync(join(libraryFolder(dirs), "documents"), { recursive: true });
    writeFileSync(join(libraryFolder(dirs), "documents", `${id}.md`), "Il était une fois.");
    const at = "2026-03-05T09:07:02.045Z";
    const document = { id, projectId: null, title, fileName: `${id}.md`, templateType: null, createdAt: at, updatedAt: at, lastOpenedAt: null };
    writeFileSync(
      join(libraryFolder(dirs), "index.json"),
      `${JSON.stringify({ schemaVersion: 1, activeDocumentId: id, migrations: { recoveryDraftV1: null }, documents: [document] }, null, 2)}\n`,
    );
    // The library cuts the stored title as it reads it; the window cuts what the page shows.
    const app = await start(dirs);
    const cut = `${title.slice(0, 999)}…`;
    await expectAliveWithCutTitle(app, `${cut} — Talvo`);
    const listed = await inPage<number[]>(
      app,
      `async (post) => (await post({ kind: "command", name: "list_library_documents", args: {} })).ok.map((d) => d.title.length)`,
    );
    expect(listed).toEqual([cut.length]);
  });

  it("answers every message once, however many members or levels it holds", async () => {
    const app = await start();
    const replies = await inPage<string[]>(
      app,
      `async (post) => {
        const members = [];
        for (let i = 0; i < 500000; i++) members.push('"k' + i + '":' + i);
        const envelope = (name, args) => '{"kind":"command","name":"' + name + '","args":' + args + '}';
        const messages = [
          envelope("get_app_info", "{" + members.join(",") + "}"),
          envelope("get_app_info", "{" + Array(500000).fill('"k":1').join(",") + "}"),
          envelope("get_app_info", "[".repeat(500000) + "]".repeat(500000)),
          envelope("create_library_document", '{"request":{' + members.join(",") + ',"title":"T.md","content":"c"}}'),
        ];
        const out = [];
        for (const message of messages) {
          const reply = await post(message);
          out.push("ok" in reply ? "ok" : typeof reply.err);
        }
        return out;
      }`,
    );
    expect(replies).toEqual(["ok", "ok", "string", "ok"]);
    expect(await app.post({ kind: "platform", name: "app_version", args: {} })).toEqual({ ok: "0.1.0" });
  });

  // Half an emoji left in the text: UTF-8 cannot hold it, so it is written as U+FFFD and
  // the rest of the text is saved as it is.
  it("saves a text holding a lone surrogate, to a file and to the library", async () => {
    const app = await start();
    const folder = realpathSync(app.dirs.root);
    const path = join(folder, "Roman.md");
    app.scriptDialogs([path]);
    expect((await app.invoke("choose_document_save_path", { suggestedName: "Roman.md", locale: "fr" })).ok).toMatchObject({ path });
    const saved = await app.invoke("save_document", {
      request: { path, content: "Fin \ud83d. Début \ude00", expectedVersion: null, allowOverwrite: false },
    });
    expect(saved.ok).toMatchObject({ path });
    expect(readFileSync(path)).toEqual(Buffer.from("Fin \uFFFD. Début \uFFFD", "utf8"));

    const created = await app.invoke("create_library_document", {
      request: { title: "Notes \ud83d.md", content: "a\udc00b", templateType: null },
    });
    const { id, title } = created.ok as { id: string; title: string };
    expect(title).toBe("Notes \uFFFD.md");
    const file = join(libraryFolder(app.dirs), "documents", `${id}.md`);
    expect(readFileSync(file)).toEqual(Buffer.from("a\uFFFDb", "utf8"));
    expect((await app.invoke("save_library_document", { request: { documentId: id, content: "c\ud83d\ude00\ud83d" } })).ok).toMatchObject({ id });
    expect(readFileSync(file)).toEqual(Buffer.from("c\u{1F600}\uFFFD", "utf8"));
  });
});
