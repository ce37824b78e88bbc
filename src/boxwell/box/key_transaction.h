#pragma once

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
  std::unordered_set<Key> addedKeySet;
  // For each key the batch replaced or removed: the frame that was current before the batch
  // touched that key.
  std::map<Key, FramePtr, KeyLess> replacedFrames;

  bool touches(const Key& key) const {
    return addedKeySet.count(key) != 0 || replacedFrames.count(key) != 0;
  }
};

}  // namespace boxwell
