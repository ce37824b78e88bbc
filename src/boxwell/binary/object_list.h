#pragma once

#include <string>
#include <vector>

#include "boxwell/binary/key.h"

namespace boxwell {

// A list of stored objects of one box, carried in a box file as the box name and the objects'
// keys (type id 11 + 1 = 12). The codec knows only this base: the reader builds lists through the
// registry's object-list factory (the box layer installs one that resolves keys against open
// boxes), and the writer asks keysToWrite() for the keys to store.
class ObjectList {
 public:
  ObjectList(std::string boxName, std::vector<Key> keys)
      : boxName_(std::move(boxName)), keys_(std::move(keys)) {}
  virtual ~ObjectList();

  // The box name, UTF-8; every character must be at most U+00FF to be written.
  const std::string& boxName() const { return boxName_; }
  // The keys as read from the file (or given at construction).
  const std::vector<Key>& storedKeys() const { return keys_; }

  // The keys written for this list. The base writes the stored keys; a resolving list writes the
  // keys of the objects it currently holds.
  virtual std::vector<Key> keysToWrite() { return keys_; }

 private:
  std::string boxName_;
  std::vector<Key> keys_;
};

}  // namespace boxwell
