// Fabrics built in memory for the architecture's tests, on top of Fabric.
#pragma once

#include <string>
#include <vector>

#include "test_fabric.h"

namespace quenza::test {

// A host (its host name its id) or a switch, in `partitions`.
void host(Fabric &fabric, const std::string &id, std::vector<int32_t> partitions = {0});
void sw(Fabric &fabric, const std::string &id, std::vector<int32_t> partitions = {0});

// Appends to `from`'s edge table one edge to each of `to`, in order, each in
// `partitions`.
void edges(Fabric &fabric, const std::string &from, const std::vector<std::string> &to,
           std::vector<int32_t> partitions = {0});

// Hosts h1, h2 on switch S1 and h3, h4, h5 on S2, both switches on T; every
// node and edge in partition 0 of the partitions "p" and "q". Its switch tree
// has degrees 2, 3 and puts the hosts h1, h2, h5, h4, h3 on leaves 0, 1, 3,
// 4, 5.
void worked_example(Fabric &fabric);

}  // namespace quenza::test
