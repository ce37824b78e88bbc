#include "core/search/memo_search_index.h"

#include <algorithm>

#include "core/search/memo_search.h"

void MemoSearchIndex::sync(const QList<MemoPtr>& memos) {
  QHash<const Memo*, qsizetype> known;
  known.reserve(entries_.size());
  for (qsizetype i = 0; i < entries_.size(); ++i) known.insert(entries_[i].memo.get(), i);

  QList<Entry> next;
  next.reserve(memos.size());
  for (const MemoPtr& memo : memos) {
    if (!memo) continue;
    auto it = known.constFind(memo.get());
    if (it != known.constEnd()) {
      Entry& old = entries_[*it];
      // A memo changed in place keeps its object; its text or day may not be the same.
      if (old.content == memo->content && old.date == memo->date) {
        next.append(std::move(old));
        continue;
      }
    }
    Entry e;
    e.memo = memo;
    e.content = memo->content;
    e.date = memo->date;
    e.folded = MemoSearch::fold(MemoSearch::shownText(memo->content));
    next.append(std::move(e));
  }
  entries_ = std::move(next);
}

QList<MemoPtr> MemoSearchIndex::find(const QString& query) const {
  QList<MemoPtr> out;
  if (query.isEmpty()) return out;
  const QString q = MemoSearch::fold(query);
  QList<const Entry*> hits;
  for (const Entry& e : entries_)
    if (e.folded.contains(q)) hits.append(&e);
  std::stable_sort(hits.begin(), hits.end(),
                   [](const Entry* a, const Entry* b) { return a->date.isAfter(b->date); });
  out.reserve(hits.size());
  for (const Entry* e : hits) out.append(e->memo);
  return out;
}
