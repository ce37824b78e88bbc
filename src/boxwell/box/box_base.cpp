/*
 * Implements the untyped box operations: each call takes the box mutex, checks that the box is
 * open and works on the in-memory keystore. Writes run inside withLock, turn their entries into
 * put or deletion frames and hand them to writeBatchLocked. That method applies the batch to the
 * keystore, writes it through the backend, then commits it or rolls it back, and may compact
 * afterwards. Change events that the keystore queues on the shared notifier are delivered only
 * after the mutex is released. initialize loads the file before use, and close unregisters the box
 * from its owner before closing the backend.
 */
#include "boxwell/box/box_base.h"

#include <exception>
#include <type_traits>

#include "boxwell/box/boxwell.h"
#include "boxwell/object/boxwell_object.h"
#include "boxwell/util/boxwell_error.h"
#include "boxwell/util/debug_log.h"

namespace boxwell {

namespace {

const char* kClosed = "Box has already been closed.";

}  // namespace

// keystore_ is declared after notifier_ in the class, so it receives an already built notifier to
// queue its change events on.
BoxBase::BoxBase(std::string name, Boxwell& owner, std::unique_ptr<StorageBackendVm> backend,
                 std::type_index valueType, std::string valueTypeName)
    : name_(std::move(name)),
      owner_(owner),
      valueType_(valueType),
      valueTypeName_(std::move(valueTypeName)),
      backend_(std::move(backend)),
      notifier_(std::make_shared<ChangeNotifier>()),
      keystore_(this, notifier_) {}

BoxBase::~BoxBase() = default;

// Runs body under the box's mutex, then delivers the change events it queued once the mutex is
// released (a listener may use the box again), also when body throws.
template <class F>
auto BoxBase::withLock(F&& body) const {
  std::unique_lock lock(mutex_);
  try {
    // The void case needs its own branch because `auto result = body()` cannot hold void.
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      lock.unlock();
      deliverEvents();
    } else {
      auto result = body();
      lock.unlock();
      deliverEvents();
      return result;
    }
  } catch (...) {
    // When the throw came from deliverEvents, the lock is already released, and unlocking it a
    // second time would throw std::system_error.
    if (lock.owns_lock()) lock.unlock();
    deliverEvents();
    throw;
  }
}

void BoxBase::deliverEvents() const { notifier_->deliverPending(); }

bool BoxBase::isOpen() const {
  std::lock_guard lock(mutex_);
  return isOpen_;
}

const std::string& BoxBase::path() const { return backend_->path(); }

void BoxBase::checkOpenLocked() const {
  if (!isOpen_) throw BoxwellError(kClosed);
}

void BoxBase::checkOpen() const {
  std::lock_guard lock(mutex_);
  checkOpenLocked();
}

bool BoxBase::containsKey(const Key& key) const {
  std::lock_guard lock(mutex_);
  checkOpenLocked();
  return keystore_.containsKey(key);
}

std::vector<Key> BoxBase::keys() const {
  std::lock_guard lock(mutex_);
  checkOpenLocked();
  std::vector<Key> out;
  out.reserve(keystore_.length());
  for (const Key& key : keystore_.getKeys()) out.push_back(key);
  return out;
}

std::size_t BoxBase::length() const {
  std::lock_guard lock(mutex_);
  checkOpenLocked();
  return keystore_.length();
}

std::optional<Value> BoxBase::getValue(const Key& key) const {
  std::lock_guard lock(mutex_);
  checkOpenLocked();
  const Frame* frame = keystore_.getFrame(key);
  if (frame == nullptr) return std::nullopt;
  // A key whose frame holds no value is a stored null: it gives a null Value, which callers tell
  // apart from nullopt, which means the key is absent.
  return frame->value.value_or(Value());
}

std::vector<Value> BoxBase::valueList() const {
  std::lock_guard lock(mutex_);
  checkOpenLocked();
  std::vector<Value> out;
  out.reserve(keystore_.length());
  for (const Value& value : keystore_.getValues()) out.push_back(value);
  return out;
}

std::size_t BoxBase::deletedEntries() const {
  std::lock_guard lock(mutex_);
  return keystore_.deletedEntries();
}

void BoxBase::putAllValues(const std::vector<std::pair<Key, Value>>& entries) {
  withLock([&] {
    checkOpenLocked();
    std::vector<FramePtr> frames;
    frames.reserve(entries.size());
    for (const auto& [key, value] : entries) {
      // Every key is checked before any frame reaches the keystore, so one bad key in the batch
      // throws with memory and file untouched.
      key.checkStorable();
      frames.push_back(makePutFrame(key, value));
    }
    writeBatchLocked(std::move(frames));
  });
}

void BoxBase::putAllValues(std::vector<std::pair<Key, Value>>&& entries) {
  withLock([&] {
    checkOpenLocked();
    std::vector<FramePtr> frames;
    frames.reserve(entries.size());
    for (auto& [key, value] : entries) {
      key.checkStorable();
      frames.push_back(makePutFrame(key, std::move(value)));
    }
    writeBatchLocked(std::move(frames));
  });
}

void BoxBase::putValue(const Key& key, Value value) {
  withLock([&] {
    checkOpenLocked();
    key.checkStorable();
    std::vector<FramePtr> frames{makePutFrame(key, std::move(value))};
    writeBatchLocked(std::move(frames));
  });
}

std::int64_t BoxBase::addValue(Value value) {
  return withLock([&] {
    checkOpenLocked();
    // The auto-increment key is checked like any other key, so a counter past the int key range
    // throws before anything is written.
    Key key(keystore_.autoIncrement());
    key.checkStorable();
    std::vector<FramePtr> frames{makePutFrame(key, std::move(value))};
    writeBatchLocked(std::move(frames));
    return key.asInt();
  });
}

void BoxBase::deleteKey(const Key& key) { deleteAll({key}); }

void BoxBase::deleteAll(const std::vector<Key>& keys) {
  withLock([&] {
    checkOpenLocked();
    std::vector<FramePtr> frames;
    for (const Key& key : keys) {
      // When no key is present, frames stays empty and writeBatchLocked returns at
      // beginTransaction without a file write.
      if (keystore_.containsKey(key)) frames.push_back(makeDeletionFrame(key));
    }
    writeBatchLocked(std::move(frames));
  });
}

void BoxBase::saveObject(const BoxwellObject& object) {
  withLock([&] {
    checkOpenLocked();
    object.requireInitialized();
    const Key& key = *object.key();
    const Frame* frame = keystore_.getFrame(key);
    const std::shared_ptr<Record>* held =
        frame && frame->value ? frame->value->getIf<std::shared_ptr<Record>>() : nullptr;
    // A bound object is the value of its entry; anything else means the binding is stale.
    if (held == nullptr || held->get() != static_cast<const Record*>(&object)) {
      throw BoxwellError("This object is currently not in a box.");
    }
    // The copy shares the same record, so the frame written carries the object's current fields.
    Value again = *frame->value;
    std::vector<FramePtr> frames{makePutFrame(key, std::move(again))};
    writeBatchLocked(std::move(frames));
  });
}

void BoxBase::writeBatchLocked(std::vector<FramePtr> frames) {
  // beginTransaction applies the frames to memory first, and cancelTransaction undoes them if the
  // file write throws, so memory never runs ahead of the file.
  if (!keystore_.beginTransaction(frames)) return;  // nothing changed: no write, no compaction
  try {
    backend_->writeFrames(frames);
  } catch (...) {
    keystore_.cancelTransaction();
    throw;
  }
  keystore_.commitTransaction();
  const std::size_t deleted = keystore_.deletedEntries();
  // compactionRetryAt_ is normally 0, so only the strategy decides. After a failure at 100
  // superseded entries it is 161, and no automatic attempt runs before 161.
  if (deleted < compactionRetryAt_ || !compactionStrategy_(keystore_.length(), deleted)) return;
  // The batch is on disk and committed: a compaction that fails now (a full disk) must not make
  // the caller believe the write failed and undo what it did. The box stays as it was and tries
  // again once as many entries more were superseded.
  try {
    compactLocked();
    compactionRetryAt_ = 0;
  } catch (const std::exception& e) {
    compactionRetryAt_ = deleted + kCompactionRetryStep;
    DebugLog::print("[Boxwell] compaction of " + backend_->path() + " failed: " + e.what());
  }
}

void BoxBase::compact() {
  withLock([&] {
    checkOpenLocked();
    compactLocked();
  });
}

void BoxBase::compactLocked() {
  // With nothing superseded, the file already holds only live frames.
  if (keystore_.deletedEntries() == 0) return;
  std::vector<FramePtr> frames;
  frames.reserve(keystore_.length());
  for (const FramePtr& frame : keystore_.frames()) frames.push_back(frame);
  backend_->compact(std::move(frames));
  // The count resets only after the backend rewrite succeeds, so a throw leaves the compaction
  // rule's input unchanged.
  keystore_.resetDeletedEntries();
}

std::size_t BoxBase::clear() {
  return withLock([&] {
    checkOpenLocked();
    // The file is emptied first, so if that throws, memory still matches the file.
    backend_->clear();
    return keystore_.clear();
  });
}

void BoxBase::flush() {
  std::lock_guard lock(mutex_);
  if (!isOpen_) return;
  backend_->flush();
}

void BoxBase::close() {
  {
    std::lock_guard lock(mutex_);
    if (!isOpen_) return;
    isOpen_ = false;
    keystore_.close();
  }
  // Called with the box mutex released.
  owner_.unregisterBox(name_);
  std::lock_guard lock(mutex_);
  backend_->close();
}

void BoxBase::initialize() {
  std::lock_guard lock(mutex_);
  Keystore::Loader loader(keystore_);
  // The loader takes every frame the backend reads, and finish runs once all of them are in.
  backend_->initialize(owner_, [&loader](FramePtr frame) { loader.add(std::move(frame)); });
  loader.finish();
}

void BoxBase::abandon() noexcept {
  std::lock_guard lock(mutex_);
  isOpen_ = false;
  // Each close is guarded on its own, so the backend still closes when the keystore's close throws
  // and the method stays noexcept.
  try {
    keystore_.close();
  } catch (...) {
  }
  try {
    backend_->close();
  } catch (...) {
  }
}

void BoxBase::throwNotOfType(const Key& key, const Value& value, const std::string& wanted) const {
  throw BoxwellError("The value under key " + key.toString() + " in box \"" + name_ + "\" is a " +
                     value.typeName() + ", not a " + wanted + ".");
}

}  // namespace boxwell
