// The line-based Markdown preview. Every piece of document text goes into the page as a text
// node; nothing of it is ever read as markup.
import { translate } from "../shell/locale";

type BlockKind = "p" | "h1" | "h2" | "h3" | "h4" | "h5" | "h6" | "hr" | "blockquote" | "ul" | "ol" | "pre" | "empty";

/** One block of the preview: what it shows, and the key that tells whether it changed. */
interface Block {
  kind: BlockKind;
  /** The inline text of a text block, the code of a `pre`, or the empty-state text. */
  text: string;
  /** The items of a list. */
  items: string[];
}

interface RenderedBlock {
  block: Block;
  node: Node;
}

const FENCE = /^\s*```/;
const BLANK = /^\s*$/;
const HEADING = /^(#{1,6})\s+([^]+)$/;
const RULE = /^\s*(?:-{3,}|_{3,}|\*{3,})\s*$/;
const QUOTE = /^>\s?([^]*)$/;
const LIST_ITEM = /^\s*(?:[-*+]\s+([^]+)|\d+\.\s+([^]+))$/;
const LINE_BREAK = /\r\n|\r|\n/;
const LEADING_SPACE = /^\s*/y;
const MARK_START = /[`*~]/g;
const INLINE_MARKS: ReadonlyArray<{ tag: string; pattern: RegExp; delimiter: number }> = [
  { tag: "code", pattern: /`[^`]+`/y, delimiter: 1 },
  { tag: "strong", pattern: /\*\*[^*]+\*\*/y, delimiter: 2 },
  { tag: "del", pattern: /~~[^~]+~~/y, delimiter: 2 },
  { tag: "em", pattern: /\*[^*]+\*/y, delimiter: 1 },
];

// What each preview element shows now, so that an update rebuilds only the blocks that changed.
const rendered = new WeakMap<Element, RenderedBlock[]>();

/** Shows `text` rendered in `preview`, replacing what it showed before. */
export function renderMarkdownPreview(preview: Element, text: string): void {
  const blocks = BLANK.test(text) ? [emptyBlock()] : parseBlocks(text);
  const previous = currentBlocks(preview);
  rendered.set(preview, previous ? patch(preview, previous, blocks) : buildAll(preview, blocks));
}

/** Appends the inline content of one line to `parent`: code, strong, strikethrough and emphasis marks. */
export function renderInlineMarkdown(parent: Node, line: string): void {
  let textStart = 0;
  MARK_START.lastIndex = 0;
  for (let found = MARK_START.exec(line); found; found = MARK_START.exec(line)) {
    const at = found.index;
    const mark = matchMark(line, at);
    if (!mark) continue;
    if (at > textStart) parent.appendChild(document.createTextNode(line.slice(textStart, at)));
    const element = document.createElement(mark.tag);
    element.textContent = line.slice(at + mark.delimiter, at + mark.length - mark.delimiter);
    parent.appendChild(element);
    textStart = at + mark.length;
    MARK_START.lastIndex = textStart;
  }
  if (textStart < line.length) parent.appendChild(document.createTextNode(line.slice(textStart)));
}

function matchMark(line: string, at: number): { tag: string; delimiter: number; length: number } | null {
  for (const { tag, pattern, delimiter } of INLINE_MARKS) {
    pattern.lastIndex = at;
    const match = pattern.exec(line);
    if (match) return { tag, delimiter, length: match[0].length };
  }
  return null;
}

function parseBlocks(text: string): Block[] {
  const blocks: Block[] = [];
  let paragraph: string[] = [];
  let code: string[] | null = null;
  let list: Block | null = null;

  const flushParagraph = () => {
    if (paragraph.length === 0) return;
    blocks.push(textBlock("p", paragraph.join(" ")));
    paragraph = [];
  };
  const closeCode = (lines: string[]) => blocks.push(textBlock("pre", lines.join("\n")));

  const lines = text.includes("\r") ? text.split(LINE_BREAK) : text.split("\n");
  for (const line of lines) {
    // Most lines are prose: a rule is tried only when the line can begin the way it needs.
    const first = firstVisible(line);
    if (first === "`" && FENCE.test(line)) {
      flushParagraph();
      list = null;
      if (code) {
        closeCode(code);
        code = null;
      } else {
        code = [];
      }
      continue;
    }
    if (code) {
      code.push(line);
      continue;
    }
    if (first === "") {
      flushParagraph();
      list = null;
      continue;
    }
    const heading = line[0] === "#" ? HEADING.exec(line) : null;
    if (heading) {
      flushParagraph();
      list = null;
      blocks.push(textBlock(`h${heading[1].length}` as BlockKind, heading[2]));
      continue;
    }
    if ((first === "-" || first === "_" || first === "*") && RULE.test(line)) {
      flushParagraph();
      list = null;
      blocks.push(textBlock("hr", ""));
      continue;
    }
    const quote = line[0] === ">" ? QUOTE.exec(line) : null;
    if (quote) {
      flushParagraph();
      list = null;
      blocks.push(textBlock("blockquote", quote[1]));
      continue;
    }
    const item = first === "-" || first === "*" || first === "+" || (first >= "0" && first <= "9") ? LIST_ITEM.exec(line) : null;
    if (item) {
      flushParagraph();
      const kind = item[1] !== undefined ? "ul" : "ol";
      if (!list || list.kind !== kind) {
        list = { kind, text: "", items: [] };
        blocks.push(list);
      }
      list.items.push(item[1] ?? item[2]);
      continue;
    }
    list = null;
    paragraph.push(line.trim());
  }
  flushParagraph();
  if (code) closeCode(code);
  return blocks;
}

// The first character that is not white space, or "" for a blank line.
function firstVisible(line: string): string {
  LEADING_SPACE.lastIndex = 0;
  LEADING_SPACE.test(line);
  return line.charAt(LEADING_SPACE.lastIndex);
}

function textBlock(kind: BlockKind, text: string): Block {
  return { kind, text, items: [] };
}

function sameBlock(a: Block, b: Block): boolean {
  if (a.kind !== b.kind || a.text !== b.text || a.items.length !== b.items.length) return false;
  return a.items.every((item, index) => item === b.items[index]);
}

function emptyBlock(): Block {
  return textBlock("empty", translate("editor.previewEmpty"));
}

function buildBlock(block: Block): Node {
  switch (block.kind) {
    case "empty": {
      const paragraph = document.createElement("p");
      paragraph.className = "markdown-preview-empty";
      paragraph.textContent = block.text;
      return paragraph;
    }
    case "hr":
      return document.createElement("hr");
    case "pre": {
      const pre = document.createElement("pre");
      const code = document.createElement("code");
      code.textContent = block.text;
      pre.appendChild(code);
      return pre;
    }
    case "ul":
    case "ol": {
      const list = document.createElement(block.kind);
      for (const item of block.items) {
        const li = document.createElement("li");
        renderInlineMarkdown(li, item);
        list.appendChild(li);
      }
      return list;
    }
    default: {
      const element = document.createElement(block.kind);
      renderInlineMarkdown(element, block.text);
      return element;
    }
  }
}

// The blocks shown now, or null when the element holds something this module did not put there.
function currentBlocks(preview: Element): RenderedBlock[] | null {
  const previous = rendered.get(preview);
  if (!previous || previous.length !== preview.childNodes.length) return null;
  if (previous.length > 0 && (previous[0].node !== preview.firstChild || previous[previous.length - 1].node !== preview.lastChild)) {
    return null;
  }
  return previous;
}

function buildAll(preview: Element, blocks: Block[]): RenderedBlock[] {
  const fragment = document.createDocumentFragment();
  const next = blocks.map((block) => ({ block, node: fragment.appendChild(buildBlock(block)) }));
  preview.replaceChildren(fragment);
  return next;
}

// Keeps the unchanged blocks at both ends and rebuilds the ones between them.
function patch(preview: Element, previous: RenderedBlock[], blocks: Block[]): RenderedBlock[] {
  const limit = Math.min(previous.length, blocks.length);
  let head = 0;
  while (head < limit && sameBlock(previous[head].block, blocks[head])) head += 1;
  let tail = 0;
  while (
    tail < limit - head &&
    sameBlock(previous[previous.length - 1 - tail].block, blocks[blocks.length - 1 - tail])
  ) {
    tail += 1;
  }
  if (head === 0 && tail === 0) return buildAll(preview, blocks);
  for (let index = head; index < previous.length - tail; index += 1) preview.removeChild(previous[index].node);
  const before = tail > 0 ? previous[previous.length - tail].node : null;
  const fragment = document.createDocumentFragment();
  const middle: RenderedBlock[] = [];
  for (let index = head; index < blocks.length - tail; index += 1) {
    middle.push({ block: blocks[index], node: fragment.appendChild(buildBlock(blocks[index])) });
  }
  preview.insertBefore(fragment, before);
  return [...previous.slice(0, head), ...middle, ...previous.slice(previous.length - tail)];
}
