/*
 * Writes a block document out as markdown text. encodeBlocks walks the blocks in order and keeps a
 * running number for each run of numbered items. It hands each block to encodeBlock, which picks a
 * form by type and recurses through withChildren to indent nested blocks under their parent.
 * Inline text goes through encodeInlineIn: runs are normalized, blanks at the ends of emphasis
 * move outside the markers, and runs with the same link are grouped. encodeRuns then opens and
 * closes emphasis markers as styles change and escapes plain text. Code spans, code fences and
 * URLs each choose delimiters that their content cannot close.
 */
#include "core/text/markdown_encoder.h"

#include <QStringList>
#include <algorithm>

namespace {

// Only ASCII letters and digits count here. The result picks "*" over "_" for italic, since
// CommonMark does not let "_" open or close emphasis inside a word.
bool isAsciiAlnum(QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }

// Returns the longest unbroken run of `c`; for example, "a``b```" with a backquote gives 3.
int longestRun(const QString& text, QChar c) {
  int best = 0;
  int cur = 0;
  for (QChar x : text) {
    cur = x == c ? cur + 1 : 0;
    best = std::max(best, cur);
  }
  return best;
}

// Markdown characters in plain text, escaped so that they read back as text.
QString escapeText(const QString& text, bool inTable) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  bool lineStart = true;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // In a table cell a line break becomes a blank, because a pipe-table row must stay on one
    // line, and the character after it does not count as a line start.
    if (c == QLatin1Char('\n')) {
      out += inTable ? QChar(' ') : c;
      lineStart = !inTable;
      continue;
    }
    if (lineStart) {
      // Blanks stay; what follows them decides what the line is.
      if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
        out += c;
        continue;
      }
      lineStart = false;
      // At a line start these would begin a heading, a list item, a rule or a setext underline, so
      // they are escaped.
      if (c == QLatin1Char('#') || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('=')) {
        out += QLatin1Char('\\');
        out += c;
        continue;
      }
      // A digit run followed by "." or ")" would start an ordered list, so only the delimiter is
      // escaped and `i` jumps to it. For example, "12. x" becomes "12\. x".
      if (c.isDigit() && c.unicode() < 128) {
        qsizetype j = i;
        while (j < text.size() && text.at(j).unicode() < 128 && text.at(j).isDigit()) ++j;
        if (j < text.size() && (text.at(j) == QLatin1Char('.') || text.at(j) == QLatin1Char(')'))) {
          out += text.mid(i, j - i);
          out += QLatin1Char('\\');
          out += text.at(j);
          i = j;
          continue;
        }
      }
    }
    // These characters are escaped anywhere in the text. "|" is among them so that text cannot
    // split a table cell.
    switch (c.unicode()) {
      case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>': case '~': case '&':
      case '|':
        out += QLatin1Char('\\');
        break;
      default:
        break;
    }
    out += c;
  }
  return out;
}

QString encodeCode(const QString& text) {
  // The fence is one backquote longer than the longest run inside the code; for example, code
  // "a``b" gets a fence of three backquotes.
  const QString fence(longestRun(text, QLatin1Char('`')) + 1, QLatin1Char('`'));
  QString body = text;
  body.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // One blank is added on each side when the body starts or ends with a backquote, or when
  // non-blank text is wrapped in blanks, because a reader strips one blank from each side. For
  // example, "`x" becomes "`` `x ``".
  const bool pad = body.startsWith(QLatin1Char('`')) || body.endsWith(QLatin1Char('`')) ||
                   (body.size() >= 2 && body.startsWith(QLatin1Char(' ')) && body.endsWith(QLatin1Char(' ')) &&
                    !body.trimmed().isEmpty());
  return pad ? fence + QLatin1Char(' ') + body + QLatin1Char(' ') + fence : fence + body + fence;
}

QString encodeUrl(const QString& url) {
  // An empty URL, or one holding whitespace, parentheses or angle brackets, is written in
  // angle-bracket form. Any other URL only has its backslashes doubled.
  bool angle = url.isEmpty();
  for (QChar c : url) {
    if (c.isSpace() || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('<') || c == QLatin1Char('>'))
      angle = true;
  }
  if (!angle) {
    QString out;
    for (QChar c : url) {
      if (c == QLatin1Char('\\')) out += QLatin1Char('\\');
      out += c;
    }
    return out;
  }
  QString out = QStringLiteral("<");
  for (QChar c : url) {
    if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
    // An angle-bracket destination cannot hold a line break, so each one becomes a blank.
    out += c == QLatin1Char('\n') ? QChar(' ') : c;
  }
  return out + QLatin1Char('>');
}

enum Style { strike, bold, italic };

bool has(const TextRun& r, Style s) {
  switch (s) {
    case strike: return r.strikethrough;
    case bold: return r.bold;
    case italic: return r.italic;
  }
  return false;
}

// Whitespace at the ends of an emphasised run goes outside its markers (a marker next to a blank
// does not open or close emphasis).
Delta splitBlanks(const Delta& delta) {
  // Only the style flags are cleared on the blank parts. The href stays, so a link is not split
  // around its blanks. For example, bold " x " becomes plain " ", bold "x" and plain " ".
  Delta out;
  for (const TextRun& r : delta) {
    if (r.code || r.raw || !(r.bold || r.italic || r.strikethrough)) {
      out.append(r);
      continue;
    }
    qsizetype a = 0;
    qsizetype b = r.text.size();
    while (a < b && r.text.at(a).isSpace()) ++a;
    while (b > a && r.text.at(b - 1).isSpace()) --b;
    TextRun blank = r;
    blank.bold = blank.italic = blank.strikethrough = false;
    if (a > 0) {
      blank.text = r.text.left(a);
      out.append(blank);
    }
    if (b > a) {
      TextRun core = r;
      core.text = r.text.mid(a, b - a);
      out.append(core);
    }
    // When the run is all blanks, `a` reaches the end of the text, so the leading part already
    // holds everything and this branch adds nothing.
    if (b < r.text.size() && b >= a) {
      blank.text = r.text.mid(std::max(a, b));
      if (!blank.text.isEmpty()) out.append(blank);
    }
  }
  return DeltaOps::normalized(out);
}

QString encodeRuns(const Delta& runs, bool inTable) {
  // Emphasis opens and closes as the runs' styles change; a style that ends below another one
  // closes that one too, which is reopened after.
  QString out;
  QList<Style> open;
  auto marker = [&](Style s, QChar before, QChar after) -> QString {
    switch (s) {
      case strike: return QStringLiteral("~~");
      case bold: return QStringLiteral("**");
      case italic: return (isAsciiAlnum(before) || isAsciiAlnum(after)) ? QStringLiteral("*") : QStringLiteral("_");
    }
    return {};
  };
  QList<QString> openMarkers;
  auto lastChar = [&]() { return out.isEmpty() ? QChar(' ') : out.back(); };
  for (qsizetype i = 0; i < runs.size(); ++i) {
    const TextRun& r = runs.at(i);
    QString piece;
    if (r.raw) {
      piece = r.text;
    } else if (r.code) {
      piece = encodeCode(r.text);
    } else {
      piece = escapeText(r.text, inTable);
    }
    // Close what this run does not have (and everything opened after it).
    qsizetype keep = 0;
    while (keep < open.size() && has(r, open.at(keep))) ++keep;
    // The first character of the piece, together with the last character written, decides which
    // italic marker to use.
    const QChar next = piece.isEmpty() ? QChar(' ') : piece.front();
    // Markers close innermost first. For example, bold "a", bold italic "b" and italic "c" give
    // "**a*b***" followed by "*c*": the third run lacks bold, so italic closes along with bold and
    // then reopens.
    for (qsizetype k = open.size() - 1; k >= keep; --k) {
      out += openMarkers.at(k);
      open.removeAt(k);
      openMarkers.removeAt(k);
    }
    // Styles open in this fixed order, so strikethrough always wraps bold, which always wraps
    // italic.
    for (Style s : {strike, bold, italic}) {
      if (has(r, s) && !open.contains(s)) {
        const QString m = marker(s, lastChar(), next);
        out += m;
        open.append(s);
        openMarkers.append(m);
      }
    }
    out += piece;
  }
  // Markers still open at the end are closed, innermost first.
  for (qsizetype k = open.size() - 1; k >= 0; --k) out += openMarkers.at(k);
  return out;
}

QString encodeInlineIn(const Delta& delta, bool inTable) {
  const Delta runs = splitBlanks(DeltaOps::normalized(delta));
  QString out;
  qsizetype i = 0;
  while (i < runs.size()) {
    qsizetype j = i;
    while (j < runs.size() && runs.at(j).href == runs.at(i).href) ++j;
    // Each link group is encoded on its own, so emphasis never crosses a link's brackets.
    const QString inner = encodeRuns(runs.mid(i, j - i), inTable);
    if (runs.at(i).href.isEmpty()) out += inner;
    else out += QLatin1Char('[') + inner + QStringLiteral("](") + encodeUrl(runs.at(i).href) + QLatin1Char(')');
    i = j;
  }
  return out;
}

// Each line of `text` after the first prefixed by `rest`, the first by `first`; empty lines get the
// prefix without its trailing blanks.
QString prefixLines(const QString& text, const QString& first, const QString& rest) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& p = i == 0 ? first : rest;
    if (lines[i].isEmpty()) {
      QString bare = p;
      while (bare.endsWith(QLatin1Char(' '))) bare.chop(1);
      lines[i] = bare;
    } else {
      lines[i] = p + lines[i];
    }
  }
  return lines.join(QLatin1Char('\n'));
}

// This is declared ahead because withChildren and encodeBlock recurse into it.
QString encodeBlocks(const QList<BlockNode>& blocks);

// `text` (no final line break) as the first line of an item whose children are indented by `indent`.
QString withChildren(const QString& head, const BlockNode& n, const QString& indent) {
  QString out = head + QLatin1Char('\n');
  if (!n.children.isEmpty()) {
    QString inner = encodeBlocks(n.children);
    // The last line break is dropped so that prefixLines does not add an indented empty line; a
    // single break is added back after the children.
    if (inner.endsWith(QLatin1Char('\n'))) inner.chop(1);
    out += QLatin1Char('\n') + prefixLines(inner, indent, indent) + QLatin1Char('\n');
  }
  return out;
}

QString encodeTable(const BlockNode& t) {
  const int cols = t.intAttr("colsLen");
  const int rows = t.intAttr("rowsLen");
  // A table with no size gives empty text, which encodeBlocks leaves out.
  if (cols <= 0 || rows <= 0) return {};
  QList<QStringList> grid(rows, QStringList(cols));
  for (const BlockNode& cell : t.children) {
    const int r = cell.intAttr("rowPosition", -1);
    const int c = cell.intAttr("colPosition", -1);
    // Cells outside the stated size are skipped, and positions that no cell fills stay empty.
    if (r < 0 || r >= rows || c < 0 || c >= cols) continue;
    grid[r][c] = encodeInlineIn(cell.delta.value_or(Delta{}), true);
  }
  const QString aligns = t.attr("aligns");
  auto row = [](const QStringList& cells) { return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |"); };
  QStringList lines;
  // Row 0 is the header, and the alignment row must come directly after it.
  lines << row(grid[0]);
  QStringList rule;
  for (int c = 0; c < cols; ++c) {
    // A column with no alignment letter falls back to "---".
    const QChar a = c < aligns.size() ? aligns.at(c) : QChar('-');
    if (a == QLatin1Char('l')) rule << QStringLiteral(":---");
    else if (a == QLatin1Char('c')) rule << QStringLiteral(":---:");
    else if (a == QLatin1Char('r')) rule << QStringLiteral("---:");
    else rule << QStringLiteral("---");
  }
  lines << row(rule);
  for (int r = 1; r < rows; ++r) lines << row(grid[r]);
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString encodeCodeBlock(const BlockNode& n) {
  const QString text = n.plainText();
  QString language = n.attr("language");
  language.replace(QLatin1Char('\n'), QLatin1Char(' '));
  QChar fenceChar('`');
  int runLength = 0;
  // Only a backquote run at the start of a trimmed line is measured, since only such a run could
  // close the fence.
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    // Only a run at the start of a line (after up to three blanks) can close a fence.
    const QString t = line.trimmed();
    int lead = 0;
    while (lead < t.size() && t.at(lead) == QLatin1Char('`')) ++lead;
    runLength = std::max(runLength, lead);
  }
  // A language holding a backquote cannot follow a backquote fence, so the fence switches to
  // tildes and is sized by tilde runs instead.
  if (language.contains(QLatin1Char('`'))) {
    fenceChar = QLatin1Char('~');
    runLength = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      const QString t = line.trimmed();
      int lead = 0;
      while (lead < t.size() && t.at(lead) == QLatin1Char('~')) ++lead;
      runLength = std::max(runLength, lead);
    }
  }
  // For example, code with a line "````" gets a fence of five backquotes, while code with no such
  // runs gets three.
  const QString fence(std::max(3, runLength + 1), fenceChar);
  return fence + language + QLatin1Char('\n') + text + QLatin1Char('\n') + fence + QLatin1Char('\n');
}

QString encodeBlock(const BlockNode& n, int number) {
  const Delta text = n.delta.value_or(Delta{});
  if (n.is(BlockType::paragraph)) {
    // A raw paragraph is written back exactly as it was kept.
    if (n.isRaw()) return n.plainText() + QLatin1Char('\n');
    const QString t = encodeInlineIn(text, false);
    // An empty paragraph with no children gives empty text, which encodeBlocks leaves out.
    if (t.isEmpty() && n.children.isEmpty()) return {};
    return withChildren(t, n, QStringLiteral("  "));
  }
  if (n.is(BlockType::heading)) {
    // The level is clamped to 1..6, so a bad attribute still gives a valid heading.
    const int level = std::clamp(n.intAttr("level", 1), 1, 6);
    QString t = encodeInlineIn(text, false);
    // A heading must stay on one line, so its line breaks become blanks.
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return withChildren(QString(level, QLatin1Char('#')) + QLatin1Char(' ') + t, n, QStringLiteral("  "));
  }
  if (n.is(BlockType::todoList)) {
    const QString head = (n.boolAttr("checked") ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] "));
    const QString t = encodeInlineIn(text, false);
    // An empty to-do keeps the blank after its box, or the box would read as text.
    return withChildren(t.isEmpty() ? head : prefixLines(t, head, QStringLiteral("  ")), n, QStringLiteral("  "));
  }
  if (n.is(BlockType::bulletedList)) {
    return withChildren(prefixLines(encodeInlineIn(text, false), QStringLiteral("- "), QStringLiteral("  ")), n,
                        QStringLiteral("  "));
  }
  if (n.is(BlockType::numberedList)) {
    // Continuation lines and children are indented by the marker's width; for example, "10. "
    // gives four blanks.
    const QString marker = QString::number(number) + QStringLiteral(". ");
    const QString indent(marker.size(), QLatin1Char(' '));
    return withChildren(prefixLines(encodeInlineIn(text, false), marker, indent), n, indent);
  }
  if (n.is(BlockType::quote)) {
    // A quote's children follow its text after one empty line, and the whole body is then prefixed
    // with "> ".
    QString body = encodeInlineIn(text, false);
    if (!n.children.isEmpty()) {
      QString inner = encodeBlocks(n.children);
      if (inner.endsWith(QLatin1Char('\n'))) inner.chop(1);
      body += QStringLiteral("\n\n") + inner;
    }
    return prefixLines(body, QStringLiteral("> "), QStringLiteral("> ")) + QLatin1Char('\n');
  }
  if (n.is(BlockType::code)) return encodeCodeBlock(n);
  if (n.is(BlockType::divider)) return QStringLiteral("---\n");
  if (n.is(BlockType::image)) {
    return QStringLiteral("![") + escapeText(n.attr("alt"), true) + QStringLiteral("](") + encodeUrl(n.attr("url")) +
           QStringLiteral(")\n");
  }
  if (n.is(BlockType::table)) return encodeTable(n);
  // A block of a type this version does not know: its text, so nothing is lost.
  const QString t = encodeInlineIn(text, false);
  // A block of an unknown type with no text gives an empty part, which is dropped.
  return t.isEmpty() ? QString() : withChildren(t, n, QStringLiteral("  "));
}

QString encodeBlocks(const QList<BlockNode>& blocks) {
  QStringList parts;
  int number = 0;
  for (const BlockNode& n : blocks) {
    if (n.is(BlockType::numberedList)) {
      // The first block of a run of numbered items takes its "number" attribute (1 if none), later
      // items count on from it, and any other block resets the count. For example, a start of 3
      // gives 3, 4, 5. Children are encoded by their own encodeBlocks call, so they count afresh.
      number = number == 0 ? n.intAttr("number", 1) : number + 1;
    } else {
      number = 0;
    }
    const QString part = encodeBlock(n, number);
    if (!part.isEmpty()) parts << part;
  }
  // Each part ends with a line break, so joining with one more break leaves one empty line between
  // blocks.
  return parts.join(QLatin1Char('\n'));
}

}  // namespace

QString MarkdownEncoder::encode(const BlockDocument& document) { return encodeBlocks(document.blocks); }

QString MarkdownEncoder::encodeInline(const Delta& delta) { return encodeInlineIn(delta, false); }
