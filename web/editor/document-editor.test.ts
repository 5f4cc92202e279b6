import { beforeEach, describe, expect, it } from "vitest";
import { applyEdit, DocumentEditor, type EditorEdit } from "./document-editor";
import { editorContent, editorView, pressCtrl, shownText, typeInLine } from "./editor-fixture";

let editor: DocumentEditor;
/** Each edit with the text it made of the one before, as the store keeps it. */
let edits: Array<{ text: string; change: EditorEdit["change"] }>;
let text: string;

/** Gives the editor a text from outside, as the store's text. */
function replace(outside: string): void {
  text = outside;
  editor.replaceText(outside);
}

beforeEach(() => {
  document.body.innerHTML = '<div class="document-editor" data-document-editor></div>';
  editor = new DocumentEditor(document.querySelector<HTMLElement>("[data-document-editor]")!);
  edits = [];
  text = "";
  editor.onEdit((edit) => {
    text = applyEdit(text, edit);
    edits.push({ text, change: edit.change });
  });
});

describe("the text", () => {
  it.each([
    ["empty", ""],
    ["line feeds", "a\nb\n"],
    ["CR LF", "a\r\nb\r\n\r\nc"],
    ["lone CR", "a\rb\r"],
    ["mixed breaks", "a\r\nb\nc\rd"],
    ["NUL, U+2028, U+2029", "a\u0000b\u2028c\u2029d"],
    ["a byte-order mark", "\ufeff# Titre\r\n"],
    ["astral characters", "😀 é\u0301"],
  ])("comes out as it went in, with the next edit: %s", async (_name, given) => {
    replace(given);
    expect(edits).toEqual([]);
    await typeInLine("!", editorContent().querySelectorAll(".cm-line").length - 1);
    expect(edits.map((edit) => edit.text)).toEqual([given + "!"]);
  });

  it("shows each line of a CR LF text on its own line", () => {
    replace("un\r\ndeux\r\ntrois");
    expect(shownText()).toBe("un\ndeux\ntrois");
  });

  it("carries the accessible name, the placeholder and spell checking on the editable content", () => {
    editor.setLabels("Contenu du document", "Commence à écrire…");
    const content = editorContent();
    expect(content.getAttribute("aria-label")).toBe("Contenu du document");
    expect(content.getAttribute("aria-placeholder")).toBe("Commence à écrire…");
    expect(content.getAttribute("spellcheck")).toBe("true");
    const hint = document.querySelector<HTMLElement>(".document-editor-placeholder")!;
    expect([hint.textContent, hint.hidden]).toEqual(["Commence à écrire…", false]);
    replace("x");
    expect(content.getAttribute("aria-label")).toBe("Contenu du document");
    expect(hint.hidden).toBe(true);
  });
});

describe("edits", () => {
  it("raises one edit per change, with the whole text and the span it rewrote", async () => {
    replace("abc\r\ndef\r\n");
    await typeInLine("g", 1);
    expect(edits).toHaveLength(1);
    expect(edits[0].text).toBe("abc\r\ndefg\r\n");
    // Offsets of the text as it is, each CR LF two units.
    expect(edits[0].change).toEqual({ from: 8, to: 8, end: 9 });
    await typeInLine("h", 1);
    expect(edits.map((e) => e.text)).toEqual(["abc\r\ndefg\r\n", "abc\r\ndefgh\r\n"]);
  });

  it("hides the placeholder once the text is no longer empty, and shows it again when it is", async () => {
    editor.setLabels("Contenu", "Commence");
    const hint = document.querySelector<HTMLElement>(".document-editor-placeholder")!;
    await typeInLine("a");
    expect(hint.hidden).toBe(true);
    pressCtrl("z");
    expect([edits.at(-1)?.text, hint.hidden]).toEqual(["", false]);
  });

  it("keeps NUL, U+2028 and a byte-order mark through an edit elsewhere and its undo", async () => {
    const given = "\ufeffa\u0000b\u2028c\r\nfin";
    replace(given);
    await typeInLine("!", 1);
    expect(edits.at(-1)?.text).toBe("\ufeffa\u0000b\u2028c\r\nfin!");
    pressCtrl("z");
    expect(edits.at(-1)?.text).toBe(given);
  });

  it("undoes and redoes within a document with Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y", async () => {
    replace("a");
    await typeInLine("b");
    expect(pressCtrl("z").defaultPrevented).toBe(true);
    expect(edits.at(-1)?.text).toBe("a");
    pressCtrl("z", { shift: true });
    expect(edits.at(-1)?.text).toBe("ab");
    pressCtrl("z");
    pressCtrl("y");
    expect(edits.map((edit) => edit.text)).toEqual(["ab", "a", "ab", "a", "ab"]);
  });

  it("starts a fresh history with each text from outside", async () => {
    replace("premier");
    await typeInLine(" texte");
    replace("second");
    const before = edits.length;
    pressCtrl("z");
    expect(shownText()).toBe("second");
    expect(edits).toHaveLength(before);
  });

  it("leaves no selection of the old text and comes back to the top after a replacement", () => {
    const long = Array.from({ length: 400 }, (_, i) => `ligne ${i}`).join("\n");
    replace(long);
    editorView().dispatch({ selection: { anchor: 100, head: long.length }, scrollIntoView: true });
    replace("court");
    const { anchor, head } = editorView().state.selection.main;
    expect({ anchor, head }).toEqual({ anchor: 0, head: 0 });
    expect(editorContent().closest(".cm-scroller")?.scrollTop).toBe(0);
  });

  it("shows the new text from its top in every box around it, though it is focused at once", async () => {
    const host = document.querySelector<HTMLElement>("[data-document-editor]")!;
    const box = document.createElement("div");
    host.replaceWith(box);
    box.append(host);
    const long = Array.from({ length: 400 }, (_, i) => `ligne ${i}`).join("\n");
    replace(long);
    const scroller = editorContent().closest<HTMLElement>(".cm-scroller")!;
    // Where the last text was scrolled to, as the view hears of it.
    scroller.scrollTop = 900;
    scroller.dispatchEvent(new Event("scroll"));
    box.scrollTop = 300;
    replace("court");
    editor.focus();
    // The engine's own focus event, which the test page does not send.
    editorContent().dispatchEvent(new FocusEvent("focus"));
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done)));
    expect([scroller.scrollTop, box.scrollTop]).toEqual([0, 0]);
  });
});

describe("paste", () => {
  it("inserts the plain text, with the document's own line breaks", () => {
    replace("a\r\nb");
    editorView().dispatch({ selection: { anchor: 1 } });
    const data = new DataTransfer();
    data.setData("text/html", "<b>gras</b>");
    data.setData("text/plain", " un\ndeux");
    editorContent().dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    expect(edits.map((edit) => edit.text)).toEqual(["a un\r\ndeux\r\nb"]);
  });
});

describe("focus", () => {
  it("puts the caret in the text when the element itself is focused", () => {
    const host = document.querySelector<HTMLElement>("[data-document-editor]")!;
    host.focus();
    expect(document.activeElement).toBe(editorContent());
  });

  // The frame drawn right after the focus shows the focused editor, not the one after it.
  it("looks focused as soon as it is focused", () => {
    editor.focus();
    expect(document.querySelector(".cm-editor")!.classList.contains("cm-focused")).toBe(true);
  });
});
