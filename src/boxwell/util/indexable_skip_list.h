#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <utility>

namespace boxwell {

// An ordered map as a skip list whose links carry widths (the number of level-0 steps they
// span), so positions are known. At most kMaxLevels levels; each further level of a node is
// drawn with probability 1/2 from a randomly seeded source. Compare is a three-way comparator
// (negative, 0, positive).
//
// keys() and values() are live views: they iterate the contents at the time of iteration.
// Iterators are invalidated by insert or remove of other keys only in the usual linked-list way:
// an iterator on a node that is removed must not be used.
template <class K, class V, class Compare>
class IndexableSkipList {
 public:
  static constexpr int kMaxLevels = 12;

  struct Node;
  // The links of a node; the head sentinel is only this (no key, no value).
  struct Links {
    int levels;  // 1 to kMaxLevels
    std::unique_ptr<Node*[]> next;
    std::unique_ptr<std::size_t[]> widths;
    explicit Links(int levelCount)
        : levels(levelCount), next(new Node*[levelCount]()), widths(new std::size_t[levelCount]()) {}
  };
  struct Node : Links {
    K key;
    V value;
    Node(K k, V v, int levelCount) : Links(levelCount), key(std::move(k)), value(std::move(v)) {}
  };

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
      node_ = node_->next[0];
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
    Iterator<Keys> begin() const { return Iterator<Keys>(list_->head_.next[0]); }
    Iterator<Keys> end() const { return Iterator<Keys>(nullptr); }
    std::size_t size() const { return list_->length_; }
    bool empty() const { return list_->length_ == 0; }

   private:
    const IndexableSkipList* list_;
  };

  IndexableSkipList() : head_(kMaxLevels), random_(std::random_device{}()) {}
  explicit IndexableSkipList(std::uint64_t seed) : head_(kMaxLevels), random_(seed) {}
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

  View<true> keys() const { return View<true>(this); }
  View<false> values() const { return View<false>(this); }

 private:
  int randomLevel();

  Links head_;  // sentinel; its widths stay 0
  int levelCount_ = 1;
  std::size_t length_ = 0;
  std::mt19937_64 random_;
  std::uint64_t bits_ = 0;
  int bitsLeft_ = 0;
  Compare compare_{};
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
auto IndexableSkipList<K, V, C>::getNode(const K& key) const -> const Node* {
  const Links* x = &head_;
  for (int l = levelCount_ - 1; l >= 0; --l) {
    while (x->next[l] != nullptr && compare_(key, x->next[l]->key) > 0) x = x->next[l];
  }
  const Node* candidate = x->next[0];
  if (candidate != nullptr && compare_(key, candidate->key) == 0) return candidate;
  return nullptr;
}

template <class K, class V, class C>
auto IndexableSkipList<K, V, C>::nodeAt(std::size_t index) const -> const Node* {
  if (index >= length_) return nullptr;
  const std::size_t target = index + 1;  // head is position 0
  std::size_t pos = 0;
  const Links* x = &head_;
  for (int l = levelCount_ - 1; l >= 0; --l) {
    while (x->next[l] != nullptr && pos + x->next[l]->widths[l] <= target) {
      pos += x->next[l]->widths[l];
      x = x->next[l];
    }
    if (pos == target) return static_cast<const Node*>(x);
  }
  return nullptr;
}

template <class K, class V, class C>
std::optional<V> IndexableSkipList<K, V, C>::insert(K key, V value) {
  if (Node* existing = getNode(key)) {
    V old = std::move(existing->value);
    existing->value = std::move(value);
    return old;
  }
  int level = randomLevel();
  if (level >= levelCount_) {
    level = levelCount_;
    ++levelCount_;
  }
  auto* node = new Node(std::move(key), std::move(value), level + 1);

  std::array<Links*, kMaxLevels> update{};
  std::array<std::size_t, kMaxLevels> rank{};
  Links* x = &head_;
  std::size_t pos = 0;
  for (int l = levelCount_ - 1; l >= 0; --l) {
    while (x->next[l] != nullptr && compare_(x->next[l]->key, node->key) <= 0) {
      pos += x->next[l]->widths[l];
      x = x->next[l];
    }
    update[l] = x;
    rank[l] = pos;
  }
  const std::size_t newPos = rank[0] + 1;
  for (int l = 0; l < levelCount_; ++l) {
    if (l > level) {
      if (Node* over = update[l]->next[l]) over->widths[l] += 1;
    } else {
      node->next[l] = update[l]->next[l];
      update[l]->next[l] = node;
      node->widths[l] = newPos - rank[l];
      if (Node* successor = node->next[l]) successor->widths[l] = successor->widths[l] + 1 - node->widths[l];
    }
  }
  ++length_;
  return std::nullopt;
}

template <class K, class V, class C>
std::optional<V> IndexableSkipList<K, V, C>::remove(const K& key) {
  std::array<Links*, kMaxLevels> update{};
  Links* x = &head_;
  for (int l = levelCount_ - 1; l >= 0; --l) {
    while (x->next[l] != nullptr && compare_(x->next[l]->key, key) < 0) x = x->next[l];
    update[l] = x;
  }
  Node* node = x->next[0];
  if (node == nullptr || compare_(node->key, key) != 0) return std::nullopt;
  const int top = node->levels - 1;
  for (int l = 0; l < levelCount_; ++l) {
    if (l > top) {
      if (Node* over = update[l]->next[l]) over->widths[l] -= 1;
    } else {
      update[l]->next[l] = node->next[l];
      if (Node* successor = node->next[l]) successor->widths[l] += node->widths[l] - 1;
    }
  }
  if (node->levels == levelCount_ && levelCount_ > 1 && head_.next[levelCount_ - 1] == nullptr) {
    --levelCount_;
  }
  --length_;
  std::unique_ptr<Node> owned(node);
  return std::optional<V>(std::move(owned->value));
}

template <class K, class V, class C>
void IndexableSkipList<K, V, C>::clear() {
  Node* x = head_.next[0];
  while (x != nullptr) {
    Node* following = x->next[0];
    delete x;
    x = following;
  }
  for (int l = 0; l < kMaxLevels; ++l) head_.next[l] = nullptr;
  levelCount_ = 1;
  length_ = 0;
}

}  // namespace boxwell
