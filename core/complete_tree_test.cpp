/*
 * Tests quenza_arch_tree_complete on small trees. Each case gives the degrees, one arity list per
 * level, the real leaf count, the expected leaf numbers and the lists after fake entries are
 * inserted. The wrapper turns the returned malloc array into a vector, frees it, and maps a null
 * result to nullopt.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "quenza.h"

namespace {

using Lists = std::vector<std::vector<int32_t>>;

struct Case {
  const char *label;
  std::vector<int32_t> degrees;
  Lists lists;
  int real_leaves;
  std::vector<int32_t> leaves;
  Lists completed;  // the lists afterwards, fake entries included
};

quenza_arch_tree_t tree_of(const std::vector<int32_t> &degrees) {
  quenza_arch_tree_t tree;
  tree.num_levels = static_cast<int32_t>(degrees.size());
  tree.degrees = degrees;
  tree.cost.assign(degrees.size(), 1);
  return tree;
}

// The leaf numbers that the exported function stores, or nullopt for NULL.
std::optional<std::vector<int32_t>> complete(const quenza_arch_tree_t &tree, Lists &lists,
                                             int real_leaves) {
  int32_t untouched = 0;
  // leaves starts at a local address, so a result of null is the function's own write.
  int32_t *leaves = &untouched;
  quenza_arch_tree_complete(&tree, lists.data(), real_leaves, &leaves);
  if (!leaves) return std::nullopt;
  // Only the real leaves are read from the returned array.
  std::vector<int32_t> numbers(leaves, leaves + real_leaves);
  std::free(leaves);
  return numbers;
}

TEST(CompleteTree, PlacesRealLeavesFirstUnderEachNode) {
  // Trace of the two-level case with degrees 2, 2, 2. The root has 1 of 2 children, so (1-2)·2 =
  // -2 is inserted after level 1's entry: {2, -2}. That fake entry is carried down as -2·2 = -4:
  // {1, 2, -4}. The last level then gives leaf 0, skips to 2, and gives 2 and 3.
  const std::vector<Case> cases = {
      {"two switches of 2 and 3 hosts", {2, 3}, {{2}, {2, 3}}, 5, {0, 1, 3, 4, 5}, {{2}, {2, 3}}},
      {"a missing third switch", {3, 2}, {{2}, {2, 1}}, 3, {0, 1, 2}, {{2}, {2, 1, -2}}},
      {"missing subtrees at two levels",
       {2, 2, 2},
       {{1}, {2}, {1, 2}},
       3,
       {0, 2, 3},
       {{1}, {2, -2}, {1, 2, -4}}},
      {"a node without real children reserves no leaves",
       {2, 2},
       {{2}, {0, 2}},
       2,
       {0, 1},
       {{2}, {0, 2}}},
      {"one level", {4}, {{3}}, 3, {0, 1, 2}, {{3}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    quenza_arch_tree_t tree = tree_of(c.degrees);
    Lists lists = c.lists;
    auto leaves = complete(tree, lists, c.real_leaves);
    ASSERT_TRUE(leaves.has_value());
    EXPECT_EQ(*leaves, c.leaves);
    EXPECT_EQ(lists, c.completed);
  }
}

TEST(CompleteTree, RefusesListsThatDescribeNoTreeOfTheDegrees) {
  // With degrees 2, 2 and lists {2}, {2}, the root claims two children but the next list holds one
  // entry, so the walk runs past it and the lists are refused.
  const std::vector<Case> cases = {
      {"an entry above its level's degree", {2}, {{3}}, 3, {}, {}},
      {"too few children listed below", {2, 2}, {{2}, {2}}, 2, {}, {}},
      {"more children listed below than above", {1, 2}, {{1}, {2, 2}}, 4, {}, {}},
      {"a leaf count that the last list does not give", {2}, {{2}}, 3, {}, {}},
      {"no level", {}, {}, 1, {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    quenza_arch_tree_t tree = tree_of(c.degrees);
    Lists lists = c.lists;
    EXPECT_FALSE(complete(tree, lists, c.real_leaves).has_value());
  }
}

}  // namespace
