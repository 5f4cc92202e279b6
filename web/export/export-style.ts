// The editor's computed look turned into the export's style: font kind, points, ratio, colour.
import type { ExportStyle, FontKind } from "./export-records";

/** The computed properties the export measures. */
export type MeasuredStyle = Pick<CSSStyleDeclaration, "fontFamily" | "fontSize" | "lineHeight" | "color">;

const DEFAULT_FONT_PX = 18;
const DEFAULT_LINE_HEIGHT = 1.7;
const DEFAULT_TEXT_COLOR = "#302c34";
const POINTS_PER_PIXEL = 0.75;

const MONO_MARKS = ["mono", "consolas", "courier", "code"];
const SANS_MARKS = ["sans", "inter", "atkinson", "arial", "helvetica"];

/** The export style of an element's computed style. */
export function exportStyleOf(computed: MeasuredStyle): ExportStyle {
  const measuredSize = parseFloat(computed.fontSize);
  const fontPx = Number.isNaN(measuredSize) || measuredSize === 0 ? DEFAULT_FONT_PX : measuredSize;
  const lineHeightPx = parseFloat(computed.lineHeight);
  const ratio = lineHeightPx / fontPx;
  return {
    fontKind: fontKind(computed.fontFamily),
    fontSize: fontPx * POINTS_PER_PIXEL,
    // "normal" computes to no number.
    lineHeight: Number.isFinite(ratio) ? ratio : DEFAULT_LINE_HEIGHT,
    textColor: toHexColor(computed.color),
  };
}

/** The kind of a font-family text; monospaced marks win over sans-serif ones. */
export function fontKind(family: string): FontKind {
  const text = family.toLowerCase();
  if (MONO_MARKS.some((mark) => text.includes(mark))) return "mono";
  if (SANS_MARKS.some((mark) => text.includes(mark))) return "sans";
  return "serif";
}

/** "#rrggbb" from the first three numbers of a colour text; the default colour without them. */
export function toHexColor(color: string): string {
  const channels = color.match(/\d+(?:\.\d+)?/g);
  if (!channels || channels.length < 3) return DEFAULT_TEXT_COLOR;
  return `#${channels.slice(0, 3).map(hexByte).join("")}`;
}

function hexByte(number: string): string {
  const value = Math.min(255, Math.max(0, Math.round(Number(number))));
  return value.toString(16).padStart(2, "0");
}
