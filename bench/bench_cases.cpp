// The benchmark cases: topology construct and its steps, their floors, twin
// merging at two sizes, the drawing and its floor, the architecture build.
#include <hwloc.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_fixture.h"
#include "fabric_generator.h"
#include "floor_reader.h"
#include "fresh_process.h"
#include "quenza.h"
#include "topology_reader.h"

namespace quenza::bench {
namespace {

// Each run starts on a heap like a fresh process's: what the last run freed
// is given back before the clock starts again, so that glibc's consolidation
// of it is not charged to the next run.
struct TopologyDeleter {
  void operator()(quenza_topology_t *t) const {
    quenza_topology_destruct(t);
    malloc_trim(0);
  }
};
using Topology = std::unique_ptr<quenza_topology_t, TopologyDeleter>;

// The reader's records alone: not paired, not merged.
Topology read_records(const std::string &path, benchmark::State &state) {
  FILE *file = std::fopen(path.c_str(), "r");
  if (!file) {
    state.SkipWithError("cannot open the fabric");
    return nullptr;
  }
  Topology topology(read_topology_records(file, path.c_str()));
  std::fclose(file);
  if (!topology) state.SkipWithError("the fabric cannot be read");
  return topology;
}

void construct(benchmark::State &state) {
  for (auto _ : state) {
    Topology topology(quenza_topology_construct(strdup(fixture().large.c_str())));
    state.PauseTiming();
    if (!topology) state.SkipWithError("construct failed");
    topology.reset();
    state.ResumeTiming();
  }
}

void read_alone(benchmark::State &state) {
  for (auto _ : state) {
    Topology topology = read_records(fixture().large, state);
    state.PauseTiming();
    topology.reset();
    state.ResumeTiming();
  }
}

// Times `step` alone on the records of `path`, read (and, with `paired`,
// paired) before the clock starts.
void time_step(benchmark::State &state, const std::string &path, bool paired,
               int (*step)(quenza_topology_t *), const char *failure) {
  for (auto _ : state) {
    state.PauseTiming();
    Topology topology = read_records(path, state);
    if (!topology) break;
    if (paired && quenza_topology_find_reverse_edges(topology.get()) != 0) {
      state.SkipWithError("the fabric cannot be paired");
      break;
    }
    state.ResumeTiming();
    int result = step(topology.get());
    state.PauseTiming();
    if (result != 0) state.SkipWithError(failure);
    topology.reset();
    state.ResumeTiming();
  }
}

void pairing_alone(benchmark::State &state) {
  time_step(state, fixture().large, false, quenza_topology_find_reverse_edges, "pairing failed");
}

void merge(benchmark::State &state, const std::string &path) {
  time_step(state, path, true, quenza_topology_merge_similar_nodes, "merging failed");
}

void merging_alone(benchmark::State &state) { merge(state, fixture().large); }
void merging_heavy_1x(benchmark::State &state) { merge(state, fixture().heavy_1x); }
void merging_heavy_16x(benchmark::State &state) { merge(state, fixture().heavy_16x); }

void parse_and_store(benchmark::State &state) {
  for (auto _ : state) {
    FlatTopology flat;
    if (!read_flat(fixture().large, flat)) state.SkipWithError("floor pass failed");
    state.PauseTiming();
    flat = FlatTopology();
    malloc_trim(0);
    state.ResumeTiming();
  }
}

// One read per run in a process started for it, as a program that reads the
// fabric once does: the heap grows from nothing and every page it touches
// faults in for the first time. The process times the read itself, so its
// start and end are not counted.
void read_fresh_process(benchmark::State &state, const char *mode, bool huge_pages) {
  for (auto _ : state) {
    FreshRead run;
    if (!read_fresh(mode, fixture().large, huge_pages, run)) {
      state.SkipWithError("the fresh process failed");
      break;
    }
    state.SetIterationTime(run.ms / 1000);
  }
}

void construct_fresh(benchmark::State &state) {
  read_fresh_process(state, "construct", false);
}
void parse_and_store_fresh(benchmark::State &state) {
  read_fresh_process(state, "parse_and_store", false);
}
void construct_fresh_huge(benchmark::State &state) {
  read_fresh_process(state, "construct", true);
}
void parse_and_store_fresh_huge(benchmark::State &state) {
  read_fresh_process(state, "parse_and_store", true);
}

void read_and_split_alone(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(read_and_split(fixture().large));
}

void draw(benchmark::State &state) {
  std::string dir = std::filesystem::path(fixture().large).parent_path();
  for (auto _ : state)
    if (run_program({QUENZA_DRAW, dir}) != 0) state.SkipWithError("quenza_draw failed");
  std::error_code ignored;
  fixture().document_bytes = std::filesystem::file_size(dir + "/fabric-draw.json", ignored);
}

// The hwloc calls that the hardware loader makes for the hosts of `flat`:
// each host's diff file for its reference name, each reference loaded once.
bool load_hardware(const FlatTopology &flat, const std::string &hw) {
  std::vector<std::string> names;
  std::vector<hwloc_topology_t> loaded;
  bool ok = true;
  for (const FlatTopology::Node &node : flat.nodes) {
    if (node.hostname.size == 0) continue;
    std::string host(flat.texts, node.hostname.at, node.hostname.size);
    hwloc_topology_diff_t diff = nullptr;
    char *refname = nullptr;
    if (hwloc_topology_diff_load_xml((hw + "/" + host + ".diff.xml").c_str(), &diff, &refname) != 0)
      return false;
    hwloc_topology_diff_destroy(diff);
    std::string name = refname;
    std::free(refname);
    bool known = false;
    for (const std::string &n : names) known = known || n == name;
    if (known) continue;
    names.push_back(name);
    hwloc_topology_t topology = nullptr;
    hwloc_topology_init(&topology);
    hwloc_topology_set_flags(topology, HWLOC_TOPOLOGY_FLAG_INCLUDE_DISALLOWED);
    ok = ok && hwloc_topology_set_xml(topology, (hw + "/" + name).c_str()) == 0 &&
         hwloc_topology_set_all_types_filter(topology, HWLOC_TYPE_FILTER_KEEP_STRUCTURE) == 0 &&
         hwloc_topology_set_io_types_filter(topology, HWLOC_TYPE_FILTER_KEEP_NONE) == 0 &&
         hwloc_topology_load(topology) == 0;
    loaded.push_back(topology);
  }
  for (hwloc_topology_t topology : loaded) hwloc_topology_destroy(topology);
  return ok;
}

bool write_bytes(const std::string &path, std::size_t bytes) {
  FILE *out = std::fopen(path.c_str(), "w");
  if (!out) return false;
  std::string block(1 << 16, 'x');
  for (std::size_t left = bytes; left > 0;) {
    std::size_t n = std::min(left, block.size());
    std::fwrite(block.data(), 1, n, out);
    left -= n;
  }
  return std::fclose(out) == 0;
}

// Runs after the drawing, which measured the size of its document.
void draw_floor(benchmark::State &state) {
  std::string dir = std::filesystem::path(fixture().large).parent_path();
  for (auto _ : state) {
    FlatTopology flat;
    if (!read_flat(fixture().large, flat) || !load_hardware(flat, dir + "/hw") ||
        !write_bytes(fixture().dir + "/floor-document.json", fixture().document_bytes))
      state.SkipWithError("drawing floor failed");
  }
}

void arch_build(benchmark::State &state, bool current) {
  setenv("QUENZA_TOPOFILE", fixture().large.c_str(), 1);
  setenv("QUENZA_PARTITION", "batch", 1);
  setenv("QUENZA_CURRENTSLOTS", fixture().slots.c_str(), 1);
  for (auto _ : state) {
    quenza_arch_t *arch = quenza_arch_construct();
    int result = quenza_arch_build(arch, 1);
    if (result == 0)
      result = current ? quenza_arch_set_current_resources(arch)
                       : quenza_arch_set_global_resources(arch);
    state.PauseTiming();
    if (result != 0) state.SkipWithError("architecture build failed");
    quenza_arch_destruct(arch);
    malloc_trim(0);
    state.ResumeTiming();
  }
}

void arch_current(benchmark::State &state) { arch_build(state, true); }
void arch_global(benchmark::State &state) { arch_build(state, false); }

}  // namespace

std::vector<Case> cases() {
  // The switch-heavy fabrics first, on a heap that no large fabric has
  // spread out yet, as in a process that reads one of them.
  return {
      {"merging_heavy_1x", merging_heavy_1x},
      {"merging_heavy_16x", merging_heavy_16x},
      {"construct", construct},
      {"read", read_alone},
      {"pairing", pairing_alone},
      {"merging", merging_alone},
      {"parse_and_store", parse_and_store},
      {"construct_fresh", construct_fresh, true},
      {"parse_and_store_fresh", parse_and_store_fresh, true},
      {"construct_fresh_huge", construct_fresh_huge, true},
      {"parse_and_store_fresh_huge", parse_and_store_fresh_huge, true},
      {"read_and_split", read_and_split_alone},
      {"draw", draw},
      {"draw_floor", draw_floor},
      {"arch_current", arch_current},
      {"arch_global", arch_global},
  };
}

}  // namespace quenza::bench
