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
 * - Every function returns an int: 0 on success, non-zero on failure, as a
 *   rule after one or more lines on standard error (the core library's own
 *   failures keep their own lines, and some have none).
 * - SCOTCH objects passed in are storage provided by the caller. On success
 *   the library has initialised and filled them, and the caller releases
 *   them with SCOTCH_archExit (a sub-architecture before its architecture).
 *   On failure nothing in them is left to release: do not call
 *   SCOTCH_archExit on them then.
 * - A null pointer argument, or a null row of the matrix, gives -1 after
 *   one line on standard error naming the function and the argument
 *   ("Error: quenzascotch_build_current_arch: subarch is NULL"), before any
 *   work: nothing is read, written or left to release.
 * - Results handed out come from malloc/strdup and become the caller's, who
 *   releases them with free(). Out-parameters are written on success only,
 *   unless a function says otherwise.
 * - Calls run in the calling thread; use one thread at a time. SCOTCH's
 *   random state carries over from one mapping to the next within a
 *   process; call SCOTCH_randomReset() first for repeatable mappings.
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

/* Fills `arch` with the tree-leaf architecture of every slot of every host
 * of the partition: the switch tree with each host's tree of processing
 * units below it. Leaves of the switch tree that no host fills are leaves
 * here too. Reads no current-slots file. */
QUENZASCOTCH_EXPORT int quenzascotch_build_global_arch(SCOTCH_Arch *arch);

/* Fills `arch` as above (built from the hosts of the current-slots file) and
 * `subarch` with its sub-architecture over the current slots: the leaves of
 * the current slots in ascending leaf order, each leaf once even when
 * several ranks share a slot. A single current slot gets an architecture of
 * one terminal instead, on which SCOTCH maps every process to terminal 0. */
QUENZASCOTCH_EXPORT int quenzascotch_build_current_arch(SCOTCH_Arch *arch, SCOTCH_Arch *subarch);

/* Maps the n processes of `comm_mat` (n row pointers to n doubles each, only
 * read: entry [i][j] is how much process i sends to process j) onto the
 * current slots. On success *placements receives n records, record i for
 * process i; several records may name the same slot when there are more
 * processes than slots. The caller frees every hostname, then the array.
 * *placements is left alone on failure. */
QUENZASCOTCH_EXPORT int quenzascotch_get_mapping_from_comm_matrix(
    double **comm_mat, int n, quenzascotch_placement_t **placements);

/* The same for the communication-matrix file at `path` (one row per line,
 * values separated by single blanks). When the file cannot be read, returns
 * -1 and leaves both out-parameters alone; once it is read, *n receives the
 * number of processes even if the mapping then fails. */
QUENZASCOTCH_EXPORT int quenzascotch_get_mapping_from_comm_file(
    const char *path, int *n, quenzascotch_placement_t **placements);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUENZASCOTCH_H */
