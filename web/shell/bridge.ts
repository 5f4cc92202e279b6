// The page's only door to the native program. Every message is one JSON text
// {"kind","name","args"} posted to the `talvo` handler; every reply is one JSON
// text {"ok":…} or {"err":…}, and `err` is passed on exactly as the command shaped it.

type Kind = "command" | "platform";

interface TalvoHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { talvo?: TalvoHandler } };
    __talvoPlatformEvent?: (name: string) => void;
  }
}

/** Rejection used when the bridge itself is missing or answers something unreadable. */
export const BRIDGE_UNAVAILABLE = "bridge unavailable";

function handler(): TalvoHandler | undefined {
  return window.webkit?.messageHandlers?.talvo;
}

async function post<T>(kind: Kind, name: string, args: unknown): Promise<T> {
  const talvo = handler();
  if (!talvo) throw BRIDGE_UNAVAILABLE;
  const raw = await talvo.postMessage(JSON.stringify({ kind, name, args }));
  let reply: unknown;
  try {
    reply = typeof raw === "string" ? JSON.parse(raw) : raw;
  } catch {
    throw BRIDGE_UNAVAILABLE;
  }
  if (reply !== null && typeof reply === "object") {
    if ("ok" in reply) return (reply as { ok: T }).ok;
    if ("err" in reply) throw (reply as { err: unknown }).err;
  }
  throw BRIDGE_UNAVAILABLE;
}

/** Calls one of the program's own commands; rejects with the command's error value unchanged. */
export function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return post<T>("command", name, args);
}

const closeListeners: Array<() => void> = [];

window.__talvoPlatformEvent = (name: string) => {
  if (name !== "close-requested") return;
  for (const listener of [...closeListeners]) {
    try {
      listener();
    } catch (error) {
      console.error(error);
    }
  }
};

/** The window and application calls the page may make. */
export const platform = {
  appVersion: () => post<string>("platform", "app_version", {}),
  platformVersion: () => post<string>("platform", "platform_version", {}),
  setTitle: (title: string) => post<null>("platform", "set_title", { title }),
  destroy: () => post<null>("platform", "destroy", {}),
  openUrl: (url: string) => post<null>("platform", "open_url", { url }),
  /** The spell checker's language for the editable text: "fr" or "en". */
  setSpellCheckingLanguage: (locale: string) => post<null>("platform", "set_spell_checking_language", { locale }),

  /**
   * Holds the window's close request and calls `listener` instead; the listener
   * closes the window with `destroy()` once it is done. Resolves to the function
   * that stops listening.
   */
  async onCloseRequested(listener: () => void): Promise<() => Promise<void>> {
    closeListeners.push(listener);
    if (closeListeners.length === 1) await post<null>("platform", "listen_close", {});
    return async () => {
      const at = closeListeners.indexOf(listener);
      if (at < 0) return;
      closeListeners.splice(at, 1);
      if (closeListeners.length === 0) await post<null>("platform", "unlisten_close", {});
    };
  },
};
