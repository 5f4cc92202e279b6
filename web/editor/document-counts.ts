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
