/*
 * Tests decoding from markdown to block documents and encoding back. dumpOf renders a decoded
 * document as one line per block: type, bracketed attributes, then the text quoted with escapes,
 * and children indented two spaces. The table test pins each block rule through that dump. Two
 * tests drive single element parsers directly with hand-built elements. The encoder tests assert
 * that decoding encoded output gives the same blocks, that encoding again gives the same text, and
 * that a few exact output forms hold.
 */
#include "core/text/markdown_decoder.h"

#include <gtest/gtest.h>

#include "core/text/markdown_encoder.h"

namespace {

// Every case decodes with patchedMarkdownToDocument, so the expectations cover the patched parser
// set and not any other.
QString dumpOf(const QString& markdown) { return patchedMarkdownToDocument(markdown).dump(); }

}  // namespace

// Markdown in, block dump out.
TEST(MarkdownDecoder, DecodesBlocksByTheAppsRulesFirst) {
  struct Case {
    const char* name;
    QString markdown;
    QString dump;
  };
  // Attributes in the dump are listed alphabetically. In the numbered list, only the first item
  // carries its start number (3). The next item has no number attribute. Inline styles and links
  // stay as markdown source inside the text. Inline HTML and footnote references appear in braces.
  // Block HTML, footnote definitions and reference definitions become paragraphs marked raw=true.
  // Whitespace-only input still yields one empty paragraph.
  const Case cases[] = {
      {"code with language", "```dart\nvoid main() {}\n```", "code[language=dart] \"void main() {}\""},
      {"code without language", "```\nx\n```", "code[language=] \"x\""},
      {"indented code", "    indented\n", "code[language=] \"indented\""},
      {"code ending in two line breaks keeps one", "```\na\n\n```", "code[language=] \"a\\n\""},
      {"empty fenced block", "```\n```", "code[language=] \"\""},
      {"todo tight", "- [ ] open\n- [x] done", "todo_list[checked=false] \"open\"\ntodo_list[checked=true] \"done\""},
      {"todo loose", "- [ ] open\n\n- [x] done", "todo_list[checked=false] \"open\"\ntodo_list[checked=true] \"done\""},
      {"todo with inline styles", "- [ ] a **b** `c` [d](https://e.org)",
       "todo_list[checked=false] \"a **b** `c` [d](https://e.org)\""},
      {"nested todo children", "- [ ] parent\n  - [x] child\n  - plain",
       "todo_list[checked=false] \"parent\"\n  todo_list[checked=true] \"child\"\n  bulleted_list \"plain\""},
      {"loose todo keeps its later paragraphs", "- [ ] first\n\n  second paragraph\n",
       "todo_list[checked=false] \"first\"\n  paragraph \"second paragraph\""},
      {"checkbox with no text", "- [ ] \n", "todo_list[checked=false] \"\""},
      {"heading levels", "# One\n\n### Three", "heading[level=1] \"One\"\nheading[level=3] \"Three\""},
      {"bulleted and numbered", "- a\n- b\n\n3. c\n4. d",
       "bulleted_list \"a\"\nbulleted_list \"b\"\nnumbered_list[number=3] \"c\"\nnumbered_list \"d\""},
      {"quote", "> said\n>\n> more", "quote \"said\"\n  paragraph \"more\""},
      {"divider", "a\n\n---\n\nb", "paragraph \"a\"\ndivider\nparagraph \"b\""},
      {"image alone", "![cat](images/cat.png)", "image[alt=cat,url=images/cat.png]"},
      {"table", "| a | b |\n|:--|--:|\n| 1 | 2 |",
       "table[aligns=lr,colsLen=2,rowsLen=2]\n  table/cell[colPosition=0,rowPosition=0] \"a\"\n"
       "  table/cell[colPosition=1,rowPosition=0] \"b\"\n  table/cell[colPosition=0,rowPosition=1] \"1\"\n"
       "  table/cell[colPosition=1,rowPosition=1] \"2\""},
      {"raw html kept", "<div>\nhi\n</div>\n\nafter", "paragraph[raw=true] \"<div>\\nhi\\n</div>\"\nparagraph \"after\""},
      {"inline html kept raw", "a <b>x</b>", "paragraph \"a {<b>}x{</b>}\""},
      {"footnotes kept", "Text[^1].\n\n[^1]: The note.",
       "paragraph \"Text{[^1]}.\"\nparagraph[raw=true] \"[^1]: The note.\""},
      {"reference definition kept", "[a]: https://x.org\n\ntext", "paragraph[raw=true] \"[a]: https://x.org\"\nparagraph \"text\""},
      {"soft line break", "one\ntwo", "paragraph \"one\\ntwo\""},
      {"strikethrough and emphasis", "~~gone~~ *it* **bo**", "paragraph \"~~gone~~ *it* **bo**\""},
      {"blank text", "  \n\n", "paragraph \"\""},
  };
  // Both sides are compared as std::string so gtest prints the differing dumps in full.
  for (const Case& c : cases) EXPECT_EQ(dumpOf(c.markdown).toStdString(), c.dump.toStdString()) << c.name;
}

// transform takes the element, the parser set and two empty extra arguments. A pre element with a
// bare text child still becomes a code block with an empty language and the trailing newline
// dropped. A pre with no children gives no block, and convert then yields an empty list.
TEST(MarkdownDecoder, CodeParserReadsPreWithoutCodeChildAndSkipsEmptyPre) {
  MarkdownElement pre;
  pre.tag = QStringLiteral("pre");
  pre.children.push_back(MarkdownElement::textNode(QStringLiteral("plain pre\n")));
  const MarkdownCodeBlockParserV2 parser;
  const QList<BlockNode> nodes = parser.transform(pre, MarkdownDecoder::patchedParsers(), {}, {});
  ASSERT_EQ(nodes.size(), 1);
  EXPECT_EQ(nodes[0], BlockNode::code(QString(), QStringLiteral("plain pre")));

  MarkdownElement empty;
  empty.tag = QStringLiteral("pre");
  EXPECT_TRUE(parser.transform(empty, MarkdownDecoder::patchedParsers(), {}, {}).isEmpty());
  EXPECT_EQ(MarkdownDecoder::convert({empty}, MarkdownDecoder::patchedParsers()).size(), 0);
}

// The checkbox counts only when it is the first child. Here the input sits between two text nodes,
// so it is dropped, the item stays unticked despite checked=true, and the texts join as "first
// rest".
TEST(MarkdownDecoder, TodoParserTakesItemsWithoutLeadingCheckboxAsUnticked) {
  MarkdownElement li;
  li.tag = QStringLiteral("li");
  li.attributes.insert(QStringLiteral("class"), QStringLiteral("task-list-item"));
  li.children.push_back(MarkdownElement::textNode(QStringLiteral("first ")));
  MarkdownElement input;
  input.tag = QStringLiteral("input");
  input.attributes.insert(QStringLiteral("checked"), QStringLiteral("true"));
  li.children.push_back(input);
  li.children.push_back(MarkdownElement::textNode(QStringLiteral("rest")));
  const QList<BlockNode> nodes = MarkdownTodoListParserFixed().transform(li, MarkdownDecoder::patchedParsers(), {}, {});
  ASSERT_EQ(nodes.size(), 1);
  EXPECT_EQ(nodes[0], BlockNode::todo(false, DeltaOps::plain(QStringLiteral("first rest"))));

  // With an extra class token the parser declines the item and returns nothing, so the class must
  // be exactly task-list-item.
  li.attributes.insert(QStringLiteral("class"), QStringLiteral("task-list-item other"));
  EXPECT_TRUE(MarkdownTodoListParserFixed().transform(li, MarkdownDecoder::patchedParsers(), {}, {}).isEmpty());
}

// decode(encode(d)) == d over documents that exercise the escapes and fences.
TEST(MarkdownEncoder, EncodedDocumentsDecodeToTheSameBlocks) {
  // run builds one styled text run. The fold expression applies each flag lambda in turn to the
  // same run, e.g. run("both", bold, italic) sets both flags.
  auto run = [](QString text, auto... flags) {
    TextRun r(std::move(text));
    (flags(r), ...);
    return r;
  };
  auto bold = [](TextRun& r) { r.bold = true; };
  auto italic = [](TextRun& r) { r.italic = true; };
  auto code = [](TextRun& r) { r.code = true; };
  auto strike = [](TextRun& r) { r.strikethrough = true; };
  // The link target holds an underscore and parentheses, which markdown link syntax must escape or
  // enclose.
  auto link = [](TextRun& r) { r.href = QStringLiteral("https://example.org/a_(b)"); };

  BlockNode table;
  table.type = QStringLiteral("table");
  // Two columns by two rows. The aligns string has one character per column.
  table.attributes = {{"colsLen", 2}, {"rowsLen", 2}, {"aligns", "-c"}};
  // The cells test a pipe inside a cell, literal asterisks that must not become emphasis, and an
  // empty cell.
  const char* cells[] = {"h|1", "h2", "*x*", ""};
  for (int i = 0; i < 4; ++i) {
    BlockNode cell;
    cell.type = QStringLiteral("table/cell");
    // Cell i maps to row i/2 and column i%2, so cell 2 ("*x*") is row 1, column 0.
    cell.attributes = {{"rowPosition", i / 2}, {"colPosition", i % 2}};
    cell.delta = DeltaOps::plain(QString::fromUtf8(cells[i]));
    table.children.append(cell);
  }
  BlockNode numbered;
  numbered.type = QStringLiteral("numbered_list");
  numbered.delta = DeltaOps::plain(QStringLiteral("first"));
  BlockNode numbered2 = numbered;
  // A copy keeps the numbered_list type. The text imitates a list marker and must come back as
  // text, not as a new item.
  numbered2.delta = DeltaOps::plain(QStringLiteral("2. looks numbered"));
  BlockNode bullet;
  bullet.type = QStringLiteral("bulleted_list");
  bullet.delta = DeltaOps::plain(QStringLiteral("[x] not a box"));
  bullet.children = {BlockNode::paragraph(DeltaOps::plain(QStringLiteral("child para")))};
  BlockNode quote;
  quote.type = QStringLiteral("quote");
  // A leading "> " and a line break inside a quote must survive without making a nested quote or a
  // second block.
  quote.delta = DeltaOps::plain(QStringLiteral("> nested look\nsecond line"));
  BlockNode divider;
  divider.type = QStringLiteral("divider");
  BlockNode image;
  image.type = QStringLiteral("image");
  // The URL holds a space and the alt holds brackets, both of which image syntax would otherwise
  // split on.
  image.attributes = {{"url", "pics/a b.png"}, {"alt", "a [b]"}};
  BlockNode raw = BlockNode::paragraph(DeltaOps::plain(QStringLiteral("<details>\n<summary>x</summary>\n</details>")));
  // raw=true marks the paragraph as raw HTML, matching what the decoder produces for block HTML.
  raw.attributes.insert(QStringLiteral("raw"), true);

  BlockDocument doc;
  // The paragraphs after the heading hold text that looks like headings, lists, quotes, setext
  // underlines, emphasis, code, entities, backslashes and pipes. The encoder has to escape all of
  // it for the round trip to hold.
  doc.blocks = {
      BlockNode::heading(2, {run("Plan "), run("now", italic)}),
      BlockNode::paragraph(DeltaOps::plain(QStringLiteral("# not a heading"))),
      BlockNode::paragraph(DeltaOps::plain(QStringLiteral("- not a list\n1. nor this\n> nor a quote\n+ plus\n==="))),
      BlockNode::paragraph(DeltaOps::plain(QStringLiteral("stars * and _under_ and `ticks` [x] <b> &amp; \\ ~~t~~ a|b"))),
      BlockNode::paragraph({run("bold", bold), run(" plain "), run("both", bold, italic), run("code `q`", code),
                            run(" "), run("strike", strike), run(" "), run("link", link), run("mid", bold, link)}),
      BlockNode::code(QStringLiteral("md"), QStringLiteral("text\n```\nmore ````\n")),
      BlockNode::code(QString(), QString()),
      BlockNode::code(QStringLiteral("py"), QStringLiteral("    indented\n\ttab")),
      BlockNode::todo(true, DeltaOps::plain(QStringLiteral("done")),
                      {BlockNode::todo(false, DeltaOps::plain(QStringLiteral("sub"))),
                       BlockNode::paragraph(DeltaOps::plain(QStringLiteral("more text")))}),
      BlockNode::todo(false, {}),
      numbered,
      numbered2,
      bullet,
      quote,
      divider,
      image,
      table,
      raw,
      BlockNode::paragraph(DeltaOps::plain(QStringLiteral("한국어 문단"))),
  };
  const QString markdown = MarkdownEncoder::encode(doc);
  const BlockDocument back = patchedMarkdownToDocument(markdown);
  // The dumps are compared first so a failure shows readable block lists along with the encoded
  // markdown. The full equality below also covers anything the dump omits.
  EXPECT_EQ(back.dump().toStdString(), doc.dump().toStdString()) << markdown.toStdString();
  EXPECT_EQ(back, doc);
  // Writing the decoded document again gives the same text.
  EXPECT_EQ(MarkdownEncoder::encode(back).toStdString(), markdown.toStdString());
}

TEST(MarkdownEncoder, WritesTheFixedFormsOfCodeAndTodo) {
  BlockDocument doc;
  doc.blocks = {BlockNode::code(QStringLiteral("cpp"), QStringLiteral("int x;")),
                BlockNode::todo(false, DeltaOps::plain(QStringLiteral("a"))),
                BlockNode::todo(true, DeltaOps::plain(QStringLiteral("b")))};
  EXPECT_EQ(MarkdownEncoder::encode(doc).toStdString(), "```cpp\nint x;\n```\n\n- [ ] a\n\n- [x] b\n");

  BlockDocument fenced;
  fenced.blocks = {BlockNode::code(QString(), QStringLiteral("```\ninside\n```"))};
  // When the code holds a three-backtick fence, the enclosing fence uses four, so the inner one
  // stays content.
  EXPECT_EQ(MarkdownEncoder::encode(fenced).toStdString(), "````\n```\ninside\n```\n````\n");
}

TEST(MarkdownEncoder, EmptyParagraphsHaveNoForm) {
  BlockDocument doc;
  doc.blocks = {BlockNode::paragraph(DeltaOps::plain(QStringLiteral("a"))), BlockNode::paragraph(),
                BlockNode::paragraph(DeltaOps::plain(QStringLiteral("b")))};
  // The empty middle paragraph writes nothing at all, not an extra blank line, and a blank
  // document encodes to an empty string.
  EXPECT_EQ(MarkdownEncoder::encode(doc).toStdString(), "a\n\nb\n");
  EXPECT_EQ(MarkdownEncoder::encode(BlockDocument::blank()), QString());
}
