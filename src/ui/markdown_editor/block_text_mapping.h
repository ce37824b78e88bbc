#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QTextFormat>
#include <functional>

#include "core/text/markdown_document.h"

class QTextBlock;
class QTextCursor;
class QTextDocument;
class QTextFrame;

// The block document in a Qt rich-text document and back.
//
// Text blocks (paragraph, heading, to-do, bulleted, numbered, quote, divider, image) are one text
// block each, tagged with their type and nesting depth; list items sit in text lists so that Qt
// draws their bullets, numbers and check boxes. A code block is a frame of its own (one text
// block per line), a table is a text table. Line breaks inside a block are line separators.
// read(fill(d)) gives d back for every document the decoder makes.
class BlockTextMapping {
 public:
  enum Property {
    kind = QTextFormat::UserProperty + 0x4d00,  // block, frame: the block type
    depth,                                      // block, frame: nesting depth (0: top level)
    language,                                   // code frame
    raw,                                        // block: a raw paragraph; char: a raw run
    imageUrl,
    imageAlt,
    aligns,                                     // table
    direction,                                  // block: "ltr", "rtl", "auto"
    codeRun,                                    // char: inline code
    listStart,                                  // list: the first item's number
  };

  struct Style {
    QFont base;  // body text (size 16)
    QColor text;
    QColor link;
    QColor inlineCodeBackground;
    QColor codeText;
    QColor rawText;
  };

  // The picture shown for an image block's url (a placeholder when it cannot be shown).
  using ImageProvider = std::function<QImage(const QString& url, const QString& alt)>;

  static void fill(QTextDocument* document, const BlockDocument& blocks, const Style& style,
                   const ImageProvider& images);
  static BlockDocument read(const QTextDocument* document);

  // --- What the editor asks of a block ---
  // The block type of a text block ("code" for a line of a code frame).
  static QString kindOf(const QTextBlock& block);
  static int depthOf(const QTextBlock& block);
  static QTextFrame* codeFrameOf(const QTextBlock& block);
  static bool isListKind(const QString& kind);
  static bool canHoldChildren(const QString& kind);

  // Turns the cursor's block into `kind` (a text kind) with `attributes`, keeping its text.
  static void setBlockKind(QTextCursor& cursor, const QString& kind, const QVariantMap& attributes, const Style& style);
  static void setDepth(QTextCursor& cursor, int depth);
  // Inserts a code frame at the cursor (which must be at the start of an empty block) and leaves
  // the cursor inside it.
  static QTextFrame* insertCodeFrame(QTextCursor& cursor, const QString& language, const QString& text, int depth,
                                     const Style& style);
  static void insertTable(QTextCursor& cursor, const BlockNode& table, int depth, const Style& style);
  static void insertImage(QTextCursor& cursor, const QString& url, const QString& alt, int depth,
                          const ImageProvider& images);
  static void insertDivider(QTextCursor& cursor, int depth);

  static QTextCharFormat runFormat(const TextRun& run, const Style& style, int headingLevel = 0);
  static QTextCharFormat plainFormat(const Style& style, int headingLevel = 0);
  static TextRun runOf(const QString& text, const QTextCharFormat& format);

  // Heading font size for a level (0: body text).
  static qreal headingSize(const Style& style, int level);
  static int codeLabelSpace(const QString& language);
};
