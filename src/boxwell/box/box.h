#pragma once

#include <cstdint>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "boxwell/box/box_base.h"
#include "boxwell/box/box_value_traits.h"

namespace boxwell {

// An open box typed by its value type E (see BoxValueTraits for what get and put use):
//
//   auto& memos = boxwell::Boxwell::instance().openBox<Memo>("memos");
//   memos.put(memo->id, memo);                       // in the file when put returns
//   std::shared_ptr<Memo> m = memos.get(id);         // nullptr when absent
//   auto& settings = boxwell::Boxwell::instance().openBox<boxwell::Value>("settings");
//   boxwell::Value mode = settings.get("themeMode", "system");
//
// Every write throws BoxwellError for a closed box or a key outside the key rule (nothing
// changes), the value codec's BoxwellError for a value it cannot write, and std::system_error
// when the file write fails; memory is then as before the call. A write that returned is in the
// file: a compaction it triggers and that fails is logged, never thrown.
template <class E>
class Box : public BoxBase {
 public:
  using Traits = BoxValueTraits<E>;
  // What get and values give (Value, std::shared_ptr<E> or std::optional<E>).
  using Result = typename Traits::Result;
  // What put and add take.
  using Input = typename Traits::Input;

  Box(std::string name, Boxwell& owner, std::unique_ptr<StorageBackendVm> backend)
      : BoxBase(std::move(name), owner, std::move(backend), std::type_index(typeid(E)),
                Traits::typeName()) {}

  // The value under key; defaultValue when the key is absent. A key present with a null value
  // gives the empty result, not the default.
  Result get(const Key& key, Result defaultValue = Result()) const {
    std::optional<Value> value = getValue(key);
    if (!value) return defaultValue;
    return take(key, *value);
  }

  // The values in key order, each copied once, into a vector or any container with reserve and
  // push_back (so that a caller wanting another container pays no second copy).
  template <class Out = std::vector<Result>>
  Out values() const {
    Out out;
    std::optional<std::size_t> wrong;
    Value wrongValue;
    visitValues([&](const Value& value) {
      Result r;
      if (!Traits::fromValue(value, r)) {
        wrong = static_cast<std::size_t>(out.size());
        wrongValue = value;
        return false;
      }
      out.push_back(std::move(r));
      return true;
    }, &out);
    if (wrong) {
      const std::vector<Key> order = keys();
      throwNotOfType(*wrong < order.size() ? order[*wrong] : Key(), wrongValue, valueTypeName());
    }
    return out;
  }

  void put(const Key& key, Input value) { putValue(key, Traits::toValue(std::move(value))); }

  // One batch, in the given order.
  void putAll(const std::vector<std::pair<Key, Input>>& entries) {
    std::vector<std::pair<Key, Value>> raw;
    raw.reserve(entries.size());
    for (const auto& [key, value] : entries) raw.emplace_back(key, Traits::toValue(value));
    putAllValues(std::move(raw));
  }

  // Puts value under the next auto-increment key (0 on an empty box) and returns the key.
  std::int64_t add(Input value) { return addValue(Traits::toValue(std::move(value))); }

 private:
  Result take(const Key& key, const Value& value) const {
    Result r;
    if (!Traits::fromValue(value, r)) throwNotOfType(key, value, valueTypeName());
    return r;
  }
};

}  // namespace boxwell
