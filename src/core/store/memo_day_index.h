#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "boxwell/box/box.h"
#include "core/memos/memo.h"

// The memos of a box grouped by the calendar day of their `date` (read in the date's own zone,
// as Memo::isOnDate does), kept in step with every write to the box through its change events:
// puts, deletions, roll-backs and clears, whoever made them (the service, `save()`, device sync).
// Answers the day query without decoding or scanning the other memos.
class MemoDayIndex {
 public:
  MemoDayIndex() = default;
  MemoDayIndex(const MemoDayIndex&) = delete;
  MemoDayIndex& operator=(const MemoDayIndex&) = delete;
  ~MemoDayIndex();

  // Builds the index from the box's memos and follows its changes until detach().
  void attach(boxwell::Box<Memo>& box);
  void detach();

  // The memos whose `date` is on the calendar day of `day` (each read in its own zone), sorted by
  // timestamp (instants), ties by id in key order. A memo whose date was changed in place and not
  // written again is checked against the day here, so it never appears on a wrong day.
  QList<MemoPtr> memosForDay(const DateTime& day) const;

  static int64_t dayKey(const DateTime& dt);

 private:
  void onPut(const QString& id, const MemoPtr& memo);
  void onRemove(const QString& id);
  void makeDayOfId();

  boxwell::Box<Memo>* box_ = nullptr;
  std::optional<boxwell::ChangeNotifier::SubscriptionId> subscription_;
  struct Entry {
    QString key;
    MemoPtr memo;
  };
  std::unordered_map<int64_t, std::vector<Entry>> byDay_;
  QHash<QString, int64_t> dayOfId_;  // made at the first change after attach()
  bool dayOfIdMade_ = true;
};
