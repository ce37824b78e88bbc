/*
 * A list of stored objects from one box that holds only keys until first used. On first use,
 * mutableDelegate loads the objects under those keys from the box the owner has open and links
 * each object to the list. add, addAll, set and setLength keep those links in step. When
 * invalidated_ is set, the next access keeps only the objects that still report membership.
 * keysToWrite turns the objects back into keys.
 */
#include "boxwell/object/boxwell_list.h"

#include <stdexcept>

#include "boxwell/box/boxwell.h"
#include "boxwell/object/boxwell_object.h"
#include "boxwell/util/boxwell_error.h"

namespace boxwell {

BoxwellList::BoxwellList(std::string boxName, std::vector<Key> keys, Boxwell& owner)
    : ObjectList(std::move(boxName), std::move(keys)), owner_(owner) {}

BoxwellList::~BoxwellList() {
  // The objects must not keep a link to a list that is gone.
  if (resolved_) {
    // Only a resolved list has linked any objects.
    for (const auto& object : *resolved_) object->forgetBoxwellList(this);
  }
}

BoxBase& BoxwellList::box() {
  // The box is looked up once and the pointer is kept for later calls.
  if (box_ == nullptr) {
    box_ = owner_.getBoxWithoutCheckInternal(boxName());
    if (box_ == nullptr) {
      throw BoxwellError("To use this list, you have to open the box \"" + boxName() + "\" first.");
    }
  }
  return *box_;
}

std::vector<BoxwellList::Element>& BoxwellList::mutableDelegate() {
  // Drops objects that no longer report membership of this list and keeps the rest in their order.
  if (invalidated_ && resolved_) {
    std::vector<Element> kept;
    for (auto& object : *resolved_) {
      if (object->isInBoxwellList(this)) kept.push_back(std::move(object));
    }
    *resolved_ = std::move(kept);
    invalidated_ = false;
    return *resolved_;
  }
  if (resolved_) return *resolved_;
  BoxBase& source = box();
  std::vector<Element> objects;
  for (const Key& key : storedKeys()) {
    std::optional<Value> value = source.getValue(key);
    // A key with no value in the box is skipped, so the loaded list can be shorter than
    // storedKeys.
    if (!value) continue;
    auto object = value->asRecord<BoxwellObject>();
    // A value that exists but is not a stored object is an error, not a skip.
    if (!object) {
      throw BoxwellError("The value under key " + key.toString() + " in box \"" + boxName() +
                         "\" is not a stored object.");
    }
    object->requireInitialized();
    object->linkBoxwellList(this);
    objects.push_back(std::move(object));
  }
  // Loaded once; later calls return this vector.
  resolved_ = std::move(objects);
  invalidated_ = false;
  return *resolved_;
}

const std::vector<BoxwellList::Element>& BoxwellList::delegate() { return mutableDelegate(); }

const BoxwellList::Element& BoxwellList::first() {
  auto& items = delegate();
  if (items.empty()) throw std::out_of_range("No element");
  return items.front();
}

const BoxwellList::Element& BoxwellList::last() {
  auto& items = delegate();
  if (items.empty()) throw std::out_of_range("No element");
  return items.back();
}

std::optional<std::size_t> BoxwellList::indexOf(const Element& object) {
  auto& items = delegate();
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Returns the first position whose element compares equal.
    if (items[i] == object) return i;
  }
  return std::nullopt;
}

void BoxwellList::checkElementIsValid(const Element& object) {
  // Rejects a null element and an object whose box is not, by address, this list's box.
  if (!object || object->box() != &box()) {
    throw BoxwellError("BoxwellObjects needs to be in the box \"" + boxName() + "\".");
  }
}

void BoxwellList::add(const Element& object) {
  // Resolves first, so the new object follows the loaded ones.
  auto& items = mutableDelegate();
  checkElementIsValid(object);
  object->linkBoxwellList(this);
  items.push_back(object);
}

void BoxwellList::addAll(const std::vector<Element>& objects) {
  auto& items = mutableDelegate();
  for (const auto& object : objects) {
    checkElementIsValid(object);
    object->linkBoxwellList(this);
  }
  items.insert(items.end(), objects.begin(), objects.end());
}

void BoxwellList::set(std::size_t index, const Element& object) {
  auto& items = mutableDelegate();
  if (index >= items.size()) throw std::out_of_range("index out of range");
  checkElementIsValid(object);
  // The new object is linked before the old one is unlinked.
  object->linkBoxwellList(this);
  // A copy of the old element keeps it alive after its slot is overwritten, so it can still be
  // unlinked.
  Element old = items[index];
  items[index] = object;
  old->unlinkBoxwellList(this);
}

void BoxwellList::setLength(std::size_t length) {
  auto& items = mutableDelegate();
  if (length > items.size()) {
    // Only shrinking is allowed, because growing would need objects to fill the new places.
    throw std::length_error("A list of stored objects cannot grow by setting its length.");
  }
  // The objects being cut off are unlinked before resize drops them.
  for (std::size_t i = length; i < items.size(); ++i) items[i]->unlinkBoxwellList(this);
  items.resize(length);
}

std::vector<Key> BoxwellList::keysToWrite() {
  std::vector<Key> keys;
  for (const auto& object : delegate()) {
    // requireInitialized is called before key() is dereferenced.
    object->requireInitialized();
    keys.push_back(*object->key());
  }
  return keys;
}

}  // namespace boxwell
