// The page's settings live in the webview's local storage, which may be missing, full or
// refused: every read here falls back and every write is best effort.

/** Where the settings are kept; the page's local storage by default. */
export type StorageSource = () => Storage;

/** The page's own local storage. */
export const pageStorage: StorageSource = () => window.localStorage;

/** The stored text of `key`; null when there is none or storage cannot be read. */
export function readStored(key: string, storage: StorageSource = pageStorage): string | null {
  try {
    return storage().getItem(key);
  } catch {
    return null;
  }
}

/** The stored JSON value of `key`; undefined when there is none, it cannot be read or it is not JSON. */
export function readStoredJson(key: string, storage: StorageSource = pageStorage): unknown {
  const raw = readStored(key, storage);
  if (!raw) return undefined;
  try {
    return JSON.parse(raw) as unknown;
  } catch {
    return undefined;
  }
}

/** Stores `value` under `key`; a refused write is ignored, so the value holds for this run only. */
export function writeStored(key: string, value: string, storage: StorageSource = pageStorage): void {
  try {
    storage().setItem(key, value);
  } catch {
    // Nothing more can be done: the caller keeps the value in memory.
  }
}

/** Stores `value` under `key` as JSON, read back by `readStoredJson`; a refused write is ignored. */
export function writeStoredJson(key: string, value: unknown, storage: StorageSource = pageStorage): void {
  writeStored(key, JSON.stringify(value), storage);
}

/** Removes `key`; false when storage refused. */
export function removeStored(key: string, storage: StorageSource = pageStorage): boolean {
  try {
    storage().removeItem(key);
    return true;
  } catch {
    return false;
  }
}
