import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppDialog } from "./app-dialog";
import { mountLayoutParts } from "../app/layout-fixture";
import { setLocale } from "./locale";

let dialog: AppDialog;

function backdrop(): HTMLElement {
  return document.querySelector<HTMLElement>("[data-app-dialog]")!;
}

function buttons(): HTMLButtonElement[] {
  return [...document.querySelectorAll<HTMLButtonElement>("[data-dialog-actions] button")];
}

function input(): HTMLInputElement {
  return document.querySelector<HTMLInputElement>("[data-dialog-input]")!;
}

function press(key: string, target: EventTarget = document.body): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  mountLayoutParts("[data-app-dialog]");
  dialog = new AppDialog();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("AppDialog", () => {
  it("names the missing element", () => {
    document.querySelector("[data-dialog-input-label]")!.remove();
    expect(() => new AppDialog()).toThrow("Élément de dialogue introuvable : [data-dialog-input-label]");
  });

  it("shows the request as plain text with one button per action, neutral by default", async () => {
    const answer = dialog.show({
      title: "<b>Titre</b>",
      message: "Ligne 1\nLigne 2",
      actions: [
        { id: "a", label: "A" },
        { id: "b", label: "B", tone: "danger" },
        { id: "c", label: "C", tone: "primary" },
      ],
    });
    expect(backdrop().hidden).toBe(false);
    expect(document.querySelector("[data-dialog-title]")!.textContent).toBe("<b>Titre</b>");
    expect(document.querySelector("[data-dialog-title] b")).toBeNull();
    expect(document.querySelector("[data-dialog-message]")!.textContent).toBe("Ligne 1\nLigne 2");
    expect(document.querySelector<HTMLElement>("[data-dialog-input-field]")!.hidden).toBe(true);
    expect(buttons().map((button) => [button.type, button.className, button.textContent])).toEqual([
      ["button", "dialog-action is-neutral", "A"],
      ["button", "dialog-action is-danger", "B"],
      ["button", "dialog-action is-primary", "C"],
    ]);
    buttons()[1].click();
    await expect(answer).resolves.toBe("b");
    expect(backdrop().hidden).toBe(true);
  });

  it("isolates a quoted title in its own direction, as text, and keeps the marks off the page", async () => {
    const message = document.querySelector<HTMLElement>("[data-dialog-message]")!;
    const cases: Array<[string, string[]]> = [
      ["Supprimer « \u2068رواية قصيرة!\u2069 » ?", ["رواية قصيرة!"]],
      ["« \u2068סיפור.md\u2069 » deviendra « \u2068<b>x</b>.md\u2069 ».", ["סיפור.md", "<b>x</b>.md"]],
      ["Sans titre, \u2069 seul \u2068 et rien d’autre", []],
    ];
    for (const [text, titles] of cases) {
      void dialog.show({ title: "t", message: text, actions: [] });
      expect([...message.querySelectorAll("bdi")].map((run) => run.textContent)).toEqual(titles);
      expect(message.querySelector("b")).toBeNull();
      const unmarked = titles.length > 0 ? text.replace(/[\u2068\u2069]/g, "") : text;
      expect(message.textContent).toBe(unmarked);
    }
  });

  it("gives the field the direction of the text it holds", () => {
    void dialog.prompt({ title: "t", message: "m", label: "l", value: "رواية", confirmLabel: "OK" });
    expect(input().dir).toBe("auto");
  });

  it.each([
    ["without a field: the first button", false],
    ["with a field: the field", true],
  ])("moves the focus after the task %s", async (_name, withInput) => {
    vi.useFakeTimers();
    void dialog.show({
      title: "t",
      message: "m",
      input: withInput ? { label: "l", value: "v" } : undefined,
      actions: [{ id: "ok", label: "OK" }],
    });
    expect(document.activeElement).not.toBe(buttons()[0]);
    vi.runAllTimers();
    expect(document.activeElement).toBe(withInput ? input() : buttons()[0]);
  });

  it("answers cancel on Escape, even without a cancel button, and leaves the key to others", async () => {
    const answer = dialog.show({ title: "t", message: "m", actions: [{ id: "ok", label: "OK" }] });
    const event = press("Escape");
    await expect(answer).resolves.toBe("cancel");
    expect(event.defaultPrevented).toBe(false);
  });

  it("closes a request without actions only with Escape", async () => {
    const answer = dialog.show({ title: "t", message: "m", actions: [] });
    press("Enter");
    expect(backdrop().hidden).toBe(false);
    press("Escape");
    await expect(answer).resolves.toBe("cancel");
  });

  it("answers confirm on Enter with a field, but not while a button has the focus", async () => {
    const answer = dialog.show({
      title: "t",
      message: "m",
      input: { label: "l", value: "v" },
      actions: [{ id: "cancel", label: "Annuler" }],
    });
    const onButton = press("Enter", buttons()[0]);
    expect(onButton.defaultPrevented).toBe(false);
    expect(backdrop().hidden).toBe(false);
    const inField = press("Enter", input());
    expect(inField.defaultPrevented).toBe(true);
    await expect(answer).resolves.toBe("confirm");
  });

  it("ignores the keys once the request is answered", async () => {
    const answer = dialog.show({ title: "t", message: "m", actions: [{ id: "ok", label: "OK" }] });
    buttons()[0].click();
    await expect(answer).resolves.toBe("ok");
    const event = press("Enter", input());
    expect(event.defaultPrevented).toBe(false);
  });

  it("answers a replaced request with cancel and lets the keys act on the new one", async () => {
    const first = dialog.show({ title: "one", message: "m", actions: [{ id: "ok", label: "OK" }] });
    const second = dialog.show({
      title: "two",
      message: "m",
      input: { label: "l", value: "x" },
      actions: [{ id: "go", label: "Go" }],
    });
    await expect(first).resolves.toBe("cancel");
    expect(backdrop().hidden).toBe(false);
    expect(document.querySelector("[data-dialog-title]")!.textContent).toBe("two");
    expect(buttons().map((button) => button.textContent)).toEqual(["Go"]);
    press("Enter", input());
    await expect(second).resolves.toBe("confirm");
  });

  it("showError offers one primary “Compris” button and resolves when dismissed", async () => {
    const done = dialog.showError("Erreur", "Détail");
    expect(buttons().map((button) => [button.className, button.textContent])).toEqual([
      ["dialog-action is-primary", "Compris"],
    ]);
    buttons()[0].click();
    await expect(done).resolves.toBeUndefined();
  });

  describe("prompt", () => {
    const request = { title: "Renommer", message: "m", label: "Nom", value: "Notes", confirmLabel: "Renommer" };

    it("lays out the field and the two buttons", () => {
      void dialog.prompt(request);
      expect(document.querySelector("[data-dialog-input-label]")!.textContent).toBe("Nom");
      expect(input().value).toBe("Notes");
      expect(input().maxLength).toBe(255);
      expect(buttons().map((button) => [button.className, button.textContent])).toEqual([
        ["dialog-action is-neutral", "Annuler"],
        ["dialog-action is-primary", "Renommer"],
      ]);
    });

    it.each([
      ["the confirm button", "  spaced  ", (b: HTMLButtonElement[]) => b[1].click(), "  spaced  "],
      ["Enter in the field", "", () => press("Enter", input()), ""],
      ["the cancel button", "typed", (b: HTMLButtonElement[]) => b[0].click(), null],
      ["Escape", "typed", () => press("Escape"), null],
    ])("answered by %s gives the text as typed or null", async (_name, typed, answer, expected) => {
      const result = dialog.prompt(request);
      input().value = typed;
      answer(buttons());
      await expect(result).resolves.toBe(expected);
    });

    it("gives null when a newer request replaces it", async () => {
      const result = dialog.prompt(request);
      void dialog.show({ title: "other", message: "m", actions: [] });
      await expect(result).resolves.toBeNull();
    });
  });

  describe("focus", () => {
    let opener: HTMLTextAreaElement;
    const three = [
      { id: "cancel", label: "Annuler" },
      { id: "discard", label: "Ignorer", tone: "danger" as const },
      { id: "save", label: "Enregistrer", tone: "primary" as const },
    ];
    const tab = (target: Element, shift: boolean, key = "Tab") => {
      const event = new KeyboardEvent("keydown", { key, code: "Tab", shiftKey: shift, bubbles: true, cancelable: true });
      target.dispatchEvent(event);
      return event;
    };

    beforeEach(() => {
      vi.useFakeTimers();
      opener = document.createElement("textarea");
      document.getElementById("app")!.append(opener);
      opener.focus();
    });

    it.each([
      ["a button", false, () => buttons()[1].click()],
      ["Escape", false, () => press("Escape", buttons()[0])],
      ["Enter in the field", true, () => press("Enter", input())],
    ])("goes back to where it was once answered by %s", async (_name, withInput, answer) => {
      const shown = dialog.show({ title: "t", message: "m", input: withInput ? { label: "l", value: "" } : undefined, actions: three });
      vi.runAllTimers();
      expect(document.activeElement).not.toBe(opener);
      answer();
      await shown;
      expect(document.activeElement).toBe(opener);
    });

    it("stays in a newer request that replaces one, and goes back to the first one's opener after it", async () => {
      const first = dialog.show({ title: "one", message: "m", actions: three });
      vi.runAllTimers();
      const second = dialog.show({ title: "two", message: "m", actions: [{ id: "ok", label: "OK" }] });
      await first;
      expect(document.activeElement).not.toBe(opener);
      vi.runAllTimers();
      expect(document.activeElement).toBe(buttons()[0]);
      buttons()[0].click();
      await second;
      expect(document.activeElement).toBe(opener);
    });

    it.each([
      ["removed", () => opener.remove()],
      ["hidden", () => (opener.hidden = true)],
      ["disabled", () => (opener.disabled = true)],
    ])("leaves an opener that was %s meanwhile", async (_name, change) => {
      const focus = vi.spyOn(opener, "focus");
      const shown = dialog.show({ title: "t", message: "m", actions: three });
      vi.runAllTimers();
      change();
      buttons()[0].click();
      await shown;
      expect(focus).not.toHaveBeenCalled();
    });

    // WebKitGTK sends Shift+Tab as key "Unidentified" with code "Tab".
    it.each([
      ["the last button, Tab", 2, false, "Tab", 0],
      ["the first button, Shift+Tab", 0, true, "Tab", 2],
      ["the first button, Shift+Tab without a key name", 0, true, "Unidentified", 2],
      ["the page behind, Tab", -1, false, "Tab", 0],
    ])("keeps Tab inside: from %s", (_name, from, shift, key, to) => {
      void dialog.show({ title: "t", message: "m", actions: three });
      vi.runAllTimers();
      const start = from < 0 ? opener : buttons()[from];
      start.focus();
      const event = tab(start, shift, key);
      expect(event.defaultPrevented).toBe(true);
      expect(document.activeElement).toBe(buttons()[to]);
    });

    it("leaves Tab its default action between the first and the last, and once answered", async () => {
      const shown = dialog.show({ title: "t", message: "m", actions: three });
      vi.runAllTimers();
      expect(tab(buttons()[0], false).defaultPrevented).toBe(false);
      buttons()[0].click();
      await shown;
      expect(tab(opener, false).defaultPrevented).toBe(false);
    });
  });

  it("uses the texts of the current language", async () => {
    setLocale("en");
    void dialog.prompt({ title: "t", message: "m", label: "l", value: "", confirmLabel: "OK" });
    expect(buttons()[0].textContent).toBe("Cancel");
  });
});
