// The loads that the communication graph's arcs carry. SCOTCH needs the two
// arcs between a pair of processes to carry one load, so the traffic is
// taken both ways: half of what i sends to j plus half of what j sends to i.
//
// SCOTCH sums load x distance in 32-bit integers while it maps, and a sum
// that wraps around places processes wrong without a word. Every such sum
// stays below the sum of all arc loads times the largest distance between
// two target slots, so when that product would pass 2^30 all loads are
// divided by one common factor (a load that was not 0 stays at least 1).
#pragma once

#include <scotch.h>

#include <algorithm>
#include <cstdint>

namespace quenzascotch {

class ArcLoads {
 public:
  // Reads the n x n matrix (the caller has checked its order and rows).
  // False after a line on standard error when an entry off the diagonal is
  // not a finite number.
  bool measure(double **comm_mat, int n);

  // Chooses the common factor for a target whose two farthest slots lie
  // `largest_distance` apart (0 for a single slot).
  void fit(int64_t largest_distance);

  // The load of arc (i, j), equal to that of arc (j, i): the symmetric
  // traffic divided by the divisor, truncated toward zero and never below 0,
  // then divided by the common factor and rounded up.
  SCOTCH_Num load(int i, int j) const;

  // The number of processes.
  int order() const { return n_; }

 private:
  long double quotient(int i, int j) const;

  double **comm_mat_ = nullptr;
  int n_ = 0;
  // The smallest symmetric entry of at least 0.01, diagonal included; -1
  // when none reaches it, so that loads are then the entries negated.
  double divisor_ = -1.0;
  long double sum_ = 0;      // of all arcs' loads before the factor
  int64_t loaded_arcs_ = 0;  // arcs whose load is not 0
  long double factor_ = 1;
};

// Calls visit(i, j) for every pair of processes i < j of n. The traffic of
// a pair reads row i and column i of the matrix; the walk goes in square
// tiles, so that both stay in the cache.
template <typename Visit>
void for_each_pair(int n, Visit visit) {
  constexpr int kTile = 64;
  for (int ti = 0; ti < n; ti += kTile)
    for (int tj = ti; tj < n; tj += kTile)
      for (int i = ti; i < std::min(ti + kTile, n); i++)
        for (int j = std::max(tj, i + 1); j < std::min(tj + kTile, n); j++) visit(i, j);
}

}  // namespace quenzascotch
