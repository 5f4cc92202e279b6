import { describe, expect, it } from "vitest";
import { bindDocumentShortcuts } from "./document-shortcuts";

describe("the workspace's shortcuts", () => {
  it.each<[KeyboardEventInit, string | null]>([
    [{ key: "s", ctrlKey: true }, "save"],
    [{ key: "S", ctrlKey: true, shiftKey: true }, "saveAs"],
    [{ key: "n", metaKey: true }, "newDocument"],
    [{ key: "o", ctrlKey: true }, "open"],
    // A layout without Latin letters: the physical key counts.
    [{ key: "ы", code: "KeyS", ctrlKey: true }, "save"],
    [{ key: "o", ctrlKey: true, altKey: true }, null],
    [{ key: "z", ctrlKey: true }, null],
  ])("%j runs %s", (init, expected) => {
    const ran: string[] = [];
    const stop = bindDocumentShortcuts({
      save: () => ran.push("save"),
      saveAs: () => ran.push("saveAs"),
      newDocument: () => ran.push("newDocument"),
      open: () => ran.push("open"),
    });
    const event = new KeyboardEvent("keydown", { ...init, cancelable: true });
    document.dispatchEvent(event);
    stop();
    document.dispatchEvent(new KeyboardEvent("keydown", { ...init, cancelable: true }));
    expect(ran).toEqual(expected ? [expected] : []);
    expect(event.defaultPrevented).toBe(expected !== null);
  });
});
