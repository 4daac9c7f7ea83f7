// Mapping a communication graph onto the current slots.
#pragma once

#include <scotch.h>

#include "quenzascotch.h"
#include "target_arch.h"

// Maps the built `graph` onto the sub-architecture of `target` (built),
// releases the target's SCOTCH objects, and fills *placements with one record
// per vertex. 0 on success; otherwise the code of the failing step, with
// *placements left alone.
int quenzascotch_get_mapping_from_graph(SCOTCH_Graph *graph, quenzascotch::MappingTarget &target,
                                        quenzascotch_placement_t **placements);
