// The topology reader's entry point for text that is not a file on disk.
#pragma once

#include <cstdio>

#include "quenza.h"

namespace quenza {

// Reads a topology from `stream` exactly as quenza_topology_construct reads a
// file (pairing its edges and merging twin switches), for tests and fuzzers
// that feed text from memory (fmemopen). `path` names the text in messages and
// anchors a relative hardware directory, which must exist. On success the
// topology takes `path` (it must come from malloc); on failure the result is
// NULL after a line on standard error, and `path` stays the caller's. The
// stream is left open. Out of memory ends the process with exit(-1), after a
// line on standard error.
quenza_topology_t *read_topology(FILE *stream, char *path) noexcept;

// The reading alone, without pairing or merging, for the benchmarks that time
// each step on its own: the records as the file gives them, edges sorted by
// destination, the path not taken. NULL after a message when the text is
// broken.
quenza_topology_t *read_topology_records(FILE *stream, const char *path) noexcept;

}  // namespace quenza
