import { describe, expect, it } from "vitest";
import { countDocument } from "./document-counts";

describe("countDocument", () => {
  it.each([
    ["", 0, 0, 1],
    ["a\n", 1, 2, 2],
    ["a\r\nb", 2, 4, 2],
    ["a\rb\n\nc", 3, 6, 4],
    ["   \t ", 0, 5, 1],
    ["# Titre", 2, 7, 1],
    ["Bonjour !", 2, 9, 1],
    ["😀", 1, 2, 1],
    ["un\u00a0deux\u202ftrois\u3000quatre\ufeffcinq\u2028six", 6, 29, 1],
    ["mot\u200bcollé", 1, 9, 1],
  ])("counts %j as %i words, %i characters, %i lines", (text, words, characters, lines) => {
    expect(countDocument(text)).toEqual({ words, characters, lines });
  });

  it("agrees with splitting at white space on mixed text", () => {
    const pieces = ["mot", " ", "\n", "\r\n", "\r", "\t", "\u00a0", "é", "’", "\u2003", "x1", "\u000b", "\f", "🪶"];
    let seed = 7;
    for (let round = 0; round < 200; round++) {
      let text = "";
      for (let i = 0; i < 40; i++) {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        text += pieces[seed % pieces.length];
      }
      const trimmed = text.trim();
      expect(countDocument(text)).toEqual({
        words: trimmed === "" ? 0 : trimmed.split(/\s+/).length,
        characters: text.length,
        lines: text.split(/\r\n|\r|\n/).length,
      });
    }
  });
});
