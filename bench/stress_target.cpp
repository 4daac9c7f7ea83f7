/*
 * Makes the load stress's targets, from the library's current-slot architecture or from a bare
 * SCOTCH tree-leaf. Each maker fills the architectures, sets the has_ flags for those it holds,
 * and passes measure() the host of every terminal. measure() checks SCOTCH's terminal count
 * against that list, then fills the host tables and the full distance matrix that the accessors
 * read.
 */
#include "stress_target.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "quenza.h"
#include "quenzascotch.h"
#include "target_arch.h"

namespace quenza::bench {

StressTarget::~StressTarget() {
  if (has_subarch) SCOTCH_archExit(&subarch);
  if (has_arch) SCOTCH_archExit(&arch);
}

bool StressTarget::measure(std::vector<int> host_of_terminal) {
  host_of_ = std::move(host_of_terminal);
  const int n = terminals();
  if (SCOTCH_archSize(mapped()) != n) {
    std::fprintf(stderr, "%s: SCOTCH counts %d terminals, the hosts %d\n", name.c_str(),
                 int(SCOTCH_archSize(mapped())), n);
    return false;
  }
  // The host count is the largest host number plus one: host_of {0, 0, 2} gives 3 hosts, and host
  // 1 gets an empty list.
  hosts_ = n == 0 ? 0 : *std::max_element(host_of_.begin(), host_of_.end()) + 1;
  terminals_of_.assign(hosts_, {});
  // Terminals are visited in ascending order, so each host's list comes out ascending.
  for (int t = 0; t < n; ++t) terminals_of_[host_of_[t]].push_back(t);

  std::vector<SCOTCH_ArchDom> domains(n);
  for (int t = 0; t < n; ++t)
    if (SCOTCH_archDomTerm(mapped(), &domains[t], t) != 0) {
      std::fprintf(stderr, "%s: SCOTCH has no terminal %d\n", name.c_str(), t);
      return false;
    }
  // Row-major n x n: the distance from a to b is at a * n + b, so with 4 terminals the pair (2, 3)
  // is cell 11.
  distance_.assign(std::size_t(n) * n, 0);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      int64_t d = SCOTCH_archDomDist(mapped(), &domains[a], &domains[b]);
      distance_[std::size_t(a) * n + b] = d;
      max_distance_ = std::max(max_distance_, d);
    }

  SCOTCH_ArchDom root, halves[2];
  // When SCOTCH cannot give the first domain or split it, the top split distance keeps its earlier
  // value.
  if (SCOTCH_archDomFrst(mapped(), &root) == 0 &&
      SCOTCH_archDomBipart(mapped(), &root, &halves[0], &halves[1]) == 0)
    top_split_distance_ = SCOTCH_archDomDist(mapped(), &halves[0], &halves[1]);
  return true;
}

namespace {

// Degrees {4, 16} and costs {10, 1} give "degrees 4 16, link costs 10 1".
std::string levels_text(const std::vector<int32_t> &degrees, const std::vector<int32_t> &costs) {
  std::string text = "degrees";
  for (int32_t d : degrees) text.append(" ").append(std::to_string(d));
  text += ", link costs";
  for (int32_t c : costs) text.append(" ").append(std::to_string(c));
  return text;
}

}  // namespace

std::unique_ptr<StressTarget> library_target(const std::string &name, const std::string &topofile,
                                             const std::string &current_slots) {
  setenv("QUENZA_TOPOFILE", topofile.c_str(), 1);
  setenv("QUENZA_PARTITION", "batch", 1);
  setenv("QUENZA_CURRENTSLOTS", current_slots.c_str(), 1);
  auto target = std::make_unique<StressTarget>();
  target->name = name;
  // The flags are still false here, so dropping the target exits nothing.
  if (quenzascotch_build_current_arch(&target->arch, &target->subarch) != 0) {
    std::fprintf(stderr, "%s: the library cannot build its target\n", name.c_str());
    return nullptr;
  }
  target->has_arch = target->has_subarch = true;
  // The same build once more, keeping its record: the record knows the host
  // of every current leaf.
  quenzascotch::ArchRecord record(quenza_arch_construct());
  SCOTCH_Arch arch, subarch;
  // A failure from here on comes after the flags are set, so the discarded target's destructor
  // exits both architectures; this second pair is released at once, since only the record is
  // wanted.
  if (quenzascotch_build_arch(&arch, &subarch, record.get()) != 0) {
    std::fprintf(stderr, "%s: the library cannot build its target twice\n", name.c_str());
    return nullptr;
  }
  SCOTCH_archExit(&subarch);
  SCOTCH_archExit(&arch);
  target->description = levels_text(record->tree->degrees, record->tree->cost);

  // Part k of a mapping is the k-th current leaf, ascending.
  std::map<const quenza_arch_node_t *, int> host_numbers;
  std::vector<int> host_of;
  for (int32_t leaf : record->current_leaves) {
    const quenza_arch_node_t *host = record->leaf_table[leaf].node;
    // A host gets the next number when it is first seen along the current leaves, so leaves on
    // hosts A, A, B, A become 0, 0, 1, 0.
    auto [it, added] = host_numbers.emplace(host, int(host_numbers.size()));
    host_of.push_back(it->second);
  }
  if (!target->measure(std::move(host_of))) return nullptr;
  return target;
}

std::unique_ptr<StressTarget> tleaf_target(const std::string &name, std::vector<int32_t> degrees,
                                           std::vector<int32_t> costs, int slot_levels) {
  auto target = std::make_unique<StressTarget>();
  target->name = name;
  target->description = levels_text(degrees, costs);
  SCOTCH_archInit(&target->arch);
  if (SCOTCH_archTleaf(&target->arch, SCOTCH_Num(degrees.size()), degrees.data(), costs.data()) !=
      0) {
    SCOTCH_archExit(&target->arch);
    std::fprintf(stderr, "%s: SCOTCH_archTleaf failed\n", name.c_str());
    return nullptr;
  }
  target->has_arch = true;
  // terminals is the product of all degrees, and per_host the product of the lowest slot_levels
  // ones: degrees {4, 2, 16} with slot_levels 1 give 128 terminals and 16 per host, so terminal t
  // is on host t / 16, 8 hosts in all.
  int terminals = 1, per_host = 1;
  for (std::size_t level = 0; level < degrees.size(); ++level) {
    terminals *= degrees[level];
    if (level + slot_levels >= degrees.size()) per_host *= degrees[level];
  }
  std::vector<int> host_of(terminals);
  for (int t = 0; t < terminals; ++t) host_of[t] = t / per_host;
  if (!target->measure(std::move(host_of))) return nullptr;
  return target;
}

}  // namespace quenza::bench
