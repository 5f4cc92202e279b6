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
 * Keeps the counts of the last text and, for a text that differs from it by one insertion
 * or deletion ending at the caret, recounts only around the edit: typing into a long
 * document then costs two native comparisons instead of a full pass.
 */
export class DocumentCounter {
  private text = "";
  private counts: DocumentCounts = countDocument("");

  /** The counts of `text`; `caret` is where the editor's caret stands after the edit, if known. */
  count(text: string, caret?: number): DocumentCounts {
    if (text === this.text) return this.counts;
    const counts = caret === undefined ? null : this.recount(text, caret);
    this.counts = counts ?? countDocument(text);
    this.text = text;
    return this.counts;
  }

  private recount(next: string, caret: number): DocumentCounts | null {
    const previous = this.text;
    const delta = next.length - previous.length;
    // An insertion ends at the caret; a deletion leaves the caret where it began.
    const start = delta >= 0 ? caret - delta : caret;
    const oldEnd = delta >= 0 ? start : start - delta;
    const newEnd = start + Math.max(delta, 0);
    if (start < 0 || oldEnd > previous.length || newEnd > next.length) return null;
    if (previous.slice(0, start) !== next.slice(0, start) || previous.slice(oldEnd) !== next.slice(newEnd)) return null;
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
