/*
 * Computes the stress traffic's loads, puts them in a SCOTCH graph over every process pair, and
 * scores a mapping. LoadGraph fixes the complete graph's structure once and rewrites only the arc
 * loads on each load(), so one object serves a whole sweep of X.
 */
#include "stress_traffic.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quenza::bench {

SCOTCH_Num Traffic::load(int i, int j, SCOTCH_Num x) const {
  if (one_pair) return std::min(i, j) == 0 && std::max(i, j) == 1 ? x : background;
  if (group_of(i) != group_of(j)) return background;
  // In a chain, members i and i + 1 of a group carry x both ways; members two apart get
  // background.
  if (chain && std::abs(i - j) != 1) return background;
  return x;
}

Traffic host_groups(const StressTarget &target, const std::string &name, int per_slot, bool chain,
                    SCOTCH_Num background) {
  Traffic traffic;
  traffic.name = name;
  traffic.processes = target.terminals() * per_slot;
  // 64 terminals on 4 hosts with per_slot 2 give 128 processes in groups of 32.
  traffic.group = traffic.processes / target.hosts();
  traffic.chain = chain;
  traffic.background = background;
  return traffic;
}

LoadGraph::LoadGraph(int n)
    : n_(n),
      verttab_(n + 1),
      edgetab_(std::size_t(n) * (n - 1)),
      edlotab_(std::size_t(n) * (n - 1)) {
  // Vertex i's arcs start at i * (n - 1) and list every other vertex ascending: for n = 4, vertex
  // 1 holds 0, 2, 3 at arcs 3 to 5.
  for (int i = 0; i <= n; ++i) verttab_[i] = i * (n - 1);
  std::size_t arc = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (j != i) edgetab_[arc++] = j;
}

LoadGraph::~LoadGraph() {
  if (built_) SCOTCH_graphExit(&graph_);
}

bool LoadGraph::load(const Traffic &traffic, SCOTCH_Num x) {
  if (built_) SCOTCH_graphExit(&graph_);
  built_ = false;
  arc_sum_ = max_vertex_ = 0;
  max_arc_ = 0;
  std::size_t arc = 0;
  for (int i = 0; i < n_; ++i) {
    int64_t vertex = 0;
    for (int j = 0; j < n_; ++j) {
      if (j == i) continue;
      SCOTCH_Num load = traffic.load(i, j, x);
      // Filled in the constructor's arc order, so each load sits beside its neighbour in edgetab_.
      edlotab_[arc++] = load;
      vertex += load;
      max_arc_ = std::max(max_arc_, load);
    }
    arc_sum_ += vertex;
    max_vertex_ = std::max(max_vertex_, vertex);
  }
  SCOTCH_graphInit(&graph_);
  if (SCOTCH_graphBuild(&graph_, 0, n_, verttab_.data(), nullptr, nullptr, nullptr,
                        SCOTCH_Num(edgetab_.size()), edgetab_.data(), edlotab_.data()) != 0) {
    // built_ stays false, so neither the next load nor the destructor exits this graph again.
    SCOTCH_graphExit(&graph_);
    std::fprintf(stderr, "SCOTCH_graphBuild failed for %d processes\n", n_);
    return false;
  }
  built_ = true;
  return true;
}

double communication_cost(const Traffic &traffic, const StressTarget &target,
                          const std::vector<SCOTCH_Num> &parts, SCOTCH_Num x) {
  double cost = 0;
  // Each unordered pair is counted once, unlike arc_sum(), which counts it from both ends.
  for (int i = 0; i < traffic.processes; ++i)
    for (int j = i + 1; j < traffic.processes; ++j)
      cost += double(traffic.load(i, j, x)) * double(target.distance(parts[i], parts[j]));
  return cost;
}

std::vector<SCOTCH_Num> block_placement(const Traffic &traffic, const StressTarget &target) {
  std::vector<SCOTCH_Num> parts(traffic.processes);
  for (int p = 0; p < traffic.processes; ++p) {
    const std::vector<int> &slots = target.terminals_of(traffic.group_of(p));
    int member = p % traffic.group;
    // Member m takes the terminal at m * size / group: with 16 terminals and groups of 32, members
    // 4 and 5 both go to terminal 2.
    parts[p] = slots[std::size_t(member) * slots.size() / traffic.group];
  }
  return parts;
}

Verdict judge(const Traffic &traffic, const StressTarget &target,
              const std::vector<SCOTCH_Num> &parts, SCOTCH_Num x) {
  // Only the pair pulls together; the others may go anywhere.
  const int members = traffic.one_pair ? 2 : traffic.processes;
  for (int p = 0; p < members; ++p)
    if (target.host_of(parts[p]) != target.host_of(parts[p - p % traffic.group]))
      return Verdict::kScattered;
  double block = communication_cost(traffic, target, block_placement(traffic, target), x);
  // With a block cost of 1000, a cost of 1250 is still right and 1251 is costly.
  return communication_cost(traffic, target, parts, x) > 1.25 * block ? Verdict::kCostly
                                                                      : Verdict::kRight;
}

}  // namespace quenza::bench
