#include "boxwell/box/keystore.h"

#include "boxwell/object/boxwell_object.h"

namespace boxwell {

namespace {

BoxwellObject* storedObjectOf(const Frame& frame) {
  if (frame.deleted || !frame.value) return nullptr;
  const auto* record = frame.value->getIf<std::shared_ptr<Record>>();
  return record ? dynamic_cast<BoxwellObject*>(record->get()) : nullptr;
}

}  // namespace

const Value& Keystore::ValueView::Iterator::operator*() const {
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
    if (frame->key.isInt() && frame->key.asInt() > autoIncrementKey_) {
      autoIncrementKey_ = frame->key.asInt();
    }
    if (auto replaced = index_.insert(frame->key, frame)) result = std::move(*replaced);
  }
  if (result) {
    ++deletedEntries_;
    if (BoxwellObject* old = storedObjectOf(*result)) {
      if (old != storedObjectOf(*frame)) old->dispose();
    }
  }
  if (notify && !(frame->deleted && !result)) notifier_->notify(*frame);
  return result;
}

bool Keystore::beginTransaction(const std::vector<FramePtr>& frames) {
  KeyTransaction transaction;
  std::unordered_set<Key> touched;
  const std::size_t deletedBefore = deletedEntries_;
  const std::int64_t autoIncrementBefore = autoIncrementKey_;
  for (const FramePtr& frame : frames) {
    try {
      FramePtr replaced = insert(frame);
      if (!frame->deleted && transaction.addedKeySet.insert(frame->key).second) {
        transaction.addedKeys.push_back(frame->key);
      }
      // Only the frame that was current before the batch first touched a key is worth
      // restoring; a later frame of the same batch replaces the batch's own frame.
      if (touched.insert(frame->key).second && replaced) {
        transaction.replacedFrames.emplace(frame->key, std::move(replaced));
      }
    } catch (...) {
      undoPartialBatch(transaction, deletedBefore, autoIncrementBefore);
      throw;
    }
  }
  if (transaction.addedKeys.empty() && transaction.replacedFrames.empty()) return false;
  pending_.push_back(std::move(transaction));
  return true;
}

void Keystore::undoPartialBatch(KeyTransaction& transaction, std::size_t deletedBefore,
                                std::int64_t autoIncrementBefore) {
  for (const Key& key : transaction.addedKeys) {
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
  deletedEntries_ = deletedBefore;
  autoIncrementKey_ = autoIncrementBefore;
}

void Keystore::commitTransaction() {
  if (!pending_.empty()) pending_.pop_front();
}

void Keystore::cancelTransaction() {
  if (pending_.empty()) return;
  KeyTransaction transaction = std::move(pending_.front());
  pending_.pop_front();

  const auto laterOwner = [this](const Key& key) -> KeyTransaction* {
    for (KeyTransaction& later : pending_) {
      if (later.touches(key)) return &later;
    }
    return nullptr;
  };

  for (auto& [key, frame] : transaction.replacedFrames) {
    if (KeyTransaction* later = laterOwner(key)) {
      later->replacedFrames[key] = frame;  // that batch now owns restoring it
      continue;
    }
    index_.insert(key, frame);
    notifier_->notify(BoxEvent{key, frame->deleted ? std::nullopt : frame->value});
  }

  for (const Key& key : transaction.addedKeys) {
    const bool hadReplaced = transaction.replacedFrames.count(key) != 0;
    if (KeyTransaction* later = laterOwner(key)) {
      if (!hadReplaced) later->replacedFrames.erase(key);
      continue;
    }
    if (hadReplaced) continue;
    index_.remove(key);
    notifier_->notify(BoxEvent{key, std::nullopt});
  }
}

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
  for (const FramePtr& frame : index_.values()) all.push_back(frame);
  index_.clear();
  for (const FramePtr& frame : all) {
    if (BoxwellObject* object = storedObjectOf(*frame)) object->dispose();
    notifier_->notify(BoxEvent{frame->key, std::nullopt});
  }
  deletedEntries_ = 0;
  autoIncrementKey_ = -1;
  return all.size();
}

void Keystore::close() { notifier_->close(); }

}  // namespace boxwell
