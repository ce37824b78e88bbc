// test-main: gui
#include "ui/markdown_editor/block_text_mapping.h"

#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "core/text/markdown_decoder.h"
#include "core/text/markdown_encoder.h"

namespace {

// A fixed style so fill has a base font and colours. The round trip compares only structure, so
// these values do not affect the result.
BlockTextMapping::Style style() {
  BlockTextMapping::Style s;
  s.base.setPointSizeF(12);
  s.text = Qt::black;
  s.link = Qt::blue;
  s.inlineCodeBackground = Qt::lightGray;
  s.codeText = Qt::black;
  s.rawText = Qt::gray;
  return s;
}

}  // namespace

// Every block type through the rich-text document and back.
TEST(BlockTextMapping, ReadGivesBackWhatFillPut) {
  // Covers a heading with emphasis, inline marks, a link and a soft line break. It also has nested
  // tasks with a continuation paragraph, a numbered list starting at 3, and a quote holding a
  // list. Then come a code block with a language and a trailing blank line, an empty fence, a
  // rule, an image, an aligned table, raw HTML and non-ASCII text.
  const QString markdown = QStringLiteral(
      "# Title *it*\n\nplain **bold** `code` [link](https://a.org) ~~gone~~\nnext line\n\n"
      "- [ ] open\n  - [x] nested done\n  - bullet child\n\n    more in the child\n\n- [x] done\n\n"
      "- one\n- two\n\n3. three\n4. four\n\n> quoted\n>\n> - in quote\n\n"
      "```cpp\nint x;\n\n```\n\n---\n\n![alt](pics/a.png)\n\n| a | b |\n|---|:-:|\n| 1 | 2 |\n\n"
      "<div>raw</div>\n\n```\n```\n\n한글 끝");
  const BlockDocument doc = patchedMarkdownToDocument(markdown);
  QTextDocument text;
  // The image loader returns a 10×10 red image for every reference, so image blocks get a picture
  // without reading any file.
  BlockTextMapping::fill(&text, doc, style(), [](const QString&, const QString&) {
    QImage img(10, 10, QImage::Format_ARGB32);
    img.fill(Qt::red);
    return img;
  });
  const BlockDocument back = BlockTextMapping::read(&text);
  // Both the block dump and the encoded markdown must match the original.
  EXPECT_EQ(back.dump().toStdString(), doc.dump().toStdString());
  EXPECT_EQ(MarkdownEncoder::encode(back).toStdString(), MarkdownEncoder::encode(doc).toStdString());
}

TEST(BlockTextMapping, BlankDocumentStaysBlankAndNumberedListsKeepTheirStart) {
  QTextDocument text;
  // An empty loader is enough because these documents hold no images.
  BlockTextMapping::fill(&text, BlockDocument::blank(), style(), {});
  EXPECT_EQ(BlockTextMapping::read(&text), BlockDocument::blank());

  BlockTextMapping::fill(&text, patchedMarkdownToDocument(QStringLiteral("7. a\n8. b")), style(), {});
  // Only the first item stores number=7; the second follows on from it.
  EXPECT_EQ(BlockTextMapping::read(&text).dump().toStdString(), "numbered_list[number=7] \"a\"\nnumbered_list \"b\"");
}
