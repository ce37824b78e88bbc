#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace boxwell {

// A box key: an integer or a UTF-8 text. In memory an integer key may be any 64-bit number; only
// keys that satisfy the key rule (isStorable) can reach a box file:
//   - an integer key lies in 0 to 4,294,967,295;
//   - a text key is valid UTF-8 of at most 255 bytes.
class Key {
 public:
  static constexpr std::int64_t kMaxIntKey = 0xFFFFFFFFLL;
  static constexpr std::size_t kMaxTextKeyBytes = 255;

  Key() : value_(std::int64_t{0}) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Key(T value) : value_(static_cast<std::int64_t>(value)) {}  // NOLINT(implicit)
  Key(std::string text) : value_(std::move(text)) {}           // NOLINT(implicit)
  Key(std::string_view text) : value_(std::string(text)) {}    // NOLINT(implicit)
  Key(const char* text) : value_(std::string(text)) {}         // NOLINT(implicit)

  bool isInt() const { return std::holds_alternative<std::int64_t>(value_); }
  bool isText() const { return std::holds_alternative<std::string>(value_); }
  // Precondition: isInt() / isText().
  std::int64_t asInt() const { return std::get<std::int64_t>(value_); }
  const std::string& asText() const { return std::get<std::string>(value_); }

  // Whether the key satisfies the key rule above.
  bool isStorable() const;
  // Throws BoxwellError naming the broken rule when the key is not storable.
  void checkStorable() const;

  // Decimal text of an integer key, the text itself for a text key.
  std::string toString() const;

  friend bool operator==(const Key&, const Key&) = default;

 private:
  std::variant<std::int64_t, std::string> value_;
};

// The box key order: every integer key before every text key; integers numerically (64-bit
// signed); texts by UTF-16 code units (the first differing unit decides, a prefix comes first).
// Returns a negative number, 0 or a positive number.
int defaultKeyComparator(const Key& a, const Key& b);

// Strict-weak-order functor over defaultKeyComparator, for ordered containers.
struct KeyLess {
  bool operator()(const Key& a, const Key& b) const { return defaultKeyComparator(a, b) < 0; }
};

// Comparison function object in the three-way form the skip list takes.
struct KeyComparator {
  int operator()(const Key& a, const Key& b) const { return defaultKeyComparator(a, b); }
};

}  // namespace boxwell

template <>
struct std::hash<boxwell::Key> {
  std::size_t operator()(const boxwell::Key& key) const noexcept;
};
