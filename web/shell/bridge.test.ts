import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BRIDGE_UNAVAILABLE, invoke, PART_LENGTH, platform } from "./bridge";

type Post = (message: string) => Promise<unknown>;

function installBridge(post: Post) {
  const postMessage = vi.fn(post);
  window.webkit = { messageHandlers: { talvo: { postMessage } } };
  return postMessage;
}

describe("bridge", () => {
  afterEach(() => {
    delete window.webkit;
  });

  it("posts one JSON envelope per call and resolves with ok", async () => {
    const post = installBridge(async () => JSON.stringify({ ok: { os: "linux", arch: "x86_64" } }));
    await expect(invoke("get_app_info")).resolves.toEqual({ os: "linux", arch: "x86_64" });
    await invoke("save_document", { request: { path: "/a.md" } });
    expect(post.mock.calls.map(([m]) => JSON.parse(m))).toEqual([
      { kind: "command", name: "get_app_info", args: {} },
      { kind: "command", name: "save_document", args: { request: { path: "/a.md" } } },
    ]);
  });

  it("rejects with err exactly as the command shaped it", async () => {
    const rejections: unknown[] = [
      "Command nope not found",
      { code: "external_change", message: "Le fichier a changé" },
      null,
    ];
    for (const err of rejections) {
      installBridge(async () => JSON.stringify({ err }));
      await expect(invoke("x")).rejects.toEqual(err);
    }
  });

  it("rejects with a plain string when there is no bridge or the reply is unreadable", async () => {
    await expect(invoke("get_app_info")).rejects.toBe(BRIDGE_UNAVAILABLE);
    for (const reply of ["not json", JSON.stringify({ neither: 1 }), JSON.stringify(5), undefined]) {
      installBridge(async () => reply);
      await expect(invoke("get_app_info")).rejects.toBe(BRIDGE_UNAVAILABLE);
    }
  });

  describe("a long message", () => {
    type Part = { kind: string; name: string; args: { id: number; index: number; count: number; text: string } };
    const loneHalf = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
    const parts = (post: ReturnType<typeof installBridge>) => post.mock.calls.map(([m]) => JSON.parse(m) as Part);
    // Answers each part as the program does: null until the last, then the command's reply.
    const lastIsId = (p: Part) => (p.args.index === p.args.count - 1 ? { ok: p.args.id } : { ok: null });
    const program = (reply: (part: Part) => unknown = lastIsId) =>
      installBridge(async (message) => {
        await Promise.resolve();
        return JSON.stringify(reply(JSON.parse(message)));
      });
    // The save of `content`, and the length of its message before the content.
    const save = (content: string) => ({ request: { path: "/a.md", content } });
    const head = JSON.stringify({ kind: "command", name: "save_document", args: save("") }).length - 4;

    it("goes whole up to the bound, else in parts in order, never cutting a surrogate pair", async () => {
      const atBound = "x".repeat(PART_LENGTH - head - 4);
      let post = program(() => ({ ok: "whole" }));
      await expect(invoke("save_document", save(atBound))).resolves.toBe("whole");
      expect(post).toHaveBeenCalledTimes(1);

      // The emoji's first half falls on the last unit of the first part.
      const content = `${"é".repeat(PART_LENGTH - 1 - head)}🎉${"x".repeat(PART_LENGTH)}’`;
      post = program();
      const id = await invoke("save_document", save(content));
      const posted = parts(post);
      expect(posted.map((p) => [p.kind, p.name, p.args.id, p.args.index, p.args.count])).toEqual(
        [0, 1, 2].map((index) => ["part", "save_document", id, index, 3]),
      );
      expect(posted[0].args.text.length).toBe(PART_LENGTH - 1);
      expect(posted[1].args.text.startsWith("🎉")).toBe(true);
      for (const p of posted) {
        expect(p.args.text.length).toBeLessThanOrEqual(PART_LENGTH);
        expect(loneHalf.test(p.args.text)).toBe(false);
      }
      expect(posted.map((p) => p.args.text).join("")).toBe(
        JSON.stringify({ kind: "command", name: "save_document", args: save(content) }),
      );
    });

    it("rejects with a part's err and posts no more of it; the next long message still goes", async () => {
      const content = "x".repeat(3 * PART_LENGTH);
      let refusals = 1;
      const post = program((p) => {
        if (p.args.index === 1 && refusals-- > 0) return { err: "part 1 of 4 of message 1 refused" };
        return p.args.index === p.args.count - 1 ? { ok: "saved" } : { ok: null };
      });
      const refused = invoke("save_document", save(content));
      const next = invoke("save_document", save(content));
      await expect(refused).rejects.toBe("part 1 of 4 of message 1 refused");
      await expect(next).resolves.toBe("saved");
      expect(parts(post).map((p) => p.args.index)).toEqual([0, 1, 0, 1, 2, 3]);
    });

    it("waits for the one in parts before posting another's parts; a short message goes at once", async () => {
      const post = program();
      const first = invoke("save_document", save("a".repeat(2 * PART_LENGTH)));
      const second = invoke("save_document", save("b".repeat(2 * PART_LENGTH)));
      const short = invoke("get_app_info");
      const [a, b] = await Promise.all([first, second, short]);
      const order = parts(post).map((p) => (p.kind === "part" ? `${p.args.id}.${p.args.index}` : p.name));
      expect(order.filter((o) => o !== "get_app_info")).toEqual(
        [0, 1, 2, 0, 1, 2].map((index, i) => `${i < 3 ? a : b}.${index}`),
      );
      expect(order.indexOf("get_app_info")).toBeLessThan(order.indexOf(`${a}.2`));
    });
  });

  describe("platform calls", () => {
    let post: ReturnType<typeof installBridge>;
    beforeEach(() => {
      post = installBridge(async () => JSON.stringify({ ok: null }));
    });

    it("name the call and its arguments", async () => {
      await platform.setTitle("Notes.md — Talvo");
      await platform.openUrl("mailto:x@y");
      await platform.destroy();
      expect(post.mock.calls.map(([m]) => JSON.parse(m))).toEqual([
        { kind: "platform", name: "set_title", args: { title: "Notes.md — Talvo" } },
        { kind: "platform", name: "open_url", args: { url: "mailto:x@y" } },
        { kind: "platform", name: "destroy", args: {} },
      ]);
    });

    it("hold the close request while a listener is registered, and every listener runs", async () => {
      const calls: string[] = [];
      const stopA = await platform.onCloseRequested(() => {
        calls.push("a");
        throw new Error("a listener that fails");
      });
      const stopB = await platform.onCloseRequested(() => calls.push("b"));
      const errors = vi.spyOn(console, "error").mockImplementation(() => {});
      window.__talvoPlatformEvent?.("close-requested");
      window.__talvoPlatformEvent?.("something-else");
      expect(calls).toEqual(["a", "b"]);
      await stopA();
      await stopB();
      await stopB();
      const names = post.mock.calls.map(([m]) => JSON.parse(m).name);
      expect(names).toEqual(["listen_close", "unlisten_close"]);
      errors.mockRestore();
    });
  });
});

describe("answers given ahead in the page", () => {
  /** The bridge module as a page holding `answers` in its data block loads it. */
  async function bridgeWith(answers: string): Promise<typeof import("./bridge")> {
    const block = document.createElement("script");
    block.type = "application/json";
    block.id = "talvo-answers";
    block.textContent = answers;
    document.head.append(block);
    vi.resetModules();
    return import("./bridge");
  }

  afterEach(() => {
    delete window.webkit;
  });

  it("takes each once, asks for the rest, and keeps them through the window's own calls", async () => {
    const bridge = await bridgeWith(
      JSON.stringify({ list_library_documents: { ok: ["a"] }, load_active_library_document: { err: "illisible" } }),
    );
    expect(document.getElementById("talvo-answers")).toBeNull();
    const post = installBridge(async (message) => JSON.stringify({ ok: JSON.parse(message).name }));
    await expect(bridge.platform.appVersion()).resolves.toBe("app_version");
    await expect(bridge.invoke("list_library_documents")).resolves.toEqual(["a"]);
    await expect(bridge.invoke("load_active_library_document")).rejects.toBe("illisible");
    await expect(bridge.invoke("list_library_documents")).resolves.toBe("list_library_documents");
    expect(post.mock.calls.map(([m]) => JSON.parse(m).name)).toEqual(["app_version", "list_library_documents"]);
  });

  it.each<[string, string, Record<string, unknown>]>([
    ["another command", "rename_library_document", {}],
    ["the same command with arguments", "list_library_documents", { request: {} }],
  ])("lets them all go after %s", async (_case, name, args) => {
    const bridge = await bridgeWith(JSON.stringify({ list_library_documents: { ok: ["a"] }, get_app_info: { ok: {} } }));
    const post = installBridge(async (message) => JSON.stringify({ ok: JSON.parse(message).name }));
    await bridge.invoke(name, args);
    await expect(bridge.invoke("get_app_info")).resolves.toBe("get_app_info");
    expect(post).toHaveBeenCalledTimes(2);
  });

  it("asks for everything when the block cannot be read", async () => {
    const bridge = await bridgeWith("{ not json");
    installBridge(async () => JSON.stringify({ ok: "asked" }));
    await expect(bridge.invoke("get_app_info")).resolves.toBe("asked");
  });
});
