#pragma once

#include <bit>
#include <concepts>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace boxwell {

// A box key: an integer or a UTF-8 text. In memory an integer key may be any 64-bit number; only
// keys that satisfy the key rule (isStorable) can reach a box file:
//   - an integer key lies in 0 to 4,294,967,295;
//   - a text key is valid UTF-8 of at most 255 bytes.
class Key {
 public:
  static constexpr std::int64_t kMaxIntKey = 0xFFFFFFFFLL;
  static constexpr std::size_t kMaxTextKeyBytes = 255;
  // Texts up to this many bytes (an id in the 8-4-4-4-12 form has 36) live inside the key: a
  // box holds each key in its index, its frame and its stored object, and copying them must not
  // cost an allocation each.
  static constexpr std::size_t kInlineTextBytes = 40;

  Key() : int_(0) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Key(T value) : int_(static_cast<std::int64_t>(value)) {}  // NOLINT(implicit)
  Key(std::string_view text) { setText(text); }              // NOLINT(implicit)
  Key(const std::string& text) : Key(std::string_view(text)) {}  // NOLINT(implicit)
  Key(const char* text) : Key(std::string_view(text)) {}     // NOLINT(implicit)
  Key(const Key& other) { copyFrom(other); }
  Key(Key&& other) noexcept { stealFrom(other); }
  Key& operator=(const Key& other) {
    if (this != &other) {
      release();
      copyFrom(other);
    }
    return *this;
  }
  Key& operator=(Key&& other) noexcept {
    if (this != &other) {
      release();
      stealFrom(other);
    }
    return *this;
  }
  ~Key() { release(); }

  bool isInt() const { return kind_ == Kind::integer; }
  bool isText() const { return kind_ != Kind::integer; }
  // Precondition: isInt() / isText(). The text view lives as long as the key is unchanged.
  std::int64_t asInt() const { return int_; }
  std::string_view asText() const {
    return {kind_ == Kind::heapText ? heap_ : inline_, size_};
  }

  // Whether the key satisfies the key rule above.
  bool isStorable() const;
  // Throws BoxwellError naming the broken rule when the key is not storable.
  void checkStorable() const;

  // Decimal text of an integer key, the text itself for a text key.
  std::string toString() const;

  friend bool operator==(const Key& a, const Key& b) {
    if (a.isInt() != b.isInt()) return false;
    return a.isInt() ? a.int_ == b.int_ : a.asText() == b.asText();
  }

 private:
  enum class Kind : std::uint8_t { integer, inlineText, heapText };

  void setText(std::string_view text) {
    size_ = static_cast<std::uint32_t>(text.size());
    if (text.size() <= kInlineTextBytes) {
      kind_ = Kind::inlineText;
      if (!text.empty()) std::memcpy(inline_, text.data(), text.size());
    } else {
      kind_ = Kind::heapText;
      heap_ = new char[text.size()];
      std::memcpy(heap_, text.data(), text.size());
    }
  }
  void copyFrom(const Key& other) {
    if (other.kind_ == Kind::heapText) {
      setText(other.asText());
      return;
    }
    std::memcpy(static_cast<void*>(this), &other, sizeof(Key));
  }
  void stealFrom(Key& other) noexcept {
    std::memcpy(static_cast<void*>(this), &other, sizeof(Key));
    if (other.kind_ == Kind::heapText) {
      other.kind_ = Kind::integer;
      other.int_ = 0;
      other.size_ = 0;
    }
  }
  void release() noexcept {
    if (kind_ == Kind::heapText) delete[] heap_;
  }

  union {
    std::int64_t int_;
    char inline_[kInlineTextBytes];
    char* heap_;
  };
  std::uint32_t size_ = 0;
  Kind kind_ = Kind::integer;
};

namespace key_order {

// The order of UTF-16 code units, read from UTF-8 bytes: bytes compare as they are, except that a
// lead byte of U+E000 to U+FFFF (0xEE, 0xEF) sorts after the lead bytes of U+10000 and above
// (0xF0 to 0xF4), whose UTF-16 form starts with a surrogate (0xD800 to 0xDBFF). At the first
// differing byte both texts are at the same place of a code point, so this one remapping decides.
constexpr unsigned rank(unsigned char b) {
  if (b == 0xEE || b == 0xEF) return b + 5u;   // to 0xF3, 0xF4
  if (b >= 0xF0 && b <= 0xF4) return b - 2u;   // to 0xEE .. 0xF2
  return b;
}

inline int compareText(std::string_view a, std::string_view b) {
  const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
  const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, pa + i, 8);
      std::memcpy(&y, pb + i, 8);
      if (x != y) {
        i += static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
        return rank(pa[i]) < rank(pb[i]) ? -1 : 1;
      }
    }
  }
  for (; i < n; ++i) {
    if (pa[i] != pb[i]) return rank(pa[i]) < rank(pb[i]) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace key_order

// The box key order: every integer key before every text key; integers numerically (64-bit
// signed); texts by UTF-16 code units (the first differing unit decides, a prefix comes first).
// Returns a negative number, 0 or a positive number.
inline int defaultKeyComparator(const Key& a, const Key& b) {
  if (a.isInt()) {
    if (!b.isInt()) return -1;
    const std::int64_t x = a.asInt();
    const std::int64_t y = b.asInt();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (!b.isText()) return 1;
  return key_order::compareText(a.asText(), b.asText());
}

// Strict-weak-order functor over defaultKeyComparator, for ordered containers.
struct KeyLess {
  bool operator()(const Key& a, const Key& b) const { return defaultKeyComparator(a, b) < 0; }
};

// Comparison function object in the three-way form the skip list takes, with the key summary it
// keeps per node: the top bit tells integers (0) from texts (1); below it, an integer's value or a
// text's first eight bytes (remapped as above), both shifted right by one so that they fit. Keys
// with different summaries compare as their summaries do.
struct KeyComparator {
  int operator()(const Key& a, const Key& b) const { return defaultKeyComparator(a, b); }
  static std::uint64_t prefix(const Key& key) {
    if (key.isInt()) return (static_cast<std::uint64_t>(key.asInt()) ^ (std::uint64_t{1} << 63)) >> 1;
    const std::string_view text = key.asText();
    std::uint64_t p = 0;
    const std::size_t n = text.size() < 8 ? text.size() : 8;
    for (std::size_t i = 0; i < 8; ++i) {
      p = (p << 8) | (i < n ? key_order::rank(static_cast<unsigned char>(text[i])) : 0u);
    }
    return (std::uint64_t{1} << 63) | (p >> 1);
  }
};

}  // namespace boxwell

template <>
struct std::hash<boxwell::Key> {
  std::size_t operator()(const boxwell::Key& key) const noexcept;
};
