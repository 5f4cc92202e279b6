// @vitest-environment node
import { describe, expect, it } from "vitest";

// The page's folders, lowest first. A module may import from its own folder and from folders
// of a lower layer only: the shared base knows no feature, the features know no composition
// root, and the library and the export know nothing of each other.
const LAYERS: Readonly<Record<string, number>> = { shell: 0, editor: 1, library: 2, export: 2, app: 3 };

const modules = import.meta.glob<string>(["./*/**/*.ts", "!./**/*.test.ts", "!./node_modules/**", "!./dist/**"], {
  base: "../",
  query: "?raw",
  import: "default",
  eager: true,
});
/** The source of every module but the tests, by its path from the page folder ("shell/locale.ts"). */
const sources = Object.fromEntries(Object.entries(modules).map(([key, source]) => [key.replace(/^\.\//, ""), source]));

const IMPORT_LINE = /^\s*(?:import|export)\b[^;]*?\bfrom\s*["']([^"']+)["']|^\s*import\s*["']([^"']+)["']|\bimport\s*\(\s*["']([^"']+)["']\s*\)/gm;

const ASSET = /\.(?:css|json|svg|png|webp)$/;

/** Every import of `source` (a module at `path`, relative to the page folder) that breaks the layers. */
function layerViolations(path: string, source: string): string[] {
  const from = path.split("/")[0];
  if (!(from in LAYERS)) return [`${path}: the folder ${from} has no layer`];
  const found: string[] = [];
  for (const match of source.matchAll(IMPORT_LINE)) {
    const specifier = match[1] ?? match[2] ?? match[3];
    // Stylesheets and data import nothing, so they close no circle.
    if (!specifier.startsWith(".") || ASSET.test(specifier)) continue;
    const target = resolve(path, specifier);
    if (target === null) continue;
    const to = target.split("/")[0];
    if (to === from) continue;
    if (!(to in LAYERS) || LAYERS[to] >= LAYERS[from]) found.push(`${path} imports ${specifier}`);
  }
  return found;
}

/** `specifier` seen from the module at `path`, relative to the page folder; null outside it. */
function resolve(path: string, specifier: string): string | null {
  const parts = path.split("/").slice(0, -1);
  for (const part of specifier.split("/")) {
    if (part === "..") {
      if (parts.length === 0) return null;
      parts.pop();
    } else if (part !== ".") {
      parts.push(part);
    }
  }
  return parts.length > 1 ? parts.join("/") : null;
}

describe("the page's import layers", () => {
  it("reads the modules of every folder", () => {
    const folders = new Set(Object.keys(sources).map((key) => key.split("/")[0]));
    expect([...folders].sort()).toEqual(Object.keys(LAYERS).sort());
  });

  it("has no module importing upward or sideways", () => {
    const violations = Object.entries(sources).flatMap(([key, source]) => layerViolations(key, source));
    expect(violations).toEqual([]);
  });

  it.each([
    ["shell/theme.ts", 'import { DocumentStore } from "../editor/document-store";', false],
    ["shell/locale.ts", 'export { appShellMarkup } from "../app/app-shell-markup";', false],
    ["editor/templates.ts", 'import type {\n  LibraryDocument,\n} from "../library/library-records";', false],
    ["library/library-view.ts", 'import { exportCardMarkup } from "../export/export-card-markup";', false],
    ["export/export-panel.ts", 'const later = import("../library/library-view");', false],
    ["editor/genres.ts", 'import "../app/main";', false],
    ["editor/genres.ts", 'import { x } from "./templates/x";', true],
    ["library/library-view.ts", 'import { DocumentStore } from "../editor/document-store";', true],
    ["export/export-panel.ts", 'import { invoke } from "../shell/bridge";', true],
    ["app/bootstrap.ts", 'import { LibraryView } from "../library/library-view";', true],
    ["shell/settings-dialog.ts", 'import links from "../../config/links.json";', true],
    ["shell/markup.ts", 'import { EditorView } from "@codemirror/view";', true],
    ["app/main.ts", 'import "../styles/main.css";', true],
  ])("judges %s with %j (allowed: %s)", (path, source, allowed) => {
    expect(layerViolations(path, source).length === 0).toBe(allowed);
  });
});
