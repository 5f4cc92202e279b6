// Two launches of the real program on one data folder: the second hands over to the
// running copy; where it cannot (no session bus), the copies share the folder and only
// one of them may use the library, while both work on their files.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import {
  type App,
  type Dirs,
  launch,
  makeDirs,
  programEnv,
  programPid,
  runProgram,
  type SessionBus,
  startSessionBus,
  testBinary,
  waitForStartUp,
  windowNames,
} from "./harness";
import { until } from "./page-session";

interface Document {
  id: string;
  title: string;
  fileName: string;
}

const REFUSAL = /^verrouillage de la bibliothèque \(.*\/talvo\.lock\): la bibliothèque est déjà utilisée par un autre Talvo ouvert$/;
const MIXED_RUN_MS = 20000;
/**
 * How long a launch may take to show its window while the running copy does not answer. The
 * launch itself gives the hand-over one second; the rest is room for a loaded 2-core machine,
 * and still well below what an unbounded bus call would wait.
 */
const WINDOW_BESIDE_STOPPED_COPY_MS = 8000;

let running: App[] = [];
let folders: Dirs | null = null;
/** A session bus of the test's own; the programs on it end with it, so it goes last. */
let privateBus: SessionBus | null = null;

afterEach(async () => {
  for (const app of running.reverse()) await app.close();
  running = [];
  privateBus?.stop();
  privateBus = null;
  if (folders) rmSync(folders.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  folders = null;
});

async function start(dirs: Dirs, env: Record<string, string> = {}): Promise<App> {
  const app = await launch({ dirs, env });
  running.push(app);
  await waitForStartUp(app);
  return app;
}

/** Runs Python's ctypes on libX11: the X focus, as a window manager would see it. */
function x11(script: string): string {
  const prelude = `
import ctypes
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
display = x.XOpenDisplay(None)
`;
  return execFileSync("python3", ["-c", prelude + script], { encoding: "utf8" }).trim();
}

/** Gives the X focus to no window at all. */
function focusNothing(): void {
  x11(`x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
x.XSetInputFocus(display, 0, 0, 0)
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XSync(display, 0)`);
}

/** The focused X window and its ancestors, as hexadecimal ids. */
function focusChain(): string[] {
  return x11(`focus = ctypes.c_ulong(); revert = ctypes.c_int()
x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
x.XGetInputFocus(display, ctypes.byref(focus), ctypes.byref(revert))
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_uint)]
chain = []
window = focus.value
while window > 1:
    chain.append(hex(window))
    root = ctypes.c_ulong(); parent = ctypes.c_ulong(); children = ctypes.c_void_p(); count = ctypes.c_uint()
    if not x.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count)):
        break
    window = parent.value
print(" ".join(chain))`)
    .split(" ")
    .filter(Boolean);
}

/** The X window ids of the program's windows titled `title`. */
function windowsTitled(title: string): string[] {
  return [...windowNames().matchAll(/ (0x[0-9a-f]+) "([^"\n]*)"/g)].filter((m) => m[2] === title || m[2].endsWith(` — ${title}`)).map((m) => m[1]);
}

describe("two launches on one data folder", () => {
  it("the second brings the running copy's window forward and ends without a window", async () => {
    folders = makeDirs();
    const first = await start(folders);
    const talvo = windowsTitled("Talvo");
    expect(talvo).toHaveLength(1);
    focusNothing();
    expect(focusChain()).not.toContain(talvo[0]);

    const second = await runProgram(testBinary, [], programEnv(folders), 30000);
    expect(second).toMatchObject({ code: 0, timedOut: false });
    await until(first.driver, "the running window took the focus", async () => focusChain().includes(talvo[0]));
    expect(windowsTitled("Talvo")).toEqual(talvo);
    expect((await first.invoke("list_library_documents")).ok).toEqual([]);
  });

  it("while the running copy is stopped, the second shows a window of its own at once and says why the library waits", async () => {
    folders = makeDirs();
    privateBus = await startSessionBus();
    const onBus = { DBUS_SESSION_BUS_ADDRESS: privateBus.address };
    const first = await start(folders, onBus);
    expect((await first.invoke("list_library_documents")).ok).toEqual([]);
    const talvo = windowsTitled("Talvo");
    expect(talvo).toHaveLength(1);
    const pid = programPid(first);
    const stopped = () => /^\d+ \(.*\) T /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
    process.kill(pid, "SIGSTOP");
    const second = spawn(testBinary, [], { env: programEnv(folders, onBus), stdio: "ignore" });
    try {
      await until(first.driver, "the running copy stopped", async () => stopped());
      await until(first.driver, "the second launch showed a window", async () => windowsTitled("Talvo").length === 2, WINDOW_BESIDE_STOPPED_COPY_MS);
      expect(stopped()).toBe(true);
      // The stopped copy still holds the library: the second leaves it alone and says so.
      await until(first.driver, "the second copy said why", async () => windowsTitled("Bibliothèque utilisée ailleurs").length === 1);
    } finally {
      process.kill(pid, "SIGCONT");
      second.kill("SIGTERM");
      await new Promise((ended) => (second.exitCode !== null ? ended(null) : second.once("exit", ended)));
    }
    await until(first.driver, "only the first copy's window is left", async () => windowsTitled("Talvo").join() === talvo.join());
    expect((await first.invoke("list_library_documents")).ok).toEqual([]);
  }, 120000);

  it("without a bus the second copy keeps out of the library and says why; the library survives both", async () => {
    folders = makeDirs();
    const first = await start(folders);
    const library = join(folders.data, "os.orvane.talvo", "library");
    expect((await first.invoke("list_library_documents")).ok).toEqual([]);
    // What any repair removes: a write of the first copy's caught in flight.
    const inFlight = join(library, "index.json.tmp");
    writeFileSync(inFlight, '{"schemaVersion":');

    const second = await start(folders, { DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(folders.root, "no-bus")}` });
    expect(windowsTitled("Talvo")).toHaveLength(2);
    const refused = await second.invoke("list_library_documents");
    expect(refused.err).toMatch(REFUSAL);
    expect(readFileSync(inFlight, "utf8")).toBe('{"schemaVersion":');
    await until(second.driver, "the second copy said why", async () => windowsTitled("Bibliothèque utilisée ailleurs").length === 1);

    // Each copy works on a file of its own through the file commands meanwhile.
    const files = realpathSync(folders.root);
    const fileOf = new Map<App, string>();
    for (const [app, name] of [[first, "premier.md"], [second, "second.md"]] as const) {
      app.scriptDialogs([join(files, name)]);
      const chosen = await app.invoke("choose_document_save_path", { suggestedName: name, locale: "fr" });
      expect(chosen.ok).toMatchObject({ path: join(files, name) });
      fileOf.set(app, join(files, name));
    }

    const model = new Map<string, { title: string; content: string }>();
    let step = 0;
    const pick = () => [...model.keys()][step % Math.max(model.size, 1)];
    const operations = { first: 0, second: 0 };
    const runFirst = async (deadline: number) => {
      while (Date.now() < deadline) {
        step += 1;
        const id = pick();
        const kind = model.size < 3 ? 0 : step % 5;
        if (kind === 0 || !id) {
          const title = `Document ${step}`;
          const content = `# ${title}\n`.repeat(1 + (step % 7));
          const answer = await first.invoke("create_library_document", { request: { title, content, templateType: null } });
          const created = answer.ok as Document;
          expect(created, JSON.stringify(answer.err)).toBeTruthy();
          model.set(created.id, { title, content });
        } else if (kind === 1) {
          const content = `texte ${step} ${"é".repeat(step % 50)}`;
          expect((await first.invoke("save_library_document", { request: { documentId: id, content } })).ok).toBeTruthy();
          model.get(id)!.content = content;
        } else if (kind === 2) {
          const title = `Titre ${step}`;
          expect((await first.invoke("rename_library_document", { request: { documentId: id, title } })).ok).toBeTruthy();
          model.get(id)!.title = title;
        } else if (kind === 3) {
          expect((await first.invoke("delete_library_document", { request: { documentId: id } })).ok).toBeNull();
          model.delete(id);
        } else {
          const saved = await first.invoke("save_document", {
            request: { path: fileOf.get(first), content: `fichier ${step}`, allowOverwrite: true },
          });
          expect(saved.ok).toBeTruthy();
          expect((await first.invoke("list_recent_documents")).ok).toHaveLength(1);
        }
        operations.first += 1;
      }
    };
    const runSecond = async (deadline: number) => {
      let n = 0;
      while (Date.now() < deadline) {
        n += 1;
        const id = pick() ?? "00000000-0000-4000-8000-000000000001";
        const calls: Array<[string, unknown]> = [
          ["list_library_documents", {}],
          ["create_library_document", { request: { title: `Intrus ${n}`, content: "x", templateType: null } }],
          ["save_library_document", { request: { documentId: id, content: `intrus ${n}` } }],
          ["rename_library_document", { request: { documentId: id, title: `Intrus ${n}` } }],
          ["delete_library_document", { request: { documentId: id } }],
          ["open_library_document", { request: { documentId: id } }],
          ["load_active_library_document", {}],
        ];
        const [name, args] = calls[n % calls.length];
        const answer = await second.invoke(name, args as Record<string, unknown>);
        expect(answer.err, `${name} was let in`).toMatch(REFUSAL);
        const saved = await second.invoke("save_document", {
          request: { path: fileOf.get(second), content: `second ${n}`, allowOverwrite: true },
        });
        expect(saved.ok).toBeTruthy();
        operations.second += 1;
      }
    };
    const deadline = Date.now() + MIXED_RUN_MS;
    await Promise.all([runFirst(deadline), runSecond(deadline)]);
    expect(operations.first).toBeGreaterThan(10);
    expect(operations.second).toBeGreaterThan(10);
    expect(readFileSync(fileOf.get(second)!, "utf8")).toBe(`second ${operations.second}`);
    // The second copy's recent list stayed in its memory: the file is the first copy's.
    expect(readFileSync(join(folders.data, "os.orvane.talvo", "recent-documents.txt"), "utf8")).toBe(fileOf.get(first));
    expect(windowsTitled("Bibliothèque utilisée ailleurs")).toHaveLength(1);

    for (const app of running.reverse()) await app.close();
    running = [];

    const fresh = await start(folders);
    const listed = (await fresh.invoke("list_library_documents")).ok as Document[];
    expect(listed, "the library lists from a fresh start").toBeTruthy();
    expect(new Map(listed.map((d) => [d.id, d.title]))).toEqual(new Map([...model].map(([id, d]) => [id, d.title])));
    for (const document of listed) {
      expect(existsSync(join(library, "documents", document.fileName))).toBe(true);
      const read = (await fresh.invoke("read_library_document", { request: { documentId: document.id } })).ok as {
        content: string;
      };
      expect(read.content).toBe(model.get(document.id)!.content);
    }
    expect(existsSync(inFlight)).toBe(false);
  }, 180000);
});

describe("a library lock that nobody can take", () => {
  it("leaves the library readable, refuses its changes and says once why and what to do", async () => {
    folders = makeDirs();
    const before = await start(folders);
    const created = await before.invoke("create_library_document", { request: { title: "Notes", content: "texte", templateType: null } });
    const document = created.ok as Document;
    expect(document, JSON.stringify(created.err)).toBeTruthy();
    for (const app of running.reverse()) await app.close();
    running = [];
    // A folder where the lock file should be, as a careless clean-up leaves it.
    const lock = join(folders.data, "os.orvane.talvo", "talvo.lock");
    rmSync(lock);
    mkdirSync(lock);

    const app = await start(folders);
    expect(((await app.invoke("list_library_documents")).ok as Document[]).map((d) => d.id)).toEqual([document.id]);
    const opened = await app.invoke("open_library_document", { request: { documentId: document.id } });
    expect(opened.ok).toMatchObject({ content: "texte" });
    await until(app.driver, "the program said why", async () => windowsTitled("Bibliothèque en lecture seule").length === 1);

    const refusal = /^verrouillage de la bibliothèque \(.*\/talvo\.lock\): ce chemin est un dossier ; la bibliothèque reste lisible mais ne peut pas être modifiée : supprimez ou renommez ce dossier$/;
    const saved = await app.invoke("save_library_document", { request: { documentId: document.id, content: "autre" } });
    expect(saved.err).toMatch(refusal);
    const another = await app.invoke("create_library_document", { request: { title: "Autre", content: "x", templateType: null } });
    expect(another.err).toMatch(refusal);
    expect(readFileSync(join(folders.data, "os.orvane.talvo", "library", "documents", document.fileName), "utf8")).toBe("texte");
    expect(windowsTitled("Bibliothèque en lecture seule")).toHaveLength(1);
  }, 120000);
});
