/*
 * Checks an indexable skip list of int keys and values against std::map as the reference. Random
 * inserts and removes under several seeds must keep key order, length, positional lookup and the
 * level bound in step, and clear must bring the list back to one level. Further tests cover the
 * level height for a large ascending input, that replacing a value keeps the very node and its
 * levels, and that removing the sole node at the top level lowers the level count by exactly one.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "boxwell/util/indexable_skip_list.h"

namespace boxwell {
namespace {

// Three-way comparison giving -1, 0 or 1 for less, equal or greater; for example (3, 5) gives -1
// and (5, 5) gives 0.
struct IntCompare {
  int operator()(int a, int b) const { return a < b ? -1 : (a > b ? 1 : 0); }
};
using List = IndexableSkipList<int, int, IntCompare>;

// Order, length, positions (which exercise every width) and the level bound, against a map.
void expectMatches(const List& list, const std::map<int, int>& reference) {
  ASSERT_EQ(list.length(), reference.size());
  ASSERT_GE(list.levelCount(), 1);
  ASSERT_LE(list.levelCount(), List::kMaxLevels);
  std::size_t i = 0;
  auto keyIt = list.keys().begin();
  for (const auto& [k, v] : reference) {
    ASSERT_EQ(*keyIt, k);
    ++keyIt;
    const auto* node = list.nodeAt(i++);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->key, k);
    ASSERT_EQ(node->value, v);
    ASSERT_LE(node->levels, list.levelCount());
  }
  EXPECT_EQ(keyIt, list.keys().end());
  // One past the last position must give null rather than a node.
  EXPECT_EQ(list.nodeAt(reference.size()), nullptr);
}

TEST(IndexableSkipList, RandomInsertsAndDeletesKeepOrderWidthsAndLevels) {
  // Each seed gives a different level layout, and the same seed drives the key generator, so every
  // round can be reproduced.
  for (std::uint64_t seed : {1u, 2u, 3u, 99u}) {
    List list(seed);
    std::map<int, int> reference;
    std::mt19937 rng(static_cast<unsigned>(seed));
    for (int step = 0; step < 3000; ++step) {
      // Keys come from 0..499 over 3000 steps, so many inserts hit a key already present and many
      // removes find one.
      const int key = static_cast<int>(rng() % 500);
      // About one step in three removes and the rest insert, so the list grows over the run.
      if (rng() % 3 == 0) {
        const auto removed = list.remove(key);
        const auto it = reference.find(key);
        ASSERT_EQ(removed.has_value(), it != reference.end());
        if (it != reference.end()) {
          EXPECT_EQ(*removed, it->second);
          reference.erase(it);
        }
      } else {
        const auto previous = list.insert(key, step);
        const auto it = reference.find(key);
        // insert returns the previous value only when the key was already present.
        ASSERT_EQ(previous.has_value(), it != reference.end());
        reference[key] = step;
      }
      // A full comparison every 250 steps, step 0 included, catches a broken width or order close
      // to where it appeared.
      if (step % 250 == 0) expectMatches(list, reference);
    }
    expectMatches(list, reference);
    list.clear();
    EXPECT_EQ(list.length(), 0u);
    // After clear the level count is 1, the lower bound that expectMatches checks.
    EXPECT_EQ(list.levelCount(), 1);
    EXPECT_EQ(list.keys().begin(), list.keys().end());
  }
}

TEST(IndexableSkipList, ManyInsertionsStayWithinTwelveLevels) {
  List list;
  for (int i = 0; i < 100000; ++i) list.insert(i, i);
  EXPECT_LE(list.levelCount(), 12);
  EXPECT_GE(list.levelCount(), 10);  // 2^-10 per node: a lower top is practically impossible
  EXPECT_EQ(list.nodeAt(54321)->key, 54321);
}

TEST(IndexableSkipList, ReplacingKeepsTheNodeAndItsLevels) {
  List list(7);
  for (int i = 0; i < 50; ++i) list.insert(i, i);
  // The node pointer is kept so the checks below can prove that replacement reused the same node.
  const auto* before = list.getNode(20);
  const int levels = before->levels;
  const auto old = list.insert(20, 999);
  ASSERT_TRUE(old);
  EXPECT_EQ(*old, 20);
  EXPECT_EQ(list.getNode(20), before);
  EXPECT_EQ(before->levels, levels);
  EXPECT_EQ(before->value, 999);
  EXPECT_EQ(list.length(), 50u);
  // Removing a key that was never inserted gives an empty optional.
  EXPECT_FALSE(list.remove(1000));
}

TEST(IndexableSkipList, DeletingTheOnlyTopLevelNodeLowersTheLevelCountByOne) {
  bool seen = false;
  for (std::uint64_t seed = 1; seed < 200 && !seen; ++seed) {
    List list(seed);
    for (int i = 0; i < 64; ++i) list.insert(i, i);
    std::vector<int> top;
    for (int k : list.keys()) {
      if (list.getNode(k)->levels == list.levelCount()) top.push_back(k);
    }
    // Only layouts with exactly one node at the top level and at least three levels test the drop;
    // other seeds are skipped.
    if (top.size() != 1 || list.levelCount() < 3) continue;
    const int before = list.levelCount();
    list.remove(top[0]);
    EXPECT_EQ(list.levelCount(), before - 1);
    seen = true;
  }
  // At least one of the seeds 1..199 must give such a layout, or the test fails.
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace boxwell
