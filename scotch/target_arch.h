// The partition's architecture as SCOTCH target architectures: a tree-leaf
// architecture whose leaves are slots, and its sub-architecture over the
// current slots.
#pragma once

#include <scotch.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "quenza.h"

namespace quenzascotch {

struct ArchRecordDestructor {
  void operator()(quenza_arch_t *record) const { quenza_arch_destruct(record); }
};
// An architecture record lives for one call only: callers of the library get
// nothing of the core library to free.
using ArchRecord = std::unique_ptr<quenza_arch_t, ArchRecordDestructor>;

// The target of one mapping: the call's architecture record with the
// tree-leaf architecture of its slots and the sub-architecture of its
// current slots. SCOTCH's objects go before the record, however the call
// ends.
class MappingTarget {
 public:
  MappingTarget() : record_(quenza_arch_construct()) {}
  ~MappingTarget() { release_scotch(); }
  MappingTarget(const MappingTarget &) = delete;
  MappingTarget &operator=(const MappingTarget &) = delete;

  // Builds the record with the current resources and both architectures:
  // quenzascotch_build_arch's result.
  int build();
  // How far apart the two farthest current slots lie; valid after build().
  int64_t largest_distance() const;
  SCOTCH_Arch *subarch() { return &subarch_; }
  const quenza_arch_t &record() const { return *record_; }
  // Releases the sub-architecture, then the tree-leaf architecture.
  void release_scotch();

 private:
  ArchRecord record_;
  SCOTCH_Arch tleaf_, subarch_;
  bool built_ = false;
};

}  // namespace quenzascotch

// Builds `record` with slots as leaves and gives it the current resources
// when `subarch` is given, the global ones otherwise; then fills `arch` with
// the tree-leaf architecture of the record's tree and `subarch` with the
// sub-architecture of the record's current leaves, which are left sorted in
// ascending order without repeats (a mapping's part k is current leaf k).
// 0 on success; otherwise the failing step's code, with nothing left to
// release in `arch` or `subarch` (untouched when a core step failed).
int quenzascotch_build_arch(SCOTCH_Arch *arch, SCOTCH_Arch *subarch, quenza_arch_t *record);

// SCOTCH_archTleaf over the tree's levels; 0, or -1 after a line.
int quenzascotch_build_tleaf_arch(const quenza_arch_tree_t *tree, SCOTCH_Arch *arch);

// Sorts the `*num_leaves` leaves ascending in place, drops repeats (updating
// *num_leaves) and makes `subarch` the sub-architecture of `arch` over them
// (over one leaf: an architecture of one terminal).
// The result of SCOTCH_archSub, after a line when it is not 0; -1 after a
// line for an empty list.
int quenzascotch_build_subarch(SCOTCH_Arch *arch, int32_t *num_leaves, int32_t *leaves,
                               SCOTCH_Arch *subarch);

// The SCOTCH distance between the two farthest of the `leaves` (sorted
// ascending) of `tree`: the link costs of the levels from the one where they
// part down to the leaves. 0 for fewer than two leaves.
int64_t quenzascotch_largest_distance(const quenza_arch_tree_t &tree,
                                      const std::vector<int32_t> &leaves);

// qsort's comparison of two int32 values.
int quenzascotch_compare_int(const void *a, const void *b);
