// Placing the real leaves of an unbalanced tree in the complete tree of its
// degrees. Shared by the switch tree and the slot trees.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quenza.h"

namespace quenza {

// `arity_lists` holds one list per level of `tree`, the top first: one entry
// per node of that level in order, each the number of the node's real
// children (the children of a level's nodes stand in the next list in the
// same order; at the last level the children are leaves). Missing children
// are filled in as fake entries (-m: m missing positions), which stay in the
// lists. Returns the complete-tree leaf number of each of the
// `num_real_leaves` real leaves, in order. A node's real children come first
// among its children; a node without real children reserves no leaf numbers.
// Nullopt when the lists do not describe a tree of these degrees.
std::optional<std::vector<int32_t>> complete_tree_leaves(
    const quenza_arch_tree_t &tree, std::span<std::vector<int32_t>> arity_lists,
    int num_real_leaves);

// The product of the degrees, the leaf count of their complete tree; the
// product stops once it passes the int range, so a result above INT32_MAX
// says only that the count does not fit an int.
int64_t complete_tree_num_leaves(std::span<const int32_t> degrees);

}  // namespace quenza
