#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// The block document of a markdown memo: what the editor shows and what the decoder and the
// encoder translate from and to markdown text.
//
// A document is a list of blocks; a block has a type, attributes, an optional text (a list of
// styled runs, "delta") and child blocks (the items of a nested list, the later paragraphs of a
// list item or quote). Block types and their attributes:
//   "paragraph"      raw (bool): markdown kept as written (HTML, footnotes, ...), written back verbatim
//   "heading"        level (int 1..6)
//   "todo_list"      checked (bool)
//   "bulleted_list"
//   "numbered_list"  number (int): the first item's number, only when it is not 1
//   "quote"
//   "code"           language (text, "" for none); its text is one plain run
//   "divider"
//   "image"          url (text), alt (text)
//   "table"          colsLen, rowsLen (int), aligns (text: one of "lcr-" per column);
//                    children are "table/cell" blocks with rowPosition, colPosition and a text
// Any block may carry "textDirection" ("ltr", "rtl", "auto"); markdown has no form for it.
struct TextRun {
  TextRun() = default;
  explicit TextRun(QString t) : text(std::move(t)) {}

  QString text;
  bool bold = false;
  bool italic = false;
  bool strikethrough = false;
  bool code = false;
  // Markdown kept exactly as written (inline HTML, a footnote reference); written back verbatim.
  bool raw = false;
  QString href;  // a link when not empty

  bool sameStyle(const TextRun& o) const {
    return bold == o.bold && italic == o.italic && strikethrough == o.strikethrough && code == o.code &&
           raw == o.raw && href == o.href;
  }
  bool operator==(const TextRun& o) const { return text == o.text && sameStyle(o); }
};

using Delta = QList<TextRun>;

namespace DeltaOps {
// Adjacent runs of one style joined, empty runs dropped.
Delta normalized(const Delta& delta);
QString plainText(const Delta& delta);
Delta plain(const QString& text);
}  // namespace DeltaOps

namespace BlockType {
inline constexpr const char* paragraph = "paragraph";
inline constexpr const char* heading = "heading";
inline constexpr const char* todoList = "todo_list";
inline constexpr const char* bulletedList = "bulleted_list";
inline constexpr const char* numberedList = "numbered_list";
inline constexpr const char* quote = "quote";
inline constexpr const char* code = "code";
inline constexpr const char* divider = "divider";
inline constexpr const char* image = "image";
inline constexpr const char* table = "table";
inline constexpr const char* tableCell = "table/cell";
}  // namespace BlockType

struct BlockNode {
  QString type;
  QVariantMap attributes;
  std::optional<Delta> delta;
  QList<BlockNode> children;

  static BlockNode paragraph(Delta text = {});
  static BlockNode heading(int level, Delta text);
  static BlockNode todo(bool checked, Delta text, QList<BlockNode> children = {});
  static BlockNode code(const QString& language, const QString& text);

  bool is(const char* t) const { return type == QLatin1String(t); }
  bool isRaw() const { return attributes.value(QStringLiteral("raw")).toBool(); }
  QString attr(const char* key) const { return attributes.value(QLatin1String(key)).toString(); }
  int intAttr(const char* key, int fallback = 0) const;
  bool boolAttr(const char* key) const { return attributes.value(QLatin1String(key)).toBool(); }
  QString plainText() const { return delta ? DeltaOps::plainText(*delta) : QString(); }

  bool operator==(const BlockNode& o) const;
};

struct BlockDocument {
  QList<BlockNode> blocks;

  // The editor's blank document: one empty paragraph.
  static BlockDocument blank();
  bool operator==(const BlockDocument& o) const { return blocks == o.blocks; }

  // One line per block, children indented by two blanks, for tests and logs:
  //   code[language=cpp] "int x;"
  //   todo_list[checked=true] "a **b**"
  QString dump() const;
};
