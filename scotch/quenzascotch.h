/* quenzascotch: process placement with SCOTCH on a quenza architecture.
 *
 * The library hands the architecture of one partition to SCOTCH as a
 * tree-leaf target whose leaves are the processing units (slots) of the
 * partition's hosts, and maps the processes of a communication matrix onto
 * the slots of the current allocation.
 *
 * Environment. Every call builds the architecture afresh from
 * QUENZA_TOPOFILE (the topology file) and QUENZA_PARTITION (the partition);
 * the current architecture and the mappings also read QUENZA_CURRENTSLOTS
 * (the current-slots file). Nothing is kept between calls.
 *
 * SCOTCH. The library names no SCOTCH library among those it needs: the
 * program that loads it links SCOTCH (with 32-bit integers, SCOTCH_Num of 4
 * bytes; a wider SCOTCH is refused at run time) and supplies its functions.
 *
 * Conventions.
 * - Every function returns an int: 0 on success, non-zero on failure, after
 *   one or more lines on standard error.
 * - SCOTCH objects passed in are storage provided by the caller. The library
 *   initialises and fills them; from then on the caller releases them with
 *   SCOTCH_archExit (a sub-architecture before its architecture).
 * - Results handed out come from malloc/strdup and become the caller's, who
 *   releases them with free(). Out-parameters are written on success only,
 *   unless a function says otherwise.
 * - Calls run in the calling thread; use one thread at a time.
 */
#ifndef QUENZASCOTCH_H
#define QUENZASCOTCH_H

#include <scotch.h>
#include <stdint.h>

#define QUENZASCOTCH_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Where one process is placed: a slot of the current allocation. */
typedef struct quenzascotch_placement_t {
  int32_t rank;   /* the rank that the current-slots file gives for the slot */
  char *hostname; /* the slot's host; the caller frees it */
  int32_t os_idx; /* the slot's processing unit (hwloc OS index) */
} quenzascotch_placement_t;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUENZASCOTCH_H */
