// The benchmark documents, cut from the real Markdown of the shared corpus at line ends.
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

// The corpus stands beside the repository unless the environment names it.
const repository = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const corpus = process.env.TALVO_CORPUS_DIR ?? resolve(repository, "../shared/corpus");
const read = (name: string) => readFileSync(`${corpus}/${name}`, "utf8");

function cut(text: string, bytes: number): string {
  const end = text.lastIndexOf("\n", bytes);
  return text.slice(0, end < 0 ? bytes : end + 1);
}

/** About 100 KB of a reference manual: headings, tables, code blocks and lists. */
export const document100k = (): string => cut(read("medium-node18-fs.md"), 100_000);

/** About 1 MB: a novel followed by part of the manual. */
export function document1m(): string {
  const novel = read("large-emma.md");
  return novel + cut(read("medium-node18-fs.md"), 1_000_000 - Buffer.byteLength(novel));
}

/** The same text with one character typed in the middle of a paragraph. */
export function typed(text: string, round: number): string {
  const at = text.indexOf(" ", Math.floor(text.length / 2));
  return `${text.slice(0, at)}${round % 2 === 0 ? "x" : "y"}${text.slice(at)}`;
}

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
