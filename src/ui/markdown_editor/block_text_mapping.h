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

// The block document in a Qt rich-text document and back.
//
// Every block but a table is one text block, tagged with its type and nesting depth (a code block
// too: its lines are joined by line separators); list items sit in text lists so that Qt draws
// their bullets, numbers and check boxes; a table is a text table. Line breaks inside a block are
// line separators.
// read(fill(d)) gives d back for every document the decoder makes.
class BlockTextMapping {
 public:
  enum Property {
    kind = QTextFormat::UserProperty + 0x4d00,  // block, frame: the block type
    depth,                                      // block, frame: nesting depth (0: top level)
    language,                                   // code block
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
  // The block type of a text block.
  static QString kindOf(const QTextBlock& block);
  static int depthOf(const QTextBlock& block);
  static bool isCodeBlock(const QTextBlock& block);
  static bool isListKind(const QString& kind);
  static bool canHoldChildren(const QString& kind);

  // Turns the cursor's block into `kind` (a text kind) with `attributes`, keeping its text.
  static void setBlockKind(QTextCursor& cursor, const QString& kind, const QVariantMap& attributes, const Style& style);
  static void setDepth(QTextCursor& cursor, int depth);
  // Makes the cursor's (empty) block a code block holding `text`.
  static void makeCodeBlock(QTextCursor& cursor, const QString& language, const QString& text, int depth,
                            const Style& style);
  static QTextCharFormat codeFormat(const Style& style);
  static void insertTable(QTextCursor& cursor, const BlockNode& table, int depth, const Style& style);
  static void insertImage(QTextCursor& cursor, const QString& url, const QString& alt, int depth,
                          const ImageProvider& images);
  static void insertDivider(QTextCursor& cursor, int depth);

  static QTextCharFormat runFormat(const TextRun& run, const Style& style, int headingLevel = 0);
  static QTextCharFormat plainFormat(const Style& style, int headingLevel = 0);
  static TextRun runOf(const QString& text, const QTextCharFormat& format);

  // Heading font size for a level (0: body text).
  static qreal headingSize(const Style& style, int level);
  // Room above a code block's text for its language label, and its inner spacing.
  static int codeLabelSpace(const QString& language);
  static constexpr int kCodeInsets = 16;
  static constexpr int kCodeOuterSpace = 6;
};
