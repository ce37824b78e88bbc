/*
 * Keeps the composer's text value together with a list of secured ranges in start order and a
 * parallel list of flags saying which ranges came only from automatic detection. Every mark goes
 * through mergeRange, which folds the new range into every range it overlaps or touches and
 * rebuilds both lists. Text changes pass through setValue, which shifts or drops ranges before the
 * new value is stored. buildTextSpans cuts the text into secured pieces and the plain and hashtag
 * pieces between them, and buildFormats turns those pieces into layout formats. ranges_ and
 * automatic_ must stay the same length, and every method that edits one edits the other.
 */
#include "core/composer/secure_text_editing_controller.h"

#include <QRegularExpression>
#include <algorithm>

#include "core/text/ecma_text.h"

SecureTextEditingController::SecureTextEditingController(QObject* parent) : QObject(parent) {}

void SecureTextEditingController::setValue(const TextEditingValue& v) {
  // The ranges are moved against the old text, which is still in value_. When only the selection
  // or composing region changed, the texts are equal and the ranges stay put.
  if (v.text != value_.text) adjustRangesForEdit(value_.text, v.text);
  // An identical value is not stored again and does not notify.
  if (v == value_) return;
  value_ = v;
  emit changed();
}

void SecureTextEditingController::setText(const QString& text) { setValue(TextEditingValue{text, {-1, -1}, {-1, -1}}); }

// Going to empty text drops every range inside the old text through adjustRangesForEdit: p is 0
// and removedEnd is the old length.
void SecureTextEditingController::clear() { setValue(TextEditingValue{}); }

bool SecureTextEditingController::isAutomatic(qsizetype index) const {
  // Guards against an index past automatic_ as well as a negative one.
  return index >= 0 && index < automatic_.size() && automatic_.at(index);
}

bool SecureTextEditingController::mergeRange(TextRange selection, bool automatic) {
  // A backwards selection (start 5, end 2) becomes [2, 5). A collapsed or negative selection is
  // rejected, so no range of zero length or starting before the text is stored.
  const qsizetype s = std::min(selection.start, selection.end);
  const qsizetype e = std::max(selection.start, selection.end);
  if (s < 0 || s == e) return false;

  struct Entry {
    TextRange range;
    bool automatic;
  };
  QList<Entry> next;
  next.reserve(ranges_.size() + 1);
  qsizetype merged = -1;
  for (qsizetype i = 0; i < ranges_.size(); ++i) {
    const TextRange& r = ranges_.at(i);
    const bool a = isAutomatic(i);
    // The strict comparisons make touching ranges merge. With [2, 4) and [6, 8) stored, marking
    // [4, 6) meets both and leaves the single range [2, 8).
    if (r.start > e || r.end < s) {
      next.append({r, a});
    } else if (merged < 0) {
      // The first range met becomes the merged entry. It stays automatic only when both it and the
      // new mark are automatic, so a user mark wins.
      next.append({TextRange(std::min(r.start, s), std::max(r.end, e)), a && automatic});
      merged = next.size() - 1;
    } else {
      // Later overlapping ranges widen that entry instead of adding their own, and they clear its
      // flag unless they are automatic too.
      Entry& m = next[merged];
      m.range = TextRange(std::min(m.range.start, r.start), std::max(m.range.end, r.end));
      m.automatic = m.automatic && a;
    }
  }
  // With no overlap, the mark is appended at the end and moved into place by the sort below.
  if (merged < 0) next.append({TextRange(s, e), automatic});
  // The sort puts an appended range in place. Each flag travels with its range in one Entry, so
  // the flags stay aligned with the ranges.
  std::stable_sort(next.begin(), next.end(), [](const Entry& x, const Entry& y) { return x.range.start < y.range.start; });
  // Both lists are rebuilt from next, so they stay index-aligned.
  ranges_.clear();
  automatic_.clear();
  for (const Entry& entry : next) {
    ranges_.append(entry.range);
    automatic_.append(entry.automatic);
  }
  // Returns true for every valid selection, even one inside an existing range that changed
  // nothing.
  return true;
}

void SecureTextEditingController::markSecured(TextRange selection) {
  if (mergeRange(selection, false)) emit changed();
}

void SecureTextEditingController::markSecuredAll(const QList<TextRange>& selections) {
  bool any = false;
  // mergeRange is called before the ||, so no later selection is skipped by short-circuiting.
  for (const TextRange& r : selections) any = mergeRange(r, false) || any;
  if (any) emit changed();
}

void SecureTextEditingController::updateAutomatic(const QList<TextRange>& release, const QList<TextRange>& secure) {
  bool any = false;
  // The loop walks backwards so that removeAt does not shift indexes still to be visited. Only
  // ranges that are flagged automatic and equal a released range are removed.
  for (qsizetype i = ranges_.size() - 1; i >= 0; --i) {
    if (isAutomatic(i) && release.contains(ranges_.at(i))) {
      ranges_.removeAt(i);
      automatic_.removeAt(i);
      any = true;
    }
  }
  // New automatic ranges merge like user marks. One that meets a user range is absorbed into it
  // and counts as the user's.
  for (const TextRange& r : secure) any = mergeRange(r, true) || any;
  if (any) emit changed();
}

void SecureTextEditingController::removeSecured(qsizetype index) {
  if (index < 0 || index >= ranges_.size()) return;
  ranges_.removeAt(index);
  automatic_.removeAt(index);
  emit changed();
}

void SecureTextEditingController::clearSecuredRanges() {
  ranges_.clear();
  automatic_.clear();
  emit changed();
}

// The edit is placed at the end of the common prefix; a change that keeps the length is taken as
// a replacement in place and moves nothing.
void SecureTextEditingController::adjustRangesForEdit(const QString& oldText, const QString& newText) {
  if (ranges_.isEmpty() || oldText.size() == newText.size()) return;
  const qsizetype d = newText.size() - oldText.size();
  const qsizetype shorter = std::min(oldText.size(), newText.size());
  qsizetype p = 0;
  while (p < shorter && oldText.at(p) == newText.at(p)) ++p;
  // For a deletion the removed span is [p, p - d). For an insertion, removedEnd equals p. Example:
  // "abcdef" to "abef" gives p = 2, d = -2 and removedEnd = 4.
  const qsizetype removedEnd = p + std::max<qsizetype>(0, -d);

  QList<TextRange> next;
  QList<bool> flags;
  next.reserve(ranges_.size());
  for (qsizetype i = 0; i < ranges_.size(); ++i) {
    const TextRange& r = ranges_.at(i);
    // Ranges ending at or before the edit point keep their offsets.
    if (r.end <= p) {
      next.append(r);
    } else if (r.start >= removedEnd) {
      // Ranges wholly after the removed span shift by d. In the example above, [4, 6) becomes [2,
      // 4).
      next.append(TextRange(r.start + d, r.end + d));
    } else {
      // A range that the edit point or the removed span falls inside is dropped, so typing inside
      // a secured range unsecures it.
      continue;
    }
    // A flag is appended only for a kept range, so the flags stay aligned with next.
    flags.append(isAutomatic(i));
  }
  ranges_ = std::move(next);
  automatic_ = std::move(flags);
}

void SecureTextEditingController::appendHashtagSpans(const QString& text, qsizetype from, qsizetype to,
                                                     QList<StyledTextSpan>& out) {
  // The expression is built and optimized once, on the first call.
  static const QRegularExpression hashtag = [] {
    QRegularExpression re(QStringLiteral("#") + EcmaText::nonSpace() + QStringLiteral("+"));
    re.optimize();
    return re;
  }();
  if (from >= to) return;
  // Matching on a view of the piece keeps a hashtag from running into a secured range.
  const QStringView piece = QStringView(text).mid(from, to - from);
  qsizetype c = 0;
  auto it = hashtag.globalMatch(piece);
  while (it.hasNext()) {
    const auto m = it.next();
    // Text between the previous match and this one becomes a plain span. Offsets found in the view
    // are moved back by adding from.
    if (m.capturedStart() > c) out.append({from + c, from + m.capturedStart(), StyledTextSpan::Kind::plain});
    out.append({from + m.capturedStart(), from + m.capturedEnd(), StyledTextSpan::Kind::hashtag});
    c = m.capturedEnd();
  }
  // The rest after the last match is plain. A piece with no match becomes one plain span [from,
  // to).
  if (c < piece.size()) out.append({from + c, to, StyledTextSpan::Kind::plain});
}

QList<StyledTextSpan> SecureTextEditingController::buildTextSpans() const {
  const QString& text = value_.text;
  const qsizetype n = text.size();
  QList<StyledTextSpan> out;
  // Without ranges, the whole text gets one hashtag pass.
  if (ranges_.isEmpty()) {
    appendHashtagSpans(text, 0, n, out);
    return out;
  }
  QList<TextRange> sorted = ranges_;
  std::stable_sort(sorted.begin(), sorted.end(), [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
  qsizetype c = 0;
  for (const TextRange& r : sorted) {
    // Clamping to [0, n] keeps a range that runs past the text from giving offsets outside it. A
    // range wholly past the end clamps to an empty one and adds no secured span.
    const qsizetype s = std::clamp<qsizetype>(r.start, 0, n);
    const qsizetype e = std::clamp<qsizetype>(r.end, 0, n);
    // The gap before each range goes through hashtag matching.
    if (c < s) appendHashtagSpans(text, c, s, out);
    if (s < e) out.append({s, e, StyledTextSpan::Kind::secured});
    // Ranges never overlap, but keep the cursor monotonic should a caller pass odd ones.
    c = std::max(c, e);
  }
  if (c < n) appendHashtagSpans(text, c, n, out);
  return out;
}

QList<QTextLayout::FormatRange> SecureTextEditingController::buildFormats(const QTextCharFormat& base) const {
  QList<QTextLayout::FormatRange> out;
  for (const StyledTextSpan& span : buildTextSpans()) {
    if (span.kind == StyledTextSpan::Kind::plain) continue;
    QTextCharFormat f = base;
    if (span.kind == StyledTextSpan::Kind::secured) {
      f.setBackground(QColor::fromRgba(kSecuredBackground));
    } else {
      f.setForeground(QColor::fromRgba(kHashtagColor));
    }
    // QTextLayout takes an int start and length, so the offsets are narrowed here.
    out.append(QTextLayout::FormatRange{static_cast<int>(span.start), static_cast<int>(span.end - span.start), f});
  }
  return out;
}
