// The page's one general-purpose modal dialog: confirmations, prompts, errors and results.
import { requireElement } from "./elements";
import { setTextWithIsolates } from "./bidi";
import { translate } from "./locale";
import { isKey } from "./keys";
import { focusedElement, keepTabInside, restoreFocus } from "./focus";

/** One button of a dialog request. */
export interface DialogAction {
  id: string;
  label: string;
  tone?: "neutral" | "primary" | "danger";
}

/** The Cancel button of a request: "cancel" is also what Escape and a newer request answer. */
export function cancelAction(): DialogAction {
  return { id: "cancel", label: translate("common.cancel"), tone: "neutral" };
}

/** What a caller asks the dialog to show. */
export interface DialogRequest {
  title: string;
  message: string;
  input?: { label: string; value: string; maxLength?: number };
  actions: DialogAction[];
}

/** What `prompt` asks for. */
export interface PromptRequest {
  title: string;
  message: string;
  label: string;
  value: string;
  confirmLabel: string;
}

interface OpenRequest {
  hasInput: boolean;
  /** Where the focus was when the dialog opened; it goes back there once the dialog closes. */
  opener: HTMLElement | null;
  /** Answers the request; `replaced` when a newer request takes the dialog over. */
  answer: (id: string, replaced?: boolean) => void;
}

interface Answer {
  id: string;
  /** The field's text at the moment of the answer. */
  text: string;
}

const DEFAULT_MAX_LENGTH = 255;
const MISSING_MESSAGE = "Élément de dialogue introuvable : ";

/**
 * Shows one request at a time; a newer request answers the one it replaces with "cancel".
 * While open it keeps Tab inside; once answered it gives the focus back to where it was.
 */
export class AppDialog {
  private readonly backdrop: HTMLElement;
  private readonly title: HTMLElement;
  private readonly message: HTMLElement;
  private readonly inputField: HTMLElement;
  private readonly inputLabel: HTMLElement;
  private readonly input: HTMLInputElement;
  private readonly actions: HTMLElement;
  private open: OpenRequest | null = null;

  constructor(root: ParentNode = document) {
    const find = <T extends HTMLElement>(selector: string) => requireElement<T>(root, selector, MISSING_MESSAGE);
    this.backdrop = find("[data-app-dialog]");
    this.title = find("[data-dialog-title]");
    this.message = find("[data-dialog-message]");
    this.inputField = find("[data-dialog-input-field]");
    this.inputLabel = find("[data-dialog-input-label]");
    this.input = find<HTMLInputElement>("[data-dialog-input]");
    this.actions = find("[data-dialog-actions]");
    // The field often holds a document's title, in whatever script it is written.
    this.input.dir = "auto";
    document.addEventListener("keydown", (event) => this.onKeyDown(event));
  }

  /** Whether a request is shown. */
  get isOpen(): boolean {
    return this.open !== null;
  }

  /** Shows `request` and resolves with the chosen action's id, or "cancel" / "confirm" from the keys. */
  async show(request: DialogRequest): Promise<string> {
    return (await this.request(request)).id;
  }

  private request(request: DialogRequest): Promise<Answer> {
    const replaced = this.open;
    // A request that replaces another returns the focus to where the first one found it.
    const opener = replaced ? replaced.opener : focusedElement();
    replaced?.answer("cancel", true);
    this.title.textContent = request.title;
    setTextWithIsolates(this.message, request.message);
    if (request.input) {
      this.inputField.hidden = false;
      this.inputLabel.textContent = request.input.label;
      this.input.value = request.input.value;
      this.input.maxLength = request.input.maxLength ?? DEFAULT_MAX_LENGTH;
    } else {
      this.inputField.hidden = true;
    }
    this.actions.replaceChildren();
    this.backdrop.hidden = false;

    return new Promise<Answer>((resolve) => {
      const current: OpenRequest = {
        hasInput: request.input !== undefined,
        opener,
        answer: (id, replaced = false) => {
          if (this.open !== current) return;
          this.open = null;
          if (!replaced) {
            this.backdrop.hidden = true;
            restoreFocus(opener);
          }
          resolve({ id, text: this.input.value });
        },
      };
      this.open = current;
      request.actions.forEach((action, index) => {
        const button = document.createElement("button");
        button.type = "button";
        button.className = `dialog-action is-${action.tone ?? "neutral"}`;
        button.textContent = action.label;
        button.addEventListener("click", () => current.answer(action.id));
        this.actions.append(button);
        if (index === 0) {
          const target = current.hasInput ? this.input : button;
          setTimeout(() => {
            if (this.open === current) target.focus();
          }, 0);
        }
      });
    });
  }

  /** Shows an error with one acknowledgement button; resolves once it is dismissed. */
  async showError(title: string, message: string): Promise<void> {
    await this.show({
      title,
      message,
      actions: [{ id: "ok", label: translate("common.understood"), tone: "primary" }],
    });
  }

  /** Asks for a text; resolves with the field's text as typed, or null when not confirmed. */
  async prompt(request: PromptRequest): Promise<string | null> {
    const answer = await this.request({
      title: request.title,
      message: request.message,
      input: { label: request.label, value: request.value },
      actions: [
        cancelAction(),
        { id: "confirm", label: request.confirmLabel, tone: "primary" },
      ],
    });
    return answer.id === "confirm" ? answer.text : null;
  }

  private onKeyDown(event: KeyboardEvent): void {
    const open = this.open;
    if (!open) return;
    if (isKey(event, "Escape")) {
      open.answer("cancel");
    } else if (isKey(event, "Tab")) {
      keepTabInside(this.backdrop, event);
    } else if (isKey(event, "Enter") && open.hasInput && !isButton(event.target)) {
      event.preventDefault();
      open.answer("confirm");
    }
  }
}

function isButton(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest("button") !== null;
}
