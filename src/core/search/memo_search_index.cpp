#include "core/search/memo_search_index.h"

#include <QHash>
#include <QStringView>
#include <algorithm>

#include "core/search/memo_search.h"

namespace {

// Equal texts; the usual case, a memo's own unchanged buffer, needs no comparison of characters.
bool sameText(const QString& a, const QString& b) {
  return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

}  // namespace

bool MemoSearchIndex::unchanged(const QList<MemoPtr>& memos) const {
  std::size_t i = 0;
  for (const MemoPtr& memo : memos) {
    if (!memo) continue;
    if (i >= entries_.size()) return false;
    const Entry& e = entries_[i++];
    // A memo changed in place keeps its object; its text or day may not be the same.
    if (e.memo != memo || !sameText(e.content, memo->content) || !(e.date == memo->date)) return false;
  }
  return i == entries_.size();
}

void MemoSearchIndex::sync(const QList<MemoPtr>& memos) {
  if (unchanged(memos)) return;

  QHash<const Memo*, std::size_t> known;
  known.reserve(static_cast<qsizetype>(entries_.size()));
  for (std::size_t i = 0; i < entries_.size(); ++i) known.insert(entries_[i].memo.get(), i);

  std::vector<Entry> next;
  next.reserve(static_cast<std::size_t>(memos.size()));
  QString text;
  text.reserve(text_.size() + 64);
  for (const MemoPtr& memo : memos) {
    if (!memo) continue;
    Entry e;
    auto it = known.constFind(memo.get());
    const Entry* old = it != known.constEnd() ? &entries_[*it] : nullptr;
    e.memo = memo;
    e.content = memo->content;
    e.date = memo->date;
    e.start = text.size();
    if (old && sameText(old->content, memo->content) && old->date == memo->date) {
      text.append(QStringView(text_).mid(old->start, old->length));
    } else {
      text.append(MemoSearch::fold(MemoSearch::shownText(memo->content)));
    }
    e.length = text.size() - e.start;
    text.append(QChar(0));
    next.push_back(std::move(e));
  }
  entries_ = std::move(next);
  text_ = std::move(text);
  // Character counts of a sample of the text: enough to tell common characters from rare ones.
  charCount_.assign(0x10000, 0);
  for (qsizetype i = 0; i < text_.size(); i += 7) ++charCount_[text_[i].unicode()];
  byDate_.resize(entries_.size());
  for (std::size_t i = 0; i < byDate_.size(); ++i) byDate_[i] = static_cast<qsizetype>(i);
  std::stable_sort(byDate_.begin(), byDate_.end(), [this](qsizetype a, qsizetype b) {
    return entries_[static_cast<std::size_t>(a)].date.isAfter(entries_[static_cast<std::size_t>(b)].date);
  });
}

QList<MemoPtr> MemoSearchIndex::find(const QString& query) const {
  QList<MemoPtr> out;
  if (query.isEmpty() || entries_.empty()) return out;
  const QString q = MemoSearch::fold(query);
  if (q.isEmpty()) return out;
  const qsizetype m = q.size();

  // Candidates are found by the query's least common character (a vectorised character search),
  // then checked in full; a hit that runs past its entry's end is no hit.
  qsizetype pivot = 0;
  for (qsizetype k = 1; k < m; ++k)
    if (charCount_[q[k].unicode()] < charCount_[q[pivot].unicode()]) pivot = k;
  const QChar pivotChar = q[pivot];
  const QStringView all(text_);
  const QChar* chars = text_.constData();
  const qsizetype n = text_.size();
  // The next entry often has the character within a few places: look there before paying for a call.
  auto next = [&](qsizetype from) -> qsizetype {
    const qsizetype near = std::min(from + 16, n);
    for (qsizetype i = from; i < near; ++i)
      if (chars[i] == pivotChar) return i;
    return near < n ? all.indexOf(pivotChar, near) : -1;
  };

  std::vector<char> hit(entries_.size(), 0);
  std::size_t count = 0;
  std::size_t e = 0;
  qsizetype from = pivot;
  for (;;) {
    const qsizetype at = next(from);
    if (at < 0) break;
    const qsizetype begin = at - pivot;
    while (e < entries_.size() && entries_[e].start + entries_[e].length <= begin) ++e;
    if (e == entries_.size()) break;
    const Entry& entry = entries_[e];
    if (begin >= entry.start && begin + m <= entry.start + entry.length &&
        std::equal(q.constData(), q.constData() + m, chars + begin)) {
      hit[e] = 1;
      ++count;
      if (++e == entries_.size()) break;
      from = entries_[e].start + pivot;  // one hit per entry is enough
    } else {
      from = at + 1;
    }
  }
  out.reserve(static_cast<qsizetype>(count));
  for (qsizetype i : byDate_) {
    if (hit[static_cast<std::size_t>(i)]) out.append(entries_[static_cast<std::size_t>(i)].memo);
  }
  return out;
}
