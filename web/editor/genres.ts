// The optional genres a narrative template can be given.
import { currentLocale, translate } from "../shell/locale";
import { escapeMarkup } from "../shell/markup";

/** One genre: its id and its name in each language. */
export interface TemplateGenre {
  readonly id: string;
  readonly label: { readonly fr: string; readonly en: string };
}

/** The genres, in the order of the genre select. */
export const genreCatalogue: readonly TemplateGenre[] = [
  { id: "science-fiction", label: { fr: "Science-fiction", en: "Science fiction" } },
  { id: "fantasy", label: { fr: "Fantasy", en: "Fantasy" } },
  { id: "thriller", label: { fr: "Thriller", en: "Thriller" } },
  { id: "romance", label: { fr: "Romance", en: "Romance" } },
  { id: "mystery", label: { fr: "Mystère", en: "Mystery" } },
  { id: "horror", label: { fr: "Horreur", en: "Horror" } },
  { id: "historical", label: { fr: "Historique", en: "Historical" } },
  { id: "post-apocalyptic", label: { fr: "Post-apocalyptique", en: "Post-apocalyptic" } },
  { id: "cyberpunk", label: { fr: "Cyberpunk", en: "Cyberpunk" } },
  { id: "other", label: { fr: "Autre", en: "Other" } },
];

/** The genre with this id, if any. */
export function findGenre(id: string): TemplateGenre | undefined {
  return genreCatalogue.find((genre) => genre.id === id);
}

/** The options of the genre select in the current language: "No genre" first, then each genre. */
export function genreOptions(): string {
  const locale = currentLocale();
  return [option("", translate("templates.noGenre")), ...genreCatalogue.map((g) => option(g.id, g.label[locale]))].join("");
}

// Only fixed catalogue texts pass through here.
function option(value: string, text: string): string {
  return `<option value="${escapeMarkup(value)}">${escapeMarkup(text)}</option>`;
}
