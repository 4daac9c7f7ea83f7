// Rank 0's record of the job: the ranks of each host and the processing unit
// each of them is bound to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "keyed_table.h"

namespace quenza::hostlist {

struct host_entry_t {
  std::string name;
  std::vector<int32_t> pu_indexes;
  std::vector<int32_t> ranks;  // parallel to pu_indexes, increasing
};

// Hosts in the order of their lowest rank, told apart by their exact name.
class HostTable {
 public:
  // Adds `rank` on `name`, bound to `pu_index`. Ranks come in increasing
  // order. True when `name` was new: that rank is the first of its host.
  bool enter(const std::string &name, int pu_index, int rank);

  // Writes the table as a current-slots file: the host count, the names, the
  // per-host counts, then each host's (PU index, rank) pairs, one blank
  // between tokens and no line end at all.
  void write_current_slots(std::FILE *out) const;

 private:
  KeyedTable<std::string, std::unique_ptr<host_entry_t>> hosts_;
};

}  // namespace quenza::hostlist
