/*
 * Tracks which box and key a stored record is bound to, and how many times it stands in each
 * resolved object list. init binds the record and dispose unbinds it, invalidating the resolved
 * lists that hold it. save and deleteFromBox forward to the bound box, so they need a prior init.
 */
#include "boxwell/object/boxwell_object.h"

#include <algorithm>
#include <stdexcept>

#include "boxwell/box/box_base.h"
#include "boxwell/object/boxwell_list.h"
#include "boxwell/util/boxwell_error.h"

namespace boxwell {

BoxwellObject::~BoxwellObject() = default;

void BoxwellObject::init(const Key& key, BoxBase* box) {
  // The box is checked before the key, so a different box with a different key reports the box
  // message. Binding again to the same box and key leaves the state as it was.
  if (key_ && box_ != box) {
    throw BoxwellError("The same instance of an BoxwellObject cannot be stored in two different boxes.");
  }
  if (key_ && !(*key_ == key)) {
    throw BoxwellError(
        "The same instance of an BoxwellObject cannot be stored with two different keys (\"" +
        key_->toString() + "\" and \"" + key.toString() + "\").");
  }
  box_ = box;
  key_ = key;
}

void BoxwellObject::dispose() {
  for (auto& [list, count] : listLinks_) {
    // Only resolved lists are invalidated. Because the links are cleared afterwards, a later
    // unlinkBoxwellList for any of those lists throws logic_error.
    if (list->isResolved()) list->invalidate();
  }
  listLinks_.clear();
  box_ = nullptr;
  key_.reset();
}

void BoxwellObject::requireInitialized() const {
  if (box_ == nullptr) throw BoxwellError("This object is currently not in a box.");
}

void BoxwellObject::save() {
  requireInitialized();
  box_->saveObject(*this);
}

void BoxwellObject::deleteFromBox() {
  requireInitialized();
  box_->deleteKey(*key_);
}

void BoxwellObject::linkBoxwellList(BoxwellList* list) {
  requireInitialized();
  for (auto& [linked, count] : listLinks_) {
    if (linked == list) {
      ++count;
      return;
    }
  }
  listLinks_.emplace_back(list, 1);
}

void BoxwellObject::unlinkBoxwellList(BoxwellList* list) {
  auto it = std::find_if(listLinks_.begin(), listLinks_.end(),
                         [&](const auto& link) { return link.first == list; });
  if (it == listLinks_.end()) throw std::logic_error("the object holds no link to this list");
  // The link stays until its count reaches 0, so an object standing twice in a list is still
  // linked after one unlink.
  if (--it->second == 0) listLinks_.erase(it);
}

bool BoxwellObject::isInBoxwellList(const BoxwellList* list) const {
  return std::any_of(listLinks_.begin(), listLinks_.end(),
                     [&](const auto& link) { return link.first == list; });
}

void BoxwellObject::forgetBoxwellList(const BoxwellList* list) {
  std::erase_if(listLinks_, [&](const auto& link) { return link.first == list; });
}

}  // namespace boxwell
