#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "core/memos/memo.h"

// The lower-cased shown text of every memo, kept between searches so that a query only scans
// (the texts are rebuilt only for memos that are new or whose content or day changed). Search
// itself is a plain substring test over the whole store, latest memo first.
class MemoSearchIndex {
 public:
  // Takes the store's memos as they are now: drops the gone ones, prepares new or changed ones.
  void sync(const QList<MemoPtr>& memos);

  // The memos whose shown text contains `query` (trimmed by the caller), by `date`, latest
  // first; memos of the same instant keep the order they were given in. Empty for an empty query.
  QList<MemoPtr> find(const QString& query) const;

  qsizetype size() const { return entries_.size(); }

 private:
  struct Entry {
    MemoPtr memo;
    QString content;  // the content this entry was made from (shares the memo's buffer)
    DateTime date;
    QString folded;
  };
  QList<Entry> entries_;
};
