#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <vector>

#include "core/text/markdown_document.h"

// Markdown text to the block document.
//
// The text is parsed GitHub-flavoured (fenced code, task lists, tables, strikethrough, footnotes)
// into an element tree shaped like the HTML it stands for ("p", "h2", "ul", "li" with class
// "task-list-item" and an "input" checkbox, "pre" > "code" with class "language-x", ...). Every
// top-level element is then converted by an ordered list of element parsers: the first parser that
// gives a non-empty result wins. The app's own parsers come first (code blocks, to-do items of
// every shape), then the standard ones.
//
// Nothing is dropped: an element that no parser converts (raw HTML, a footnote definition, a
// link reference definition the parser consumed) is kept as a raw paragraph holding its markdown
// as written, and inline HTML or footnote references as raw runs, so that writing the document
// back keeps them.

struct MarkdownElement {
  QString tag;  // empty for a text node
  QMap<QString, QString> attributes;
  std::vector<MarkdownElement> children;
  QString text;       // a text node's text; the markdown source of a raw element ("#raw")
  int firstLine = 0;  // 1-based source lines of a block element; 0 when unknown
  int lastLine = 0;

  bool isText() const { return tag.isEmpty(); }
  bool isElement(const char* t) const { return tag == QLatin1String(t); }
  // All text below, joined.
  QString textContent() const;

  static MarkdownElement textNode(const QString& text);
};

enum class MarkdownListType { bulleted, numbered };

class MarkdownElementParser;
using MarkdownParserList = QList<const MarkdownElementParser*>;

class MarkdownElementParser {
 public:
  virtual ~MarkdownElementParser() = default;
  // The nodes for `element`; an empty list means "not mine". `parsers` is the whole ordered list
  // (for nested content); `listType` and `startNumber` are set while converting a list's items.
  virtual QList<BlockNode> transform(const MarkdownElement& element, const MarkdownParserList& parsers,
                                     std::optional<MarkdownListType> listType,
                                     std::optional<int> startNumber) const = 0;
};

// "pre" elements: one "code" block with the fence's language (without "language-") and the code
// text without its one trailing line break.
class MarkdownCodeBlockParserV2 : public MarkdownElementParser {
 public:
  QList<BlockNode> transform(const MarkdownElement& element, const MarkdownParserList& parsers,
                             std::optional<MarkdownListType> listType,
                             std::optional<int> startNumber) const override;
};

// Task-list items, tight or loose, with or without the checkbox first: one to-do with the item's
// text, its nested list as children and, unlike a plain reading of the item, its later paragraphs
// and other blocks kept as children too.
class MarkdownTodoListParserFixed : public MarkdownElementParser {
 public:
  QList<BlockNode> transform(const MarkdownElement& element, const MarkdownParserList& parsers,
                             std::optional<MarkdownListType> listType,
                             std::optional<int> startNumber) const override;
};

namespace MarkdownDecoder {

// The element tree of `markdown` (top-level elements in source order).
std::vector<MarkdownElement> parseElements(const QString& markdown);
// The inline content of elements as styled runs.
Delta decodeInline(const std::vector<MarkdownElement>& children, size_t from = 0,
                   size_t to = static_cast<size_t>(-1));
// Each element through `parsers`, the first non-empty result taken; an element no parser takes
// is kept as a raw paragraph.
QList<BlockNode> convert(const std::vector<MarkdownElement>& elements, const MarkdownParserList& parsers,
                         std::optional<MarkdownListType> listType = {}, std::optional<int> startNumber = {});

// The app's parsers, then the standard ones, in the order they are tried.
const MarkdownParserList& patchedParsers();
// The standard parsers alone.
const MarkdownParserList& standardParsers();

}  // namespace MarkdownDecoder

// The markdown text as a block document, decoded with the app's parsers first. An empty or blank
// text gives the blank document.
BlockDocument patchedMarkdownToDocument(const QString& markdown);
