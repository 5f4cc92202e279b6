import { beforeEach, describe, expect, it, vi } from "vitest";
import links from "../../config/links.json";
import { AppDialog } from "./app-dialog";
import { setLocale } from "./locale";
import { SettingsDialog, buildFeedbackMailto, buildSupportMailto, type SettingsPlatform } from "./settings-dialog";
import { mountLayoutParts } from "../app/layout-fixture";

let app: HTMLElement;
let services: { [K in keyof SettingsPlatform]: ReturnType<typeof vi.fn> };
const show = vi.fn(async () => "ok");
const showError = vi.fn(async () => {});
const dialog = { show, showError } as unknown as AppDialog;
const find = <T extends HTMLElement>(selector: string) => app.querySelector<T>(selector)!;
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const linux = { os: "linux", arch: "x86_64" };

async function start(): Promise<SettingsDialog> {
  const settings = new SettingsDialog(dialog, app, services as unknown as SettingsPlatform);
  settings.initialize();
  await settle();
  return settings;
}

function decode(url: string): { address: string; subject: string; body: string | null } {
  const [address, query] = url.slice("mailto:".length).split("?");
  const params = new Map(query.split("&").map((part) => part.split("=") as [string, string]));
  const body = params.get("body");
  return { address, subject: decodeURIComponent(params.get("subject")!), body: body === undefined ? null : decodeURIComponent(body) };
}

beforeEach(() => {
  vi.clearAllMocks();
  app = mountLayoutParts(".sidebar-settings", "[data-settings-dialog]");
  services = {
    appVersion: vi.fn(async () => "0.1.0"),
    frameworkVersion: vi.fn(async () => "2.50.1"),
    appInfo: vi.fn(async () => linux),
    openUrl: vi.fn(async () => null),
    writeClipboard: vi.fn(async () => {}),
  };
});

describe("e-mail links", () => {
  it("encodes the French feedback subject and body", () => {
    const url = buildFeedbackMailto("0.1.0", linux);
    expect(url.startsWith(`mailto:${links.feedbackEmailAddress}?subject=Retour%20Talvo%20%E2%80%94%20version%200.1.0&body=Type%20de%20retour%20%3A%0D%0ABug%20%2F%20Suggestion`)).toBe(true);
    const body = decode(url).body!;
    expect(body.endsWith("Système : linux (x86_64)\r\n")).toBe(true);
    const lines = body.split("\r\n");
    expect(lines).toHaveLength(14);
    expect(lines[10]).toBe("0.1.0");
  });

  it("leaves the RFC 3986 unreserved marks and encodes the rest", () => {
    const url = buildSupportMailto("1.0-beta_2.x!~*'()&=?#+ é");
    expect(url).toBe(`mailto:${links.feedbackEmailAddress}?subject=Retour%20Talvo%20%E2%80%94%20version%201.0-beta_2.x!~*'()%26%3D%3F%23%2B%20%C3%A9`);
  });

  it("writes the feedback in English but keeps the support subject French", () => {
    setLocale("en");
    expect(decode(buildFeedbackMailto("0.1.0", linux)).subject).toBe("Talvo feedback — version 0.1.0");
    expect(decode(buildFeedbackMailto("0.1.0", linux)).body!.split("\r\n")[12]).toBe("System: linux (x86_64)");
    expect(decode(buildSupportMailto("0.1.0"))).toEqual({ address: links.feedbackEmailAddress, subject: "Retour Talvo — version 0.1.0", body: null });
  });
});

describe("version information", () => {
  it("renders what the program answers", async () => {
    await start();
    expect(find("[data-about-version]").textContent).toBe("Version : 0.1.0");
    expect(find("[data-about-system]").textContent).toBe("Système : linux (x86_64)");
    expect(find("[data-about-framework]").textContent).toBe("WebKitGTK : 2.50.1");
    expect(find("[data-about-year]").textContent).toBe(String(new Date().getFullYear()));
    expect(find<HTMLAnchorElement>("[data-about-studio-url]").textContent).toBe(links.studioWebsiteUrl);
  });

  it("keeps all three unknown when one request fails, and copies the same values", async () => {
    services.frameworkVersion.mockRejectedValue("no");
    const settings = await start();
    expect(find("[data-about-version]").textContent).toBe("Version : —");
    expect(find("[data-about-system]").textContent).toBe("Système : — (—)");
    await settings.copyInfo();
    expect(services.writeClipboard).toHaveBeenCalledWith("Talvo —\nWebKitGTK —\n— (—)");
  });

  it("copies three lines and reports the clipboard's answer", async () => {
    const settings = await start();
    await settings.copyInfo();
    expect(services.writeClipboard).toHaveBeenCalledWith("Talvo 0.1.0\nWebKitGTK 2.50.1\nlinux (x86_64)");
    expect(find("[data-about-copy-status]").textContent).toBe("Informations copiées.");
    services.writeClipboard.mockRejectedValue(new Error("denied"));
    await settings.copyInfo();
    expect(find("[data-about-copy-status]").textContent).toBe("La copie n’est pas disponible sur cet appareil.");
  });
});

describe("outward actions", () => {
  it("opens the feedback e-mail through the URL opener", async () => {
    const settings = await start();
    await settings.sendFeedback();
    expect(services.openUrl).toHaveBeenCalledWith(buildFeedbackMailto("0.1.0", linux));
  });

  it("asks for the version again when it is unknown, and shows the error dialog when it cannot", async () => {
    services.appInfo.mockRejectedValue("no");
    const settings = await start();
    services.appVersion.mockResolvedValueOnce("0.1.0");
    await settings.contactSupport();
    expect(services.openUrl).toHaveBeenLastCalledWith(buildSupportMailto("0.1.0"));

    services.openUrl.mockRejectedValue("refused");
    await settings.sendFeedback();
    expect(showError).toHaveBeenCalledWith("Courriel non ouvert", expect.stringContaining("client courriel"));
  });

  it("opens the two pages and reports a failure in the status line", async () => {
    const settings = await start();
    find("[data-about-privacy]").click();
    const studio = new MouseEvent("click", { cancelable: true, bubbles: true });
    find("[data-about-studio-url]").dispatchEvent(studio);
    await settle();
    expect(studio.defaultPrevented).toBe(true);
    expect(services.openUrl.mock.calls).toEqual([[links.privacyPolicyUrl], [links.studioWebsiteUrl]]);
    services.openUrl.mockRejectedValue("refused");
    await settings.openPrivacyPolicy();
    expect(find("[data-about-copy-status]").textContent).toBe("Le site du studio n’a pas pu être ouvert.");
  });

  it("shows the licences", async () => {
    const settings = await start();
    await settings.showLicenses();
    expect(show).toHaveBeenCalledWith(expect.objectContaining({ title: "Licences open source", actions: [{ id: "ok", label: "Compris", tone: "primary" }] }));
  });
});

describe("dialog", () => {
  it("opens on the settings view even after the about page, and closes with Escape", async () => {
    await start();
    find("[data-settings-open]").click();
    find("[data-about-open]").click();
    expect(find('[data-settings-view="about"]').hidden).toBe(false);
    find("[data-about-copy]").click();
    await settle();
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", cancelable: true }));
    expect(find("[data-settings-dialog]").hidden).toBe(true);
    expect(find("[data-about-copy-status]").textContent).toBe("");
    find("[data-settings-open]").click();
    expect(find('[data-settings-view="settings"]').hidden).toBe(false);
    expect(find('[data-settings-view="about"]').hidden).toBe(true);
  });

  it("switches the language and marks the chosen button", async () => {
    await start();
    find('[data-locale-option="en"]').click();
    expect(find('[data-locale-option="en"]').getAttribute("aria-checked")).toBe("true");
    expect(find('[data-locale-option="fr"]').classList.contains("is-selected")).toBe(false);
    expect(find("[data-about-version]").textContent).toBe("Version: 0.1.0");
    setLocale("fr");
  });

  it("closes on a click on the backdrop but not inside the panel", async () => {
    await start();
    find("[data-settings-open]").click();
    find(".settings-dialog").click();
    expect(find("[data-settings-dialog]").hidden).toBe(false);
    find("[data-settings-dialog]").click();
    expect(find("[data-settings-dialog]").hidden).toBe(true);
  });

  // WebKitGTK sends Shift+Tab as key "Unidentified" with code "Tab".
  it.each([
    ["about", "[data-about-copy]", false, "Tab", "[data-settings-close]"],
    ["about", "[data-settings-close]", true, "Tab", "[data-about-copy]"],
    ["about", "[data-settings-close]", true, "Unidentified", "[data-about-copy]"],
    ["settings", "[data-settings-close]", true, "Tab", "[data-about-open]"],
    ["settings", "[data-settings-close]", true, "Unidentified", "[data-about-open]"],
    ["settings", "[data-about-open]", false, "Tab", "[data-settings-close]"],
    ["settings", "[data-settings-open]", true, "Unidentified", "[data-about-open]"],
    ["settings", "[data-settings-open]", false, "Tab", "[data-settings-close]"],
  ])("on the %s view, Tab from %s (shift %s, key %s) goes to %s", async (view, from, shift, key, to) => {
    await start();
    find("[data-settings-open]").click();
    if (view === "about") find("[data-about-open]").click();
    await settle();
    find(from).focus();
    const tab = new KeyboardEvent("keydown", { key, code: "Tab", shiftKey: shift, cancelable: true });
    document.dispatchEvent(tab);
    expect(tab.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(find(to));
  });

  it("leaves Tab to a message shown above it, and takes the focus back when it closes", async () => {
    app = mountLayoutParts(".sidebar-settings", "[data-settings-dialog]", "[data-app-dialog]");
    const messages = new AppDialog(app);
    const settings = new SettingsDialog(messages, app, services as unknown as SettingsPlatform);
    settings.initialize();
    await settle();
    find<HTMLElement>("[data-settings-open]").focus();
    find("[data-settings-open]").click();
    find("[data-about-open]").click();
    await settle();
    find<HTMLElement>("[data-about-licenses]").focus();
    const answered = settings.showLicenses();
    await settle();
    const ok = find<HTMLElement>("[data-dialog-actions] button");
    expect(document.activeElement).toBe(ok);
    const tab = new KeyboardEvent("keydown", { key: "Tab", code: "Tab", cancelable: true });
    document.dispatchEvent(tab);
    expect(document.activeElement).toBe(ok);
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", cancelable: true }));
    await answered;
    expect(find("[data-settings-dialog]").hidden).toBe(true);
    expect(document.activeElement).toBe(find("[data-settings-open]"));
  });

  it("needs its elements", () => {
    find("[data-about-framework]").remove();
    expect(() => new SettingsDialog(dialog, app)).toThrow("Élément de paramètres introuvable : [data-about-framework]");
  });
});
