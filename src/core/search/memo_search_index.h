#pragma once

#include <QList>
#include <QString>
#include <vector>

#include "core/memos/memo.h"

// The lower-cased shown text of every memo, kept between searches so that a query only scans.
// The texts lie back to back in one buffer, so a query is one pass over it, looking for the
// query's least common character and checking the rest where it is found; the order of the
// results (latest first) is kept ready as well. sync() costs one pass
// over the store's list when nothing changed, and refolds only memos that are new or whose
// content or day changed.
class MemoSearchIndex {
 public:
  // Takes the store's memos as they are now: drops the gone ones, prepares new or changed ones.
  void sync(const QList<MemoPtr>& memos);

  // The memos whose shown text contains `query` (trimmed by the caller), by `date`, latest
  // first; memos of the same instant keep the order they were given in. Empty for an empty query.
  QList<MemoPtr> find(const QString& query) const;

  qsizetype size() const { return static_cast<qsizetype>(entries_.size()); }

 private:
  struct Entry {
    MemoPtr memo;
    QString content;  // the content this entry was made from (shares the memo's buffer)
    DateTime date;
    qsizetype start = 0;   // the folded shown text is text_[start, start + length)
    qsizetype length = 0;
  };
  bool unchanged(const QList<MemoPtr>& memos) const;

  std::vector<Entry> entries_;
  QString text_;                   // every entry's folded text, each followed by a NUL
  std::vector<qsizetype> byDate_;  // entry indices by `date`, latest first, ties in given order
  std::vector<quint32> charCount_ = std::vector<quint32>(0x10000, 0);  // by UTF-16 unit, sampled
};
