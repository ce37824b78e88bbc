/*
 * Builds, compares and prints the values of the block document. Deltas are normalized by merging
 * each run into the one before it when their styles match, and by dropping empty runs. Blocks are
 * made through small factories that set the type string and its attributes. Equality compares
 * normalized text, so runs that are split differently but read the same are equal. The dump
 * helpers walk the block tree depth-first and write one line per block, giving a stable string for
 * tests.
 */
#include "core/text/markdown_document.h"

#include <QStringList>
#include <algorithm>

// A run merges only into the run just before it, so the text keeps its order. For example, bold
// "a", bold "b", an empty italic run and plain "c" give bold "ab" and plain "c": the empty run is
// skipped and so never separates the two bold runs.
Delta DeltaOps::normalized(const Delta& delta) {
  Delta out;
  for (const TextRun& run : delta) {
    if (run.text.isEmpty()) continue;
    if (!out.isEmpty() && out.back().sameStyle(run)) {
      out.back().text += run.text;
    } else {
      out.append(run);
    }
  }
  return out;
}

QString DeltaOps::plainText(const Delta& delta) {
  QString s;
  for (const TextRun& r : delta) s += r.text;
  return s;
}

Delta DeltaOps::plain(const QString& text) {
  // Empty text gives an empty delta rather than one empty run, which matches what normalized
  // produces.
  if (text.isEmpty()) return {};
  return {TextRun(text)};
}

BlockNode BlockNode::paragraph(Delta text) {
  BlockNode n;
  n.type = QString::fromLatin1(BlockType::paragraph);
  n.delta = std::move(text);
  return n;
}

BlockNode BlockNode::heading(int level, Delta text) {
  BlockNode n;
  n.type = QString::fromLatin1(BlockType::heading);
  n.attributes.insert(QStringLiteral("level"), level);
  n.delta = std::move(text);
  return n;
}

BlockNode BlockNode::todo(bool checked, Delta text, QList<BlockNode> children) {
  BlockNode n;
  n.type = QString::fromLatin1(BlockType::todoList);
  n.attributes.insert(QStringLiteral("checked"), checked);
  n.delta = std::move(text);
  n.children = std::move(children);
  return n;
}

BlockNode BlockNode::code(const QString& language, const QString& text) {
  BlockNode n;
  n.type = QString::fromLatin1(BlockType::code);
  n.attributes.insert(QStringLiteral("language"), language);
  n.delta = DeltaOps::plain(text);
  return n;
}

int BlockNode::intAttr(const char* key, int fallback) const {
  bool ok = false;
  const int v = attributes.value(QLatin1String(key)).toInt(&ok);
  return ok ? v : fallback;
}

bool BlockNode::operator==(const BlockNode& o) const {
  if (type != o.type || children != o.children) return false;
  if (delta.has_value() != o.delta.has_value()) return false;
  // Comparing normalized runs makes bold "a" plus bold "b" equal to bold "ab".
  if (delta && DeltaOps::normalized(*delta) != DeltaOps::normalized(*o.delta)) return false;
  // Attributes compare by their text form: 3 and "3", true and "true" are the same attribute.
  if (attributes.keys() != o.attributes.keys()) return false;
  for (auto it = attributes.begin(); it != attributes.end(); ++it) {
    if (it.value().toString() != o.attributes.value(it.key()).toString()) return false;
  }
  return true;
}

BlockDocument BlockDocument::blank() {
  BlockDocument d;
  d.blocks.append(BlockNode::paragraph());
  return d;
}

namespace {

QString dumpDelta(const Delta& delta) {
  QString s;
  for (const TextRun& r : DeltaOps::normalized(delta)) {
    QString t = r.text;
    t.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    // Markers wrap from the inside out: raw braces, then code, italic, bold, strikethrough and
    // finally the link. For example, a bold italic link run "x" prints "[***x***](href)".
    if (r.raw) t = QLatin1Char('{') + t + QLatin1Char('}');
    if (r.code) t = QLatin1Char('`') + t + QLatin1Char('`');
    if (r.italic) t = QLatin1Char('*') + t + QLatin1Char('*');
    if (r.bold) t = QStringLiteral("**") + t + QStringLiteral("**");
    if (r.strikethrough) t = QStringLiteral("~~") + t + QStringLiteral("~~");
    if (!r.href.isEmpty()) t = QLatin1Char('[') + t + QStringLiteral("](") + r.href + QLatin1Char(')');
    s += t;
  }
  return s;
}

void dumpNode(const BlockNode& n, int depth, QStringList& out) {
  // Each level of depth indents the line by two blanks.
  QString line = QString(depth * 2, QLatin1Char(' ')) + n.type;
  if (!n.attributes.isEmpty()) {
    QStringList attrs;
    QStringList keys = n.attributes.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& k : keys) attrs << k + QLatin1Char('=') + n.attributes.value(k).toString();
    line += QLatin1Char('[') + attrs.join(QLatin1Char(',')) + QLatin1Char(']');
  }
  // A block with no delta prints no quoted part, while a block with an empty delta prints "". This
  // keeps missing text and empty text apart in the dump.
  if (n.delta) line += QStringLiteral(" \"") + dumpDelta(*n.delta) + QLatin1Char('"');
  out << line;
  for (const BlockNode& c : n.children) dumpNode(c, depth + 1, out);
}

}  // namespace

QString BlockDocument::dump() const {
  QStringList out;
  for (const BlockNode& n : blocks) dumpNode(n, 0, out);
  return out.join(QLatin1Char('\n'));
}
