/*
 * Turns markdown into block nodes in two stages. parseElements runs cmark-gfm with source
 * positions, footnotes and the table, strikethrough and tasklist extensions, and copies its tree
 * into MarkdownElement values with HTML-like tags and 1-based line ranges. Top-level elements are
 * put in source order, and uncovered lines are kept as "#raw". convert then offers each element to
 * an ordered parser list, and the first non-empty result wins. Parsers recurse through convert
 * with the same list, and list parsers pass the list type and start number down to item parsers.
 * patchedMarkdownToDocument runs this with patchedParsers, which puts the code-block and fixed
 * to-do parsers first.
 */
#include "core/text/markdown_decoder.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// --- Element tree from the parser's syntax tree ---------------------------------------------------

QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// The type string identifies extension nodes (table, strikethrough), which have no case of their
// own in the core node-type switch.
QString typeName(cmark_node* n) { return fromUtf8(cmark_node_get_type_string(n)); }

// Used to find where the inline content of a tight list item stops; "#raw" counts as a block, so a
// raw child ends the text.
bool isBlockTag(const QString& tag) {
  static const QStringList blocks = {"p",  "h1", "h2", "h3",         "h4",    "h5", "h6",   "ul",
                                     "ol", "li", "pre", "blockquote", "table", "hr", "#raw"};
  return blocks.contains(tag);
}

// Holds a reference to the split source lines, which must outlive the builder, and the tasklist
// extension, which marks task items; it turns cmark nodes into elements recursively.
struct TreeBuilder {
  const QStringList& lines;
  cmark_syntax_extension* tasklist = nullptr;

  // The source lines [first, last] (1-based) joined, as written.
  QString slice(int first, int last) const {
    // Clamped to the lines that exist. Lines are 1-based, so slice(2, 3) joins lines.at(1) and
    // lines.at(2) with one newline.
    first = std::max(first, 1);
    last = std::min<int>(last, static_cast<int>(lines.size()));
    QStringList out;
    for (int i = first; i <= last; ++i) out << lines.at(i - 1);
    return out.join(QLatin1Char('\n'));
  }

  // A block kept verbatim. At top level with a known start line, the exact source lines are
  // copied; otherwise the node is rendered back to commonmark.
  MarkdownElement raw(cmark_node* n, bool topLevel) const {
    MarkdownElement e;
    e.tag = QStringLiteral("#raw");
    e.firstLine = cmark_node_get_start_line(n);
    e.lastLine = cmark_node_get_end_line(n);
    // A first line of 0 means cmark gave no position, so the render path is used.
    if (topLevel && e.firstLine > 0) {
      e.text = slice(e.firstLine, e.lastLine);
    } else {
      // Inside a container the lines carry its markers; the block's own markdown is rendered.
      char* md = cmark_render_commonmark(n, CMARK_OPT_DEFAULT, 0);
      e.text = fromUtf8(md);
      // The rendered buffer belongs to the caller and is released with free.
      free(md);
    }
    while (e.text.endsWith(QLatin1Char('\n'))) e.text.chop(1);
    return e;
  }

  void inlineChildren(cmark_node* parent, std::vector<MarkdownElement>& out) const {
    for (cmark_node* c = cmark_node_first_child(parent); c; c = cmark_node_next(c)) out.push_back(inlineNode(c));
  }

  MarkdownElement element(const char* tag) const {
    MarkdownElement e;
    e.tag = QString::fromLatin1(tag);
    return e;
  }

  // Core inline types are mapped through the node-type switch; extension types fall through to the
  // type-name checks after it.
  MarkdownElement inlineNode(cmark_node* n) const {
    const QString type = typeName(n);
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT:
        return MarkdownElement::textNode(fromUtf8(cmark_node_get_literal(n)));
      case CMARK_NODE_SOFTBREAK:
        // A soft break stays a newline in the text, while a hard break becomes a "br" element;
        // inlineRuns later turns both into a newline run.
        return MarkdownElement::textNode(QStringLiteral("\n"));
      case CMARK_NODE_LINEBREAK:
        return element("br");
      case CMARK_NODE_CODE: {
        MarkdownElement e = element("code");
        e.children.push_back(MarkdownElement::textNode(fromUtf8(cmark_node_get_literal(n))));
        return e;
      }
      case CMARK_NODE_HTML_INLINE: {
        MarkdownElement e = element("#rawinline");
        e.text = fromUtf8(cmark_node_get_literal(n));
        return e;
      }
      case CMARK_NODE_FOOTNOTE_REFERENCE: {
        MarkdownElement e = element("#rawinline");
        // A footnote reference is rebuilt as its markdown form "[^label]" and kept as raw inline
        // text.
        e.text = QStringLiteral("[^") + fromUtf8(cmark_node_get_literal(n)) + QLatin1Char(']');
        return e;
      }
      case CMARK_NODE_EMPH: {
        MarkdownElement e = element("em");
        inlineChildren(n, e.children);
        return e;
      }
      case CMARK_NODE_STRONG: {
        MarkdownElement e = element("strong");
        inlineChildren(n, e.children);
        return e;
      }
      case CMARK_NODE_LINK: {
        MarkdownElement e = element("a");
        e.attributes.insert(QStringLiteral("href"), fromUtf8(cmark_node_get_url(n)));
        const QString title = fromUtf8(cmark_node_get_title(n));
        if (!title.isEmpty()) e.attributes.insert(QStringLiteral("title"), title);
        inlineChildren(n, e.children);
        return e;
      }
      case CMARK_NODE_IMAGE: {
        MarkdownElement e = element("img");
        e.attributes.insert(QStringLiteral("src"), fromUtf8(cmark_node_get_url(n)));
        // The alt text is the plain text of the image's children, gathered through a throwaway
        // span; the children are not kept on the img itself.
        MarkdownElement alt = element("span");
        inlineChildren(n, alt.children);
        e.attributes.insert(QStringLiteral("alt"), alt.textContent());
        const QString title = fromUtf8(cmark_node_get_title(n));
        if (!title.isEmpty()) e.attributes.insert(QStringLiteral("title"), title);
        return e;
      }
      default:
        break;
    }
    // Strikethrough comes from an extension, so it is matched by type name once the switch has not
    // returned.
    if (type == QLatin1String("strikethrough")) {
      MarkdownElement e = element("del");
      inlineChildren(n, e.children);
      return e;
    }
    // Anything else inline is kept by its text.
    MarkdownElement e = element("span");
    // An unknown container keeps its children; an unknown leaf keeps its literal as text.
    if (cmark_node_first_child(n)) inlineChildren(n, e.children);
    else e.children.push_back(MarkdownElement::textNode(fromUtf8(cmark_node_get_literal(n))));
    return e;
  }

  // In a tight list each paragraph is unwrapped, so its inline content sits directly in the li; a
  // loose list keeps its "p" elements.
  MarkdownElement listItem(cmark_node* item, bool tight) const {
    MarkdownElement li = element("li");
    li.firstLine = cmark_node_get_start_line(item);
    li.lastLine = cmark_node_get_end_line(item);
    // A task item is a list item owned by the tasklist extension; when that extension was not
    // found, tasklist is null and no item counts as a task.
    const bool task = tasklist && cmark_node_get_syntax_extension(item) == tasklist;
    for (cmark_node* c = cmark_node_first_child(item); c; c = cmark_node_next(c)) {
      MarkdownElement child = block(c, false);
      if (tight && child.isElement("p")) {
        for (MarkdownElement& inl : child.children) li.children.push_back(std::move(inl));
      } else {
        li.children.push_back(std::move(child));
      }
    }
    if (task) {
      li.attributes.insert(QStringLiteral("class"), QStringLiteral("task-list-item"));
      MarkdownElement input = element("input");
      input.attributes.insert(QStringLiteral("type"), QStringLiteral("checkbox"));
      if (cmark_gfm_extensions_get_tasklist_item_checked(item))
        input.attributes.insert(QStringLiteral("checked"), QStringLiteral("true"));
      // In a loose item the checkbox goes first inside the leading paragraph, otherwise first in
      // the item. The to-do parsers look for it in exactly those two places.
      if (!tight && !li.children.empty() && li.children.front().isElement("p")) {
        auto& p = li.children.front().children;
        p.insert(p.begin(), std::move(input));
      } else {
        li.children.insert(li.children.begin(), std::move(input));
      }
    }
    return li;
  }

  // The "aligns" attribute holds one character per column: l, c or r, or '-' for none. For
  // example, three columns with only the second centered give "-c-".
  MarkdownElement table(cmark_node* n) const {
    MarkdownElement t = element("table");
    const uint16_t cols = cmark_gfm_extensions_get_table_columns(n);
    const uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(n);
    QString alignText;
    for (uint16_t i = 0; i < cols; ++i) {
      // With no alignment array, every column reads as none.
      const char a = aligns ? static_cast<char>(aligns[i]) : 0;
      alignText += (a == 'l' || a == 'c' || a == 'r') ? QChar::fromLatin1(a) : QChar('-');
    }
    t.attributes.insert(QStringLiteral("aligns"), alignText);
    MarkdownElement head = element("thead");
    MarkdownElement body = element("tbody");
    // Header rows go to thead and the others to tbody, so a section's rows keep their source
    // order.
    for (cmark_node* row = cmark_node_first_child(n); row; row = cmark_node_next(row)) {
      const bool header = cmark_gfm_extensions_get_table_row_is_header(row);
      MarkdownElement tr = element("tr");
      for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
        MarkdownElement td = element(header ? "th" : "td");
        inlineChildren(cell, td.children);
        tr.children.push_back(std::move(td));
      }
      (header ? head : body).children.push_back(std::move(tr));
    }
    t.children.push_back(std::move(head));
    // thead is always added, and tbody only when there are body rows, so a header-only table has a
    // single section.
    if (!body.children.empty()) t.children.push_back(std::move(body));
    return t;
  }

  // Every element except raw gets the node's line range here; raw sets its own range and returns
  // early.
  MarkdownElement block(cmark_node* n, bool topLevel) const {
    MarkdownElement e;
    const int first = cmark_node_get_start_line(n);
    const int last = cmark_node_get_end_line(n);
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_PARAGRAPH:
        e = element("p");
        inlineChildren(n, e.children);
        break;
      case CMARK_NODE_HEADING: {
        // Clamped so the tag is always h1 to h6, which headingLevel accepts.
        const int level = std::clamp(cmark_node_get_heading_level(n), 1, 6);
        e.tag = QStringLiteral("h") + QString::number(level);
        inlineChildren(n, e.children);
        break;
      }
      case CMARK_NODE_CODE_BLOCK: {
        e = element("pre");
        MarkdownElement code = element("code");
        QString info = fromUtf8(cmark_node_get_fence_info(n)).trimmed();
        // Only the first word of the info string names the language. For example, "cpp title=x"
        // gives the class "language-cpp"; an empty info string adds no class.
        const qsizetype blank = info.indexOf(QRegularExpression(QStringLiteral("[ \\t]")));
        if (blank >= 0) info = info.left(blank);
        if (!info.isEmpty()) code.attributes.insert(QStringLiteral("class"), QStringLiteral("language-") + info);
        code.children.push_back(MarkdownElement::textNode(fromUtf8(cmark_node_get_literal(n))));
        e.children.push_back(std::move(code));
        break;
      }
      case CMARK_NODE_THEMATIC_BREAK:
        e = element("hr");
        break;
      case CMARK_NODE_BLOCK_QUOTE:
        e = element("blockquote");
        for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) e.children.push_back(block(c, false));
        break;
      case CMARK_NODE_LIST: {
        const bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
        e = element(ordered ? "ol" : "ul");
        // The start attribute is only recorded when numbering does not begin at 1.
        if (ordered && cmark_node_get_list_start(n) != 1)
          e.attributes.insert(QStringLiteral("start"), QString::number(cmark_node_get_list_start(n)));
        const bool tight = cmark_node_get_list_tight(n);
        for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) e.children.push_back(listItem(c, tight));
        break;
      }
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        // HTML blocks and footnote definitions are kept as raw source text.
        return raw(n, topLevel);
      default:
        // The table node comes from an extension and is recognized by name; any other unknown
        // block is kept raw.
        if (typeName(n) == QLatin1String("table")) {
          e = table(n);
        } else {
          return raw(n, topLevel);
        }
        break;
    }
    e.firstLine = first;
    e.lastLine = last;
    return e;
  }
};

// A line of only spaces and tabs is blank, and so is an empty line.
bool isBlankLine(const QString& line) {
  for (QChar c : line) {
    if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return false;
  }
  return true;
}

// Source lines that no element covers (a consumed link reference definition, a footnote
// definition nobody refers to) become raw elements, so that nothing written is lost.
void keepUncovered(const QStringList& lines, int from, int to, std::vector<MarkdownElement>& out) {
  // A start of 0 means no run is open; since lines are 1-based, 0 is never a real line.
  int start = 0;
  auto flush = [&](int end) {
    if (start == 0) return;
    MarkdownElement e;
    e.tag = QStringLiteral("#raw");
    e.firstLine = start;
    e.lastLine = end;
    QStringList part;
    for (int i = start; i <= end; ++i) part << lines.at(i - 1);
    e.text = part.join(QLatin1Char('\n'));
    out.push_back(std::move(e));
    start = 0;
  };
  for (int i = from; i <= to; ++i) {
    if (isBlankLine(lines.at(i - 1))) {
      flush(i - 1);
    } else if (start == 0) {
      start = i;
    }
  }
  flush(to);
}

// The core extensions are registered once, even across threads. A name that is not found gives
// null, which parseElements skips.
cmark_syntax_extension* extension(const char* name) {
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
  return cmark_find_syntax_extension(name);
}

// --- Parsers -------------------------------------------------------------------------------------------

bool isList(const MarkdownElement& e) { return e.isElement("ul") || e.isElement("ol"); }

// "h1" to "h6" give 1 to 6; any other tag, "h7" included, gives 0.
int headingLevel(const QString& tag) {
  if (tag.size() != 2 || tag[0] != QLatin1Char('h')) return 0;
  const int level = tag[1].digitValue();
  return level >= 1 && level <= 6 ? level : 0;
}

// The text and the children of a list item or quote: a leading paragraph (or, in a tight item,
// the leading inline content) is the text; every block after it is a child.
struct ItemParts {
  Delta text;
  std::vector<MarkdownElement> blocks;
};

// skipLeading lets the caller step over a checkbox. Without a leading paragraph, the leading run
// of text and non-block elements becomes the text, and the rest become blocks.
ItemParts splitItem(const MarkdownElement& item, size_t skipLeading = 0) {
  ItemParts parts;
  const auto& ch = item.children;
  size_t i = skipLeading;
  if (i < ch.size() && ch[i].isElement("p")) {
    parts.text = MarkdownDecoder::decodeInline(ch[i].children);
    ++i;
  } else {
    size_t end = i;
    while (end < ch.size() && (ch[end].isText() || !isBlockTag(ch[end].tag))) ++end;
    parts.text = MarkdownDecoder::decodeInline(ch, i, end);
    i = end;
  }
  for (; i < ch.size(); ++i) parts.blocks.push_back(ch[i]);
  return parts;
}

// Declines a paragraph whose only child is an image, so the image parser later in the list can
// take it.
class ParagraphParser : public MarkdownElementParser {
 public:
  QList<BlockNode> transform(const MarkdownElement& e, const MarkdownParserList&, std::optional<MarkdownListType>,
                             std::optional<int>) const override {
    if (!e.isElement("p")) return {};
    if (e.children.size() == 1 && e.children.front().isElement("img")) return {};  // the image parser's
    return {BlockNode::paragraph(MarkdownDecoder::decodeInline(e.children))};
  }
};

class HeadingParser : public MarkdownElementParser {
 public:
  QList<BlockNode> transform(const MarkdownElement& e, const MarkdownParserList&, std::optional<MarkdownListType>,
                             std::optional<int>) const override {
    const int level = headingLevel(e.tag);
    if (!level) return {};
    return {BlockNode::heading(level, MarkdownDecoder::decodeInline(e.children))};
  }
};

// A list item that starts with its checkbox.
class TodoListParser : public MarkdownElementParser {
 public:
  // Matches only when the checkbox is the item's first child. That covers tight items and loose
  // items without a leading paragraph; in a loose item whose checkbox sits inside the paragraph,
  // this parser declines.
  QList<BlockNode> transform(const MarkdownElement& e, const MarkdownParserList& parsers,
                             std::optional<MarkdownListType>, std::optional<int>) const override {
    if (!e.isElement("li") || e.children.empty() || !e.children.front().isElement("input")) return {};
    const bool checked = e.children.front().attributes.value(QStringLiteral("checked")) == QLatin1String("true");
    ItemParts parts = splitItem(e, 1);
    return {BlockNode::todo(checked, parts.text, MarkdownDecoder::convert(parts.blocks, parsers))};
  }
};

class ListParser : public MarkdownElementParser {
 public:
  explicit ListParser(MarkdownListType type) : type_(type) {}
  QList<BlockNode> transform(const MarkdownElement& e, const MarkdownParserList& parsers,
                             std::optional<MarkdownListType>, std::optional<int>) const override {
    // Each item is converted on its own with this list's type. Only the first item gets the start
    // number, so item parsers see where the numbering begins.
    if (!e.isElement(type_ == MarkdownListType::bulleted ? "ul" : "ol")) return {};
    QList<BlockNode> out;
    bool first = true;
    for (const MarkdownElement& item : e.children) {
      std::optional<int> start;
      if (first && e.attributes.contains(QStringLiteral("start")))
        start = e.attributes.value(QStringLiteral("start")).toInt();
      out += MarkdownDecoder::convert({item}, parsers, type_, start);
      first = false;
    }
    return out;
  }

 private:
  MarkdownListType type_;
};

class ListItemParser : public MarkdownElementParser {
 public:
  explicit ListItemParser(MarkdownListType type) : type_(type) {}
  QList<BlockNode> transform(const MarkdownElement& e, const MarkdownParserList& parsers,
                             std::optional<MarkdownListType> listType, std::optional<int> start) const override {
    // Takes only items reached through a list of the same type; an li converted with no list type
    // is left to other parsers or to the fallback.
    if (!e.isElement("li") || listType != type_) return {};
    ItemParts parts = splitItem(e);
    BlockNode n;
    n.type = QString::fromLatin1(type_ == MarkdownListType::bulleted ? BlockType::bulletedList : BlockType::numberedList);
    // The "number" attribute is set only on the first item of a numbered list that does not start
    // at 1.
    if (type_ == MarkdownListType::numbered && start && *start != 1) n.attributes.insert(QStringLiteral("number"), *start);
    n.delta = parts.text;
    // Nested blocks are converted without a list type, and a nested list passes its own type down
    // again.
    n.children = MarkdownDecoder::convert(parts.blocks, parsers);
    return {n};
  }

 private:
  MarkdownListType type_;
};

class QuoteParser : public MarkdownElementParser {
 public:
  QList<BlockNode> transform(const MarkdownElement& e, const MarkdownParserList& parsers,
                             std::optional<MarkdownListType>, std::optional<int>) const override {
    if (!e.isElement("blockquote")) return {};
    BlockNode n;
    n.type = QString::fromLatin1(BlockType::quote);
    // A leading paragraph becomes the quote's text and the other children become nested blocks;
    // without a leading paragraph the text is empty and every child is nested.
    if (!e.children.empty() && e.children.front().isElement("p")) {
      n.delta = MarkdownDecoder::decodeInline(e.children.front().children);
      n.children = MarkdownDecoder::convert({e.children.begin() + 1, e.children.end()}, parsers);
    } else {
      n.delta = Delta{};
      n.children = MarkdownDecoder::convert(e.children, parsers);
    }
    return {n};
  }
};

// Cells are laid out row by row, header rows first, each with its position. The column count comes
// from the aligns length, so missing cells are empty and extra cells are dropped. For example, 2
// columns with a header row and one body row give 4 cells, colsLen 2 and rowsLen 2.
class TableParser : public MarkdownElementParser {
 public:
  QList<BlockNode> transform(const MarkdownElement& e, const MarkdownParserList&, std::optional<MarkdownListType>,
                             std::optional<int>) const override {
    if (!e.isElement("table")) return {};
    BlockNode t;
    t.type = QString::fromLatin1(BlockType::table);
    const QString aligns = e.attributes.value(QStringLiteral("aligns"));
    int row = 0;
    const int cols = static_cast<int>(aligns.size());
    for (const MarkdownElement& section : e.children) {
      for (const MarkdownElement& tr : section.children) {
        for (int col = 0; col < cols; ++col) {
          BlockNode cell;
          cell.type = QString::fromLatin1(BlockType::tableCell);
          cell.attributes.insert(QStringLiteral("rowPosition"), row);
          cell.attributes.insert(QStringLiteral("colPosition"), col);
          cell.delta = col < static_cast<int>(tr.children.size()) ? MarkdownDecoder::decodeInline(tr.children[col].children)
                                                                   : Delta{};
          t.children.append(cell);
        }
        ++row;
      }
    }
    t.attributes.insert(QStringLiteral("colsLen"), cols);
    t.attributes.insert(QStringLiteral("rowsLen"), row);
    t.attributes.insert(QStringLiteral("aligns"), aligns);
    return {t};
  }
};

class DividerParser : public MarkdownElementParser {
 public:
  QList<BlockNode> transform(const MarkdownElement& e, const MarkdownParserList&, std::optional<MarkdownListType>,
                             std::optional<int>) const override {
    if (!e.isElement("hr")) return {};
    BlockNode n;
    n.type = QString::fromLatin1(BlockType::divider);
    return {n};
  }
};

class ImageParser : public MarkdownElementParser {
 public:
  QList<BlockNode> transform(const MarkdownElement& e, const MarkdownParserList&, std::optional<MarkdownListType>,
                             std::optional<int>) const override {
    const MarkdownElement* img = nullptr;
    if (e.isElement("img")) img = &e;
    else if (e.isElement("p") && e.children.size() == 1 && e.children.front().isElement("img")) img = &e.children.front();
    // An image with a title is declined. It then reaches convert's fallback, which keeps it as raw
    // inline markdown in a paragraph, so the title survives.
    if (!img || img->attributes.contains(QStringLiteral("title"))) return {};
    BlockNode n;
    n.type = QString::fromLatin1(BlockType::image);
    n.attributes.insert(QStringLiteral("url"), img->attributes.value(QStringLiteral("src")));
    n.attributes.insert(QStringLiteral("alt"), img->attributes.value(QStringLiteral("alt")));
    return {n};
  }
};

// The markdown stays as plain text, and the "raw" attribute marks it as unparsed source.
BlockNode rawParagraph(const QString& markdown) {
  BlockNode n = BlockNode::paragraph(DeltaOps::plain(markdown));
  n.attributes.insert(QStringLiteral("raw"), true);
  return n;
}

// Rebuilds the image's markdown. For example, alt "cat" and src "a.png" give "![cat](a.png)", and
// a title adds ` "title"` before the closing parenthesis.
QString imageMarkdown(const MarkdownElement& img) {
  QString s = QStringLiteral("![") + img.attributes.value(QStringLiteral("alt")) + QStringLiteral("](") +
              img.attributes.value(QStringLiteral("src"));
  if (img.attributes.contains(QStringLiteral("title")))
    s += QStringLiteral(" \"") + img.attributes.value(QStringLiteral("title")) + QLatin1Char('"');
  return s + QLatin1Char(')');
}

// The style is taken by value, so formatting builds up on the way down and never leaks to
// siblings. For example, strong inside em gives runs that are both bold and italic.
void inlineRuns(const MarkdownElement& e, TextRun style, Delta& out) {
  if (e.isText()) {
    TextRun r = style;
    r.text = e.text;
    out.append(r);
    return;
  }
  if (e.isElement("br")) {
    TextRun r = style;
    r.text = QStringLiteral("\n");
    out.append(r);
    return;
  }
  if (e.isElement("#rawinline") || e.isElement("img")) {
    TextRun r = style;
    r.raw = true;
    // Raw runs never carry the code style, even inside a code span.
    r.code = false;
    r.text = e.isElement("img") ? imageMarkdown(e) : e.text;
    out.append(r);
    return;
  }
  if (e.isElement("input")) return;  // a checkbox outside a to-do's first place
  if (e.isElement("em")) style.italic = true;
  else if (e.isElement("strong")) style.bold = true;
  else if (e.isElement("del")) style.strikethrough = true;
  else if (e.isElement("code")) style.code = true;
  else if (e.isElement("a")) style.href = e.attributes.value(QStringLiteral("href"));
  for (const MarkdownElement& c : e.children) inlineRuns(c, style, out);
}

}  // namespace

// --- Public --------------------------------------------------------------------------------------------

QString MarkdownElement::textContent() const {
  // A text node returns its text; an element returns the concatenated text of all its descendants.
  if (isText()) return text;
  QString s;
  for (const MarkdownElement& c : children) s += c.textContent();
  return s;
}

MarkdownElement MarkdownElement::textNode(const QString& text) {
  MarkdownElement e;
  e.text = text;
  return e;
}

// The language is the class after "language-" (9 characters). One trailing newline is dropped from
// the code text; without a code child, the whole pre's text is used.
QList<BlockNode> MarkdownCodeBlockParserV2::transform(const MarkdownElement& e, const MarkdownParserList&,
                                                      std::optional<MarkdownListType>, std::optional<int>) const {
  if (!e.isElement("pre") || e.children.empty()) return {};
  QString language;
  QString text;
  auto code = std::find_if(e.children.begin(), e.children.end(), [](const MarkdownElement& c) { return c.isElement("code"); });
  if (code != e.children.end()) {
    const QString cls = code->attributes.value(QStringLiteral("class"));
    if (cls.startsWith(QLatin1String("language-"))) language = cls.mid(9);
    text = code->textContent();
  } else {
    text = e.textContent();
  }
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return {BlockNode::code(language, text)};
}

QList<BlockNode> MarkdownTodoListParserFixed::transform(const MarkdownElement& e, const MarkdownParserList& parsers,
                                                        std::optional<MarkdownListType>, std::optional<int>) const {
  // Keyed on the class that listItem sets, so only items the tasklist extension marked qualify,
  // wherever the checkbox sits.
  if (!e.isElement("li") || e.attributes.value(QStringLiteral("class")) != QLatin1String("task-list-item") ||
      e.children.empty())
    return {};
  const auto& ch = e.children;
  // A leading paragraph means a loose item, where the checkbox and the text sit inside that
  // paragraph.
  const bool loose = ch.front().isElement("p");
  const std::vector<MarkdownElement>& content = loose ? ch.front().children : ch;
  if (content.empty()) return {};

  size_t start = 0;
  bool checked = false;
  // Without a checkbox the item reads as unchecked, and its text starts at the first child.
  if (content.front().isElement("input")) {
    checked = content.front().attributes.value(QStringLiteral("checked")) == QLatin1String("true");
    start = 1;
  }
  // The text runs up to the first block of the item; every block from there on is a child
  // (a nested list, and in a loose item its later paragraphs, which must not be lost).
  size_t end = start;
  std::vector<MarkdownElement> blocks;
  // In a loose item the whole first paragraph is the text, and every later child of the item
  // becomes a nested block.
  if (loose) {
    end = content.size();
    blocks.assign(ch.begin() + 1, ch.end());
  } else {
    while (end < content.size() && (content[end].isText() || !isBlockTag(content[end].tag))) ++end;
    blocks.assign(content.begin() + static_cast<std::ptrdiff_t>(end), content.end());
  }
  // An item holding only its checkbox gets empty text.
  const Delta text = start < end ? MarkdownDecoder::decodeInline(content, start, end) : Delta{};
  return {BlockNode::todo(checked, text, MarkdownDecoder::convert(blocks, parsers))};
}

// The range [from, to) is half-open, and to is clamped to the size, so the default covers all
// children. Each child starts from an unstyled run, and the result is passed through
// DeltaOps::normalized.
Delta MarkdownDecoder::decodeInline(const std::vector<MarkdownElement>& children, size_t from, size_t to) {
  Delta out;
  to = std::min(to, children.size());
  for (size_t i = from; i < to; ++i) inlineRuns(children[i], TextRun{}, out);
  return DeltaOps::normalized(out);
}

// The first parser with a non-empty result takes the element, so list order is priority. Elements
// no parser takes get the fallbacks below, so nothing written is dropped silently.
QList<BlockNode> MarkdownDecoder::convert(const std::vector<MarkdownElement>& elements, const MarkdownParserList& parsers,
                                          std::optional<MarkdownListType> listType, std::optional<int> startNumber) {
  QList<BlockNode> out;
  for (const MarkdownElement& e : elements) {
    bool taken = false;
    for (const MarkdownElementParser* p : parsers) {
      QList<BlockNode> nodes = p->transform(e, parsers, listType, startNumber);
      if (!nodes.isEmpty()) {
        out += nodes;
        taken = true;
        break;
      }
    }
    if (taken) continue;
    if (e.isElement("#raw")) {
      out.append(rawParagraph(e.text));
    } else if (e.isText()) {
      // Text that is empty once trimmed yields no block.
      if (!e.text.trimmed().isEmpty()) out.append(BlockNode::paragraph(DeltaOps::plain(e.text)));
    } else if (e.isElement("li") || isList(e) || e.isElement("pre")) {
      // Items and lists that gave nothing, and an empty "pre", hold no text worth a block.
      const QString text = e.textContent();
      if (!text.trimmed().isEmpty()) out.append(BlockNode::paragraph(DeltaOps::plain(text)));
    } else {
      // Any other element, such as a paragraph holding a titled image, becomes a paragraph of its
      // inline runs.
      out.append(BlockNode::paragraph(decodeInline({e})));
    }
  }
  return out;
}

// Built once as function statics and shared. Order matters: the to-do parser comes before the item
// parsers, so checkbox items become to-dos. No parser here takes "pre", so a code block falls back
// to a plain paragraph of its text.
const MarkdownParserList& MarkdownDecoder::standardParsers() {
  static const ParagraphParser paragraph;
  static const HeadingParser heading;
  static const TodoListParser todo;
  static const ListParser bulleted(MarkdownListType::bulleted);
  static const ListParser numbered(MarkdownListType::numbered);
  static const ListItemParser bulletedItem(MarkdownListType::bulleted);
  static const ListItemParser numberedItem(MarkdownListType::numbered);
  static const QuoteParser quote;
  static const TableParser table;
  static const DividerParser divider;
  static const ImageParser image;
  static const MarkdownParserList list = {&paragraph,    &heading,      &todo,  &bulleted, &numbered, &bulletedItem,
                                          &numberedItem, &quote,        &table, &divider,  &image};
  return list;
}

// The code-block parser and the fixed to-do parser go ahead of every standard one, so they win for
// "pre" and for task items.
const MarkdownParserList& MarkdownDecoder::patchedParsers() {
  static const MarkdownCodeBlockParserV2 code;
  static const MarkdownTodoListParserFixed todo;
  static const MarkdownParserList list = [] {
    MarkdownParserList l = {&code, &todo};
    l += standardParsers();
    return l;
  }();
  return list;
}

// CRLF is turned into LF first, so the lines split here match the line numbers cmark reports for
// the same text.
std::vector<MarkdownElement> MarkdownDecoder::parseElements(const QString& markdown) {
  QString text = markdown;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QStringList lines = text.split(QLatin1Char('\n'));
  const QByteArray utf8 = text.toUtf8();

  // Source positions are needed for the line ranges, and the footnotes option makes cmark produce
  // footnote nodes.
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES);
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    if (cmark_syntax_extension* ext = extension(name)) cmark_parser_attach_syntax_extension(parser, ext);
  }
  cmark_parser_feed(parser, utf8.constData(), static_cast<size_t>(utf8.size()));
  cmark_node* doc = cmark_parser_finish(parser);

  TreeBuilder builder{lines, extension("tasklist")};
  std::vector<MarkdownElement> top;
  for (cmark_node* n = cmark_node_first_child(doc); n; n = cmark_node_next(n)) top.push_back(builder.block(n, true));
  // The tree is freed only after every node has been copied into elements, since the builder reads
  // node data as it goes.
  cmark_node_free(doc);
  cmark_parser_free(parser);

  // Source order (footnote definitions are moved to the end by the parser), and every line that
  // no element covers kept as written.
  std::stable_sort(top.begin(), top.end(),
                   [](const MarkdownElement& a, const MarkdownElement& b) { return a.firstLine < b.firstLine; });
  std::vector<MarkdownElement> out;
  int next = 1;
  for (MarkdownElement& e : top) {
    if (e.firstLine > next) keepUncovered(lines, next, e.firstLine - 1, out);
    next = std::max(next, e.lastLine + 1);
    out.push_back(std::move(e));
  }
  // Lines after the last element are kept too; a trailing empty line from a final newline is blank
  // and adds nothing.
  if (next <= lines.size()) keepUncovered(lines, next, static_cast<int>(lines.size()), out);
  return out;
}

// When nothing produces a block, for example empty or all-blank input, the blank document is
// returned instead of one with no blocks.
BlockDocument patchedMarkdownToDocument(const QString& markdown) {
  BlockDocument doc;
  doc.blocks = MarkdownDecoder::convert(MarkdownDecoder::parseElements(markdown), MarkdownDecoder::patchedParsers());
  if (doc.blocks.isEmpty()) return BlockDocument::blank();
  return doc;
}
