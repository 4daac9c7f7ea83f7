// The traffic of the load stress and the SCOTCH graph that carries it.
//
// Processes come in groups, as many groups as the target has hosts and each
// as large as a host can take, so that the right placement is plain: every
// group on a host of its own. Inside a group the traffic is X, elsewhere a
// small background; a stress raises X until SCOTCH places the groups wrong.
#pragma once

#include <scotch.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stress_target.h"

namespace quenza::bench {

struct Traffic {
  std::string name;
  int processes = 0;
  int group = 0;  // group g is processes g * group .. (g + 1) * group - 1
  // X only between consecutive members of a group (a one-way chain: each
  // member sends to the next), not between every two members.
  bool chain = false;
  SCOTCH_Num background = 1;  // between members of different groups, and chain members apart
  // X only between processes 0 and 1, background everywhere else: the least
  // sum of loads for the heaviest vertex.
  bool one_pair = false;

  int group_of(int process) const { return process / group; }
  // The load of arc (i, j), equal to that of arc (j, i).
  SCOTCH_Num load(int i, int j, SCOTCH_Num x) const;
};

// Groups as large as a host of `target` with `per_slot` processes on each slot.
// (A single heavy pair: set `one_pair` on the result.)
Traffic host_groups(const StressTarget &target, const std::string &name, int per_slot, bool chain,
                    SCOTCH_Num background);

// The complete graph of n processes with its arrays, whose loads are set
// anew for each X.
class LoadGraph {
 public:
  explicit LoadGraph(int n);
  LoadGraph(const LoadGraph &) = delete;
  LoadGraph &operator=(const LoadGraph &) = delete;
  ~LoadGraph();

  // Loads every arc for `x` and builds the graph over the arrays; false
  // after a line on standard error when SCOTCH_graphBuild fails.
  bool load(const Traffic &traffic, SCOTCH_Num x);
  SCOTCH_Graph *graph() { return &graph_; }

  // What SCOTCH sums: the loads of all arcs, both ways (its edlosum).
  int64_t arc_sum() const { return arc_sum_; }
  SCOTCH_Num max_arc() const { return max_arc_; }
  // The largest sum of the loads of one vertex's arcs.
  int64_t max_vertex() const { return max_vertex_; }

 private:
  int n_;
  std::vector<SCOTCH_Num> verttab_, edgetab_, edlotab_;
  SCOTCH_Graph graph_;
  bool built_ = false;
  int64_t arc_sum_ = 0, max_vertex_ = 0;
  SCOTCH_Num max_arc_ = 0;
};

// Every pair's load times the distance between the terminals of its two
// processes, in doubles: SCOTCH's own sum is what is under test.
double communication_cost(const Traffic &traffic, const StressTarget &target,
                          const std::vector<SCOTCH_Num> &parts, SCOTCH_Num x);

// The obviously right placement: group g on host g, its members spread in
// order over the host's terminals.
std::vector<SCOTCH_Num> block_placement(const Traffic &traffic, const StressTarget &target);

enum class Verdict { kRight, kScattered, kCostly };

// Scattered: a group (with `one_pair`, the pair) spans hosts. Costly: no group does, but the cost
// exceeds the block placement's by more than a quarter.
Verdict judge(const Traffic &traffic, const StressTarget &target,
              const std::vector<SCOTCH_Num> &parts, SCOTCH_Num x);

}  // namespace quenza::bench
