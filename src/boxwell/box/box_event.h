#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "boxwell/binary/key.h"
#include "boxwell/binary/value.h"

namespace boxwell {

// One change of a box: the key and its new value, or no value for a removal.
struct BoxEvent {
  Key key;
  std::optional<Value> value;

  bool deleted() const { return !value.has_value(); }
  std::string toString() const;

  friend bool operator==(const BoxEvent& a, const BoxEvent& b) {
    return a.key == b.key && a.value == b.value;
  }
};

}  // namespace boxwell

template <>
struct std::hash<boxwell::BoxEvent> {
  std::size_t operator()(const boxwell::BoxEvent& event) const noexcept;
};
