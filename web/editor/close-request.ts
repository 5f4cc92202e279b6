// The window's close request: closes at once when nothing is unsaved, else asks whether to
// save, keep the text as the recovery draft, or stay.
import { cancelAction, type AppDialog } from "../shell/app-dialog";
import { isolate } from "../shell/bidi";
import { translate } from "../shell/locale";
import type { DocumentStore } from "./document-store";
import type { RecoveryDraftStore } from "./recovery-draft";

/** The window calls the workspace makes; the real platform by default. */
export interface WindowControl {
  onCloseRequested(listener: () => void): Promise<unknown>;
  destroy(): Promise<unknown>;
}

/** What the close request needs from the workspace around it. */
export interface CloseRequestHost {
  /** True while a file operation runs: the window stays open. */
  isBusy(): boolean;
  /** The workspace's save; true only when the document was stored. */
  save(): Promise<boolean>;
  /** Shows a failure under the title of `titleKey`. */
  showFileError(titleKey: string, error: unknown): Promise<void>;
}

/** Answers the window's close requests; one instance lives with the workspace. */
export class CloseRequest {
  /** Set just before the window is destroyed, cleared only when destruction fails. */
  private closing = false;

  constructor(
    private readonly store: DocumentStore,
    private readonly dialog: AppDialog,
    private readonly drafts: RecoveryDraftStore,
    private readonly window: WindowControl,
    private readonly host: CloseRequestHost,
  ) {}

  /** Registers the listener of the close request; completes once it is registered. */
  listen(): Promise<unknown> {
    return this.window.onCloseRequested(() => void this.onCloseRequested());
  }

  private async onCloseRequested(): Promise<void> {
    if (this.closing || !this.store.isDirty) {
      await this.closeWindow();
      return;
    }
    if (this.host.isBusy()) {
      await this.dialog.showError(translate("dialog.operationInProgress"), translate("dialog.operationMessage"));
      return;
    }
    if (await this.resolveCloseRequest()) await this.closeWindow();
  }

  private async resolveCloseRequest(): Promise<boolean> {
    const generation = this.store.generation;
    const answer = await this.dialog.show({
      title: translate("dialog.unsavedTitle"),
      message: translate("dialog.closeMessage", { name: isolate(this.store.current.name) }),
      actions: [
        cancelAction(),
        { id: "recover", label: translate("dialog.closeWithoutSaving"), tone: "danger" },
        { id: "save", label: translate("dialog.save"), tone: "primary" },
      ],
    });
    // The answer was given for the document the question named: another one open by now
    // keeps the window open, to be asked about at the next close request.
    if (this.store.generation !== generation) return false;
    if (answer === "save") return (await this.host.save()) && !this.store.isDirty;
    if (answer !== "recover") return false;
    try {
      this.drafts.save(this.store.current);
      return true;
    } catch (error) {
      await this.host.showFileError("error.recoveryFailed", error);
      return false;
    }
  }

  private async closeWindow(): Promise<void> {
    this.closing = true;
    try {
      await this.window.destroy();
    } catch (error) {
      this.closing = false;
      await this.host.showFileError("error.closeApp", error);
    }
  }
}
