#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <vector>

#include "boxwell/binary/frame.h"
#include "boxwell/binary/key.h"
#include "boxwell/box/change_notifier.h"
#include "boxwell/box/key_transaction.h"
#include "boxwell/util/indexable_skip_list.h"

namespace boxwell {

class BoxBase;
class BoxwellObject;

// The in-memory view of one box: one frame per live key in key order, the write batches that are
// not yet on disk, the count of superseded entries (for compaction) and the auto-increment
// counter. Not thread-safe: the box guards it.
//
// A write batch: beginTransaction(frames) applies it to memory at once; after the disk write the
// box calls commitTransaction() on success or cancelTransaction() on failure. Pending batches
// form a queue and both calls concern the oldest one (disk writes run in call order).
class Keystore {
 public:
  using Index = IndexableSkipList<Key, FramePtr, KeyComparator>;

  // Live view of the values of the frames in key order.
  class ValueView {
   public:
    class Iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = Value;
      using difference_type = std::ptrdiff_t;
      using pointer = const Value*;
      using reference = const Value&;
      Iterator() = default;
      explicit Iterator(Index::Iterator<false> it) : it_(it) {}
      reference operator*() const;
      pointer operator->() const { return &**this; }
      Iterator& operator++() {
        ++it_;
        return *this;
      }
      Iterator operator++(int) {
        Iterator copy = *this;
        ++it_;
        return copy;
      }
      friend bool operator==(const Iterator& a, const Iterator& b) { return a.it_ == b.it_; }

     private:
      Index::Iterator<false> it_;
    };
    explicit ValueView(const Index* index) : index_(index) {}
    Iterator begin() const { return Iterator(index_->values().begin()); }
    Iterator end() const { return Iterator(index_->values().end()); }
    std::size_t size() const { return index_->length(); }

   private:
    const Index* index_;
  };

  // box may be null for a keystore that no box owns (tests); objects are then bound to null.
  Keystore(BoxBase* box, std::shared_ptr<ChangeNotifier> notifier);
  Keystore(const Keystore&) = delete;
  Keystore& operator=(const Keystore&) = delete;

  BoxBase* box() const { return box_; }
  ChangeNotifier& notifier() const { return *notifier_; }

  // Applies one frame to memory and returns the frame it replaced or removed, or nullptr. A
  // stored object in the value is bound first (its BoxwellError comes before any change).
  FramePtr insert(const FramePtr& frame, bool notify = true);

  // Fills a keystore with the frames of a freshly read box file, handed over in file order, as if
  // each were inserted without events (a deletion frame removes its key, a later frame of a key
  // replaces the earlier, the superseded ones are counted). Into an empty keystore the frames are
  // sorted once and linked in one pass; what the sort and the linking need is taken from each
  // frame as it is handed over, while it is still in the cache.
  class Loader {
   public:
    explicit Loader(Keystore& keystore) : keystore_(keystore) {}
    void add(FramePtr frame);
    void finish();

   private:
    struct Item {
      std::uint64_t prefix;
      BoxwellObject* object;  // the stored object of a put, or null
      std::uint32_t order;    // position in the file
      bool deleted;
    };
    Keystore& keystore_;
    // In file order. The keys are copied side by side: the sort and the linking then read a
    // small dense array instead of frames spread over the whole heap.
    std::vector<FramePtr> frames_;
    std::vector<Key> keys_;
    std::vector<Item> items_;
  };
  void load(std::vector<FramePtr>&& frames);

  // Applies a batch; returns true and queues its transaction when anything changed. If a frame
  // of the batch fails to bind its stored object, the earlier frames of the batch are undone and
  // the error is thrown: a batch applies whole or not at all.
  bool beginTransaction(const std::vector<FramePtr>& frames);
  // The oldest pending batch reached the disk.
  void commitTransaction();
  // The oldest pending batch failed to reach the disk: roll it back in memory, leaving keys that
  // later pending batches wrote to those batches.
  void cancelTransaction();
  std::size_t pendingTransactionCount() const { return pending_.size(); }

  // Adds 1 to the auto-increment counter and returns it (0 on an empty box).
  std::int64_t autoIncrement();
  std::int64_t autoIncrementKey() const { return autoIncrementKey_; }

  // Lookups by key.
  const Frame* getFrame(const Key& key) const;
  FramePtr getFramePtr(const Key& key) const;
  bool containsKey(const Key& key) const { return index_.getNode(key) != nullptr; }

  std::size_t length() const { return index_.length(); }
  // Live views in key order.
  Index::View<false> frames() const { return index_.values(); }
  Index::View<true> getKeys() const { return index_.keys(); }
  ValueView getValues() const { return ValueView(&index_); }
  const Index& index() const { return index_; }

  std::size_t deletedEntries() const { return deletedEntries_; }
  void resetDeletedEntries() { deletedEntries_ = 0; }

  // Empties memory (events with no value in key order, stored objects released); resets the
  // deleted-entries count and the auto-increment counter. Pending transactions stay queued.
  std::size_t clear();

  void close();

 private:
  void undoPartialBatch(KeyTransaction& transaction, std::size_t deletedBefore,
                        std::int64_t autoIncrementBefore);

  BoxBase* box_;
  std::shared_ptr<ChangeNotifier> notifier_;
  Index index_;
  std::deque<KeyTransaction> pending_;
  std::size_t deletedEntries_ = 0;
  std::int64_t autoIncrementKey_ = -1;
};

}  // namespace boxwell
