/*
 * Converts between a BlockDocument tree and a QTextDocument and back. fill flattens the tree into
 * blocks, each tagged with its depth, storing kind, depth and markdown attributes as custom format
 * properties; read walks the root frame, turns each block or table back into a node, limits jumps
 * in depth and rebuilds the tree from the depths. setDepth, setBlockKind and makeCodeBlock change
 * a single block in place using the same properties, so kindOf and read can still recognise it
 * afterwards. Line breaks inside a block are stored as U+2028, so one markdown block stays one
 * QTextBlock.
 */
#include "ui/markdown_editor/block_text_mapping.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <map>

namespace {

// A line separator breaks the line inside a block, where a '\n' given to insertText would start a
// new block.
constexpr QChar kLineSeparator(0x2028);
constexpr int kQuoteMargin = 18;

QString lineSeparated(QString text) {
  text.replace(QLatin1Char('\n'), kLineSeparator);
  return text;
}

QString lineBroken(QString text) {
  text.replace(kLineSeparator, QLatin1Char('\n'));
  // Undoes lineSeparated; paragraph separators in the text also become '\n'.
  text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
  return text;
}

QFont monospace(const QFont& base, qreal size) {
  QFont f = base;
  f.setFamilies({QStringLiteral("monospace"), QStringLiteral("DejaVu Sans Mono")});
  f.setStyleHint(QFont::Monospace);
  f.setPointSizeF(size);
  return f;
}

// Every kind other than numbered lists, including to-do lists, gets the disc style.
QTextListFormat::Style listStyle(const QString& kind) {
  return kind == QLatin1String(BlockType::numberedList) ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
}

// One block of the document with its nesting depth, in document order.
struct FlatItem {
  int depth;
  const BlockNode* node;
};

// Children of a quote or list item go one level deeper; children of other blocks stay at the
// parent's depth. Example: a quote holding a paragraph gives depths 0 and 1, but a heading holding
// a paragraph gives 0 and 0. The stored pointers stay valid only as long as `nodes` lives.
void flatten(const QList<BlockNode>& nodes, int depth, std::vector<FlatItem>& out) {
  for (const BlockNode& n : nodes) {
    out.push_back({depth, &n});
    if (n.is(BlockType::table)) continue;  // its children are its cells
    // Blocks that cannot hold children in markdown keep them as their following siblings.
    flatten(n.children, BlockTextMapping::canHoldChildren(n.type) ? depth + 1 : depth, out);
  }
}

// The heading level is clamped to 1..6, so level 9 becomes 6. The direction property is stored as
// given, even when it is neither "rtl" nor "ltr".
QTextBlockFormat blockFormatFor(const BlockNode& n, int depth) {
  QTextBlockFormat f;
  f.setProperty(BlockTextMapping::kind, n.type);
  f.setProperty(BlockTextMapping::depth, depth);
  f.setHeadingLevel(n.is(BlockType::heading) ? std::clamp(n.intAttr("level", 1), 1, 6) : 0);
  f.setTopMargin(n.is(BlockType::heading) ? 12 : 4);
  f.setBottomMargin(4);
  f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
  // A list item's depth is carried by its list format's indent (depth + 1) instead of the block
  // indent.
  if (!BlockTextMapping::isListKind(n.type)) f.setIndent(depth);
  if (n.is(BlockType::quote)) f.setLeftMargin(kQuoteMargin);
  if (n.is(BlockType::todoList))
    f.setMarker(n.boolAttr("checked") ? QTextBlockFormat::MarkerType::Checked : QTextBlockFormat::MarkerType::Unchecked);
  if (n.isRaw()) f.setProperty(BlockTextMapping::raw, true);
  const QString dir = n.attr("textDirection");
  if (!dir.isEmpty()) {
    f.setProperty(BlockTextMapping::direction, dir);
    if (dir == QLatin1String("rtl")) f.setLayoutDirection(Qt::RightToLeft);
    else if (dir == QLatin1String("ltr")) f.setLayoutDirection(Qt::LeftToRight);
  }
  return f;
}

void insertRuns(QTextCursor& c, const Delta& delta, const BlockTextMapping::Style& style, int headingLevel, bool raw) {
  for (const TextRun& run : delta) {
    QTextCharFormat f = BlockTextMapping::runFormat(run, style, headingLevel);
    // The raw colour overrides whatever colour the run's own format chose.
    if (raw) f.setForeground(style.rawText);
    c.insertText(lineSeparated(run.text), f);
  }
}

// Turns one text block back into a node. Images and dividers carry no text, code blocks restore
// their '\n' line breaks, and the object characters that hold an image are dropped from the text.
BlockNode nodeOfBlock(const QTextBlock& block) {
  BlockNode n;
  const QString kind = BlockTextMapping::kindOf(block);
  n.type = kind;
  const QTextBlockFormat f = block.blockFormat();
  if (kind == QLatin1String(BlockType::heading)) n.attributes.insert(QStringLiteral("level"), std::clamp(f.headingLevel(), 1, 6));
  if (kind == QLatin1String(BlockType::todoList))
    n.attributes.insert(QStringLiteral("checked"), f.marker() == QTextBlockFormat::MarkerType::Checked);
  if (kind == QLatin1String(BlockType::numberedList)) {
    QTextList* list = block.textList();
    const int start = list ? list->format().property(BlockTextMapping::listStart).toInt() : 0;
    // Only a list's first item records the start number, and only when it is above 1: a list
    // starting at 3 gives "number" 3 on its first item, and the default 1 is left out.
    if (list && list->itemNumber(block) == 0 && start > 1) n.attributes.insert(QStringLiteral("number"), start);
  }
  const QString dir = f.property(BlockTextMapping::direction).toString();
  if (!dir.isEmpty()) n.attributes.insert(QStringLiteral("textDirection"), dir);
  if (kind == QLatin1String(BlockType::image)) {
    n.attributes.insert(QStringLiteral("url"), f.property(BlockTextMapping::imageUrl).toString());
    n.attributes.insert(QStringLiteral("alt"), f.property(BlockTextMapping::imageAlt).toString());
    return n;
  }
  if (kind == QLatin1String(BlockType::divider)) return n;
  if (kind == QLatin1String(BlockType::code)) {
    return BlockNode::code(f.property(BlockTextMapping::language).toString(), lineBroken(block.text()));
  }
  // Raw applies only to paragraphs; a raw paragraph's runs lose all inline styles and keep only
  // their text.
  const bool raw = f.property(BlockTextMapping::raw).toBool() && kind == QLatin1String(BlockType::paragraph);
  if (raw) n.attributes.insert(QStringLiteral("raw"), true);
  Delta delta;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    if (!frag.isValid()) continue;
    QString text = frag.text();
    text.remove(QChar::ObjectReplacementCharacter);
    if (text.isEmpty()) continue;
    TextRun r = BlockTextMapping::runOf(text, frag.charFormat());
    if (raw) r = TextRun(r.text);
    delta.append(r);
  }
  n.delta = DeltaOps::normalized(delta);
  return n;
}

// Reads a table back as rows times columns cells in row-major order. The aligns string is cut or
// padded with '-' to the column count: "lc" over 3 columns gives "lc-".
BlockNode nodeOfTable(QTextTable* table) {
  BlockNode t;
  t.type = QString::fromLatin1(BlockType::table);
  const int rows = table->rows();
  const int cols = table->columns();
  QString aligns = table->format().property(BlockTextMapping::aligns).toString();
  aligns = aligns.left(cols);
  while (aligns.size() < cols) aligns += QLatin1Char('-');
  t.attributes = {{QStringLiteral("colsLen"), cols}, {QStringLiteral("rowsLen"), rows}, {QStringLiteral("aligns"), aligns}};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const QTextTableCell cell = table->cellAt(r, c);
      Delta delta;
      bool firstBlock = true;
      for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock b = it.currentBlock();
        if (!b.isValid()) continue;
        // A cell holding several blocks rejoins them with "\n" runs, so two lines "a" and "b" read
        // back as "a\nb".
        if (!firstBlock) delta.append(TextRun(QStringLiteral("\n")));
        firstBlock = false;
        for (auto f = b.begin(); !f.atEnd(); ++f) {
          if (f.fragment().isValid()) delta.append(BlockTextMapping::runOf(f.fragment().text(), f.fragment().charFormat()));
        }
      }
      BlockNode cellNode;
      cellNode.type = QString::fromLatin1(BlockType::tableCell);
      cellNode.attributes = {{QStringLiteral("rowPosition"), r}, {QStringLiteral("colPosition"), c}};
      cellNode.delta = DeltaOps::normalized(delta);
      t.children.append(cellNode);
    }
  }
  return t;
}

// Rebuilds the tree from blocks in order with their depths: a block one level deeper than a list
// item or quote before it is that block's child.
QList<BlockNode> buildTree(std::vector<std::pair<int, BlockNode>>& items, size_t& i, int depth) {
  QList<BlockNode> out;
  while (i < items.size() && items[i].first >= depth) {
    if (items[i].first > depth) {
      // Deeper than anything that can hold it: it stays at this level.
      items[i].first = depth;
    }
    BlockNode node = std::move(items[i].second);
    ++i;
    // The recursion returns as soon as the next item is shallower than depth + 1; the caller then
    // continues from that item.
    if (BlockTextMapping::canHoldChildren(node.type)) node.children = buildTree(items, i, depth + 1);
    out.append(std::move(node));
  }
  return out;
}

}  // namespace

bool BlockTextMapping::isListKind(const QString& kind) {
  return kind == QLatin1String(BlockType::todoList) || kind == QLatin1String(BlockType::bulletedList) ||
         kind == QLatin1String(BlockType::numberedList);
}

bool BlockTextMapping::canHoldChildren(const QString& kind) {
  return isListKind(kind) || kind == QLatin1String(BlockType::quote);
}

// Falls back to 12 when the base font is set in pixels and has no point size. With a base of 16:
// level 1 gives 28, level 2 gives 24, level 3 gives 20, levels 4 to 6 give 17.6, and any other
// level gives 16.
qreal BlockTextMapping::headingSize(const Style& style, int level) {
  const qreal base = style.base.pointSizeF() > 0 ? style.base.pointSizeF() : 12;
  switch (level) {
    case 1: return base * 1.75;
    case 2: return base * 1.5;
    case 3: return base * 1.25;
    case 4: case 5: case 6: return base * 1.1;
    default: return base;
  }
}

// The extra top room for a code block's language label; a block with no language gets no label
// space.
int BlockTextMapping::codeLabelSpace(const QString& language) { return language.isEmpty() ? 0 : 20; }

QTextCharFormat BlockTextMapping::plainFormat(const Style& style, int headingLevel) {
  QTextCharFormat f;
  f.setFont(style.base, QTextCharFormat::FontPropertiesAll);
  f.setFontPointSize(headingSize(style, headingLevel));
  // Headings are drawn semi-bold so that a bold run inside one stays visible and readable.
  f.setFontWeight(headingLevel > 0 ? QFont::DemiBold : QFont::Normal);
  f.setForeground(style.text);
  return f;
}

// Inline code keeps the heading size inside a heading; elsewhere it shrinks to 0.875 of the base
// size (16 becomes 14). A link is set last, so its colour wins over the raw colour.
QTextCharFormat BlockTextMapping::runFormat(const TextRun& run, const Style& style, int headingLevel) {
  QTextCharFormat f = plainFormat(style, headingLevel);
  if (run.bold) f.setFontWeight(QFont::Bold);
  if (run.italic) f.setFontItalic(true);
  if (run.strikethrough) f.setFontStrikeOut(true);
  if (run.code) {
    f.setProperty(codeRun, true);
    f.setFontFamilies({QStringLiteral("monospace"), QStringLiteral("DejaVu Sans Mono")});
    f.setFontStyleHint(QFont::Monospace);
    f.setFontPointSize(headingLevel > 0 ? headingSize(style, headingLevel) : headingSize(style, 0) * 0.875);
    f.setBackground(style.inlineCodeBackground);
  }
  if (run.raw) {
    f.setProperty(raw, true);
    f.setForeground(style.rawText);
  }
  if (!run.href.isEmpty()) {
    f.setAnchor(true);
    f.setAnchorHref(run.href);
    f.setForeground(style.link);
    f.setFontUnderline(true);
  }
  return f;
}

// The inverse of runFormat. Bold means a weight of at least Bold, so a heading's DemiBold text and
// a table header's DemiBold text read back as not bold.
TextRun BlockTextMapping::runOf(const QString& text, const QTextCharFormat& f) {
  TextRun r(lineBroken(text));
  r.bold = f.fontWeight() >= QFont::Bold;
  r.italic = f.fontItalic();
  r.strikethrough = f.fontStrikeOut();
  r.code = f.property(codeRun).toBool();
  r.raw = f.property(raw).toBool();
  if (f.isAnchor()) r.href = f.anchorHref();
  return r;
}

// The stored kind comes first, except that a list kind whose block has left its list is ignored. A
// block without a usable kind is guessed from its list, its marker and its heading level, and a
// stored heading with level 0 reads back as a paragraph.
QString BlockTextMapping::kindOf(const QTextBlock& block) {
  const QTextBlockFormat f = block.blockFormat();
  QString kind = f.property(BlockTextMapping::kind).toString();
  if (isListKind(kind) && !block.textList()) kind.clear();
  if (kind == QLatin1String(BlockType::code)) return kind;
  if (kind.isEmpty()) {
    if (QTextList* list = block.textList()) {
      if (f.marker() != QTextBlockFormat::MarkerType::NoMarker) return QString::fromLatin1(BlockType::todoList);
      return QString::fromLatin1(list->format().style() == QTextListFormat::ListDecimal ? BlockType::numberedList
                                                                                          : BlockType::bulletedList);
    }
    return QString::fromLatin1(f.headingLevel() > 0 ? BlockType::heading : BlockType::paragraph);
  }
  if (kind == QLatin1String(BlockType::heading) && f.headingLevel() == 0) return QString::fromLatin1(BlockType::paragraph);
  return kind;
}

// Blocks without the property, such as those typed into a new document, are at depth 0.
int BlockTextMapping::depthOf(const QTextBlock& block) { return block.blockFormat().property(depth).toInt(); }

bool BlockTextMapping::isCodeBlock(const QTextBlock& block) {
  return block.blockFormat().property(kind).toString() == QLatin1String(BlockType::code);
}

// Negative depths become 0. Example: moving a list item from depth 1 (list indent 2) to depth 2
// removes it from that list and gives it a new list with indent 3; a block outside any list only
// changes its indent.
void BlockTextMapping::setDepth(QTextCursor& cursor, int d) {
  d = std::max(0, d);
  QTextBlockFormat f = cursor.blockFormat();
  f.setProperty(depth, d);
  if (QTextList* list = cursor.currentList()) {
    QTextListFormat lf = list->format();
    if (lf.indent() != d + 1) {
      // A list holds one depth: the block moves into a list of its own at the new depth.
      list->remove(cursor.block());
      lf.setIndent(d + 1);
      f.setIndent(0);
      cursor.setBlockFormat(f);
      cursor.createList(lf);
      return;
    }
  } else {
    f.setIndent(d);
  }
  cursor.setBlockFormat(f);
}

// Code blocks are handed to makeCodeBlock. For any other kind the block keeps its depth and text
// direction, leaves any list, takes the new kind's format, and rejoins or opens a list when the
// new kind is a list kind.
void BlockTextMapping::setBlockKind(QTextCursor& cursor, const QString& k, const QVariantMap& attributes,
                                    const Style& style) {
  const QTextBlock block = cursor.block();
  const int d = depthOf(block);
  if (k == QLatin1String(BlockType::code)) {
    makeCodeBlock(cursor, attributes.value(QStringLiteral("language")).toString(), QString(), d, style);
    return;
  }
  BlockNode shape;
  shape.type = k;
  shape.attributes = attributes;
  const QString dir = block.blockFormat().property(direction).toString();
  if (!dir.isEmpty()) shape.attributes.insert(QStringLiteral("textDirection"), dir);
  if (QTextList* list = block.textList()) list->remove(block);
  QTextBlockFormat f = blockFormatFor(shape, d);
  cursor.setBlockFormat(f);
  // The block's text takes the new kind's base font; inline styles stay.
  const int level = shape.is(BlockType::heading) ? std::clamp(shape.intAttr("level", 1), 1, 6) : 0;
  // Each fragment passes through runOf and then runFormat, so bold, italic, code and links survive
  // while size and weight follow the new heading level.
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    QTextCursor part(block);
    part.setPosition(frag.position());
    part.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
    part.setCharFormat(runFormat(runOf(frag.text(), frag.charFormat()), style, level));
  }
  // Sets the block's own char format and the cursor's typing format, so an empty block and the
  // next typed text both take the new kind's base font.
  cursor.setBlockCharFormat(plainFormat(style, level));
  QTextCharFormat typing = plainFormat(style, level);
  cursor.setCharFormat(typing);
  if (isListKind(k)) {
    QTextListFormat lf;
    lf.setStyle(listStyle(k));
    lf.setIndent(d + 1);
    // A missing or non-positive "number" starts the list at 1.
    if (k == QLatin1String(BlockType::numberedList)) lf.setProperty(listStart, std::max(1, shape.intAttr("number", 1)));
    // Join the list of the block before when it is the same kind at the same depth.
    const QTextBlock prev = block.previous();
    // Kind and depth must both match the previous block, so a bulleted item after a numbered one
    // opens a new list.
    if (prev.isValid() && prev.textList() && kindOf(prev) == k && depthOf(prev) == d) {
      prev.textList()->add(block);
    } else {
      cursor.createList(lf);
    }
  }
}

// The code font is 14/16 of the base size: a 12 pt base gives 10.5 pt.
QTextCharFormat BlockTextMapping::codeFormat(const Style& style) {
  QTextCharFormat cf = plainFormat(style, 0);
  cf.setFont(monospace(style.base, 14 * style.base.pointSizeF() / 16.0), QTextCharFormat::FontPropertiesAll);
  cf.setForeground(style.codeText);
  return cf;
}

// Any existing text in the block is restyled as code, and `text` is inserted after it; the
// cursor's typing format is then set to code as well.
void BlockTextMapping::makeCodeBlock(QTextCursor& cursor, const QString& lang, const QString& text, int d,
                                     const Style& style) {
  if (QTextList* list = cursor.currentList()) list->remove(cursor.block());
  QTextBlockFormat bf;
  bf.setProperty(kind, QString::fromLatin1(BlockType::code));
  bf.setProperty(language, lang);
  bf.setProperty(depth, d);
  bf.setLayoutDirection(Qt::LeftToRight);
  bf.setLineHeight(130, QTextBlockFormat::ProportionalHeight);
  // The margins make the room that the rounded box, its label and its insets are drawn in.
  bf.setTopMargin(kCodeOuterSpace + kCodeInsets + codeLabelSpace(lang));
  bf.setBottomMargin(kCodeOuterSpace + kCodeInsets);
  // Each depth level adds 28 to the left margin, on top of the insets.
  bf.setLeftMargin(d * 28 + kCodeInsets);
  bf.setRightMargin(kCodeInsets);
  cursor.setBlockFormat(bf);
  const QTextCharFormat cf = codeFormat(style);
  cursor.setBlockCharFormat(cf);
  QTextCursor all(cursor.block());
  all.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  if (all.hasSelection()) all.setCharFormat(cf);
  if (!text.isEmpty()) cursor.insertText(lineSeparated(text), cf);
  cursor.setCharFormat(cf);
}

void BlockTextMapping::insertTable(QTextCursor& cursor, const BlockNode& t, int d, const Style& style) {
  // Row and column counts are at least 1, and cells whose positions fall outside the table are
  // skipped.
  const int rows = std::max(1, t.intAttr("rowsLen", 1));
  const int cols = std::max(1, t.intAttr("colsLen", 1));
  QTextTableFormat tf;
  tf.setProperty(kind, QString::fromLatin1(BlockType::table));
  tf.setProperty(aligns, t.attr("aligns"));
  tf.setProperty(depth, d);
  tf.setBorder(1);
  tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  tf.setBorderBrush(style.rawText);
  tf.setCellPadding(6);
  tf.setCellSpacing(0);
  tf.setBorderCollapse(true);
  tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  tf.setTopMargin(6);
  tf.setBottomMargin(6);
  tf.setLeftMargin(d * 40);
  QTextTable* table = cursor.insertTable(rows, cols, tf);
  const QString al = t.attr("aligns");
  for (const BlockNode& cell : t.children) {
    const int r = cell.intAttr("rowPosition", -1);
    const int c = cell.intAttr("colPosition", -1);
    if (r < 0 || r >= rows || c < 0 || c >= cols) continue;
    QTextCursor cc = table->cellAt(r, c).firstCursorPosition();
    QTextBlockFormat bf = cc.blockFormat();
    // A column without an alignment letter is left-aligned; only 'c' centres and only 'r' aligns
    // right.
    const QChar a = c < al.size() ? al.at(c) : QChar('-');
    bf.setAlignment(a == QLatin1Char('c') ? Qt::AlignHCenter : a == QLatin1Char('r') ? Qt::AlignRight : Qt::AlignLeft);
    cc.setBlockFormat(bf);
    for (const TextRun& run : cell.delta.value_or(Delta{})) {
      QTextCharFormat f = runFormat(run, style, 0);
      // The header row uses Black for bold runs and DemiBold for the rest, so runOf, which treats
      // Bold and heavier as bold, reads the weight back correctly.
      if (r == 0) f.setFontWeight(run.bold ? QFont::Black : QFont::DemiBold);
      cc.insertText(lineSeparated(run.text), f);
    }
  }
}

void BlockTextMapping::insertImage(QTextCursor& cursor, const QString& url, const QString& alt, int d,
                                   const ImageProvider& images) {
  BlockNode shape;
  shape.type = QString::fromLatin1(BlockType::image);
  QTextBlockFormat f = blockFormatFor(shape, d);
  f.setProperty(imageUrl, url);
  f.setProperty(imageAlt, alt);
  cursor.setBlockFormat(f);
  // The counter is shared by every document and never reset, so each image gets a resource name no
  // other image in the process uses.
  static int counter = 0;
  const QString name = QStringLiteral("tavio-md-image:") + QString::number(++counter);
  const QImage image = images ? images(url, alt) : QImage();
  // When no image is available, the block still keeps its url and alt properties, so read returns
  // the same image node.
  if (!image.isNull()) {
    cursor.document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat img;
    img.setName(name);
    // Sizes are in device-independent pixels: a 200x100 image at ratio 2 is shown as 100x50.
    img.setWidth(image.width() / std::max<qreal>(1.0, image.devicePixelRatio()));
    img.setHeight(image.height() / std::max<qreal>(1.0, image.devicePixelRatio()));
    cursor.insertImage(img);
  }
}

void BlockTextMapping::insertDivider(QTextCursor& cursor, int d) {
  BlockNode shape;
  shape.type = QString::fromLatin1(BlockType::divider);
  QTextBlockFormat f = blockFormatFor(shape, d);
  f.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
  cursor.setBlockFormat(f);
}

void BlockTextMapping::fill(QTextDocument* doc, const BlockDocument& blocks, const Style& style,
                            const ImageProvider& images) {
  // Undo is switched off while filling, and afterwards the stacks are cleared, so the user cannot
  // undo the load itself.
  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);
  doc->clear();
  doc->setDefaultFont(style.base);
  std::vector<FlatItem> items;
  flatten(blocks.blocks, 0, items);

  QTextCursor c(doc);
  c.beginEditBlock();
  // clear() leaves one empty block, so the first item is written into it instead of after it.
  bool reuse = true;  // the cursor's block is empty and may take the next item
  // The open list at each depth, so that items separated by their children stay in one list.
  std::map<int, std::pair<QString, QTextList*>> lists;
  for (const FlatItem& item : items) {
    const BlockNode& n = *item.node;
    const int d = item.depth;
    // Lists deeper than this item are closed, and so is the list at this depth unless the item is
    // itself a list item. Example: bullet (0), child paragraph (1), bullet (0) stay one list,
    // while a paragraph at depth 0 between the bullets splits them.
    for (auto it = lists.begin(); it != lists.end();) {
      if (it->first > d || (it->first == d && !BlockTextMapping::isListKind(n.type))) it = lists.erase(it);
      else ++it;
    }
    const bool frame = n.is(BlockType::table);
    // A table goes after the block the cursor is in; any other block needs a block of its own.
    if (!reuse && !frame) c.insertBlock();
    reuse = false;
    if (n.is(BlockType::code)) {
      makeCodeBlock(c, n.attr("language"), n.plainText(), d, style);
      continue;
    }
    if (n.is(BlockType::table)) {
      insertTable(c, n, d, style);
      // insertTable leaves the cursor in the first cell; End moves it past the table into the
      // document's last block, which the next item then takes.
      c.movePosition(QTextCursor::End);
      reuse = true;
      continue;
    }
    const int level = n.is(BlockType::heading) ? std::clamp(n.intAttr("level", 1), 1, 6) : 0;
    c.setBlockFormat(blockFormatFor(n, d));
    c.setBlockCharFormat(plainFormat(style, level));
    if (n.is(BlockType::divider)) {
      insertDivider(c, d);
      continue;
    }
    if (n.is(BlockType::image)) {
      insertImage(c, n.attr("url"), n.attr("alt"), d, images);
      continue;
    }
    insertRuns(c, n.delta.value_or(Delta{}), style, level, n.isRaw());
    if (isListKind(n.type)) {
      auto found = lists.find(d);
      // Only an item of the same list kind joins the open list; a different kind at this depth
      // replaces that entry with a new list.
      if (found != lists.end() && found->second.first == n.type) {
        found->second.second->add(c.block());
      } else {
        QTextListFormat lf;
        lf.setStyle(listStyle(n.type));
        lf.setIndent(d + 1);
        if (n.is(BlockType::numberedList)) lf.setProperty(listStart, std::max(1, n.intAttr("number", 1)));
        lists[d] = {n.type, c.createList(lf)};
      }
    }
  }
  c.endEditBlock();
  doc->setUndoRedoEnabled(undo);
  doc->clearUndoRedoStacks();
}

// Walks the root frame's direct children in order and collects (depth, node) pairs. These pairs
// are then clamped and rebuilt into a tree, and a document with nothing left reads as
// BlockDocument::blank().
BlockDocument BlockTextMapping::read(const QTextDocument* doc) {
  std::vector<std::pair<int, BlockNode>> items;
  QTextFrame* root = doc->rootFrame();
  for (auto it = root->begin(); !it.atEnd(); ++it) {
    if (QTextFrame* frame = it.currentFrame()) {
      // Every block of a frame that is not a table takes the frame's depth.
      const int d = frame->frameFormat().property(depth).toInt();
      if (auto* table = qobject_cast<QTextTable*>(frame)) {
        items.emplace_back(d, nodeOfTable(table));
      } else {
        for (auto inner = frame->begin(); !inner.atEnd(); ++inner) {
          if (inner.currentBlock().isValid()) items.emplace_back(d, nodeOfBlock(inner.currentBlock()));
        }
      }
      continue;
    }
    const QTextBlock block = it.currentBlock();
    if (!block.isValid()) continue;
    BlockNode n = nodeOfBlock(block);
    // An empty paragraph has no markdown form; the editor keeps them only as room to type.
    if (n.is(BlockType::paragraph) && !n.isRaw() && n.plainText().isEmpty()) continue;
    items.emplace_back(std::max(0, depthOf(block)), std::move(n));
  }
  // Depth never jumps by more than one below a block that can hold children.
  for (size_t i = 0; i < items.size(); ++i) {
    // The first item is always at depth 0. Example: [paragraph 0, paragraph 2] becomes [0, 0], and
    // [bullet 0, paragraph 3] becomes [0, 1].
    const int maxDepth = i == 0 ? 0
                                : items[i - 1].first + (canHoldChildren(items[i - 1].second.type) ? 1 : 0);
    items[i].first = std::min(items[i].first, maxDepth);
  }
  size_t i = 0;
  BlockDocument out;
  out.blocks = buildTree(items, i, 0);
  if (out.blocks.isEmpty()) return BlockDocument::blank();
  return out;
}
