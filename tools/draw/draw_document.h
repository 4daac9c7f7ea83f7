// The JSON drawing document of one topology: its nodes (virtual nodes and
// their members included), edges, physical links, paths, partition names and
// hardware-topology names, on one line.
//
//   {"type":"tree","nodes":[...],"edges":[...],"links":[...],"paths":[...],
//    "partitions":[...],"hwloctopos":[...]}
//
// In "nodes" a virtual node's members come before it (with "merged" 1); in
// "edges" a node's members' edges come before its own, and an edge's
// sub-edges before it. "topo" and "part" are indexes into "hwloctopos" and
// "partitions". Numbers from floats carry six decimals (56.000000).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "quenza.h"

namespace quenza::draw {

// Builds the whole document in memory, then prints it to `out` (no newline).
// 0, or -1 when a write fails (errno says why).
int draw_write_document(const quenza_topology_t &topology, std::FILE *out);

// A description written between single quotes loses its first and last
// characters (whatever the last one is); any other is kept as it is.
std::string_view draw_strip_quotes(std::string_view description);

}  // namespace quenza::draw
