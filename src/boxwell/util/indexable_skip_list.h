#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace boxwell {

// A comparator may give each key a 64-bit summary that orders like the keys where it differs
// (prefix(a) < prefix(b) implies a < b). The list keeps it in every node, so most comparisons
// are one integer compare; the full comparison runs only where two summaries are equal.
template <class C, class K>
concept PrefixComparator = requires(const K& k) {
  { C::prefix(k) } -> std::convertible_to<std::uint64_t>;
};

// An ordered map as a skip list whose links carry widths (the number of level-0 steps they
// span), so positions are known. At most kMaxLevels levels; each further level of a node is
// drawn with probability 1/2 from a randomly seeded source. Compare is a three-way comparator
// (negative, 0, positive), optionally with a key summary (PrefixComparator).
//
// A node is one block: key, value, summary, then its links and widths, taken from an arena that
// grows in large pieces; the blocks of removed nodes are reused by later nodes of the same
// height. An insert walks the list once. buildFromSorted links a whole list in one pass.
//
// keys() and values() are live views: they iterate the contents at the time of iteration.
// Iterators are invalidated by insert or remove of other keys only in the usual linked-list way:
// an iterator on a node that is removed must not be used.
template <class K, class V, class Compare>
class IndexableSkipList {
 public:
  static constexpr int kMaxLevels = 12;

  struct Node {
    K key;
    V value;
    std::uint64_t prefix;
    int levels;  // 1 to kMaxLevels

    Node** links() { return reinterpret_cast<Node**>(this + 1); }
    Node* const* links() const { return reinterpret_cast<Node* const*>(this + 1); }
    std::size_t* widths() { return reinterpret_cast<std::size_t*>(links() + levels); }
    const std::size_t* widths() const { return reinterpret_cast<const std::size_t*>(links() + levels); }
    Node* next(int l) const { return links()[l]; }
    std::size_t width(int l) const { return widths()[l]; }
  };
  static_assert(alignof(Node) <= alignof(std::max_align_t));

  template <bool Keys>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::conditional_t<Keys, K, V>;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    Iterator() = default;
    explicit Iterator(const Node* node) : node_(node) {}
    reference operator*() const {
      if constexpr (Keys) {
        return node_->key;
      } else {
        return node_->value;
      }
    }
    pointer operator->() const { return &**this; }
    Iterator& operator++() {
      node_ = node_->next(0);
      return *this;
    }
    Iterator operator++(int) {
      Iterator copy = *this;
      ++*this;
      return copy;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.node_ == b.node_; }

   private:
    const Node* node_ = nullptr;
  };

  template <bool Keys>
  class View {
   public:
    explicit View(const IndexableSkipList* list) : list_(list) {}
    Iterator<Keys> begin() const { return Iterator<Keys>(list_->head_[0]); }
    Iterator<Keys> end() const { return Iterator<Keys>(nullptr); }
    std::size_t size() const { return list_->length_; }
    bool empty() const { return list_->length_ == 0; }

   private:
    const IndexableSkipList* list_;
  };

  IndexableSkipList() : random_(std::random_device{}()) {}
  explicit IndexableSkipList(std::uint64_t seed) : random_(seed) {}
  ~IndexableSkipList() { clear(); }
  IndexableSkipList(const IndexableSkipList&) = delete;
  IndexableSkipList& operator=(const IndexableSkipList&) = delete;

  std::size_t length() const { return length_; }
  int levelCount() const { return levelCount_; }

  // Returns the previous value when the key was present (replaced in place), else none.
  std::optional<V> insert(K key, V value);
  // Returns the removed value, or none when the key was absent.
  std::optional<V> remove(const K& key);
  // The node with that key, or nullptr.
  const Node* getNode(const K& key) const;
  Node* getNode(const K& key) { return const_cast<Node*>(std::as_const(*this).getNode(key)); }
  // The node at position index (0-based, key order), or nullptr. Logarithmic, by the widths.
  const Node* nodeAt(std::size_t index) const;
  void clear();
  // Replaces the contents with `entries`, which must be in strictly ascending key order, linking
  // every level in one pass (no searching).
  void buildFromSorted(std::vector<std::pair<K, V>>&& entries);
  // The same from entries handed over in strictly increasing key order: `produce(add)` calls
  // add(key, value) once per entry. Nothing is held in between.
  template <class Produce>
  void buildFromSortedBy(Produce&& produce);

  View<true> keys() const { return View<true>(this); }
  View<false> values() const { return View<false>(this); }

 private:
  static std::uint64_t prefixOf(const K& key) {
    if constexpr (PrefixComparator<Compare, K>) {
      return Compare::prefix(key);
    } else {
      return 0;
    }
  }
  // Three-way comparison of (pa, a) with a node's key.
  int compareTo(std::uint64_t pa, const K& a, const Node* node) const {
    if constexpr (PrefixComparator<Compare, K>) {
      if (pa != node->prefix) return pa < node->prefix ? -1 : 1;
    }
    return compare_(a, node->key);
  }
  int randomLevel();
  Node* allocate(int levels);
  void release(Node* node);

  // The head's links; it has no key, no value and no widths (they would stay 0).
  std::array<Node*, kMaxLevels> head_{};
  int levelCount_ = 1;
  std::size_t length_ = 0;
  std::mt19937_64 random_;
  std::uint64_t bits_ = 0;
  int bitsLeft_ = 0;
  Compare compare_{};

  // Arena: pieces of memory handed out front to back; blocks of removed nodes by height.
  static constexpr std::size_t kPieceBytes = 64 * 1024;
  std::vector<std::unique_ptr<std::byte[]>> pieces_;
  std::byte* free_ = nullptr;
  std::size_t freeBytes_ = 0;
  std::array<Node*, kMaxLevels> reusable_{};  // chained through links()[0]
};

template <class K, class V, class C>
int IndexableSkipList<K, V, C>::randomLevel() {
  int level = 0;
  while (level < kMaxLevels - 1) {
    if (bitsLeft_ == 0) {
      bits_ = random_();
      bitsLeft_ = 64;
    }
    const bool zero = (bits_ & 1u) == 0;
    bits_ >>= 1;
    --bitsLeft_;
    if (!zero) break;
    ++level;
  }
  return level;
}

template <class K, class V, class C>
auto IndexableSkipList<K, V, C>::allocate(int levels) -> Node* {
  if (Node* reused = reusable_[levels - 1]) {
    reusable_[levels - 1] = reused->links()[0];
    return reused;
  }
  constexpr std::size_t align = alignof(std::max_align_t);
  const std::size_t bytes =
      (sizeof(Node) + static_cast<std::size_t>(levels) * (sizeof(Node*) + sizeof(std::size_t)) + align - 1) / align * align;
  if (bytes > freeBytes_) {
    const std::size_t piece = bytes > kPieceBytes ? bytes : kPieceBytes;
    pieces_.emplace_back(new std::byte[piece]);  // new[] aligns to max_align_t
    free_ = pieces_.back().get();
    freeBytes_ = piece;
  }
  Node* node = reinterpret_cast<Node*>(free_);
  free_ += bytes;
  freeBytes_ -= bytes;
  return node;
}

template <class K, class V, class C>
void IndexableSkipList<K, V, C>::release(Node* node) {
  const int levels = node->levels;
  node->~Node();
  // The block keeps its height; only the first link is used to chain it.
  reinterpret_cast<Node**>(reinterpret_cast<std::byte*>(node) + sizeof(Node))[0] = reusable_[levels - 1];
  reusable_[levels - 1] = node;
}

template <class K, class V, class C>
auto IndexableSkipList<K, V, C>::getNode(const K& key) const -> const Node* {
  const std::uint64_t p = prefixOf(key);
  const Node* const* links = head_.data();
  for (int l = levelCount_ - 1; l >= 0; --l) {
    while (links[l] != nullptr && compareTo(p, key, links[l]) > 0) links = links[l]->links();
  }
  const Node* candidate = links[0];
  if (candidate != nullptr && compareTo(p, key, candidate) == 0) return candidate;
  return nullptr;
}

template <class K, class V, class C>
auto IndexableSkipList<K, V, C>::nodeAt(std::size_t index) const -> const Node* {
  if (index >= length_) return nullptr;
  const std::size_t target = index + 1;  // head is position 0
  std::size_t pos = 0;
  const Node* const* links = head_.data();
  const Node* at = nullptr;
  for (int l = levelCount_ - 1; l >= 0; --l) {
    while (links[l] != nullptr && pos + links[l]->width(l) <= target) {
      pos += links[l]->width(l);
      at = links[l];
      links = at->links();
    }
    if (pos == target) return at;
  }
  return nullptr;
}

template <class K, class V, class C>
std::optional<V> IndexableSkipList<K, V, C>::insert(K key, V value) {
  // One walk: on each level, the last node before the key and its position; an equal key found on
  // the way is replaced in place.
  const std::uint64_t p = prefixOf(key);
  std::array<Node**, kMaxLevels> update{};
  std::array<std::size_t, kMaxLevels> rank{};
  Node** links = head_.data();
  std::size_t pos = 0;
  for (int l = levelCount_ - 1; l >= 0; --l) {
    for (;;) {
      Node* next = links[l];
      if (next == nullptr) break;
      const int c = compareTo(p, key, next);
      if (c < 0) break;
      if (c == 0) {
        V old = std::move(next->value);
        next->value = std::move(value);
        return old;
      }
      pos += next->width(l);
      links = next->links();
    }
    update[static_cast<std::size_t>(l)] = links;
    rank[static_cast<std::size_t>(l)] = pos;
  }
  int level = randomLevel();
  if (level >= levelCount_) {
    level = levelCount_;
    update[static_cast<std::size_t>(level)] = head_.data();
    rank[static_cast<std::size_t>(level)] = 0;
    ++levelCount_;
  }
  Node* node = allocate(level + 1);
  new (node) Node{std::move(key), std::move(value), p, level + 1};
  const std::size_t newPos = rank[0] + 1;
  for (int l = 0; l < levelCount_; ++l) {
    Node** before = update[static_cast<std::size_t>(l)];
    if (l > level) {
      if (Node* over = before[l]) over->widths()[l] += 1;
    } else {
      node->links()[l] = before[l];
      before[l] = node;
      node->widths()[l] = newPos - rank[static_cast<std::size_t>(l)];
      if (Node* successor = node->links()[l]) successor->widths()[l] = successor->widths()[l] + 1 - node->widths()[l];
    }
  }
  ++length_;
  return std::nullopt;
}

template <class K, class V, class C>
std::optional<V> IndexableSkipList<K, V, C>::remove(const K& key) {
  const std::uint64_t p = prefixOf(key);
  std::array<Node**, kMaxLevels> update{};
  Node** links = head_.data();
  for (int l = levelCount_ - 1; l >= 0; --l) {
    while (links[l] != nullptr && compareTo(p, key, links[l]) > 0) links = links[l]->links();
    update[static_cast<std::size_t>(l)] = links;
  }
  Node* node = links[0];
  if (node == nullptr || compareTo(p, key, node) != 0) return std::nullopt;
  const int top = node->levels - 1;
  for (int l = 0; l < levelCount_; ++l) {
    Node** before = update[static_cast<std::size_t>(l)];
    if (l > top) {
      if (Node* over = before[l]) over->widths()[l] -= 1;
    } else {
      before[l] = node->links()[l];
      if (Node* successor = node->links()[l]) successor->widths()[l] += node->widths()[l] - 1;
    }
  }
  if (node->levels == levelCount_ && levelCount_ > 1 && head_[static_cast<std::size_t>(levelCount_ - 1)] == nullptr) {
    --levelCount_;
  }
  --length_;
  std::optional<V> out(std::move(node->value));
  release(node);
  return out;
}

template <class K, class V, class C>
void IndexableSkipList<K, V, C>::clear() {
  Node* x = head_[0];
  while (x != nullptr) {
    Node* following = x->next(0);
    x->~Node();
    x = following;
  }
  head_.fill(nullptr);
  reusable_.fill(nullptr);
  pieces_.clear();
  free_ = nullptr;
  freeBytes_ = 0;
  levelCount_ = 1;
  length_ = 0;
}

template <class K, class V, class C>
void IndexableSkipList<K, V, C>::buildFromSorted(std::vector<std::pair<K, V>>&& entries) {
  buildFromSortedBy([&entries](auto&& add) {
    for (auto& [key, value] : entries) add(std::move(key), std::move(value));
  });
  entries.clear();
}

template <class K, class V, class C>
template <class Produce>
void IndexableSkipList<K, V, C>::buildFromSortedBy(Produce&& produce) {
  clear();
  std::array<Node**, kMaxLevels> last{};
  std::array<std::size_t, kMaxLevels> lastPos{};
  last.fill(head_.data());
  int top = 0;
  std::size_t pos = 0;
  produce([&](K key, V value) {
    ++pos;
    const int level = randomLevel();
    Node* node = allocate(level + 1);
    const std::uint64_t p = prefixOf(key);
    new (node) Node{std::move(key), std::move(value), p, level + 1};
    for (int l = 0; l <= level; ++l) {
      last[static_cast<std::size_t>(l)][l] = node;
      node->links()[l] = nullptr;
      node->widths()[l] = pos - lastPos[static_cast<std::size_t>(l)];
      last[static_cast<std::size_t>(l)] = node->links();
      lastPos[static_cast<std::size_t>(l)] = pos;
    }
    if (level > top) top = level;
  });
  // The same rule as insert: the list gains at most one level per node, so a level is only in
  // use when a node below it reached it; a lone tall node counts once.
  levelCount_ = pos == 0 ? 1 : top + 1;
  length_ = pos;
}

}  // namespace boxwell
