// Word, character and line counts of the editor's text, in one pass that allocates nothing:
// the status bar runs it on every keystroke, also in a document of a megabyte.

/** The status bar's three counts. */
export interface DocumentCounts {
  words: number;
  characters: number;
  lines: number;
}

const LINE_FEED = 0x0a;
const CARRIAGE_RETURN = 0x0d;

/**
 * Words are runs of characters that are not white space (tab, vertical tab, form feed,
 * line breaks, U+2028, U+2029, U+FEFF and every space separator); characters are UTF-16
 * code units; lines are split at CR LF, lone CR and lone LF.
 */
export function countDocument(text: string): DocumentCounts {
  let words = 0;
  let lines = 1;
  let inWord = false;
  const length = text.length;
  for (let i = 0; i < length; i++) {
    const code = text.charCodeAt(i);
    if (isWhiteSpace(code)) {
      inWord = false;
      if (code === LINE_FEED) lines++;
      else if (code === CARRIAGE_RETURN && text.charCodeAt(i + 1) !== LINE_FEED) lines++;
    } else if (!inWord) {
      inWord = true;
      words++;
    }
  }
  return { words, characters: length, lines };
}

/** The white space of the word rule: exactly what `\s` matches in a regular expression. */
export function isWhiteSpace(code: number): boolean {
  if (code > 0x20) {
    if (code < 0xa0) return false;
    return (
      code === 0xa0 ||
      code === 0x1680 ||
      (code >= 0x2000 && code <= 0x200a) ||
      code === 0x2028 ||
      code === 0x2029 ||
      code === 0x202f ||
      code === 0x205f ||
      code === 0x3000 ||
      code === 0xfeff
    );
  }
  return code === 0x20 || (code >= 0x09 && code <= 0x0d);
}

/**
 * What an edit changed: `before` became the new text by replacing its units from `from` to
 * `to` with the new text's units from `from` to `end`.
 */
export interface TextEdit {
  before: string;
  from: number;
  to: number;
  end: number;
}

/**
 * Keeps the counts of the last text and, told the edit that made the next one from it,
 * recounts only around the edit: typing into a long document then costs a few characters'
 * work instead of a pass over the whole text.
 */
export class DocumentCounter {
  private text = "";
  private counts: DocumentCounts = countDocument("");

  /** The counts of `text`; `edit` says how it was made, when it is known. */
  count(text: string, edit?: TextEdit): DocumentCounts {
    if (text === this.text) return this.counts;
    const counts = edit === undefined ? null : this.recount(text, edit);
    this.counts = counts ?? countDocument(text);
    this.text = text;
    return this.counts;
  }

  private recount(next: string, { before, from: start, to: oldEnd, end: newEnd }: TextEdit): DocumentCounts | null {
    const previous = this.text;
    // The edit must start from the text last counted: the same string, so this costs nothing
    // while every edit is counted in turn.
    if (before !== previous) return null;
    if (start < 0 || start > oldEnd || start > newEnd || oldEnd > previous.length || newEnd > next.length) return null;
    if (next.length - previous.length !== newEnd - oldEnd) return null;
    // A word start depends on the character before it, a line break on the one after it.
    return {
      words: this.counts.words - wordStarts(previous, start, oldEnd + 1) + wordStarts(next, start, newEnd + 1),
      characters: next.length,
      lines: this.counts.lines - lineBreaks(previous, start - 1, oldEnd) + lineBreaks(next, start - 1, newEnd),
    };
  }
}

function wordStarts(text: string, from: number, to: number): number {
  let starts = 0;
  const end = Math.min(to, text.length);
  for (let i = Math.max(from, 0); i < end; i++) {
    if (!isWhiteSpace(text.charCodeAt(i)) && (i === 0 || isWhiteSpace(text.charCodeAt(i - 1)))) starts++;
  }
  return starts;
}

function lineBreaks(text: string, from: number, to: number): number {
  let breaks = 0;
  const end = Math.min(to, text.length);
  for (let i = Math.max(from, 0); i < end; i++) {
    const code = text.charCodeAt(i);
    if (code === LINE_FEED || (code === CARRIAGE_RETURN && text.charCodeAt(i + 1) !== LINE_FEED)) breaks++;
  }
  return breaks;
}
