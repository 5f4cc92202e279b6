// The page's only door to the native program. Every message is one JSON text
// {"kind","name","args"} posted to the `talvo` handler; every reply is one JSON
// text {"ok":…} or {"err":…}, and `err` is passed on exactly as the command shaped it.
// A long message goes in parts, each its own message {"kind":"part","name",
// "args":{"id","index","count","text"}}: the web engine copies a posted text on the
// window's thread, and many small copies hold the window far less than one large.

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

/** The longest message, in UTF-16 code units, posted whole; a longer one goes in parts of at most this. */
export const PART_LENGTH = 1024 * 1024;

type Reply<T> = { ok: T } | { err: unknown };

function handler(): TalvoHandler | undefined {
  return window.webkit?.messageHandlers?.talvo;
}

function readReply<T>(raw: unknown): Reply<T> {
  let reply: unknown;
  try {
    reply = typeof raw === "string" ? JSON.parse(raw) : raw;
  } catch {
    throw BRIDGE_UNAVAILABLE;
  }
  if (reply !== null && typeof reply === "object" && ("ok" in reply || "err" in reply)) return reply as Reply<T>;
  throw BRIDGE_UNAVAILABLE;
}

/** Where `text` is cut into parts: never between the two halves of a surrogate pair. */
function partEnds(text: string): number[] {
  const ends: number[] = [];
  for (let start = 0; start < text.length; ) {
    let end = Math.min(start + PART_LENGTH, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end--;
    ends.push(end);
    start = end;
  }
  return ends;
}

let lastPartedId = 0;
// One message in parts at a time: the program assembles only one.
let partedTurn: Promise<unknown> = Promise.resolve();

async function postParts(talvo: TalvoHandler, name: string, text: string): Promise<unknown> {
  const id = ++lastPartedId;
  const ends = partEnds(text);
  let start = 0;
  for (let index = 0; ; index++) {
    const args = { id, index, count: ends.length, text: text.slice(start, ends[index]) };
    const raw = await talvo.postMessage(JSON.stringify({ kind: "part", name, args }));
    if (index === ends.length - 1) return raw;
    const reply = readReply<unknown>(raw);
    if (!("ok" in reply)) return raw; // refused: the message ends here
    if (reply.ok !== null) throw BRIDGE_UNAVAILABLE;
    start = ends[index];
  }
}

/**
 * The program's answers to the page's first commands, given ahead in the page itself (a data
 * block, "talvo-answers"): each is taken once, by the first call of its command without
 * arguments. Any other command may change what they answer, so once one is sent they are let go.
 */
const answeredAhead = readAnswersAhead();

function readAnswersAhead(): Map<string, unknown> {
  const block = document.getElementById("talvo-answers");
  block?.remove();
  try {
    const answers: unknown = JSON.parse(block?.textContent ?? "null");
    if (answers !== null && typeof answers === "object") return new Map(Object.entries(answers));
  } catch {
    // Unreadable: every command is asked.
  }
  return new Map();
}

function takeAnsweredAhead(kind: Kind, name: string, args: unknown): unknown {
  if (kind !== "command" || answeredAhead.size === 0) return undefined;
  const answer = answeredAhead.get(name);
  const bare = args !== null && typeof args === "object" && Object.keys(args).length === 0;
  if (answer === undefined || !bare) {
    answeredAhead.clear();
    return undefined;
  }
  answeredAhead.delete(name);
  return answer;
}

async function post<T>(kind: Kind, name: string, args: unknown): Promise<T> {
  const ahead = takeAnsweredAhead(kind, name, args);
  if (ahead !== undefined) {
    const reply = readReply<T>(ahead);
    if ("ok" in reply) return reply.ok;
    throw reply.err;
  }
  const talvo = handler();
  if (!talvo) throw BRIDGE_UNAVAILABLE;
  const text = JSON.stringify({ kind, name, args });
  let raw: unknown;
  if (text.length <= PART_LENGTH) {
    raw = await talvo.postMessage(text);
  } else {
    const posted = partedTurn.then(() => postParts(talvo, name, text));
    partedTurn = posted.catch(() => undefined);
    raw = await posted;
  }
  const reply = readReply<T>(raw);
  if ("ok" in reply) return reply.ok;
  throw reply.err;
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
