#include "core/store/memo_day_index.h"

#include <QAnyStringView>
#include <QUtf8StringView>
#include <algorithm>

#include "core/base/local_offset_cache.h"

namespace {
QString keyText(const boxwell::Key& key) {
  if (key.isText()) return QString::fromUtf8(key.asText().data(), static_cast<qsizetype>(key.asText().size()));
  return QString::number(key.asInt());
}

// The entry key of a memo read from the box: its own id when that is the key's text (as for every
// memo the app writes), which shares the id's characters instead of making them again.
QString entryKey(const boxwell::Key& key, const Memo& memo) {
  if (key.isText()) {
    const QUtf8StringView utf8(key.asText());
    if (QAnyStringView::equal(QStringView(memo.id), utf8)) return memo.id;
  }
  return keyText(key);
}
}  // namespace

MemoDayIndex::~MemoDayIndex() { detach(); }

int64_t MemoDayIndex::dayKey(const DateTime& dt) {
  const DateTime::Fields f = dt.fields();
  return DateTime::daysFromCivil(f.year, f.month, f.day);
}

void MemoDayIndex::attach(boxwell::Box<Memo>& box) {
  detach();
  box_ = &box;
  std::vector<MemoPtr> values = box.values();
  // Built in two passes in key order: keys are unique, so nothing needs to be looked up or moved.
  // The first pass finds every memo's day and key and the size of every bucket, the second moves
  // the entries into their buckets. The table from id to day is only needed to follow changes: it
  // is made at the first change, so that start-up does not wait for it.
  //
  // Every memo in the box is bound to its key there, so the keys are read from the memos, not
  // copied out of the box; the memos lie in memory in the order they were read, not in key order,
  // so the next ones are fetched ahead. Many memos share an hour of `date` (most dates are a local
  // midnight), so one offset cache for this build spares most calls into the C library.
  dayOfIdMade_ = false;
  const std::size_t n = values.size();
  std::vector<std::pair<int64_t, Entry>> staged;
  staged.reserve(n);
  std::unordered_map<int64_t, std::size_t> sizes;
  LocalOffsetCache offsets;
  std::optional<std::vector<boxwell::Key>> boxKeys;  // only if a memo is not bound to this box
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 2 * kAhead < n && values[i + 2 * kAhead]) {
      const Memo* later = values[i + 2 * kAhead].get();
      __builtin_prefetch(&later->id);
      __builtin_prefetch(&later->date);
      __builtin_prefetch(&later->key());
    }
    if (i + kAhead < n && values[i + kAhead]) __builtin_prefetch(values[i + kAhead]->id.constData());
    MemoPtr& memo = values[i];
    if (!memo) continue;
    const boxwell::Key* key = memo->box() == &box && memo->key() ? &*memo->key() : nullptr;
    if (key == nullptr) {
      if (!boxKeys) boxKeys = box.keys();
      if (i >= boxKeys->size()) continue;
      key = &(*boxKeys)[i];
    }
    const int64_t day = offsets.dayOf(memo->date);
    ++sizes[day];
    QString entry = entryKey(*key, *memo);
    staged.push_back({day, {std::move(entry), std::move(memo)}});
  }
  byDay_.reserve(sizes.size());
  for (const auto& [day, size] : sizes) byDay_[day].reserve(size);
  for (auto& [day, entry] : staged) byDay_[day].push_back(std::move(entry));
  subscription_ = box.changeNotifier().subscribe([this](const boxwell::BoxEvent& event) {
    const QString id = keyText(event.key);
    MemoPtr memo = event.value ? event.value->asRecord<Memo>() : nullptr;
    if (memo) onPut(id, memo); else onRemove(id);
  });
}

void MemoDayIndex::detach() {
  if (box_ && subscription_) box_->changeNotifier().unsubscribe(*subscription_);
  box_ = nullptr;
  subscription_.reset();
  byDay_.clear();
  dayOfId_.clear();
  dayOfIdMade_ = true;
}

void MemoDayIndex::makeDayOfId() {
  if (dayOfIdMade_) return;
  dayOfIdMade_ = true;
  qsizetype count = 0;
  for (const auto& [day, entries] : byDay_) count += static_cast<qsizetype>(entries.size());
  dayOfId_.reserve(count);
  for (const auto& [day, entries] : byDay_) {
    for (const Entry& e : entries) dayOfId_.insert(e.key, day);
  }
}

void MemoDayIndex::onRemove(const QString& id) {
  makeDayOfId();
  auto it = dayOfId_.find(id);
  if (it == dayOfId_.end()) return;
  auto bucket = byDay_.find(it.value());
  if (bucket != byDay_.end()) {
    auto& v = bucket->second;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Entry& e) { return e.key == id; }), v.end());
    if (v.empty()) byDay_.erase(bucket);
  }
  dayOfId_.erase(it);
}

void MemoDayIndex::onPut(const QString& id, const MemoPtr& memo) {
  onRemove(id);
  const int64_t day = dayKey(memo->date);
  byDay_[day].push_back({id, memo});
  dayOfId_.insert(id, day);
}

QList<MemoPtr> MemoDayIndex::memosForDay(const DateTime& day) const {
  QList<MemoPtr> out;
  auto bucket = byDay_.find(dayKey(day));
  if (bucket == byDay_.end()) return out;
  std::vector<const Entry*> found;
  found.reserve(bucket->second.size());
  for (const Entry& e : bucket->second) {
    if (e.memo->isOnDate(day)) found.push_back(&e);
  }
  std::sort(found.begin(), found.end(), [](const Entry* a, const Entry* b) {
    const int64_t ta = a->memo->timestamp.microsecondsSinceEpoch();
    const int64_t tb = b->memo->timestamp.microsecondsSinceEpoch();
    if (ta != tb) return ta < tb;
    return a->key < b->key;  // key order: UTF-16 code units
  });
  out.reserve(static_cast<qsizetype>(found.size()));
  for (const Entry* e : found) out.append(e->memo);
  return out;
}
