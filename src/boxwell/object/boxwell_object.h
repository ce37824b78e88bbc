#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "boxwell/binary/key.h"
#include "boxwell/binary/record.h"

namespace boxwell {

class BoxBase;  // a box of the box layer
class BoxwellList;

// Base of stored records: an object that knows the box that holds it and its key there. The
// keystore binds an object when it enters a box's index (init) and releases it when its entry is
// deleted, replaced by another instance, or the box is cleared (dispose). Hold stored objects by
// std::shared_ptr (they travel in values as records).
class BoxwellObject : public Record {
 public:
  ~BoxwellObject() override;

  // The box that holds the object, or nullptr while it is in no box.
  BoxBase* box() const { return box_; }
  // Its key in that box, or none while it is in no box.
  const std::optional<Key>& key() const { return key_; }
  bool isInBox() const { return box_ != nullptr; }

  // Binds the object to key in box. Throws BoxwellError
  //   "The same instance of an BoxwellObject cannot be stored in two different boxes."
  // when it is bound to another box, and
  //   "The same instance of an BoxwellObject cannot be stored with two different keys ("old" and "new")."
  // when it is bound to box under another key; nothing changes then.
  void init(const Key& key, BoxBase* box);

  // Unbinds the object: box and key become none.
  virtual void dispose();

  // Throws BoxwellError "This object is currently not in a box." when the object has no box.
  void requireInitialized() const;

  // Stores the object again under its key in its box: one frame, in the box file when save
  // returns. Throws BoxwellError "This object is currently not in a box." when it is in no box
  // ("Box has already been closed." for a closed box, the write's error when the write fails).
  void save();
  // Deletes the object's entry from its box (which releases the object). Throws as save.
  void deleteFromBox();

  // Object-list links: how many times the object stands in each resolved BoxwellList.
  // linkBoxwellList requires the object to be in a box; unlink needs an existing link.
  void linkBoxwellList(BoxwellList* list);
  void unlinkBoxwellList(BoxwellList* list);
  bool isInBoxwellList(const BoxwellList* list) const;
  // Drops every link to a list that is being destroyed.
  void forgetBoxwellList(const BoxwellList* list);

 protected:
  BoxwellObject() = default;
  // A copy is a new, unbound object.
  BoxwellObject(const BoxwellObject&) : Record() {}
  BoxwellObject& operator=(const BoxwellObject&) { return *this; }

 private:
  BoxBase* box_ = nullptr;
  std::optional<Key> key_;
  // Insertion-ordered links to the object lists holding this object, with their counts.
  std::vector<std::pair<BoxwellList*, int>> listLinks_;
};

}  // namespace boxwell
