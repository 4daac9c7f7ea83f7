// Leaf numbers in the complete tree of a tree's degrees.
#include "complete_tree.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "out_of_memory.h"

namespace {

// Inserts, below each node of level l that has fewer real children than the
// level's degree, one fake entry for its missing children, and carries fake
// entries of level l down as fake entries the size of their subtrees.
bool fill_level(const std::vector<int32_t> &level, int32_t degree, int32_t next_degree,
                std::vector<int32_t> &next) {
  std::size_t j = 0;
  for (int32_t a : level) {
    if (a > degree) return false;
    if (a > 0) {
      j += static_cast<std::size_t>(a);
      if (j > next.size()) return false;
      if (a == degree) continue;
      next.insert(next.begin() + static_cast<std::ptrdiff_t>(j), (a - degree) * next_degree);
    } else {
      next.insert(next.begin() + static_cast<std::ptrdiff_t>(j), a * next_degree);
    }
    ++j;
  }
  return j == next.size();
}

}  // namespace

namespace quenza {

std::optional<std::vector<int32_t>> complete_tree_leaves(
    const quenza_arch_tree_t &tree, std::span<std::vector<int32_t>> arity_lists,
    int num_real_leaves) {
  const int levels = tree.num_levels;
  if (levels < 1 || arity_lists.size() != static_cast<std::size_t>(levels) ||
      tree.degrees.size() != static_cast<std::size_t>(levels) || num_real_leaves < 0)
    return std::nullopt;
  for (int l = 0; l + 1 < levels; ++l)
    if (!fill_level(arity_lists[l], tree.degrees[l], tree.degrees[l + 1], arity_lists[l + 1]))
      return std::nullopt;

  const int32_t degree = tree.degrees[levels - 1];
  std::vector<int32_t> leaves;
  int64_t next_number = 0;
  for (int32_t a : arity_lists[levels - 1]) {
    if (a > degree) return std::nullopt;
    if (a <= 0) {
      next_number -= a;
      continue;
    }
    for (int32_t i = 0; i < a; ++i) leaves.push_back(static_cast<int32_t>(next_number + i));
    next_number += degree;
  }
  if (leaves.size() != static_cast<std::size_t>(num_real_leaves)) return std::nullopt;
  return leaves;
}

int64_t complete_tree_num_leaves(std::span<const int32_t> degrees) {
  int64_t leaves = 1;
  for (int32_t degree : degrees)
    if ((leaves *= degree) > INT32_MAX) break;
  return leaves;
}

}  // namespace quenza

extern "C" {

void quenza_arch_tree_complete(const quenza_arch_tree_t *tree, std::vector<int32_t> *arity_lists,
                               int num_real_leaves, int32_t **leaves) {
  quenza::exit_on_oom([&] {
    *leaves = nullptr;
    if (tree->num_levels < 1) return;
    auto numbers = quenza::complete_tree_leaves(
        *tree, {arity_lists, static_cast<std::size_t>(tree->num_levels)}, num_real_leaves);
    if (!numbers) return;
    auto *copy = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (numbers->size() + 1)));
    if (!copy) throw std::bad_alloc();
    std::copy(numbers->begin(), numbers->end(), copy);
    *leaves = copy;
  });
}

}  // extern "C"
