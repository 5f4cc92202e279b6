// Writes a library of many documents into a data folder before the program starts, in the
// form the program itself keeps: index.json and one Markdown file per document.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

/** The id of document `n`: a lower-case UUID. */
export const fixtureId = (n) => `${n.toString(16).padStart(8, "0")}-0000-4000-8000-000000000000`;

const minute = 60000;
const first = Date.UTC(2026, 0, 1);

/**
 * Writes `count` documents into `dataHome` (the XDG data folder). Document n was updated n
 * minutes after the first one, so the newest is listed first; every fifth one was opened.
 * `title(n)` gives the titles (by default "Document n.md"). No document is the active one.
 */
export function writeLibrary(dataHome, count, title = (n) => `Document ${n}.md`) {
  const library = join(dataHome, "os.orvane.talvo", "library");
  const documents = join(library, "documents");
  mkdirSync(documents, { recursive: true, mode: 0o700 });
  const records = [];
  for (let n = 1; n <= count; n++) {
    const id = fixtureId(n);
    const at = new Date(first + n * minute).toISOString();
    records.push({
      id,
      projectId: null,
      title: title(n),
      fileName: `${id}.md`,
      templateType: n % 3 === 0 ? "novel" : null,
      createdAt: at,
      updatedAt: at,
      lastOpenedAt: n % 5 === 0 ? new Date(first + (count + n) * minute).toISOString() : null,
    });
    writeFileSync(join(documents, `${id}.md`), `# ${title(n)}\n\nTexte du document ${n}.\n`, { mode: 0o600 });
  }
  const index = { schemaVersion: 1, activeDocumentId: null, migrations: { recoveryDraftV1: null }, documents: records };
  writeFileSync(join(library, "index.json"), JSON.stringify(index, null, 2), { mode: 0o600 });
  return records;
}
