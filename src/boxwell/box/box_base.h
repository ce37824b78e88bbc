#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "boxwell/backend/storage_backend_vm.h"
#include "boxwell/binary/key.h"
#include "boxwell/binary/value.h"
#include "boxwell/box/change_notifier.h"
#include "boxwell/box/compaction_strategy.h"
#include "boxwell/box/keystore.h"

namespace boxwell {

class Boxwell;
class BoxwellObject;

// The state and the operations of an open box, on untyped values. Applications use the typed
// Box<E> (box.h); this base is what stored objects and object lists reach.
//
// A box holds its whole contents in memory and mirrors them in its box file. Reads are answered
// from memory. A write changes memory within the call, appends its batch to the file with one
// write and returns; when the write fails, memory is rolled back and the file system's error
// (std::system_error) is thrown. Each box guards itself with a mutex, so calls from several
// threads run one at a time in the order they take it. Change events are delivered after the
// call has released the box.
class BoxBase {
 public:
  BoxBase(std::string name, Boxwell& owner, std::unique_ptr<StorageBackendVm> backend,
          std::type_index valueType, std::string valueTypeName);
  virtual ~BoxBase();
  BoxBase(const BoxBase&) = delete;
  BoxBase& operator=(const BoxBase&) = delete;

  // The lower-cased box name.
  const std::string& name() const { return name_; }
  Boxwell& owner() const { return owner_; }
  bool isOpen() const;
  // The value type the box was opened with, and its name in messages ("Memo", "String",
  // "dynamic" for an untyped box).
  std::type_index valueType() const { return valueType_; }
  const std::string& valueTypeName() const { return valueTypeName_; }
  // The box file's path.
  const std::string& path() const;

  // Reads; every one throws BoxwellError "Box has already been closed." on a closed box.
  bool containsKey(const Key& key) const;
  // The keys in key order (every int key before every text key; texts by UTF-16 code units).
  std::vector<Key> keys() const;
  std::size_t length() const;
  bool isEmpty() const { return length() == 0; }
  bool isNotEmpty() const { return length() > 0; }
  // The value under key; none when the key is absent (a stored null is a null Value).
  std::optional<Value> getValue(const Key& key) const;
  // The values in key order.
  std::vector<Value> valueList() const;
  // The live entries in key order, without copying them: visit(const Key&, const Value&) is
  // called for each under the box's lock, so it must not call into this box. What it keeps of a
  // value it must copy.
  template <class Visit>
  void forEachEntry(Visit&& visit) const {
    std::lock_guard lock(mutex_);
    checkOpenLocked();
    static const Value kNull;
    for (const FramePtr& frame : keystore_.frames()) visit(frame->key, frame->value ? *frame->value : kNull);
  }

  // Writes. Each key of a put must be an int from 0 to 4294967295 or a text of at most 255 UTF-8
  // bytes, else BoxwellError and nothing changes. One batch, one file write.
  void putAllValues(const std::vector<std::pair<Key, Value>>& entries);
  void putAllValues(std::vector<std::pair<Key, Value>>&& entries);
  void putValue(const Key& key, Value value);
  // Puts value under the next auto-increment key and returns that key.
  std::int64_t addValue(Value value);
  // Deletes the given keys that are present (absent keys are passed over; nothing present, no
  // file write). `delete` is a C++ keyword, hence deleteKey.
  void deleteKey(const Key& key);
  void deleteAll(const std::vector<Key>& keys);
  // Empties the file, then memory; returns the number of entries removed.
  std::size_t clear();
  // Rewrites the file without superseded frames when there are any; throws the file system's
  // error when that fails (the box and its file stay as they were). A compaction that a write
  // triggers by the compaction rule never fails that write: its error is logged
  // ("[Boxwell] compaction of <box file> failed: ...") and the write stays committed.
  void compact();
  // Makes the writes that returned durable on the device (they are already in the file: this
  // guards them against a power loss too). No-op on a closed box; throws the sync's error.
  void flush();
  // Closes the box: every later operation but close throws "Box has already been closed.".
  // Writes already returned are in the file; the lock file is deleted.
  void close();

  // Throws BoxwellError "Box has already been closed." when the box is closed.
  void checkOpen() const;

  // What the opening did when it found damaged bytes in the box file; none when it was whole.
  const std::optional<StorageBackendVm::Recovery>& recovery() const { return backend_->recovery(); }

  // The count of entries superseded since the last compaction (drives the compaction rule).
  std::size_t deletedEntries() const;
  // The box's change events (delivered after each call has released the box).
  ChangeNotifier& changeNotifier() const { return *notifier_; }

  // Opening, run by Boxwell: loads the file into memory, cutting a damaged tail.
  void initialize();
  // Closing of a box whose opening failed: handles closed, lock released, no events.
  void abandon() noexcept;
  // Writes a stored object again under its key (BoxwellObject::save).
  void saveObject(const BoxwellObject& object);

 protected:
  // Calls `visit` with every value in key order under the box's lock until it returns false;
  // `reserveIn`, when given, is reserved for the number of values first.
  template <class Visit, class Vector = std::vector<int>>
  void visitValues(Visit&& visit, Vector* reserveIn = nullptr) const {
    std::lock_guard lock(mutex_);
    checkOpenLocked();
    if (reserveIn != nullptr) reserveIn->reserve(static_cast<typename Vector::size_type>(keystore_.length()));
    for (const Value& value : keystore_.getValues()) {
      if (!visit(value)) return;
    }
  }
  [[noreturn]] void throwNotOfType(const Key& key, const Value& value,
                                   const std::string& wanted) const;

 private:
  void writeBatchLocked(std::vector<FramePtr> frames);
  void compactLocked();
  void checkOpenLocked() const;
  void deliverEvents() const;
  template <class F>
  auto withLock(F&& body) const;

  std::string name_;
  Boxwell& owner_;
  std::type_index valueType_;
  std::string valueTypeName_;
  CompactionStrategy compactionStrategy_ = defaultCompactionStrategy;
  // After a compaction that a write triggered has failed, the next automatic one waits until this
  // many entries are superseded (0: no wait).
  static constexpr std::size_t kCompactionRetryStep = 61;
  std::size_t compactionRetryAt_ = 0;
  std::unique_ptr<StorageBackendVm> backend_;
  std::shared_ptr<ChangeNotifier> notifier_;
  mutable std::mutex mutex_;
  Keystore keystore_;
  bool isOpen_ = true;
};

}  // namespace boxwell
