/* Maps the processes of a communication matrix onto the slots of the
 * current allocation and prints where each one should go.
 *
 *   QUENZA_TOPOFILE=... QUENZA_PARTITION=... QUENZA_CURRENTSLOTS=... \
 *     map_example MATRIX
 *
 * One line per process: the process (the matrix row), then the rank now on
 * the slot chosen for it, that slot's host and its processing unit. */
#include <scotch.h>
#include <stdio.h>
#include <stdlib.h>

#include "quenzascotch.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "Usage: %s <communication matrix file>\n", argv[0]);
    return 1;
  }
  /* The same input then gives the same mapping on every run. */
  SCOTCH_randomReset();
  int n = 0;
  quenzascotch_placement_t *placements = NULL;
  int result = quenzascotch_get_mapping_from_comm_file(argv[1], &n, &placements);
  if (result != 0) {
    fprintf(stderr, "%s: no mapping for %s (%d)\n", argv[0], argv[1], result);
    return 1;
  }
  for (int i = 0; i < n; i++) {
    printf("process %d: rank %d, host %s, PU %d\n", i, placements[i].rank, placements[i].hostname,
           placements[i].os_idx);
    free(placements[i].hostname);
  }
  free(placements);
  return 0;
}
