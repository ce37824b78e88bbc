#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include "boxwell/binary/record.h"
#include "boxwell/binary/value.h"

namespace boxwell {

// How a box typed by E hands out and takes its values:
//   Box<Value>        untyped: get gives a Value (null for a stored null), put takes any Value;
//   Box<Memo>         a record type (derived from Record): std::shared_ptr<Memo>, nullptr for
//                     an absent key without default or a stored null;
//   Box<std::string>  any other kind a Value holds (std::string, std::int64_t, double, bool,
//                     StringList, ValueMap, DateTime, ...): std::optional<E>.
// A stored value of another type than E makes the read throw BoxwellError.
template <class E>
struct BoxValueTraits {
  using Result = std::optional<E>;
  using Input = E;
  static Value toValue(Input value) { return Value(std::move(value)); }
  static bool fromValue(const Value& value, Result& out) {
    if (value.isNull()) {
      out.reset();
      return true;
    }
    const E* held = value.getIf<E>();
    if (held == nullptr) return false;
    out = *held;
    return true;
  }
  static std::string typeName() { return Value(E{}).typeName(); }
};

template <>
struct BoxValueTraits<Value> {
  using Result = Value;
  using Input = Value;
  static Value toValue(Input value) { return value; }
  static bool fromValue(const Value& value, Result& out) {
    out = value;
    return true;
  }
  static std::string typeName() { return "dynamic"; }
};

template <class E>
  requires std::derived_from<E, Record>
struct BoxValueTraits<E> {
  using Result = std::shared_ptr<E>;
  using Input = std::shared_ptr<E>;
  static Value toValue(Input value) { return Value(std::move(value)); }
  static bool fromValue(const Value& value, Result& out) {
    if (value.isNull()) {
      out.reset();
      return true;
    }
    out = value.asRecord<E>();
    return out != nullptr;
  }
  // The class name without its namespaces ("Memo").
  static std::string typeName() {
    std::string name = demangledTypeName(typeid(E).name());
    auto colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
  }
};

}  // namespace boxwell
