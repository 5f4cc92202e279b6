// Which faces of a font-family list the engine draws here. A named face the system does not
// have is looked up again, in vain, for every size, weight and style the page draws before
// the engine goes on to the next one; measured once, such a face can leave the list, and the
// page draws the same.

/** The families that name no face: the engine always draws them. */
const GENERIC_FAMILIES = new Set(["serif", "sans-serif", "monospace", "cursive", "fantasy", "math", "emoji", "fangsong"]);

/** The tokens of the stylesheet that hold the interface's lists. */
const FACE_TOKENS = ["--font-ui", "--font-editor", "--font-code"] as const;

const SAMPLE_TEXTS = ["mmmmmmmmmmlliWW", "Talvo 012345", "Écrire avec grâce"];

/** A family name as CSS reads it: quoted unless it is a single word of letters. */
export function cssFamilyName(name: string): string {
  return /^[A-Za-z]+$/.test(name) ? name : `"${name}"`;
}

/** A drawing context to measure text with; null when none can be had. */
export function measuringContext(): CanvasRenderingContext2D | null {
  try {
    return document.createElement("canvas").getContext("2d");
  } catch {
    return null;
  }
}

/**
 * True when text set in `family` (as CSS writes it: `cssFamilyName` of a face's name) measures
 * differently from its generic family alone, or, for the face that the generic family itself
 * draws (or one as wide, as monospaced faces mostly are), from a second generic family.
 */
export function faceDrawn(context: CanvasRenderingContext2D, family: string, genericFamily: string): boolean {
  const differs = (generic: string) =>
    SAMPLE_TEXTS.some((sample) => {
      context.font = `72px ${generic}`;
      const alone = context.measureText(sample).width;
      context.font = `72px ${family}, ${generic}`;
      return Math.abs(context.measureText(sample).width - alone) > 0.1;
    });
  return differs(genericFamily) || differs(genericFamily === "monospace" ? "serif" : "monospace");
}

/** The items of a font-family list, as written; a comma inside quotes stays in its item. */
function familyItems(list: string): string[] {
  return (list.match(/"[^"]*"|'[^']*'|[^,]+/g) ?? []).map((item) => item.trim()).filter((item) => item !== "");
}

/**
 * `list` without the named faces that `drawn` (given each as written) says are not drawn here.
 * Generic families stay; a list that would be left with nothing stays whole.
 */
export function drawnFamilies(list: string, drawn: (family: string, genericFamily: string) => boolean): string {
  const items = familyItems(list);
  const generic = items.find((item) => GENERIC_FAMILIES.has(item.toLowerCase())) ?? "serif";
  const kept = items.filter((item) => GENERIC_FAMILIES.has(item.toLowerCase()) || drawn(item, generic));
  return kept.length > 0 ? kept.join(", ") : list.trim();
}

/**
 * Sets the interface's lists on `root` without the faces the engine does not draw here,
 * before anything is drawn with them. Without a drawing context they stay as written.
 */
export function applyDrawnInterfaceFaces(root: HTMLElement = document.documentElement): void {
  const context = measuringContext();
  if (!context) return;
  const style = getComputedStyle(root);
  for (const token of FACE_TOKENS) {
    const list = style.getPropertyValue(token).trim();
    if (list === "") continue;
    const kept = drawnFamilies(list, (family, generic) => faceDrawn(context, family, generic));
    if (kept !== familyItems(list).join(", ")) root.style.setProperty(token, kept);
  }
}
