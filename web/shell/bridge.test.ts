import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BRIDGE_UNAVAILABLE, invoke, platform } from "./bridge";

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
