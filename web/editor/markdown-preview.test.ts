import { afterEach, describe, expect, it } from "vitest";
import { setLocale } from "../shell/locale";
import { renderInlineMarkdown, renderMarkdownPreview } from "./markdown-preview";

function render(text: string): string {
  const preview = document.createElement("article");
  renderMarkdownPreview(preview, text);
  return preview.innerHTML;
}

const EMPTY_FR = '<p class="markdown-preview-empty">L’aperçu apparaîtra ici dès que le document contiendra du texte.</p>';

describe("block rules", () => {
  it.each([
    ["empty text", "", EMPTY_FR],
    ["spaces and line breaks only", "  \n\t\r\n ", EMPTY_FR],
    ["h1", "# Titre", "<h1>Titre</h1>"],
    ["h6", "###### x", "<h6>x</h6>"],
    ["seven #", "####### x", "<p>####### x</p>"],
    ["# without space", "#Titre", "<p>#Titre</p>"],
    ["indented #", "  # x", "<p># x</p>"],
    ["heading keeps trailing # and spaces", "## a ## ", "<h2>a ## </h2>"],
    ["rule ---", "---", "<hr>"],
    ["rule ___ with spaces", "  ___  ", "<hr>"],
    ["rule *****", "*****", "<hr>"],
    ["mixed rule is a list item", "- - -", "<ul><li>- -</li></ul>"],
    ["quote", "> citation", "<blockquote>citation</blockquote>"],
    ["empty quote", ">", "<blockquote></blockquote>"],
    ["nested quote marker", ">> x", "<blockquote>&gt; x</blockquote>"],
    ["consecutive quotes", "> a\n> b", "<blockquote>a</blockquote><blockquote>b</blockquote>"],
    ["one bullet list", "- a\n* b\n+ c", "<ul><li>a</li><li>b</li><li>c</li></ul>"],
    ["one numbered list", "1. a\n2. b", "<ol><li>a</li><li>b</li></ol>"],
    ["bullet then numbered", "- a\n1. b", "<ul><li>a</li></ul><ol><li>b</li></ol>"],
    ["blank line splits lists", "- a\n\n- b", "<ul><li>a</li></ul><ul><li>b</li></ul>"],
    ["indentation is flat", "- a\n    - b", "<ul><li>a</li><li>b</li></ul>"],
    ["text after a list item", "- a\nsuite", "<ul><li>a</li></ul><p>suite</p>"],
    ["not list markers", "1) x\n+x", "<p>1) x +x</p>"],
    ["paragraph lines joined", "  un  \ndeux\n\ntrois", "<p>un deux</p><p>trois</p>"],
    ["heading ends a paragraph", "a\n# b\nc", "<p>a</p><h1>b</h1><p>c</p>"],
    ["setext underline is a rule", "Titre\n---", "<p>Titre</p><hr>"],
    ["fenced code", "```js\n  # not a heading\n- **x**\n```", "<pre><code>  # not a heading\n- **x**</code></pre>"],
    ["fence with a name closes", "```\na\n```python\nb", "<pre><code>a</code></pre><p>b</p>"],
    ["unclosed fence", "```\na\n\nb", "<pre><code>a\n\nb</code></pre>"],
    ["empty code block", "```\n```", "<pre><code></code></pre>"],
    ["indented fence", "  ```\nx\n  ```", "<pre><code>x</code></pre>"],
    ["CR LF and CR split lines", "# a\r\nb\rc", "<h1>a</h1><p>b c</p>"],
  ])("%s", (_name, text, html) => {
    expect(render(text)).toBe(html);
  });

  it("shows the empty state in the current language", () => {
    setLocale("en");
    try {
      expect(render(" ")).toBe('<p class="markdown-preview-empty">The preview will appear here once the document contains text.</p>');
    } finally {
      setLocale("fr");
    }
  });
});

describe("inline marks", () => {
  function inline(line: string): string {
    const parent = document.createElement("p");
    renderInlineMarkdown(parent, line);
    return parent.innerHTML;
  }

  it.each([
    ["all four marks", "a `<b>` b **fort** c ~~non~~ d *ici* e", "a <code>&lt;b&gt;</code> b <strong>fort</strong> c <del>non</del> d <em>ici</em> e"],
    ["unpartnered delimiters", "**a *b* c**", "*<em>a </em>b<em> c</em>*"],
    ["marks do not nest", "**a `b` c**", "<strong>a `b` c</strong>"],
    ["code wins over emphasis", "`*x*`", "<code>*x*</code>"],
    ["empty marks stay text", "`` ** ~~", "`` ** ~~"],
    ["lone tilde", "a ~ b ~c~", "a ~ b ~c~"],
    ["underscore, links and escapes are literal", "_a_ [l](u) \\*b\\*", "_a_ [l](u) \\<em>b\\</em>"],
  ])("%s", (_name, line, html) => {
    expect(inline(line)).toBe(html);
  });
});

describe("hostile text", () => {
  it("shows markup, handlers and script links as text and runs nothing", () => {
    const hits: string[] = [];
    (window as unknown as { __hit: (what: string) => void }).__hit = (what) => hits.push(what);
    const text = [
      "<script>__hit('script')</script>",
      '<img src="x" onerror="__hit(\'img\')">',
      "[clic](javascript:__hit('link'))",
      "`<img src=x onerror=__hit('code')>`",
      "# <b onclick=\"__hit('h')\">titre</b>",
    ].join("\n\n");
    const preview = document.createElement("article");
    document.body.append(preview);
    renderMarkdownPreview(preview, text);

    expect(preview.querySelectorAll("script, img, a, b")).toHaveLength(0);
    expect(preview.textContent).toContain("<script>__hit('script')</script>");
    expect(preview.querySelector("code")?.textContent).toBe("<img src=x onerror=__hit('code')>");
    expect(hits).toEqual([]);
    preview.remove();
  });
});

describe("updates", () => {
  it("rebuilds only the blocks that changed and gives the same result as a fresh render", () => {
    const preview = document.createElement("article");
    renderMarkdownPreview(preview, "# a\n\nb\n\n- c\n- d\n\ne");
    const [heading, , , last] = Array.from(preview.children);

    renderMarkdownPreview(preview, "# a\n\nb changé\n\n- c\n- d\n\ne");

    expect(preview.children[0]).toBe(heading);
    expect(preview.children[3]).toBe(last);
    expect(preview.innerHTML).toBe(render("# a\n\nb changé\n\n- c\n- d\n\ne"));
  });

  it.each([
    ["insert at start", "a\n\nb", "z\n\na\n\nb"],
    ["remove at end", "a\n\nb\n\nc", "a\n\nb"],
    ["repeated blocks", "x\n\nx\n\nx", "x\n\nx"],
    ["paragraph becomes a list", "a\n\nb\n\nc", "a\n\n- b\n\nc"],
    ["to empty and back", "a", " "],
    ["everything changes", "a\n\nb", "# c\n\n---"],
  ])("%s", (_name, before, after) => {
    const preview = document.createElement("article");
    renderMarkdownPreview(preview, before);
    renderMarkdownPreview(preview, after);
    expect(preview.innerHTML).toBe(render(after));
  });

  it("starts afresh when someone else changed the element", () => {
    const preview = document.createElement("article");
    renderMarkdownPreview(preview, "a\n\nb");
    preview.replaceChildren(document.createElement("div"));
    renderMarkdownPreview(preview, "a\n\nb");
    expect(preview.innerHTML).toBe("<p>a</p><p>b</p>");
  });
});

afterEach(() => {
  document.body.replaceChildren();
});
