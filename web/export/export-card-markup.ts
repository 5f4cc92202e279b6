// The export card, last of the right panel. Fixed texts only; the two format labels stay
// untranslated.
import { text } from "../shell/markup";

/** The card with its heading, the PDF and Word buttons and the empty status line. */
export function exportCardMarkup(): string {
  return `<section class="settings-card export-card" data-document-export>
  ${text("h3", "export.title")}
  <div class="export-actions">
    <button type="button" class="secondary-action export-action" data-export-format="pdf">PDF</button>
    <button type="button" class="secondary-action export-action" data-export-format="docx">Word (.docx)</button>
  </div>
  <p class="export-status" data-export-status aria-live="polite"></p>
</section>`;
}
