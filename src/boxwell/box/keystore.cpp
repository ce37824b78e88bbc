/*
 * Keeps a box's live frames in a skip list ordered by key. Stored objects stay bound to the key
 * and box of their current frame and are disposed once superseded. insert is the single-frame
 * path. Loader builds the index from a file in one sorted pass. beginTransaction,
 * commitTransaction and cancelTransaction apply a write batch before its disk write and undo it in
 * memory if the write fails, queuing events for the reversals too.
 */
#include "boxwell/box/keystore.h"

#include <algorithm>

#include "boxwell/object/boxwell_object.h"

namespace boxwell {

namespace {

BoxwellObject* storedObjectOf(const Frame& frame) {
  // Only a live frame whose value holds a record that is a BoxwellObject yields an object; any
  // other value yields null.
  if (frame.deleted || !frame.value) return nullptr;
  const auto* record = frame.value->getIf<std::shared_ptr<Record>>();
  return record ? dynamic_cast<BoxwellObject*>(record->get()) : nullptr;
}

}  // namespace

const Value& Keystore::ValueView::Iterator::operator*() const {
  // A frame without a value reads as one shared static null, so the iterator can return a
  // reference.
  static const Value kNull;
  const FramePtr& frame = *it_;
  return frame->value ? *frame->value : kNull;
}

Keystore::Keystore(BoxBase* box, std::shared_ptr<ChangeNotifier> notifier)
    : box_(box), notifier_(notifier ? std::move(notifier) : std::make_shared<ChangeNotifier>()) {}

FramePtr Keystore::insert(const FramePtr& frame, bool notify) {
  FramePtr result;
  if (frame->deleted) {
    if (auto removed = index_.remove(frame->key)) result = std::move(*removed);
  } else {
    // Bind first: a binding error must leave everything as it was.
    if (BoxwellObject* object = storedObjectOf(*frame)) object->init(frame->key, box_);
    // The counter follows the largest int key ever put and deletions never lower it. For example,
    // after putting 3 and 7 and deleting 7, autoIncrement gives 8.
    if (frame->key.isInt() && frame->key.asInt() > autoIncrementKey_) {
      autoIncrementKey_ = frame->key.asInt();
    }
    if (auto replaced = index_.insert(frame->key, frame)) result = std::move(*replaced);
  }
  if (result) {
    // Each replaced or removed frame counts as one superseded entry; deleting an absent key counts
    // nothing.
    ++deletedEntries_;
    if (BoxwellObject* old = storedObjectOf(*result)) {
      // A re-put of the same object instance is not disposed.
      if (old != storedObjectOf(*frame)) old->dispose();
    }
  }
  // Deleting a key that was absent changes nothing and sends no event.
  if (notify && !(frame->deleted && !result)) notifier_->notify(*frame);
  return result;
}

void Keystore::load(std::vector<FramePtr>&& frames) {
  Loader loader(*this);
  for (FramePtr& frame : frames) loader.add(std::move(frame));
  frames.clear();
  loader.finish();
}

void Keystore::Loader::add(FramePtr frame) {
  // The auto-increment counter follows the same rule as in insert.
  if (!frame->deleted && frame->key.isInt() && frame->key.asInt() > keystore_.autoIncrementKey_) {
    keystore_.autoIncrementKey_ = frame->key.asInt();
  }
  items_.push_back({KeyComparator::prefix(frame->key), storedObjectOf(*frame),
                    static_cast<std::uint32_t>(frames_.size()), frame->deleted});
  keys_.push_back(frame->key);
  frames_.push_back(std::move(frame));
}

namespace {

// Asks for memory that a later step of a loop reads, so that the loop does not wait for it.
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  if (p != nullptr) __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace

void Keystore::Loader::finish() {
  Keystore& ks = keystore_;
  // The one-pass build needs an empty index; otherwise the frames are inserted one by one without
  // events.
  if (ks.index_.length() != 0) {
    for (const FramePtr& frame : frames_) ks.insert(frame, false);
    frames_.clear();
    items_.clear();
    return;
  }
  const std::vector<Key>& keys = keys_;
  auto sameKey = [&](const Item& a, const Item& b) {
    return a.prefix == b.prefix && defaultKeyComparator(keys[a.order], keys[b.order]) == 0;
  };
  std::sort(items_.begin(), items_.end(), [&](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const int c = defaultKeyComparator(keys[a.order], keys[b.order]);
    if (c != 0) return c < 0;
    // Equal keys are ordered by file position, so each key's frames stay in file order, and the
    // grouping below takes the last one as current.
    return a.order < b.order;
  });
  // The item of the current frame of each live key, in key order; stored objects are bound here,
  // before anything is linked, so that a binding error leaves the index empty.
  constexpr std::size_t kAhead = 16;
  std::vector<std::uint32_t> live;
  live.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size();) {
    std::size_t j = i;
    bool present = false;
    std::size_t current = 0;
    // The frames of one key, in file order.
    for (; j < items_.size() && (j == i || sameKey(items_[j], items_[i])); ++j) {
      // Each frame after a live one supersedes it. For put, put, delete of one key: the second put
      // counts 1 and the delete counts 1, present ends false, so the key is not linked and
      // deletedEntries_ grows by 2, the same as three inserts.
      if (present) ++ks.deletedEntries_;
      present = !items_[j].deleted;
      if (present) current = j;
    }
    if (present) {
      // The object sixteen items ahead is fetched early so that its memory is ready when a later
      // group binds it.
      if (current + kAhead < items_.size()) prefetch(items_[current + kAhead].object);
      if (BoxwellObject* object = items_[current].object) object->init(keys_[items_[current].order], ks.box_);
      live.push_back(items_[current].order);
    }
    i = j;
  }
  // live is already in key order, so the index is linked in one pass. Keys and frames are moved
  // out, which is why the loader's vectors are cleared afterwards.
  ks.index_.buildFromSortedBy([&](auto&& add) {
    for (const std::uint32_t order : live) add(std::move(keys_[order]), std::move(frames_[order]));
  });
  frames_.clear();
  keys_.clear();
  items_.clear();
}

bool Keystore::beginTransaction(const std::vector<FramePtr>& frames) {
  KeyTransaction transaction;
  // Keys the batch touched before (a set only for batches that are not tiny).
  std::unordered_set<Key> touchedSet;
  // For batches of at most eight frames, a linear scan of the earlier frames replaces the hash
  // set.
  const bool small = frames.size() <= KeyTransaction::kLinearKeys;
  auto firstTouch = [&](std::size_t i) {
    if (!small) return touchedSet.insert(frames[i]->key).second;
    for (std::size_t k = 0; k < i; ++k) {
      if (frames[k]->key == frames[i]->key) return false;
    }
    return true;
  };
  // Both counters are saved so that a failing batch can restore them exactly.
  const std::size_t deletedBefore = deletedEntries_;
  const std::int64_t autoIncrementBefore = autoIncrementKey_;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const FramePtr& frame = frames[i];
    try {
      // insert queues an event for each frame, so an undone batch also queues events for its
      // reversals.
      FramePtr replaced = insert(frame);
      if (!frame->deleted) transaction.add(frame->key);
      // Only the frame that was current before the batch first touched a key is worth
      // restoring; a later frame of the same batch replaces the batch's own frame.
      if (firstTouch(i) && replaced) {
        transaction.replacedFrames.emplace(frame->key, std::move(replaced));
      }
    } catch (...) {
      undoPartialBatch(transaction, deletedBefore, autoIncrementBefore);
      throw;
    }
  }
  // Returns false when nothing was queued, for example when the batch only deletes absent keys.
  if (transaction.addedKeys.empty() && transaction.replacedFrames.empty()) return false;
  pending_.push_back(std::move(transaction));
  return true;
}

void Keystore::undoPartialBatch(KeyTransaction& transaction, std::size_t deletedBefore,
                                std::int64_t autoIncrementBefore) {
  for (const Key& key : transaction.addedKeys) {
    // Keys with a replaced frame are restored by the next loop instead of being removed.
    if (transaction.replacedFrames.count(key) != 0) continue;
    if (auto removed = index_.remove(key)) {
      if (BoxwellObject* object = storedObjectOf(**removed)) object->dispose();
      notifier_->notify(BoxEvent{key, std::nullopt});
    }
  }
  for (auto& [key, frame] : transaction.replacedFrames) {
    FramePtr current;
    if (const auto* node = index_.getNode(key)) current = node->value;
    if (current && current != frame) {
      if (BoxwellObject* object = storedObjectOf(*current)) {
        if (object != storedObjectOf(*frame)) object->dispose();
      }
    }
    if (BoxwellObject* object = storedObjectOf(*frame)) {
      try {
        object->init(key, box_);
      } catch (...) {
        // The object was stored elsewhere meanwhile; it stays there.
      }
    }
    index_.insert(key, frame);
    notifier_->notify(*frame);
  }
  // The counters are reset to their values before the batch, undoing the counting done by insert.
  deletedEntries_ = deletedBefore;
  autoIncrementKey_ = autoIncrementBefore;
}

void Keystore::commitTransaction() {
  // The batch is already applied in memory, so it only leaves the queue.
  if (!pending_.empty()) pending_.pop_front();
}

void Keystore::cancelTransaction() {
  if (pending_.empty()) return;
  KeyTransaction transaction = std::move(pending_.front());
  pending_.pop_front();

  // Finds the oldest later pending batch that wrote or removed the key.
  const auto laterOwner = [this](const Key& key) -> KeyTransaction* {
    for (KeyTransaction& later : pending_) {
      if (later.touches(key)) return &later;
    }
    return nullptr;
  };

  for (auto& [key, frame] : transaction.replacedFrames) {
    if (KeyTransaction* later = laterOwner(key)) {
      // This replaces the frame the later batch recorded, which was this batch's own frame. For
      // example: A puts k=1 over k=0, then B puts k=2, and A fails. k stays 2, and if B fails too,
      // k returns to 0.
      later->replacedFrames[key] = frame;  // that batch now owns restoring it
      continue;
    }
    index_.insert(key, frame);
    notifier_->notify(BoxEvent{key, frame->deleted ? std::nullopt : frame->value});
  }

  for (const Key& key : transaction.addedKeys) {
    const bool hadReplaced = transaction.replacedFrames.count(key) != 0;
    if (KeyTransaction* later = laterOwner(key)) {
      // The later batch had recorded this batch's frame as the one to restore. Erasing it makes
      // the later batch's cancel remove the key, because the key did not exist before this batch.
      if (!hadReplaced) later->replacedFrames.erase(key);
      continue;
    }
    // The first loop has already restored this key's older frame.
    if (hadReplaced) continue;
    index_.remove(key);
    notifier_->notify(BoxEvent{key, std::nullopt});
  }
}

// The counter starts at -1, so an empty box yields 0 first.
std::int64_t Keystore::autoIncrement() { return ++autoIncrementKey_; }

const Frame* Keystore::getFrame(const Key& key) const {
  const auto* node = index_.getNode(key);
  return node ? node->value.get() : nullptr;
}

FramePtr Keystore::getFramePtr(const Key& key) const {
  const auto* node = index_.getNode(key);
  return node ? node->value : nullptr;
}

std::size_t Keystore::clear() {
  std::vector<FramePtr> all;
  all.reserve(index_.length());
  // The frames are collected before the index is emptied; disposal and no-value events then follow
  // in key order.
  for (const FramePtr& frame : index_.values()) all.push_back(frame);
  index_.clear();
  for (const FramePtr& frame : all) {
    if (BoxwellObject* object = storedObjectOf(*frame)) object->dispose();
    notifier_->notify(BoxEvent{frame->key, std::nullopt});
  }
  deletedEntries_ = 0;
  // Reset to -1 so that the next autoIncrement returns 0.
  autoIncrementKey_ = -1;
  return all.size();
}

void Keystore::close() { notifier_->close(); }

}  // namespace boxwell
