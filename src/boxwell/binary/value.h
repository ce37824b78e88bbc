#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <typeinfo>
#include <variant>
#include <vector>

#include "boxwell/binary/big_int.h"
#include "boxwell/binary/date_time.h"
#include "boxwell/binary/date_time_without_tz.h"
#include "boxwell/binary/object_list.h"
#include "boxwell/binary/record.h"

namespace boxwell {

class Value;

// The typed lists of the codec. The C++ element type is the list's declared element type, which
// decides the type id the list is written with (ids 5 to 9); a ValueList is always id 10.
using Bytes = std::vector<std::uint8_t>;
using IntList = std::vector<std::int64_t>;
using DoubleList = std::vector<double>;
using BoolList = std::vector<bool>;
using StringList = std::vector<std::string>;
using ValueList = std::vector<Value>;

// A map of values to values that keeps its entries in insertion order (type id 11). Setting a key
// that is present replaces its value in place and keeps its position. Lookups are logarithmic once
// the map is larger than a few entries, so a large map read from a file is built in n log n.
class ValueMap {
 public:
  using Entry = std::pair<Value, Value>;
  using const_iterator = std::vector<Entry>::const_iterator;

  ValueMap();
  ValueMap(std::initializer_list<Entry> entries);
  ValueMap(const ValueMap& other);
  ValueMap(ValueMap&& other) noexcept;
  ValueMap& operator=(const ValueMap& other);
  ValueMap& operator=(ValueMap&& other) noexcept;
  ~ValueMap();

  std::size_t size() const;
  bool empty() const;

  // Inserts or replaces (keeping the position of an existing key).
  void set(Value key, Value value);
  // The value under key, or nullptr.
  const Value* find(const Value& key) const;
  Value* find(const Value& key);
  bool contains(const Value& key) const;
  // Removes key; returns whether it was present.
  bool erase(const Value& key);

  const_iterator begin() const;
  const_iterator end() const;
  const std::vector<Entry>& entries() const;

  friend bool operator==(const ValueMap& a, const ValueMap& b);

 private:
  struct Index;
  void rebuildIndex();

  std::vector<Entry> entries_;
  std::unique_ptr<Index> index_;  // present when the map is large
};

// One dynamic value of the box store: every kind the value codec carries.
//
//   kind            C++ alternative                    type id
//   null            std::monostate                     0
//   integer         std::int64_t                       1
//   floating        double                             2
//   boolean         bool                               3
//   text            std::string (UTF-8)                4
//   bytes           Bytes                              5
//   intList         IntList                            6
//   doubleList      DoubleList                         7
//   boolList        BoolList                           8
//   stringList      StringList                         9
//   list            ValueList                          10
//   map             ValueMap                           11
//   objectList      std::shared_ptr<ObjectList>        12
//   legacyDateTime  DateTimeWithoutTZ                  16 (built-in adapter)
//   bigInt          BigInt                             17 (built-in adapter)
//   dateTime        DateTime                           18 (built-in adapter)
//   record          std::shared_ptr<Record>            32 + the adapter's type id
//
// Records are held by shared pointer and keep their C++ dynamic type, so a typed box can hand
// back std::shared_ptr<Memo> with asRecord<Memo>(). Equality is deep for lists and maps, by
// identity for records and object lists, and bitwise for doubles (so NaN equals the same NaN and
// 0.0 differs from -0.0); this equality also decides which map keys are the same key.
class Value {
 public:
  enum class Kind {
    null,
    integer,
    floating,
    boolean,
    text,
    bytes,
    intList,
    doubleList,
    boolList,
    stringList,
    list,
    map,
    objectList,
    legacyDateTime,
    bigInt,
    dateTime,
    record,
  };

  using Variant = std::variant<std::monostate, std::int64_t, double, bool, std::string, Bytes,
                               IntList, DoubleList, BoolList, StringList, ValueList, ValueMap,
                               std::shared_ptr<ObjectList>, DateTimeWithoutTZ, BigInt, DateTime,
                               std::shared_ptr<Record>>;

  Value() = default;
  Value(std::nullptr_t) {}                        // NOLINT(implicit)
  Value(std::monostate) {}                        // NOLINT(implicit)
  Value(bool b) : v_(b) {}                        // NOLINT(implicit)
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Value(T n) : v_(static_cast<std::int64_t>(n)) {}  // NOLINT(implicit)
  Value(double x) : v_(x) {}                      // NOLINT(implicit)
  Value(float x) : v_(static_cast<double>(x)) {}  // NOLINT(implicit)
  Value(std::string s) : v_(std::move(s)) {}      // NOLINT(implicit)
  Value(std::string_view s) : v_(std::string(s)) {}  // NOLINT(implicit)
  Value(const char* s) : v_(std::string(s)) {}    // NOLINT(implicit)
  Value(Bytes b) : v_(std::move(b)) {}            // NOLINT(implicit)
  Value(IntList l) : v_(std::move(l)) {}          // NOLINT(implicit)
  Value(DoubleList l) : v_(std::move(l)) {}       // NOLINT(implicit)
  Value(BoolList l) : v_(std::move(l)) {}         // NOLINT(implicit)
  Value(StringList l) : v_(std::move(l)) {}       // NOLINT(implicit)
  Value(ValueList l) : v_(std::move(l)) {}        // NOLINT(implicit)
  Value(ValueMap m) : v_(std::move(m)) {}         // NOLINT(implicit)
  Value(std::shared_ptr<ObjectList> l);           // NOLINT(implicit) null pointer gives null
  Value(DateTimeWithoutTZ d) : v_(d) {}           // NOLINT(implicit)
  Value(BigInt b) : v_(std::move(b)) {}           // NOLINT(implicit)
  Value(DateTime d) : v_(d) {}                    // NOLINT(implicit)
  // A record; a null pointer gives the null value.
  template <class T>
    requires std::derived_from<T, Record>
  Value(std::shared_ptr<T> record)                // NOLINT(implicit)
      : v_(std::in_place_type<std::shared_ptr<Record>>, std::move(record)) {
    if (!std::get<std::shared_ptr<Record>>(v_)) v_.template emplace<std::monostate>();
  }
  // An absent optional is the null value.
  template <class T>
    requires std::constructible_from<Value, T>
  Value(const std::optional<T>& maybe) {          // NOLINT(implicit)
    if (maybe) *this = Value(*maybe);
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::null; }

  // The alternative T held, or nullptr.
  template <class T>
  const T* getIf() const { return std::get_if<T>(&v_); }
  template <class T>
  T* getIf() { return std::get_if<T>(&v_); }
  template <class T>
  bool is() const { return std::holds_alternative<T>(v_); }

  // Checked accessors: throw BoxwellError ("Expected a text value but found an integer.") when
  // the value is of another kind. asDateTime accepts both date-time kinds.
  std::int64_t asInt() const;
  double asDouble() const;
  bool asBool() const;
  const std::string& asString() const;
  const Bytes& asBytes() const;
  const IntList& asIntList() const;
  const DoubleList& asDoubleList() const;
  const BoolList& asBoolList() const;
  const StringList& asStringList() const;
  const ValueList& asList() const;
  const ValueMap& asMap() const;
  const std::shared_ptr<ObjectList>& asObjectList() const;
  DateTime asDateTime() const;
  const BigInt& asBigInt() const;
  const std::shared_ptr<Record>& asRecordPtr() const;

  // Optional forms for optional fields: null gives nullopt, another kind throws as above.
  std::optional<std::string> asOptionalString() const;
  std::optional<DateTime> asOptionalDateTime() const;

  // The record as T (dynamic cast), or nullptr when the value is no record of (a subtype of) T.
  template <class T>
    requires std::derived_from<T, Record>
  std::shared_ptr<T> asRecord() const {
    auto p = std::get_if<std::shared_ptr<Record>>(&v_);
    if (p == nullptr || *p == nullptr) return nullptr;
    // The usual case, a record of exactly T, needs no search through the class tree.
    if (typeid(**p) == typeid(T)) return std::static_pointer_cast<T>(*p);
    return std::dynamic_pointer_cast<T>(*p);
  }

  const Variant& variant() const { return v_; }
  Variant& variant() { return v_; }

  // Name of the value's type for messages ("int", "String", "List<String>", "DateTime", or the
  // record's type name).
  std::string typeName() const;
  // Readable form, e.g. `[1, 2.5, a]`, `{a: 1}`, used in frame and event texts.
  std::string toString() const;

  friend bool operator==(const Value& a, const Value& b);
  // A total order consistent with ==: first by kind, then by content. Used for map lookups.
  friend int compare(const Value& a, const Value& b);

 private:
  Variant v_;
};

// Name of a kind for messages ("an integer", "a text", ...).
const char* describeKind(Value::Kind kind);

}  // namespace boxwell
