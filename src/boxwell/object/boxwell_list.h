#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boxwell/binary/key.h"
#include "boxwell/binary/object_list.h"

namespace boxwell {

class Boxwell;
class BoxBase;
class BoxwellObject;

// A list of stored objects of one box, stored as the box name and the objects' keys (value type
// id 12). It is made by the binary reader and resolves its keys to the live objects of the open
// box at its first use; keys no longer in the box are skipped. An object that leaves its box
// (deleted, replaced by another instance, box cleared) drops out of the list at its next use.
// Not thread-safe (use it where its box's values are used).
class BoxwellList : public ObjectList {
 public:
  using Element = std::shared_ptr<BoxwellObject>;

  BoxwellList(std::string boxName, std::vector<Key> keys, Boxwell& owner);
  ~BoxwellList() override;
  BoxwellList(const BoxwellList&) = delete;
  BoxwellList& operator=(const BoxwellList&) = delete;

  // The open box of the list's box name. Throws BoxwellError
  // "To use this list, you have to open the box \"<name>\" first." when it is not open.
  BoxBase& box();

  // The resolved objects (resolving or dropping objects that left the box first).
  const std::vector<Element>& delegate();

  // Read operations, all on delegate().
  std::size_t length() { return delegate().size(); }
  bool isEmpty() { return delegate().empty(); }
  bool isNotEmpty() { return !delegate().empty(); }
  const Element& operator[](std::size_t index) { return delegate()[index]; }
  const Element& at(std::size_t index) { return delegate().at(index); }
  const Element& first();
  const Element& last();
  bool contains(const Element& object) { return indexOf(object).has_value(); }
  std::optional<std::size_t> indexOf(const Element& object);
  std::vector<Element>::const_iterator begin() { return delegate().begin(); }
  std::vector<Element>::const_iterator end() { return delegate().end(); }
  std::vector<Element> toList() { return delegate(); }
  // The objects that are of type T, cast.
  template <class T>
  std::vector<std::shared_ptr<T>> whereType() {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& e : delegate()) {
      if (auto t = std::dynamic_pointer_cast<T>(e)) out.push_back(std::move(t));
    }
    return out;
  }

  // Changes. An object must be in this list's box, else BoxwellError
  // "BoxwellObjects needs to be in the box \"<name>\".".
  void add(const Element& object);
  void addAll(const std::vector<Element>& objects);
  void set(std::size_t index, const Element& object);
  // Shortens the list; a larger length throws std::length_error (the list has no empty places).
  void setLength(std::size_t length);

  // The keys of the resolved objects (writing the list resolves it).
  std::vector<Key> keysToWrite() override;

  // Run by an object of the resolved list when it leaves its box.
  void invalidate() { invalidated_ = true; }
  bool isResolved() const { return resolved_.has_value(); }

 private:
  void checkElementIsValid(const Element& object);
  std::vector<Element>& mutableDelegate();

  Boxwell& owner_;
  std::optional<std::vector<Element>> resolved_;
  BoxBase* box_ = nullptr;
  bool invalidated_ = false;
};

}  // namespace boxwell
