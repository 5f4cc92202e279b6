// The records of the export command as the page sends and receives them.

/** The kind of copy to make. */
export type ExportFormat = "pdf" | "docx";

/** Family kind of the editor's font. */
export type FontKind = "serif" | "sans" | "mono";

/** The editor's look, measured by the page. */
export interface ExportStyle {
  fontKind: FontKind;
  /** Text size in points. */
  fontSize: number;
  /** Line height as a ratio of the text size. */
  lineHeight: number;
  /** "#" and six lower-case hexadecimal digits. */
  textColor: string;
}

/** One export: the document's name and text, its look and the interface language. */
export interface ExportRequest {
  format: ExportFormat;
  sourceName: string;
  content: string;
  style: ExportStyle;
  locale: string;
}

/** Where a finished copy went. */
export interface ExportResult {
  path: string;
  name: string;
}

/** Sends one request; resolves with null when the save dialog was cancelled. */
export type DocumentExportInvoker = (request: ExportRequest) => Promise<ExportResult | null>;

/** Starts the PDF engine in the export's look ahead of an export; answers at once. */
export type PdfExportPreparer = (style: ExportStyle) => Promise<unknown>;

/** Whether `value` names one of the two formats. */
export function isExportFormat(value: unknown): value is ExportFormat {
  return value === "pdf" || value === "docx";
}
