#include "arc_loads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace quenzascotch {

namespace {

// What process i and process j send each other, halved before it is added
// so that nothing finite overflows; the diagonal entry as it stands.
double symmetric_traffic(double **comm_mat, int i, int j) {
  if (i == j) return comm_mat[i][i];
  return comm_mat[i][j] / 2 + comm_mat[j][i] / 2;
}

double smallest_entry_of_a_hundredth(double **comm_mat, int n) {
  double d = -1.0;
  auto consider = [&](int i, int j) {
    double e = symmetric_traffic(comm_mat, i, j);
    // Traffic that is not finite is refused afterwards; it divides nothing.
    if (std::isfinite(e) && e >= 0.01 && (e < d || d < 0)) d = e;
  };
  for (int i = 0; i < n; i++) consider(i, i);
  for_each_pair(n, consider);
  return d;
}

// Not a number or infinite traffic has no load, whichever way it goes.
bool entries_are_finite(double **comm_mat, int n, double d) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      if (i == j || std::isfinite(comm_mat[i][j])) continue;
      std::fprintf(stderr,
                   "Error: comm matrix entry mat[%d][%d] = %f divided by %f is beyond SCOTCH's "
                   "32-bit loads\n",
                   i, j, comm_mat[i][j], d);
      return false;
    }
  return true;
}

}  // namespace

bool ArcLoads::measure(double **comm_mat, int n) {
  comm_mat_ = comm_mat;
  n_ = n;
  divisor_ = smallest_entry_of_a_hundredth(comm_mat, n);
  factor_ = 1;
  if (!entries_are_finite(comm_mat, n, divisor_)) return false;
  sum_ = 0;
  loaded_arcs_ = 0;
  // Both arcs of a pair carry its load.
  for_each_pair(n, [&](int i, int j) {
    long double q = std::max(quotient(i, j), 0.0L);
    sum_ += 2 * q;
    loaded_arcs_ += q > 0 ? 2 : 0;
  });
  return true;
}

// The budget is the sum of loads that keeps every sum of SCOTCH's below
// 2^30, half of what a single heavy pair of processes needs to wrap one
// around, with a margin of 4. A large job may need most of that, or more, for
// a load of 1 on each loaded arc: the loads above those 1s then still share
// half the budget, so that heavy traffic stays apart from light without any
// pair's load passing it, within what SCOTCH can count at all.
void ArcLoads::fit(int64_t largest_distance) {
  const long double kBound = int64_t{1} << 30;
  const long double safe = kBound / std::max<int64_t>(largest_distance, 1);
  const long double budget =
      std::min(std::max(safe, loaded_arcs_ + safe / 2), static_cast<long double>(INT32_MAX));
  // Rounding up adds less than 1 to each loaded arc: the room left for the
  // quotients is what those additions leave of the budget.
  factor_ = sum_ <= budget ? 1 : sum_ / (budget - loaded_arcs_);
}

// In double, as loads have always been computed; where that overflows, in
// long double, in which any finite traffic over a divisor of at least 0.01
// stays finite.
long double ArcLoads::quotient(int i, int j) const {
  const double traffic = symmetric_traffic(comm_mat_, i, j);
  const double q = traffic / divisor_;
  if (std::isfinite(q)) return std::trunc(q);
  return std::trunc(static_cast<long double>(traffic) / divisor_);
}

SCOTCH_Num ArcLoads::load(int i, int j) const {
  // SCOTCH refuses a graph with a negative load: less than no traffic is none.
  long double q = quotient(i, j);
  if (q <= 0) return 0;
  return static_cast<SCOTCH_Num>(factor_ == 1 ? q : std::ceil(q / factor_));
}

}  // namespace quenzascotch
