/* The library as a C program sees it: the header compiles as C, and a
 * program linking the library and SCOTCH builds both architectures and maps
 * a matrix. Runs on the example cluster named by the environment. */
#include <scotch.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quenzascotch.h"

enum { kProcesses = 16, kCurrentSlots = 16 };

static int failures = 0;

static void check(int ok, const char *what) {
  if (ok) return;
  fprintf(stderr, "FAILED: %s\n", what);
  failures++;
}

static void architectures(void) {
  SCOTCH_Arch global, arch, subarch;
  check(quenzascotch_build_global_arch(&global) == 0, "global architecture");
  check(quenzascotch_build_current_arch(&arch, &subarch) == 0, "current architecture");
  if (failures) return;
  check(SCOTCH_archSize(&arch) == SCOTCH_archSize(&global), "one tree for global and current");
  check(SCOTCH_archSize(&subarch) == kCurrentSlots, "one leaf per current slot");
  SCOTCH_archExit(&subarch);
  SCOTCH_archExit(&arch);
  SCOTCH_archExit(&global);
}

/* Processes talk most inside their group of four. */
static void mapping(void) {
  double values[kProcesses][kProcesses];
  double *rows[kProcesses];
  for (int i = 0; i < kProcesses; i++) {
    rows[i] = values[i];
    for (int j = 0; j < kProcesses; j++) values[i][j] = i == j ? 0 : i / 4 == j / 4 ? 50 : 1;
  }
  quenzascotch_placement_t *placements = NULL;
  SCOTCH_randomReset();
  check(quenzascotch_get_mapping_from_comm_matrix(rows, kProcesses, &placements) == 0, "mapping");
  if (!placements) return;
  int rank_seen[kProcesses] = {0};
  for (int i = 0; i < kProcesses; i++) {
    int rank = placements[i].rank;
    check(rank >= 0 && rank < kProcesses && !rank_seen[rank]++, "one process per current rank");
    check(strcmp(placements[i].hostname, placements[i / 4 * 4].hostname) == 0,
          "a group on one host");
  }
  for (int i = 0; i < kProcesses; i++) free(placements[i].hostname);
  free(placements);
}

int main(void) {
  architectures();
  mapping();
  printf("%s\n", failures ? "C interface: FAILED" : "C interface: passed");
  return failures ? 1 : 0;
}
