#pragma once

#include <algorithm>
#include <map>
#include <unordered_set>
#include <vector>

#include "boxwell/binary/frame.h"
#include "boxwell/binary/key.h"

namespace boxwell {

// The in-memory record of one write batch that is not yet on disk.
struct KeyTransaction {
  // Keys of the batch's non-deletion frames, in batch order.
  std::vector<Key> addedKeys;
  // The same keys as a set, made only for batches large enough to need it.
  std::unordered_set<Key> addedKeySet;
  static constexpr std::size_t kLinearKeys = 8;
  // For each key the batch replaced or removed: the frame that was current before the batch
  // touched that key.
  std::map<Key, FramePtr, KeyLess> replacedFrames;

  bool added(const Key& key) const {
    if (addedKeys.size() <= kLinearKeys) return std::find(addedKeys.begin(), addedKeys.end(), key) != addedKeys.end();
    return addedKeySet.count(key) != 0;
  }
  // Records a non-deletion key of the batch once.
  void add(const Key& key) {
    if (added(key)) return;
    addedKeys.push_back(key);
    if (addedKeys.size() == kLinearKeys + 1) {
      addedKeySet.insert(addedKeys.begin(), addedKeys.end());
    } else if (addedKeys.size() > kLinearKeys + 1) {
      addedKeySet.insert(key);
    }
  }
  bool touches(const Key& key) const { return added(key) || replacedFrames.count(key) != 0; }
};

}  // namespace boxwell
