import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DocumentStore } from "../editor/document-store";
import { AppDialog } from "../shell/app-dialog";
import { setLocale } from "../shell/locale";
import { ExportPanel } from "./export-panel";
import type { ExportRequest, ExportResult } from "./export-records";
import { mountLayoutParts } from "../app/layout-fixture";

let app: HTMLElement;
const find = <T extends HTMLElement>(selector: string) => app.querySelector<T>(selector)!;
const status = () => find("[data-export-status]");
const dialogOpen = () => !find("[data-app-dialog]").hidden;
const dialogText = () => ({ title: find("[data-dialog-title]").textContent, message: find("[data-dialog-message]").textContent });
const dialogButtons = () => [...app.querySelectorAll<HTMLButtonElement>("[data-dialog-actions] button")];
const clickDialog = (label: string) => dialogButtons().find((button) => button.textContent === label)!.click();
const exportButtons = () => [...app.querySelectorAll<HTMLButtonElement>("[data-export-format], [data-export-open]")];
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A bridge whose answers the test gives one call at a time. */
function fakeBridge() {
  const requests: ExportRequest[] = [];
  const pending: Array<{ resolve: (value: ExportResult | null) => void; reject: (error: unknown) => void }> = [];
  const invoke = vi.fn((request: ExportRequest) => {
    requests.push(request);
    return new Promise<ExportResult | null>((resolve, reject) => pending.push({ resolve, reject }));
  });
  return {
    invoke,
    requests,
    async answer(value: ExportResult | null) {
      pending.shift()!.resolve(value);
      await settle();
    },
    async reject(error: unknown) {
      pending.shift()!.reject(error);
      await settle();
    },
  };
}

function start(prepare = vi.fn(async () => null)) {
  const store = new DocumentStore();
  const bridge = fakeBridge();
  const panel = new ExportPanel(store, new AppDialog(app), { root: app, invokeDocumentExport: bridge.invoke, preparePdfExport: prepare });
  panel.initialize();
  return { store, bridge, panel, prepare };
}

beforeEach(() => {
  app = mountLayoutParts(".sidebar-export", ".workspace", ".export-card", "[data-app-dialog]");
});

afterEach(() => vi.restoreAllMocks());

describe("ExportPanel", () => {
  it("sends the store's text, unsaved included, with the editor's computed look and the language", async () => {
    const { store, bridge } = start();
    store.createFromTemplate("Roman.md", "# Chapitre un\n");
    store.updateContent("# Chapitre un\n\nIl pleuvait.");
    const computed = vi.spyOn(window, "getComputedStyle").mockReturnValue({
      fontFamily: '"Atkinson Hyperlegible", Arial, sans-serif',
      fontSize: "20px",
      lineHeight: "normal",
      color: "rgb(233, 230, 225)",
    } as CSSStyleDeclaration);
    setLocale("en");

    find('[data-export-format="docx"]').click();

    expect(computed).toHaveBeenCalledWith(find("[data-document-editor]"));
    expect(bridge.requests).toEqual([
      {
        format: "docx",
        sourceName: "Roman.md",
        content: "# Chapitre un\n\nIl pleuvait.",
        style: { fontKind: "sans", fontSize: 15, lineHeight: 1.7, textColor: "#e9e6e1" },
        locale: "en",
      },
    ]);
    expect(status().textContent).toBe("Creating Word document…");
  });

  it("reports a finished copy in the status line and a dialog, and stays busy until it is dismissed", async () => {
    const { bridge } = start();
    find('[data-export-format="pdf"]').click();
    expect(status().textContent).toBe("Création du PDF…");
    expect(exportButtons().every((button) => button.disabled)).toBe(true);

    await bridge.answer({ path: "/home/ana/Exports/Sans titre.pdf", name: "Sans titre.pdf" });

    expect(status().textContent).toBe("Copie créée : Sans titre.pdf");
    expect(status().title).toBe("/home/ana/Exports/Sans titre.pdf");
    expect(dialogOpen()).toBe(true);
    expect(dialogText()).toEqual({ title: "Export terminé", message: "Copie créée : Sans titre.pdf" });
    expect(dialogButtons().map((button) => button.textContent)).toEqual(["Compris"]);
    expect(exportButtons().every((button) => button.disabled)).toBe(true);

    clickDialog("Compris");
    await settle();
    expect(exportButtons().some((button) => button.disabled)).toBe(false);
    expect(status().textContent).toBe("Copie créée : Sans titre.pdf");
  });

  it("shows a file name as text, never as markup", async () => {
    const { bridge } = start();
    find('[data-export-format="pdf"]').click();
    await bridge.answer({ path: "/tmp/<img src=x onerror=alert(1)>.pdf", name: "<img src=x onerror=alert(1)>.pdf" });
    expect(find("[data-dialog-message]").children).toHaveLength(0);
    expect(status().children).toHaveLength(0);
    expect(status().textContent).toBe("Copie créée : <img src=x onerror=alert(1)>.pdf");
  });

  it("after a cancelled save dialog shows only the status and drops the last path", async () => {
    const { bridge } = start();
    find('[data-export-format="pdf"]').click();
    await bridge.answer({ path: "/tmp/a.pdf", name: "a.pdf" });
    clickDialog("Compris");
    await settle();

    find('[data-export-format="docx"]').click();
    await bridge.answer(null);

    expect(status().textContent).toBe("Export annulé.");
    expect(status().hasAttribute("title")).toBe(false);
    expect(dialogOpen()).toBe(false);
    expect(exportButtons().some((button) => button.disabled)).toBe(false);
  });

  it.each<[string, unknown, string]>([
    ["write error", { code: "export_write_error", message: "Impossible de créer la copie exportée : Permission non accordée" }, "La copie exportée n’a pas pu être écrite à l’emplacement choisi."],
    ["PDF error", { code: "pdf_generation_error", message: "print failed" }, "Le document PDF n’a pas pu être généré."],
    ["DOCX error", { code: "docx_generation_error", message: "zip" }, "Le document DOCX n’a pas pu être généré."],
    ["bridge refusal", "invalid value for argument `request` of command `export_document`", "Une erreur inattendue empêche cette opération."],
    ["missing bridge", "bridge unavailable", "Une erreur inattendue empêche cette opération."],
  ])("a %s ends in the failure status and its own text, never the native one", async (_name, rejection, message) => {
    const { bridge } = start();
    find('[data-export-format="pdf"]').click();
    await bridge.reject(rejection);

    expect(status().textContent).toBe("Export impossible.");
    expect(status().hasAttribute("title")).toBe(false);
    expect(dialogText()).toEqual({ title: "Export impossible.", message });
    expect(exportButtons().every((button) => button.disabled)).toBe(true);
    clickDialog("Compris");
    await settle();
    expect(exportButtons().some((button) => button.disabled)).toBe(false);
  });

  it("runs one export at a time: a second click or the format question while busy does nothing", async () => {
    const { bridge, panel } = start();
    find('[data-export-format="pdf"]').click();
    find('[data-export-format="docx"]').click();
    await panel.export("docx");
    find("[data-export-open]").click();
    await panel.chooseFormat();
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    expect(dialogOpen()).toBe(false);

    await bridge.answer(null);
    find('[data-export-format="docx"]').click();
    expect(bridge.requests.map((request) => request.format)).toEqual(["pdf", "docx"]);
  });

  it.each([
    ["Exporter en PDF", "pdf"],
    ["Exporter en DOCX", "docx"],
  ])("the sidebar button asks for the format; %s exports as %s", async (label, format) => {
    const { bridge } = start();
    find("[data-export-open]").click();
    expect(dialogText()).toEqual({ title: "Exporter", message: "Choisissez le format de la copie à créer." });
    expect(dialogButtons().map((button) => [button.textContent, button.className])).toEqual([
      ["Annuler", "dialog-action is-neutral"],
      ["Exporter en PDF", "dialog-action is-primary"],
      ["Exporter en DOCX", "dialog-action is-primary"],
    ]);
    clickDialog(label);
    await settle();
    expect(bridge.requests.map((request) => request.format)).toEqual([format]);
  });

  it.each([
    ["Annuler", () => clickDialog("Annuler")],
    ["Escape", () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))],
  ])("%s in the format question does nothing", async (_name, dismiss) => {
    const { bridge } = start();
    find("[data-export-open]").click();
    dismiss();
    await settle();
    expect(dialogOpen()).toBe(false);
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(status().textContent).toBe("");
    expect(exportButtons().some((button) => button.disabled)).toBe(false);
  });

  it("the format question starts the PDF engine in the editor's look while the user chooses; a failed start shows nothing", async () => {
    const prepare = vi.fn(async () => {
      throw "no engine";
    });
    const { bridge, panel } = start(prepare);
    find("[data-export-open]").click();
    expect(prepare).toHaveBeenCalledWith(panel.readCurrentStyle());
    await settle();
    expect(dialogText().title).toBe("Exporter");
    clickDialog("Exporter en PDF");
    await settle();
    expect(bridge.requests.map((request) => request.format)).toEqual(["pdf"]);
    expect(prepare).toHaveBeenCalledTimes(1);
  });

  it("sends the default request to export_document through the bridge", async () => {
    const postMessage = vi.fn(async (_message: string) => JSON.stringify({ ok: null }));
    window.webkit = { messageHandlers: { talvo: { postMessage } } };
    try {
      const panel = new ExportPanel(new DocumentStore(), new AppDialog(app), { root: app });
      panel.initialize();
      await panel.export("pdf");
      const message = JSON.parse(postMessage.mock.calls[0][0]);
      expect(message).toMatchObject({ kind: "command", name: "export_document", args: { request: { format: "pdf", sourceName: "Sans titre.md", content: "", locale: "fr" } } });
      expect(Object.keys(message.args.request.style)).toEqual(["fontKind", "fontSize", "lineHeight", "textColor"]);
      expect(status().textContent).toBe("Export annulé.");
      find("[data-export-open]").click();
      expect(JSON.parse(postMessage.mock.calls[1][0])).toEqual({ kind: "command", name: "prepare_pdf_export", args: { style: message.args.request.style } });
    } finally {
      delete window.webkit;
    }
  });

  it.each(["[data-document-export]", "[data-export-status]", "[data-export-open]", "[data-export-format]", "[data-document-editor]"])(
    "stops the start-up without %s",
    (selector) => {
      for (const element of app.querySelectorAll(selector)) element.remove();
      expect(() => new ExportPanel(new DocumentStore(), new AppDialog(app), { root: app })).toThrow(`Élément d’export introuvable : ${selector}`);
    },
  );
});
