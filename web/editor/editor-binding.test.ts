import { beforeEach, describe, expect, it } from "vitest";
import type { TextEdit } from "./document-counts";
import { DocumentStore } from "./document-store";
import { EditorBinding } from "./editor-binding";
import { editorView, pressCtrl, shownText, typeInLine } from "./editor-fixture";

const version = { modifiedMillis: 1000, size: 1, fingerprint: "0123456789abcdef" };

let store: DocumentStore;
let binding: EditorBinding;
/** What a subscriber after the binding saw: the text and the edit the binding was handing over. */
let seen: Array<{ content: string; typed: TextEdit | undefined }>;

beforeEach(() => {
  document.body.innerHTML = '<div class="document-editor" data-document-editor></div>';
  store = new DocumentStore();
  binding = new EditorBinding(document.querySelector<HTMLElement>("[data-document-editor]")!, store);
  binding.bind();
  store.subscribe((state) => binding.show(state));
  seen = [];
  store.subscribe((state) => seen.push({ content: state.content, typed: binding.typed }));
  seen = [];
});

describe("the editor bound to the store", () => {
  it("hands each edit to the store at once, spliced into the store's text, and tells its subscribers the edit", async () => {
    store.load({ path: "/d/a.md", name: "a.md", content: "un\r\ndeux", version });
    await typeInLine("!", 1);
    expect(store.current.content).toBe("un\r\ndeux!");
    expect(seen.at(-1)).toEqual({ content: "un\r\ndeux!", typed: { before: "un\r\ndeux", from: 8, to: 8, end: 9 } });
    expect(binding.typed).toBeUndefined();
    pressCtrl("z");
    expect(store.current.content).toBe("un\r\ndeux");
  });

  it("shows a text put into the store from elsewhere, telling no edit", () => {
    store.load({ path: "/d/a.md", name: "a.md", content: "premier", version });
    expect(shownText()).toBe("premier");
    store.updateContent("second");
    expect(shownText()).toBe("second");
    expect(seen.map((s) => s.typed)).toEqual([undefined, undefined]);
    store.createNew();
    expect(shownText()).toBe("");
  });

  it("leaves the view, its caret and its history alone when only other fields change, as at a save", async () => {
    const long = Array.from({ length: 200 }, (_, i) => `ligne ${i}`).join("\n");
    store.createFromTemplate("Sans titre.md", long);
    await typeInLine("!", 0);
    const view = editorView();
    view.dispatch({ selection: { anchor: long.length + 1 } });
    const state = view.state;
    store.markSaved({ path: "/d/long.md", name: "long.md", version }, store.current.content);
    store.markLibrarySaved({ id: "11111111-1111-4111-8111-111111111111", title: "long.md", updatedAt: "2025-01-01T00:00:00.000Z" }, store.current.content);
    store.renameProposed("autre.md");
    expect(view.state).toBe(state);
    pressCtrl("z");
    expect(store.current.content).toBe(long);
  });
});
