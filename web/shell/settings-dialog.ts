// The settings dialog: the language choice, the feedback e-mail, and the about page with the
// version information and the maker's links. The only part of the page that hands something
// to another application.
import links from "../../config/links.json";
import type { AppDialog } from "./app-dialog";
import { invoke, platform } from "./bridge";
import { isKey } from "./keys";
import { currentLocale, onLocaleChange, setLocale, translate } from "./locale";
import { requireElement } from "./elements";
import { focusedElement, keepTabInside, restoreFocus } from "./focus";

/** What `get_app_info` answers. */
export interface AppInfo {
  os: string;
  arch: string;
}

/** The outside facilities the dialog uses. */
export interface SettingsPlatform {
  appVersion(): Promise<string>;
  frameworkVersion(): Promise<string>;
  appInfo(): Promise<AppInfo>;
  /** Hands a web page or a `mailto:` link to the system's default handler. */
  openUrl(url: string): Promise<unknown>;
  writeClipboard(text: string): Promise<void>;
}

const UNKNOWN = "—";
const FRAMEWORK_NAME = "WebKitGTK";
const MISSING_MESSAGE = "Élément de paramètres introuvable : ";

const defaultPlatform: SettingsPlatform = {
  appVersion: () => platform.appVersion(),
  frameworkVersion: () => platform.platformVersion(),
  appInfo: () => invoke<AppInfo>("get_app_info"),
  openUrl: (url) => platform.openUrl(url),
  writeClipboard: async (text) => {
    if (!navigator.clipboard) throw new Error("clipboard unavailable");
    await navigator.clipboard.writeText(text);
  },
};

/** The settings dialog and its about page. */
export class SettingsDialog {
  private readonly backdrop: HTMLElement;
  private readonly settingsView: HTMLElement;
  private readonly aboutView: HTMLElement;
  private readonly versionElement: HTMLElement;
  private readonly systemElement: HTMLElement;
  private readonly frameworkElement: HTMLElement;
  private readonly copyStatus: HTMLElement;
  private readonly localeButtons: HTMLElement[];
  private opener: HTMLElement | null = null;
  private version = UNKNOWN;
  private frameworkVersion = UNKNOWN;
  // Until the program answers, the system is unknown: naming one would state something false.
  private appInfo: AppInfo = { os: UNKNOWN, arch: UNKNOWN };

  constructor(
    private readonly dialog: AppDialog,
    private readonly root: ParentNode = document,
    private readonly services: SettingsPlatform = defaultPlatform,
  ) {
    this.backdrop = requireElement(this.root, "[data-settings-dialog]", MISSING_MESSAGE);
    this.settingsView = requireElement(this.root, '[data-settings-view="settings"]', MISSING_MESSAGE);
    this.aboutView = requireElement(this.root, '[data-settings-view="about"]', MISSING_MESSAGE);
    this.versionElement = requireElement(this.root, "[data-about-version]", MISSING_MESSAGE);
    this.systemElement = requireElement(this.root, "[data-about-system]", MISSING_MESSAGE);
    this.frameworkElement = requireElement(this.root, "[data-about-framework]", MISSING_MESSAGE);
    this.copyStatus = requireElement(this.root, "[data-about-copy-status]", MISSING_MESSAGE);
    this.localeButtons = Array.from(root.querySelectorAll<HTMLElement>("[data-locale-option]"));
  }

  /** Wires the controls and keys, follows the language, renders and asks for the version information. */
  initialize(): void {
    const actions: ReadonlyArray<[string, () => unknown]> = [
      ["[data-settings-open]", () => this.open()],
      ["[data-settings-close]", () => this.close()],
      ["[data-about-open]", () => this.showAbout()],
      ["[data-about-back]", () => this.showSettings()],
      ["[data-about-copy]", () => this.copyInfo()],
      ["[data-about-licenses]", () => this.showLicenses()],
      ["[data-about-privacy]", () => this.openPrivacyPolicy()],
      ["[data-about-support]", () => this.contactSupport()],
      ["[data-feedback-email]", () => this.sendFeedback()],
    ];
    for (const [selector, action] of actions) this.root.querySelector(selector)?.addEventListener("click", () => void action());

    const studioLink = this.root.querySelector<HTMLAnchorElement>("[data-about-studio-url]");
    if (studioLink) {
      studioLink.href = links.studioWebsiteUrl;
      studioLink.textContent = links.studioWebsiteUrl;
      studioLink.addEventListener("click", (event) => {
        event.preventDefault();
        void this.openStudioWebsite();
      });
    }
    for (const button of this.localeButtons) {
      button.addEventListener("click", () => setLocale(button.dataset.localeOption));
    }
    this.backdrop.addEventListener("click", (event) => {
      if (event.target === this.backdrop) this.close();
    });
    document.addEventListener("keydown", (event) => {
      if (this.backdrop.hidden) return;
      if (isKey(event, "Escape")) {
        event.preventDefault();
        this.close();
      } else if (isKey(event, "Tab") && !this.dialog.isOpen) {
        // A message shown above keeps the key for itself.
        this.trapFocus(event);
      }
    });
    onLocaleChange(() => this.render());
    this.render();
    void this.loadInfo();
  }

  /** Shows the dialog on its settings view and focuses the current language. */
  open(): void {
    this.opener = focusedElement();
    this.showSettings();
    this.backdrop.hidden = false;
    setTimeout(() => {
      this.localeButtons.find((button) => button.dataset.localeOption === currentLocale())?.focus();
    }, 0);
  }

  /** Hides the dialog, empties the status line and gives the focus back. */
  close(): void {
    this.backdrop.hidden = true;
    this.copyStatus.textContent = "";
    restoreFocus(this.opener);
  }

  /** Shows the settings view. */
  showSettings(): void {
    this.settingsView.hidden = false;
    this.aboutView.hidden = true;
  }

  /** Shows the about page and focuses its back button. */
  showAbout(): void {
    this.settingsView.hidden = true;
    this.aboutView.hidden = false;
    setTimeout(() => this.aboutView.querySelector<HTMLElement>("button")?.focus(), 0);
  }

  /** Asks for the three pieces of version information; they replace the old ones only all together. */
  async loadInfo(): Promise<void> {
    try {
      const [version, frameworkVersion, appInfo] = await Promise.all([
        this.services.appVersion(),
        this.services.frameworkVersion(),
        this.services.appInfo(),
      ]);
      this.version = String(version);
      this.frameworkVersion = String(frameworkVersion);
      this.appInfo = { os: String(appInfo.os), arch: String(appInfo.arch) };
    } catch {
      // Keep what is shown: the about page says the information is unknown.
    }
    this.render();
  }

  /** Writes the language buttons' state and the about page's variable texts. */
  render(): void {
    const locale = currentLocale();
    for (const button of this.localeButtons) {
      const selected = button.dataset.localeOption === locale;
      button.classList.toggle("is-selected", selected);
      button.setAttribute("aria-checked", String(selected));
    }
    this.versionElement.textContent = translate("about.version", { version: this.version });
    this.systemElement.textContent = translate("about.system", { os: this.appInfo.os, arch: this.appInfo.arch });
    this.frameworkElement.textContent = translate("about.framework", { version: this.frameworkVersion });
    requireElement(this.root, "[data-about-year]", MISSING_MESSAGE).textContent = String(new Date().getFullYear());
  }

  /** Copies the version information; the status line tells whether it worked. */
  async copyInfo(): Promise<void> {
    const text = [
      `Talvo ${this.version}`,
      `${FRAMEWORK_NAME} ${this.frameworkVersion}`,
      `${this.appInfo.os} (${this.appInfo.arch})`,
    ].join("\n");
    try {
      await this.services.writeClipboard(text);
      this.copyStatus.textContent = translate("about.copied");
    } catch {
      this.copyStatus.textContent = translate("about.copyFailed");
    }
  }

  /** Shows the open-source licences message. */
  async showLicenses(): Promise<void> {
    await this.dialog.show({
      title: translate("about.licenses"),
      message: translate("about.licenseMessage"),
      actions: [{ id: "ok", label: translate("common.understood"), tone: "primary" }],
    });
  }

  /** Opens the maker's home page in the default browser. */
  openStudioWebsite(): Promise<void> {
    return this.openPage(links.studioWebsiteUrl);
  }

  /** Opens the product's privacy page in the default browser. */
  openPrivacyPolicy(): Promise<void> {
    return this.openPage(links.privacyPolicyUrl);
  }

  /** Opens a new support e-mail to the maker. */
  contactSupport(): Promise<void> {
    return this.sendMail((version) => buildSupportMailto(version));
  }

  /** Opens a new feedback e-mail to the maker, with the form of the feedback body. */
  sendFeedback(): Promise<void> {
    return this.sendMail((version) => buildFeedbackMailto(version, this.appInfo));
  }

  /** Keeps Tab and Shift+Tab inside the shown view of the dialog. */
  trapFocus(event: KeyboardEvent): void {
    keepTabInside(this.backdrop, event);
  }

  private async openPage(url: string): Promise<void> {
    try {
      await this.services.openUrl(url);
    } catch {
      this.copyStatus.textContent = translate("about.websiteFailed");
    }
  }

  private async sendMail(build: (version: string) => string): Promise<void> {
    try {
      if (this.version === UNKNOWN) this.version = String(await this.services.appVersion());
      await this.services.openUrl(build(this.version));
    } catch {
      await this.dialog.showError(translate("feedback.errorTitle"), translate("feedback.errorMessage"));
    }
  }

}

/** The feedback e-mail in the current language: subject and the form of its body. */
export function buildFeedbackMailto(version: string, system: AppInfo): string {
  const body = [
    translate("feedback.emailType"),
    translate("feedback.emailTypeOptions"),
    "",
    translate("feedback.emailDescription"),
    "",
    translate("feedback.emailSteps"),
    "",
    translate("feedback.emailExpected"),
    "",
    translate("feedback.emailAppVersion"),
    version,
    "",
    translate("feedback.emailWindowsVersion", { os: system.os, arch: system.arch }),
    "",
  ].join("\r\n");
  const subject = translate("feedback.emailSubject", { version });
  return `mailto:${links.feedbackEmailAddress}?subject=${encodeMailPart(subject)}&body=${encodeMailPart(body)}`;
}

/** The support e-mail: a French subject whatever the language, no body. */
export function buildSupportMailto(version: string): string {
  return `mailto:${links.feedbackEmailAddress}?subject=${encodeMailPart(`Retour Talvo — version ${version}`)}`;
}

// Percent-encoding of RFC 3986 that leaves letters, digits and - _ . ! ~ * ' ( ) as they are,
// which is exactly what encodeURIComponent does.
function encodeMailPart(text: string): string {
  return encodeURIComponent(text);
}
