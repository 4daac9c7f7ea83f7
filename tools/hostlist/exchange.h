// The exchange between the ranks: every rank tells rank 0 its host and PU,
// and rank 0 tells each whether it is the first of its host, which makes it
// the one to export that host's hardware topology.
#pragma once

#include "local_discovery.h"

namespace quenza::hostlist {

// Rank r > 0: sends its name length (with the NUL) and PU index, then its
// name, and returns rank 0's reply: 1 for the first rank of a host, else 0.
int report_to_root(const LocalDiscovery &self);

// Rank 0: opens `output` (aborting the job with code 2 when it cannot), takes
// every other rank's report in rank order, answers each, and writes the
// current-slots file. Returns rank 0's own export flag, always 1.
int serve_ranks(const char *output, const LocalDiscovery &self, int size);

}  // namespace quenza::hostlist
