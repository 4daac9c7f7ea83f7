// The mapping benchmarks: placing 1024 processes on 64 hosts of 16 PUs with
// the library against SCOTCH_graphMap alone on the same graph and target,
// and the communication cost of its placements against block placement.
//
// Prints its rows of the table that quenza_bench begins (--header: with the
// column titles). The fabric goes to a scratch directory, removed at the end.
#include <benchmark/benchmark.h>
#include <scotch.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_table.h"
#include "comm_graph.h"
#include "fabric_generator.h"
#include "quenza.h"
#include "quenzascotch.h"
#include "target_arch.h"

namespace {

namespace qb = quenza::bench;

constexpr int kHosts = 64, kSlots = 16, kSide = 32, kProcesses = kSide * kSide;

// n x n doubles behind n row pointers, as the library takes a matrix.
struct Matrix {
  std::vector<double> cells = std::vector<double>(kProcesses * kProcesses, 0.0);
  std::vector<double *> rows;
  Matrix() {
    for (int i = 0; i < kProcesses; ++i) rows.push_back(&cells[i * kProcesses]);
  }
  double **data() { return rows.data(); }
};

// Each process of a 32 x 32 grid talks to its four neighbours.
Matrix stencil() {
  Matrix m;
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      int i = r * kSide + c;
      if (c + 1 < kSide) m.rows[i][i + 1] = m.rows[i + 1][i] = 1000;
      if (r + 1 < kSide) m.rows[i][i + kSide] = m.rows[i + kSide][i] = 1000;
    }
  return m;
}

// Everyone talks to everyone a little, and heavily inside each group of
// processes with equal i mod 64.
Matrix strided_all_to_all() {
  Matrix m;
  for (int i = 0; i < kProcesses; ++i)
    for (int j = 0; j < kProcesses; ++j)
      if (i != j) m.rows[i][j] = i % kHosts == j % kHosts ? 1000 : 1;
  return m;
}

Matrix &timed_matrix() {
  static Matrix m = stencil();
  return m;
}

void free_placements(quenzascotch_placement_t *placements, int n) {
  for (int i = 0; i < n; ++i) std::free(placements[i].hostname);
  std::free(placements);
}

void mapping(benchmark::State &state) {
  for (auto _ : state) {
    SCOTCH_randomReset();
    quenzascotch_placement_t *placements = nullptr;
    if (quenzascotch_get_mapping_from_comm_matrix(timed_matrix().data(), kProcesses, &placements) !=
        0) {
      state.SkipWithError("mapping failed");
      break;
    }
    state.PauseTiming();
    free_placements(placements, kProcesses);
    state.ResumeTiming();
  }
}

// The same graph, target and strategy as the library's, made before the
// clock starts.
void graph_map(benchmark::State &state) {
  quenzascotch::MappingTarget target;
  if (target.build() != 0) {
    state.SkipWithError("target failed");
    return;
  }
  SCOTCH_Graph graph;
  if (quenzascotch_build_comm_graph(timed_matrix().data(), kProcesses, &graph,
                                    target.largest_distance()) != 0) {
    state.SkipWithError("graph failed");
    return;
  }
  SCOTCH_Strat strategy;
  SCOTCH_stratInit(&strategy);
  SCOTCH_stratGraphMapBuild(&strategy, SCOTCH_STRATQUALITY, kProcesses, 0.01);
  std::vector<SCOTCH_Num> parts(kProcesses);
  for (auto _ : state) {
    SCOTCH_randomReset();
    if (SCOTCH_graphMap(&graph, target.subarch(), &strategy, parts.data()) != 0)
      state.SkipWithError("SCOTCH_graphMap failed");
  }
  SCOTCH_stratExit(&strategy);
  quenzascotch_free_comm_graph(&graph);
}

// The two things the library makes before it maps, each alone.
void graph_build(benchmark::State &state) {
  quenzascotch::MappingTarget target;
  if (target.build() != 0) {
    state.SkipWithError("target failed");
    return;
  }
  for (auto _ : state) {
    SCOTCH_Graph graph;
    if (quenzascotch_build_comm_graph(timed_matrix().data(), kProcesses, &graph,
                                      target.largest_distance()) != 0) {
      state.SkipWithError("graph failed");
      break;
    }
    quenzascotch_free_comm_graph(&graph);
  }
}

void target_build(benchmark::State &state) {
  for (auto _ : state) {
    SCOTCH_Arch arch, subarch;
    if (quenzascotch_build_current_arch(&arch, &subarch) != 0) {
      state.SkipWithError("target failed");
      break;
    }
    SCOTCH_archExit(&subarch);
    SCOTCH_archExit(&arch);
  }
}

// Distances between the slots of the current allocation: the sum of the link
// costs that the path between their leaves crosses in the architecture's tree.
class SlotDistance {
 public:
  bool load() {
    std::unique_ptr<quenza_arch_t, int (*)(quenza_arch_t *)> arch(quenza_arch_construct(),
                                                                  quenza_arch_destruct);
    if (quenza_arch_build(arch.get(), 1) != 0 || quenza_arch_set_current_resources(arch.get()) != 0)
      return false;
    degrees_ = arch->tree->degrees;
    cost_ = arch->tree->cost;
    for (std::size_t leaf = 0; leaf < arch->leaf_table.size(); ++leaf) {
      const quenza_arch_node_slot_t &slot = arch->leaf_table[leaf];
      if (slot.node && slot.node->name) leaf_of_[{slot.node->name, slot.slot}] = int(leaf);
    }
    return true;
  }

  int leaf(const std::string &host, int slot) const {
    auto it = leaf_of_.find({host, slot});
    return it == leaf_of_.end() ? -1 : it->second;
  }

  // Up from both leaves to the level where they meet, and the link of every
  // level below it crossed twice.
  double between(int a, int b) const {
    double cost = 0;
    for (int level = int(degrees_.size()) - 1; level >= 0 && a != b; --level) {
      cost += 2.0 * cost_[level];
      a /= degrees_[level];
      b /= degrees_[level];
    }
    return cost;
  }

 private:
  std::vector<int32_t> degrees_, cost_;
  std::map<std::pair<std::string, int>, int> leaf_of_;
};

double communication_cost(const Matrix &m, const std::vector<int> &leaves, const SlotDistance &d) {
  double cost = 0;
  for (int i = 0; i < kProcesses; ++i)
    for (int j = 0; j < kProcesses; ++j)
      if (m.rows[i][j] != 0) cost += m.rows[i][j] * d.between(leaves[i], leaves[j]);
  return cost;
}

// Process i on the i-th slot of the current-slots file: host i / 16, PU i % 16.
std::vector<int> block_leaves(const SlotDistance &d) {
  std::vector<int> leaves;
  for (int i = 0; i < kProcesses; ++i)
    leaves.push_back(d.leaf(qb::host_name(i / kSlots), i % kSlots));
  return leaves;
}

// The cost of the library's placement and of the block placement; 0 and 0
// when either cannot be had.
std::pair<double, double> mapping_and_block_cost(Matrix m, const SlotDistance &d) {
  SCOTCH_randomReset();
  quenzascotch_placement_t *placements = nullptr;
  if (quenzascotch_get_mapping_from_comm_matrix(m.data(), kProcesses, &placements) != 0)
    return {0, 0};
  std::vector<int> mapped;
  for (int i = 0; i < kProcesses; ++i)
    mapped.push_back(d.leaf(placements[i].hostname, placements[i].os_idx));
  free_placements(placements, kProcesses);
  return {communication_cost(m, mapped, d), communication_cost(m, block_leaves(d), d)};
}

// 64 hosts of one kind with 16 PUs, sixteen to a leaf switch; the current
// allocation holds all of them.
bool write_fabric(const std::string &dir) {
  try {
    qb::FabricShape shape = qb::fat_tree(kHosts, 16);
    shape.kinds = {"pack:2 core:4 pu:2"};
    std::string path = qb::write_fabric(dir, shape, true);
    qb::write_current_slots(dir + "/current-slots.txt", kHosts, kSlots, 1);
    setenv("QUENZA_TOPOFILE", path.c_str(), 1);
    setenv("QUENZA_PARTITION", "batch", 1);
    setenv("QUENZA_CURRENTSLOTS", (dir + "/current-slots.txt").c_str(), 1);
    return true;
  } catch (const std::exception &error) {
    std::fprintf(stderr, "cannot write the fabric: %s\n", error.what());
    return false;
  }
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  bool header = argc > 1 && std::strcmp(argv[1], "--header") == 0;
  int table_fd = qb::silence_stdout();
  char name[] = "/tmp/quenza-mapping-XXXXXX";
  if (!mkdtemp(name)) return 1;
  std::string dir = name;
  if (!write_fabric(dir)) return 1;
  qb::configure(benchmark::RegisterBenchmark("mapping", mapping));
  qb::configure(benchmark::RegisterBenchmark("graph_map", graph_map));
  qb::configure(benchmark::RegisterBenchmark("graph_build", graph_build));
  qb::configure(benchmark::RegisterBenchmark("target_build", target_build));
  qb::TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  qb::Table table;
  table.timed(reporter, "mapping, 1024 on 64 x 16 (floor: SCOTCH_graphMap)", "mapping", "graph_map",
              1.2);
  SlotDistance distance;
  if (distance.load()) {
    auto [mapped, block] = mapping_and_block_cost(stencil(), distance);
    table.ratio("mapping cost, stencil 32 x 32 (floor: block)", mapped, block, "", 0.7);
    std::tie(mapped, block) = mapping_and_block_cost(strided_all_to_all(), distance);
    table.ratio("mapping cost, strided all-to-all (floor: block)", mapped, block, "", 0.7);
  } else {
    std::fprintf(stderr, "cannot build the architecture for the costs\n");
  }
  table.print(table_fd, header);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  benchmark::Shutdown();
  return 0;
}
