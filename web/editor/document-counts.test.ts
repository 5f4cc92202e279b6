// @vitest-environment node
import { describe, expect, it } from "vitest";
import { countDocument, DocumentCounter, type TextEdit } from "./document-counts";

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
    let randomState = 7;
    for (let round = 0; round < 200; round++) {
      let text = "";
      for (let i = 0; i < 40; i++) {
        randomState = (randomState * 1103515245 + 12345) % 2147483648;
        text += pieces[randomState % pieces.length];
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

describe("DocumentCounter", () => {
  it("counts edits from their span exactly as a full count does", () => {
    const pieces = ["mot", " ", "\n", "\r", "\r\n", "a", "\u00a0", "é"];
    let randomState = 11;
    const random = (n: number) => {
      randomState = (randomState * 1103515245 + 12345) % 2147483648;
      return randomState % n;
    };
    const counter = new DocumentCounter();
    let text = "";
    for (let step = 0; step < 2000; step++) {
      const at = random(text.length + 1);
      const before = text;
      let edit: TextEdit | undefined;
      if (random(3) > 0 || text.length === 0) {
        const inserted = pieces[random(pieces.length)];
        const to = Math.min(text.length, at + random(2));
        text = text.slice(0, at) + inserted + text.slice(to);
        edit = { before, from: at, to, end: at + inserted.length };
      } else {
        const end = Math.min(text.length, at + 1 + random(3));
        text = text.slice(0, at) + text.slice(end);
        edit = { before, from: at, to: end, end: at };
      }
      // Now and then no edit, or one made from another text: the counter must count in full.
      if (step % 50 === 0) edit = undefined;
      if (step % 70 === 0) edit = { before: before + " ", from: at, to: at, end: at };
      expect(counter.count(text, edit)).toEqual(countDocument(text));
    }
  });

  it("recounts a replaced text in full", () => {
    const counter = new DocumentCounter();
    counter.count("un deux");
    expect(counter.count("trois\r\nquatre cinq", { before: "autre", from: 0, to: 5, end: 18 })).toEqual({ words: 3, characters: 18, lines: 2 });
  });
});
