#include "target_arch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "null_arguments.h"
#include "quenzascotch.h"
#include "scotch_num.h"

namespace {

int build_with_record(SCOTCH_Arch *arch, SCOTCH_Arch *subarch) {
  if (!quenzascotch_scotch_num_fits()) return -1;
  quenzascotch::ArchRecord record(quenza_arch_construct());
  return quenzascotch_build_arch(arch, subarch, record.get());
}

}  // namespace

int quenzascotch_compare_int(const void *a, const void *b) {
  int32_t x = *static_cast<const int32_t *>(a), y = *static_cast<const int32_t *>(b);
  return (x > y) - (x < y);
}

// Leaves are numbered level by level, the top level's digit first, so the
// first and the last leaf of a sorted list part at the highest level where
// any two of the list part.
int64_t quenzascotch_largest_distance(const quenza_arch_tree_t &tree,
                                      const std::vector<int32_t> &leaves) {
  if (leaves.size() < 2) return 0;
  int64_t first = leaves.front(), last = leaves.back(), distance = 0;
  for (int32_t level = tree.num_levels - 1; level >= 0 && first != last; --level) {
    distance += tree.cost[level];
    first /= tree.degrees[level];
    last /= tree.degrees[level];
  }
  return distance;
}

int quenzascotch_build_tleaf_arch(const quenza_arch_tree_t *tree, SCOTCH_Arch *arch) {
  if (SCOTCH_archTleaf(arch, tree->num_levels, tree->degrees.data(), tree->cost.data()) == 0)
    return 0;
  std::fprintf(stderr, "Error: SCOTCH_archTleaf failed\n");
  return -1;
}

// SCOTCH refuses a leaf listed twice, and ranks may share a slot: the
// current-slots file lists one pair per rank. An empty list it does not
// refuse but mishandles, so it never gets one.
int quenzascotch_build_subarch(SCOTCH_Arch *arch, int32_t *num_leaves, int32_t *leaves,
                               SCOTCH_Arch *subarch) {
  if (*num_leaves < 1) {
    const char *file = std::getenv("QUENZA_CURRENTSLOTS");
    std::fprintf(stderr, "Error: %s: no current slot to map onto\n", file ? file : "(unset)");
    return -1;
  }
  std::qsort(leaves, *num_leaves, sizeof *leaves, quenzascotch_compare_int);
  *num_leaves = static_cast<int32_t>(std::unique(leaves, leaves + *num_leaves) - leaves);
  // SCOTCH crashes on the sub-architecture of one leaf other than its first;
  // an architecture of one terminal maps every process the same way, onto
  // part 0, the one current leaf.
  int result = *num_leaves == 1 ? SCOTCH_archCmplt(subarch, 1)
                                : SCOTCH_archSub(subarch, arch, *num_leaves, leaves);
  if (result != 0) std::fprintf(stderr, "Error: SCOTCH_archSub failed\n");
  return result;
}

int quenzascotch_build_arch(SCOTCH_Arch *arch, SCOTCH_Arch *subarch, quenza_arch_t *record) {
  int result = quenza_arch_build(record, 1);
  if (result != 0) return result;
  result = subarch ? quenza_arch_set_current_resources(record)
                   : quenza_arch_set_global_resources(record);
  if (result != 0) return result;

  SCOTCH_archInit(arch);
  if (quenzascotch_build_tleaf_arch(record->tree.get(), arch) != 0) {
    SCOTCH_archExit(arch);
    return -1;
  }
  if (!subarch) return 0;

  SCOTCH_archInit(subarch);
  result = quenzascotch_build_subarch(arch, &record->num_current_leaves,
                                      record->current_leaves.data(), subarch);
  record->current_leaves.resize(record->num_current_leaves);
  if (result != 0) {
    SCOTCH_archExit(subarch);
    SCOTCH_archExit(arch);
  }
  return result;
}

namespace quenzascotch {

int MappingTarget::build() {
  int result = quenzascotch_build_arch(&tleaf_, &subarch_, record_.get());
  built_ = result == 0;
  return result;
}

int64_t MappingTarget::largest_distance() const {
  return quenzascotch_largest_distance(*record_->tree, record_->current_leaves);
}

void MappingTarget::release_scotch() {
  if (!built_) return;
  SCOTCH_archExit(&subarch_);
  SCOTCH_archExit(&tleaf_);
  built_ = false;
}

}  // namespace quenzascotch

extern "C" {

int quenzascotch_build_global_arch(SCOTCH_Arch *arch) {
  if (quenzascotch_refuse_null("quenzascotch_build_global_arch", "arch", arch)) return -1;
  return build_with_record(arch, nullptr);
}

int quenzascotch_build_current_arch(SCOTCH_Arch *arch, SCOTCH_Arch *subarch) {
  static constexpr char kName[] = "quenzascotch_build_current_arch";
  if (quenzascotch_refuse_null(kName, "arch", arch) ||
      quenzascotch_refuse_null(kName, "subarch", subarch))
    return -1;
  return build_with_record(arch, subarch);
}

}  // extern "C"
