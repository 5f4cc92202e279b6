// The starter templates: the blank document and sixteen Markdown skeletons, built once in
// both languages, with the rules for a new document's body and file name.
import { translate, type Locale } from "../shell/locale";
import { escapeMarkup } from "../shell/markup";
import { findGenre } from "./genres";
import { UNTITLED_NAME } from "./document-store";

/** One template of the catalogue. */
export interface WritingTemplate {
  readonly id: string;
  /** French display name; the source of the new document's file name in both languages. */
  readonly name: string;
  /** Shorter French name, only the initial text of a quick-template button. */
  readonly shortName?: string;
  /** French category text; groups the picker's list. */
  readonly category: string;
  readonly symbol: string;
  /** True for the templates that take a genre. */
  readonly narrative?: boolean;
  /** The complete bodies, one per language. */
  readonly content: { readonly fr: string; readonly en: string };
}

interface Outline {
  title: string;
  headings: readonly string[];
}

interface TemplateDefinition extends Omit<WritingTemplate, "content"> {
  fr?: Outline;
  en?: Outline;
}

const definitions: readonly TemplateDefinition[] = [
  { id: "blank", name: "Document vide", category: "Général", symbol: "\uff0b" },
  {
    id: "novel", name: "Roman", category: "Écriture narrative", symbol: "\u{1f4d6}", narrative: true,
    fr: { title: "Titre du roman", headings: ["Informations générales", "Genre", "État d’avancement", "Résumé", "Personnages principaux", "Univers", "Plan narratif", "Chapitres", "Notes générales"] },
    en: { title: "Novel Title", headings: ["General Information", "Genre", "Progress", "Summary", "Main Characters", "World", "Story Outline", "Chapters", "General Notes"] },
  },
  {
    id: "short-story", name: "Nouvelle", category: "Écriture narrative", symbol: "\u2726", narrative: true,
    fr: { title: "Titre de la nouvelle", headings: ["Informations générales", "Genre", "État d’avancement", "Idée principale", "Résumé", "Personnages", "Début", "Développement", "Fin", "Notes"] },
    en: { title: "Short Story Title", headings: ["General Information", "Genre", "Progress", "Core Idea", "Summary", "Characters", "Opening", "Development", "Ending", "Notes"] },
  },
  {
    id: "screenplay", name: "Scénario", category: "Écriture narrative", symbol: "\u{1f3ac}", narrative: true,
    fr: { title: "Titre du scénario", headings: ["Genre", "Format", "État d’avancement", "Synopsis", "Personnages", "Actes", "Scènes", "Lieu", "Moment", "Personnages présents", "Description", "Dialogue", "Notes"] },
    en: { title: "Screenplay Title", headings: ["Genre", "Format", "Progress", "Synopsis", "Characters", "Acts", "Scenes", "Location", "Time", "Characters Present", "Description", "Dialogue", "Notes"] },
  },
  {
    id: "webtoon", name: "Webtoon", category: "Écriture narrative", symbol: "\u25a4", narrative: true,
    fr: { title: "Titre du webtoon", headings: ["Genre", "État d’avancement", "Concept", "Résumé général", "Personnages", "Saisons", "Épisodes", "Scènes", "Dialogues", "Notes visuelles", "Notes générales"] },
    en: { title: "Webtoon Title", headings: ["Genre", "Progress", "Concept", "Overall Summary", "Characters", "Seasons", "Episodes", "Scenes", "Dialogue", "Visual Notes", "General Notes"] },
  },
  {
    id: "narrative-outline", name: "Plan narratif", category: "Écriture narrative", symbol: "\u2637", narrative: true,
    fr: { title: "Nom du projet", headings: ["Format", "Genre", "État d’avancement", "Résumé général", "Actes ou saisons", "Chapitres ou épisodes", "Résumé de chaque partie", "Objectif narratif", "Progression générale", "Notes"] },
    en: { title: "Project Name", headings: ["Format", "Genre", "Progress", "Overall Summary", "Acts or Seasons", "Chapters or Episodes", "Section Summaries", "Story Goal", "Overall Progression", "Notes"] },
  },
  {
    id: "song", name: "Composition de chanson", shortName: "Chanson", category: "Composition", symbol: "\u266b",
    fr: { title: "Titre de la chanson", headings: ["Intention", "Couplet 1", "Refrain", "Couplet 2", "Refrain", "Pont optionnel", "Notes de composition", "Tonalité", "Tempo", "Ambiance", "Références"] },
    en: { title: "Song Title", headings: ["Intent", "Verse 1", "Chorus", "Verse 2", "Chorus", "Optional Bridge", "Composition Notes", "Key", "Tempo", "Mood", "References"] },
  },
  {
    id: "social-post", name: "Publication réseau social", category: "Publication", symbol: "\u25ce",
    fr: { title: "Sujet du post", headings: ["Objectif", "Plateforme\n\nLinkedIn / Instagram / Facebook / Autre", "Message principal", "Accroche", "Corps du post", "Conclusion ou appel à l’action", "Hashtags", "Visuel associé", "Notes"] },
    en: { title: "Post Topic", headings: ["Goal", "Platform\n\nLinkedIn / Instagram / Facebook / Other", "Main Message", "Hook", "Post Body", "Conclusion or Call to Action", "Hashtags", "Supporting Visual", "Notes"] },
  },
  {
    id: "world", name: "Univers / Worldbuilding", category: "Univers et worldbuilding", symbol: "\u25c9",
    fr: { title: "Nom de l’univers", headings: ["Concept général", "Résumé", "Règles du monde", "Géographie", "Sociétés et cultures", "Organisations", "Technologies ou magie", "Créatures", "Histoire", "Conflits principaux", "Notes"] },
    en: { title: "World Name", headings: ["Core Concept", "Overview", "World Rules", "Geography", "Societies and Cultures", "Organizations", "Technology or Magic", "Creatures", "History", "Main Conflicts", "Notes"] },
  },
  {
    id: "character", name: "Fiche personnage", category: "Univers et worldbuilding", symbol: "\u2659",
    fr: { title: "Nom du personnage", headings: ["Âge", "Rôle", "Apparence", "Personnalité", "Objectifs", "Motivations", "Peurs", "Forces", "Faiblesses", "Relations", "Passé", "Évolution", "Notes"] },
    en: { title: "Character Name", headings: ["Age", "Role", "Appearance", "Personality", "Goals", "Motivations", "Fears", "Strengths", "Weaknesses", "Relationships", "Backstory", "Character Arc", "Notes"] },
  },
  {
    id: "place", name: "Lieu", category: "Univers et worldbuilding", symbol: "\u2316",
    fr: { title: "Nom du lieu", headings: ["Type de lieu", "Description", "Localisation", "Atmosphère", "Habitants", "Fonction dans l’histoire", "Événements importants", "Notes"] },
    en: { title: "Place Name", headings: ["Type of Place", "Description", "Location", "Atmosphere", "Inhabitants", "Role in the Story", "Important Events", "Notes"] },
  },
  {
    id: "region", name: "Région", category: "Univers et worldbuilding", symbol: "\u25c7",
    fr: { title: "Nom de la région", headings: ["Description générale", "Géographie", "Climat", "Population", "Culture", "Ressources", "Lieux importants", "Conflits", "Notes"] },
    en: { title: "Region Name", headings: ["Overview", "Geography", "Climate", "Population", "Culture", "Resources", "Important Places", "Conflicts", "Notes"] },
  },
  {
    id: "object", name: "Objet", category: "Univers et worldbuilding", symbol: "\u25c6",
    fr: { title: "Nom de l’objet", headings: ["Description", "Origine", "Fonction", "Propriétés", "Limites", "Propriétaire", "Importance dans l’histoire", "Notes"] },
    en: { title: "Object Name", headings: ["Description", "Origin", "Purpose", "Properties", "Limitations", "Owner", "Importance to the Story", "Notes"] },
  },
  {
    id: "organization", name: "Organisation", category: "Univers et worldbuilding", symbol: "\u25b3",
    fr: { title: "Nom de l’organisation", headings: ["Description", "Objectif", "Origine", "Structure", "Membres importants", "Ressources", "Alliés", "Adversaires", "Rôle dans l’histoire", "Notes"] },
    en: { title: "Organization Name", headings: ["Description", "Goal", "Origin", "Structure", "Key Members", "Resources", "Allies", "Adversaries", "Role in the Story", "Notes"] },
  },
  {
    id: "technology", name: "Technologie", category: "Univers et worldbuilding", symbol: "\u2699",
    fr: { title: "Nom de la technologie", headings: ["Description", "Fonctionnement", "Origine", "Utilisations", "Limites", "Risques", "Impact sur le monde", "Notes"] },
    en: { title: "Technology Name", headings: ["Description", "How It Works", "Origin", "Uses", "Limitations", "Risks", "Impact on the World", "Notes"] },
  },
  {
    id: "creature", name: "Créature", category: "Univers et worldbuilding", symbol: "\u2662",
    fr: { title: "Nom de la créature", headings: ["Description", "Apparence", "Habitat", "Comportement", "Capacités", "Faiblesses", "Origine", "Rôle dans l’univers", "Notes"] },
    en: { title: "Creature Name", headings: ["Description", "Appearance", "Habitat", "Behavior", "Abilities", "Weaknesses", "Origin", "Role in the World", "Notes"] },
  },
  {
    id: "historical-event", name: "Événement historique", category: "Univers et worldbuilding", symbol: "\u231b",
    fr: { title: "Nom de l’événement", headings: ["Date ou période", "Résumé", "Contexte", "Personnes ou groupes impliqués", "Déroulement", "Conséquences", "Impact actuel", "Notes"] },
    en: { title: "Event Name", headings: ["Date or Period", "Summary", "Context", "People or Groups Involved", "Course of Events", "Consequences", "Present-Day Impact", "Notes"] },
  },
];

/** The seventeen templates, in the order of the picker and of the quick buttons. */
export const templateCatalogue: readonly WritingTemplate[] = definitions.map(({ fr, en, ...template }) => ({
  ...template,
  content: { fr: fr ? outlineBody(fr) : "", en: en ? outlineBody(en) : "" },
}));

/** The templates of the left panel's quick buttons. */
export const QUICK_TEMPLATE_IDS = ["blank", "novel", "song", "social-post", "character"] as const;

const CATEGORY_KEYS: Readonly<Record<string, string>> = {
  "Général": "templates.category.general",
  "Écriture narrative": "templates.category.narrative",
  "Composition": "templates.category.composition",
  "Publication": "templates.category.publication",
  "Univers et worldbuilding": "templates.category.worldbuilding",
};

/** The template with this id, if any. */
export function findTemplate(id: string): WritingTemplate | undefined {
  return templateCatalogue.find((template) => template.id === id);
}

/** The string key of a category; a category that has none is its own text. */
export function categoryKey(category: string): string {
  return Object.hasOwn(CATEGORY_KEYS, category) ? CATEGORY_KEYS[category] : category;
}

/** The categories in the order of their first appearance in the catalogue. */
export function templateCategories(): string[] {
  return [...new Set(templateCatalogue.map((template) => template.category))];
}

/** The body of a new document: the template in `locale`, with the genre written under "## Genre". */
export function buildTemplateContent(template: WritingTemplate, genreId: string, locale: Locale): string {
  const body = template.content[locale];
  if (!template.narrative || genreId === "") return body;
  const genre = findGenre(genreId);
  if (!genre) return body;
  // A function replacement keeps "$" in a label literal.
  return body.replace("## Genre\n", () => `## Genre\n\n${genre.label[locale]}\n`);
}

/** The file name of a new document made from `template`: its French name, made safe, plus ".md". */
export function templateFileName(template: WritingTemplate): string {
  if (template.id === "blank") return UNTITLED_NAME;
  return `${template.name.replace(/[\\/:*?"<>|]/g, " - ")}.md`;
}

/** The five quick-template buttons of the left panel, as markup of fixed catalogue texts. */
export function quickTemplateButtons(): string {
  return QUICK_TEMPLATE_IDS.map((id) => {
    const template = findTemplate(id) as WritingTemplate;
    return `<button type="button" class="writing-style" data-template-quick="${id}"><span class="style-symbol">${template.symbol}</span><span data-i18n="templates.${id}.name">${escapeMarkup(template.shortName ?? template.name)}</span></button>`;
  }).join("");
}

/** The translated name of a template. */
export function templateLabel(template: WritingTemplate): string {
  return translate(`templates.${template.id}.name`);
}

function outlineBody(outline: Outline): string {
  const lines = [`# ${outline.title}`, ""];
  for (const heading of outline.headings) lines.push(`## ${heading}`, "");
  return `${lines.join("\n").trimEnd()}\n`;
}
