// The PDF copy as a reader sees it: the corpus documents and a table with an over-long token
// exported through the real bridge in the dark theme's reading colour, then read back with
// pdftotext (which words came apart) and pdftoppm (the ink's contrast, the margins' emptiness).
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type App, findCorpus, launch } from "./harness";
import { decodePng, type Pixels } from "./png-pixels";

const corpus = findCorpus();
const DARK_THEME_INK = "#e9e6e1";
// The margins are looked at on every page, coarsely; the ink on the first pages, finely
// enough for the letters' strokes to show their own colour.
const MARGIN_DPI = 36;
const INK_DPI = 150;
const INK_PAGES = 2;

const token = `https://exemple.test/${"0a1b2c3d4e5f6789".repeat(30)}`.slice(0, 400);
const tokenTable = `# Jetons\n\n| ${token} | deuxième colonne |\n|---|---|\n| court | fin du tableau |\n\nAprès le tableau.\n`;

interface Case {
  name: string;
  markdown: () => string;
  /** Words that must print whole: each occurrence on one line. */
  whole: string[];
  /** Text that must be printed in full (white space aside). */
  present?: string[];
  /** Pages to look at (all when absent). */
  lastPage?: number;
}

const cases: Case[] = [
  { name: "token-table", markdown: () => tokenTable, whole: ["deuxième", "colonne", "fin", "tableau", "court"], present: [token] },
  ...(corpus
    ? [
        {
          name: "small",
          markdown: () => readFileSync(join(corpus, "small-pip-dependency-resolution.md"), "utf8"),
          whole: ["Operator", "Description", "Example"],
        },
        {
          name: "manual",
          markdown: () => readFileSync(join(corpus, "medium-node18-fs.md"), "utf8"),
          whole: ["ArrayBufferView", "R_OK", "COPYFILE_EXCL", "O_NOFOLLOW", "UV_FS_O_FILEMAP"],
        },
        { name: "novel", markdown: () => readFileSync(join(corpus, "large-emma.md"), "utf8"), whole: [], lastPage: 4 },
      ]
    : []),
];

function occurrences(text: string, word: string): number {
  return text.split(word).length - 1;
}

/** The pages of a PDF as pixels, at `dpi`, up to `lastPage` (all when absent). */
function pages(pdf: string, dpi: number, lastPage?: number): Pixels[] {
  const folder = `${pdf}.${dpi}`;
  mkdirSync(folder);
  execFileSync("pdftoppm", ["-r", String(dpi), "-png", ...(lastPage ? ["-l", String(lastPage)] : []), pdf, join(folder, "p")]);
  return readdirSync(folder)
    .sort()
    .map((name) => decodePng(readFileSync(join(folder, name)).toString("base64")));
}

const linear = Array.from({ length: 256 }, (_, v) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4));

/** WCAG relative luminance of one pixel. */
function luminance(rgba: Uint8Array, at: number): number {
  return 0.2126 * linear[rgba[at]] + 0.7152 * linear[rgba[at + 1]] + 0.0722 * linear[rgba[at + 2]];
}

describe("a PDF copy on paper", () => {
  let app: App;
  let folder: string;
  const printed = new Map<string, string>();

  beforeAll(async () => {
    app = await launch();
    folder = join(realpathSync(app.dirs.root), "exports");
    mkdirSync(folder);
    for (const c of cases) {
      const path = join(folder, `${c.name}.pdf`);
      app.scriptDialogs([path]);
      const style = { fontKind: "serif", fontSize: 13.5, lineHeight: 1.7, textColor: DARK_THEME_INK };
      const answer = await app.invoke("export_document", {
        request: { format: "pdf", sourceName: `${c.name}.md`, content: c.markdown(), style, locale: "fr" },
      });
      expect(answer, c.name).toEqual({ ok: { path, name: `${c.name}.pdf` } });
      printed.set(c.name, path);
    }
  }, 240000);
  afterAll(async () => {
    await app?.close();
  });

  it.each(cases)("$name: short words in tables stay whole and long ones are all there", (c) => {
    const text = execFileSync("pdftotext", ["-raw", "-enc", "UTF-8", printed.get(c.name) ?? "", "-"], { encoding: "utf8" });
    const joined = text.replace(/\s+/g, "");
    for (const word of c.whole) {
      expect(occurrences(joined, word), word).toBeGreaterThan(0);
      // A word that came apart is whole only once the lines are joined.
      expect(occurrences(text, word), word).toBe(occurrences(joined, word));
    }
    for (const whole of c.present ?? []) expect(joined).toContain(whole);
  });

  it.each(cases)("$name: the ink reads on white and nothing goes past the margins", (c) => {
    const pdf = printed.get(c.name) ?? "";
    let inMargin: string | null = null;
    pages(pdf, MARGIN_DPI, c.lastPage).forEach((page, index) => {
      const margin = (20 / 25.4) * MARGIN_DPI;
      for (let y = 0; y < page.height; y++) {
        for (let x = 0; x < page.width; x++) {
          const outside = x < margin - 1 || x > page.width - margin || y < margin - 1 || y > page.height - margin;
          if (outside && luminance(page.rgba, (y * page.width + x) * 4) < 0.95) inMargin ??= `page ${index + 1} at ${x},${y}`;
        }
      }
    });
    expect(inMargin).toBeNull();

    // Of the pixels clearly darker than the paper (the code blocks' tint, the table rules and
    // the letters' grey edges aside), a good share must read on white at 4.5:1.
    let ink = 0;
    let dark = 0;
    for (const page of pages(pdf, INK_DPI, INK_PAGES)) {
      for (let at = 0; at < page.rgba.length; at += 4) {
        const l = luminance(page.rgba, at);
        if (l < 0.85) ink++;
        if (1.05 / (l + 0.05) >= 4.5) dark++;
      }
    }
    expect(ink).toBeGreaterThan(0);
    expect(dark / ink, c.name).toBeGreaterThan(0.3);
  });
});
