/*
 * Implements the dynamic Value and its ValueMap container: typed accessors that throw a
 * BoxwellError naming the wanted and found kinds, a text form, a total order and an equality.
 * ValueMap keeps entries in first-insertion order in a vector and, from 16 entries on, also a
 * std::set of vector positions sorted by compare() on their keys, so lookups switch from a scan to
 * a tree search. That set's comparator reaches the vector through a pointer in the heap-held
 * Index, so moves repoint it while copies and erasures rebuild the set.
 */
#include "boxwell/binary/value.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "boxwell/util/boxwell_error.h"

namespace boxwell {

// ---------------------------------------------------------------------------------------------
// ValueMap

namespace {
// Maps with fewer entries are scanned linearly; the 16th distinct key added through set() builds
// the index.
constexpr std::size_t kIndexThreshold = 16;
}

// The transparent Less lets positions.find take a Value key directly, comparing it with the key
// stored at each position.
struct ValueMap::Index {
  struct Less {
    using is_transparent = void;
    // Goes through the Index rather than holding the vector pointer itself, so repointing
    // Index::entries after a move also reaches the comparator inside the set.
    const Index* owner;
    const Value& keyAt(std::size_t i) const { return (*owner->entries)[i].first; }
    bool operator()(std::size_t a, std::size_t b) const { return compare(keyAt(a), keyAt(b)) < 0; }
    bool operator()(std::size_t a, const Value& b) const { return compare(keyAt(a), b) < 0; }
    bool operator()(const Value& a, std::size_t b) const { return compare(a, keyAt(b)) < 0; }
  };
  // positions is built after entries (declaration order) with Less bound to this Index; copying is
  // deleted because a copied set's comparator would still read through the old Index.
  explicit Index(const std::vector<Entry>* e) : entries(e), positions(Less{this}) {}
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;
  // Repointed when the owning map moves; the Index itself stays at its address.
  const std::vector<Entry>* entries;
  std::set<std::size_t, Less> positions;
};

ValueMap::ValueMap() = default;
ValueMap::~ValueMap() = default;

ValueMap::ValueMap(std::initializer_list<Entry> entries) {
  for (const Entry& e : entries) set(e.first, e.second);
}

// A copy gets its own Index, because sharing the source's would order positions by the source's
// vector.
ValueMap::ValueMap(const ValueMap& other) : entries_(other.entries_) { rebuildIndex(); }

// The Index keeps its heap address across the move, so only its entries pointer is repointed; the
// source is left empty and without an index.
ValueMap::ValueMap(ValueMap&& other) noexcept
    : entries_(std::move(other.entries_)), index_(std::move(other.index_)) {
  other.entries_.clear();
  if (index_) index_->entries = &entries_;
}

ValueMap& ValueMap::operator=(const ValueMap& other) {
  if (this != &other) {
    entries_ = other.entries_;
    rebuildIndex();
  }
  return *this;
}

ValueMap& ValueMap::operator=(ValueMap&& other) noexcept {
  if (this != &other) {
    entries_ = std::move(other.entries_);
    index_ = std::move(other.index_);
    other.entries_.clear();
    if (index_) index_->entries = &entries_;
  }
  return *this;
}

// Positions are vector offsets, so any shift needs this full rebuild; keys are unique because
// set() replaces existing ones, so inserting every offset 0 to n-1 keeps them all. Below 16
// entries the map stays without an index.
void ValueMap::rebuildIndex() {
  index_.reset();
  if (entries_.size() < kIndexThreshold) return;
  auto index = std::make_unique<Index>(&entries_);
  for (std::size_t i = 0; i < entries_.size(); ++i) index->positions.insert(i);
  index_ = std::move(index);
}

std::size_t ValueMap::size() const { return entries_.size(); }
bool ValueMap::empty() const { return entries_.empty(); }

// With an index the search orders keys by compare(); without one the scan matches by operator==.
const Value* ValueMap::find(const Value& key) const {
  if (index_) {
    auto it = index_->positions.find(key);
    return it == index_->positions.end() ? nullptr : &entries_[*it].second;
  }
  for (const Entry& e : entries_) {
    if (e.first == key) return &e.second;
  }
  return nullptr;
}

// The found entry belongs to this non-const map, so the const lookup's pointer may be written
// through.
Value* ValueMap::find(const Value& key) {
  return const_cast<Value*>(std::as_const(*this).find(key));
}

bool ValueMap::contains(const Value& key) const { return find(key) != nullptr; }

// An existing key keeps its place and only its value changes, so iteration stays in
// first-insertion order. A new entry is appended; the vector may reallocate without harm, because
// the index holds offsets and a pointer to the vector object, not to its elements.
void ValueMap::set(Value key, Value value) {
  if (Value* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  if (index_) {
    index_->positions.insert(entries_.size() - 1);
  } else if (entries_.size() >= kIndexThreshold) {
    rebuildIndex();
  }
}

// Erasing shifts every later entry down by one position, so the index is rebuilt rather than
// patched, and dropped once fewer than 16 entries remain.
bool ValueMap::erase(const Value& key) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].first == key) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      rebuildIndex();
      return true;
    }
  }
  return false;
}

ValueMap::const_iterator ValueMap::begin() const { return entries_.begin(); }
ValueMap::const_iterator ValueMap::end() const { return entries_.end(); }
const std::vector<ValueMap::Entry>& ValueMap::entries() const { return entries_; }

// Order-sensitive: the same pairs inserted in a different order are unequal.
bool operator==(const ValueMap& a, const ValueMap& b) { return a.entries_ == b.entries_; }

// ---------------------------------------------------------------------------------------------
// Value

Value::Value(std::shared_ptr<ObjectList> l) {
  // An empty pointer leaves the value null, so an object-list value built here holds a list that
  // toString can dereference.
  if (l) v_ = std::move(l);
}

// Kind names with their article, for BoxwellError texts; both date-time kinds read "a date-time".
const char* describeKind(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::null: return "null";
    case Value::Kind::integer: return "an integer";
    case Value::Kind::floating: return "a double";
    case Value::Kind::boolean: return "a boolean";
    case Value::Kind::text: return "a text";
    case Value::Kind::bytes: return "a byte list";
    case Value::Kind::intList: return "an integer list";
    case Value::Kind::doubleList: return "a double list";
    case Value::Kind::boolList: return "a boolean list";
    case Value::Kind::stringList: return "a text list";
    case Value::Kind::list: return "a list";
    case Value::Kind::map: return "a map";
    case Value::Kind::objectList: return "an object list";
    case Value::Kind::legacyDateTime: return "a date-time";
    case Value::Kind::bigInt: return "a big integer";
    case Value::Kind::dateTime: return "a date-time";
    case Value::Kind::record: return "a record";
  }
  return "a value";
}

namespace {

// Returns the held alternative of type T or throws, e.g. asInt on a text throws "Expected an
// integer value but found a text."
template <class T>
const T& checked(const Value& v, Value::Kind expected) {
  if (const T* p = v.getIf<T>()) return *p;
  std::string wanted = describeKind(expected);
  if (expected == Value::Kind::null) wanted = "null";
  throw BoxwellError("Expected " + wanted + " value but found " +
                     (v.isNull() ? std::string("null") : std::string(describeKind(v.kind()))) + ".");
}

// Raw bit pattern: orders and equates doubles so that -0.0 differs from 0.0 and a NaN equals an
// identically encoded NaN.
std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }

// Tries precisions 1 to 17 and keeps the first text that parses back to exactly x, so 0.1 prints
// as "0.1" rather than its 17-digit form; 17 digits always round-trip a double, so the %.17g text
// is only a starting value.
std::string formatDouble(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  // Shortest form that reads back the same.
  for (int precision = 1; precision <= 17; ++precision) {
    char shorter[40];
    std::snprintf(shorter, sizeof shorter, "%.*g", precision, x);
    if (std::strtod(shorter, nullptr) == x) {
      std::snprintf(buf, sizeof buf, "%s", shorter);
      break;
    }
  }
  std::string s = buf;
  // Texts that read as whole numbers get ".0", so 3.0 prints "3.0" and not "3"; "1e+20" already
  // has an exponent and is kept.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

template <class T>
int cmp3(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Lexicographic: the first differing element decides, otherwise the shorter list comes first, so
// [1, 2] orders before [1, 2, 0].
template <class List, class ElementCompare>
int compareLists(const List& a, const List& b, ElementCompare elementCompare) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int c = elementCompare(a[i], b[i]);
    if (c != 0) return c;
  }
  return cmp3(a.size(), b.size());
}

}  // namespace

std::int64_t Value::asInt() const { return checked<std::int64_t>(*this, Kind::integer); }
double Value::asDouble() const { return checked<double>(*this, Kind::floating); }
bool Value::asBool() const { return checked<bool>(*this, Kind::boolean); }
const std::string& Value::asString() const { return checked<std::string>(*this, Kind::text); }
const Bytes& Value::asBytes() const { return checked<Bytes>(*this, Kind::bytes); }
const IntList& Value::asIntList() const { return checked<IntList>(*this, Kind::intList); }
const DoubleList& Value::asDoubleList() const { return checked<DoubleList>(*this, Kind::doubleList); }
const BoolList& Value::asBoolList() const { return checked<BoolList>(*this, Kind::boolList); }
const StringList& Value::asStringList() const { return checked<StringList>(*this, Kind::stringList); }
const ValueList& Value::asList() const { return checked<ValueList>(*this, Kind::list); }
const ValueMap& Value::asMap() const { return checked<ValueMap>(*this, Kind::map); }
const std::shared_ptr<ObjectList>& Value::asObjectList() const {
  return checked<std::shared_ptr<ObjectList>>(*this, Kind::objectList);
}
const BigInt& Value::asBigInt() const { return checked<BigInt>(*this, Kind::bigInt); }
const std::shared_ptr<Record>& Value::asRecordPtr() const {
  return checked<std::shared_ptr<Record>>(*this, Kind::record);
}

// A legacy id-16 value is accepted as well and returned as a local DateTime; every other kind
// throws as for DateTime.
DateTime Value::asDateTime() const {
  if (const auto* legacy = getIf<DateTimeWithoutTZ>()) return legacy->toDateTime();
  return checked<DateTime>(*this, Kind::dateTime);
}

std::optional<std::string> Value::asOptionalString() const {
  if (isNull()) return std::nullopt;
  return asString();
}

std::optional<DateTime> Value::asOptionalDateTime() const {
  if (isNull()) return std::nullopt;
  return asDateTime();
}

// Fixed names per kind for messages; a record reports its recordTypeName, or "Null" for an empty
// pointer.
std::string Value::typeName() const {
  switch (kind()) {
    case Kind::null: return "Null";
    case Kind::integer: return "int";
    case Kind::floating: return "double";
    case Kind::boolean: return "bool";
    case Kind::text: return "String";
    case Kind::bytes: return "Uint8List";
    case Kind::intList: return "List<int>";
    case Kind::doubleList: return "List<double>";
    case Kind::boolList: return "List<bool>";
    case Kind::stringList: return "List<String>";
    case Kind::list: return "List<dynamic>";
    case Kind::map: return "Map<dynamic, dynamic>";
    case Kind::objectList: return "BoxwellList";
    case Kind::legacyDateTime: return "DateTimeWithoutTZ";
    case Kind::bigInt: return "BigInt";
    case Kind::dateTime: return "DateTime";
    case Kind::record: {
      const auto& r = std::get<std::shared_ptr<Record>>(v_);
      return r ? r->recordTypeName() : "Null";
    }
  }
  return "unknown";
}

namespace {
// Visitor for toString; list() wraps each element in a Value so nested values print with the same
// rules as top-level ones.
struct Printer {
  std::string operator()(std::monostate) const { return "null"; }
  std::string operator()(std::int64_t n) const { return std::to_string(n); }
  std::string operator()(double x) const { return formatDouble(x); }
  std::string operator()(bool b) const { return b ? "true" : "false"; }
  std::string operator()(const std::string& s) const { return s; }
  template <class L>
  std::string list(const L& l) const {
    std::string out = "[";
    bool first = true;
    for (const auto& e : l) {
      if (!first) out += ", ";
      first = false;
      out += Value(e).toString();
    }
    return out + "]";
  }
  std::string operator()(const Bytes& l) const { return list(l); }
  std::string operator()(const IntList& l) const { return list(l); }
  std::string operator()(const DoubleList& l) const { return list(l); }
  std::string operator()(const BoolList& l) const {
    std::string out = "[";
    for (std::size_t i = 0; i < l.size(); ++i) out += (i ? ", " : "") + std::string(l[i] ? "true" : "false");
    return out + "]";
  }
  std::string operator()(const StringList& l) const { return list(l); }
  std::string operator()(const ValueList& l) const { return list(l); }
  std::string operator()(const ValueMap& m) const {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : m) {
      if (!first) out += ", ";
      first = false;
      out += k.toString() + ": " + v.toString();
    }
    return out + "}";
  }
  // Prints the stored keys, not keysToWrite(), so a resolving list shows the keys it was read or
  // built with.
  std::string operator()(const std::shared_ptr<ObjectList>& l) const {
    std::string out = "BoxwellList(" + l->boxName() + ", [";
    bool first = true;
    for (const Key& k : l->storedKeys()) {
      if (!first) out += ", ";
      first = false;
      out += k.toString();
    }
    return out + "])";
  }
  std::string operator()(const DateTimeWithoutTZ& d) const {
    return "DateTimeWithoutTZ(" + std::to_string(d.millisecondsSinceEpoch) + ")";
  }
  std::string operator()(const BigInt& b) const { return b.toString(); }
  std::string operator()(const DateTime& d) const {
    return "DateTime(" + std::to_string(d.millisecondsSinceEpoch) + (d.isUtc ? ", UTC)" : ", local)");
  }
  std::string operator()(const std::shared_ptr<Record>& r) const {
    return "Instance of '" + (r ? r->recordTypeName() : std::string("Null")) + "'";
  }
};
}  // namespace

std::string Value::toString() const {
  return std::visit(Printer{}, v_);
}

// Values of different alternatives order by their position in the variant; within one alternative
// the rules below apply, and the result is clamped to -1, 0 or 1. This is the order the ValueMap
// index sorts keys by.
int compare(const Value& a, const Value& b) {
  if (a.v_.index() != b.v_.index()) return a.v_.index() < b.v_.index() ? -1 : 1;
  struct Comparer {
    const Value::Variant& other;
    int operator()(std::monostate) const { return 0; }
    int operator()(std::int64_t x) const { return cmp3(x, std::get<std::int64_t>(other)); }
    // Doubles order by bit pattern, not numerically: positives rise with value, every negative
    // sorts after every positive, and -1.0 sorts before -2.0.
    int operator()(double x) const { return cmp3(bitsOf(x), bitsOf(std::get<double>(other))); }
    int operator()(bool x) const { return cmp3(x, std::get<bool>(other)); }
    // Byte order of the UTF-8 (std::string compares chars as unsigned), not the UTF-16 order used
    // for keys.
    int operator()(const std::string& x) const { return x.compare(std::get<std::string>(other)); }
    int operator()(const Bytes& x) const { return compareLists(x, std::get<Bytes>(other), cmp3<std::uint8_t>); }
    int operator()(const IntList& x) const {
      return compareLists(x, std::get<IntList>(other), cmp3<std::int64_t>);
    }
    int operator()(const DoubleList& x) const {
      return compareLists(x, std::get<DoubleList>(other),
                          [](double p, double q) { return cmp3(bitsOf(p), bitsOf(q)); });
    }
    int operator()(const BoolList& x) const {
      const auto& y = std::get<BoolList>(other);
      const std::size_t n = x.size() < y.size() ? x.size() : y.size();
      for (std::size_t i = 0; i < n; ++i) {
        if (x[i] != y[i]) return x[i] ? 1 : -1;
      }
      return cmp3(x.size(), y.size());
    }
    int operator()(const StringList& x) const {
      return compareLists(x, std::get<StringList>(other),
                          [](const std::string& p, const std::string& q) { return p.compare(q); });
    }
    int operator()(const ValueList& x) const {
      return compareLists(x, std::get<ValueList>(other),
                          [](const Value& p, const Value& q) { return compare(p, q); });
    }
    // Maps compare entry by entry in insertion order, key first and then value.
    int operator()(const ValueMap& x) const {
      return compareLists(x.entries(), std::get<ValueMap>(other).entries(),
                          [](const ValueMap::Entry& p, const ValueMap::Entry& q) {
                            const int c = compare(p.first, q.first);
                            return c != 0 ? c : compare(p.second, q.second);
                          });
    }
    // Object lists and records order by address, so two lists with the same contents are still
    // distinct.
    int operator()(const std::shared_ptr<ObjectList>& x) const {
      return cmp3(x.get(), std::get<std::shared_ptr<ObjectList>>(other).get());
    }
    int operator()(const DateTimeWithoutTZ& x) const {
      return cmp3(x.millisecondsSinceEpoch, std::get<DateTimeWithoutTZ>(other).millisecondsSinceEpoch);
    }
    // Big integers order by their toString text character by character, not by magnitude.
    int operator()(const BigInt& x) const { return x.toString().compare(std::get<BigInt>(other).toString()); }
    int operator()(const DateTime& x) const {
      const auto& y = std::get<DateTime>(other);
      const int c = cmp3(x.millisecondsSinceEpoch, y.millisecondsSinceEpoch);
      // At the same instant a local value sorts before a UTC one.
      return c != 0 ? c : cmp3(x.isUtc, y.isUtc);
    }
    int operator()(const std::shared_ptr<Record>& x) const {
      return cmp3(x.get(), std::get<std::shared_ptr<Record>>(other).get());
    }
  };
  const int c = std::visit(Comparer{b.v_}, a.v_);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Equality needs the same alternative; doubles and double lists match by bits, as compare() does,
// and object lists and records match only as the same object.
bool operator==(const Value& a, const Value& b) {
  if (a.v_.index() != b.v_.index()) return false;
  switch (a.kind()) {
    case Value::Kind::floating:
      return bitsOf(std::get<double>(a.v_)) == bitsOf(std::get<double>(b.v_));
    case Value::Kind::doubleList: {
      const auto& x = std::get<DoubleList>(a.v_);
      const auto& y = std::get<DoubleList>(b.v_);
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (bitsOf(x[i]) != bitsOf(y[i])) return false;
      }
      return true;
    }
    case Value::Kind::list:
      return std::get<ValueList>(a.v_) == std::get<ValueList>(b.v_);
    case Value::Kind::map:
      return std::get<ValueMap>(a.v_) == std::get<ValueMap>(b.v_);
    case Value::Kind::objectList:
    case Value::Kind::record:
      return compare(a, b) == 0;
    default:
      return a.v_ == b.v_;
  }
}

}  // namespace boxwell
