/* procinfo: the processes of the local Linux machine, as /proc and hwloc see them.
 *
 * For one process these functions read its name (the program as it was
 * invoked, or its short name), its real user id and its threads with their
 * names from /proc, and take its CPU binding, or the CPUs where it last ran,
 * from hwloc. Every binding is intersected with a reference CPU set that
 * stands for the whole machine (usually the topology's CPU set): a process or
 * thread is "bound" when that intersection differs from the reference set. A
 * process can further be annotated with its MPI rank, one variable of its
 * environment, or the first line that a command prints about it.
 *
 * Conventions.
 * - Ownership. A `struct hwloc_ps_process_info` belongs to its caller, who
 *   prepares it before a read: `pid` set, `uid` -1, `cpuset` and `threads`
 *   NULL, both counts 0. The read fills it with owned memory (the process's
 *   and the threads' bitmaps, the thread array); `hwloc_ps_free_process`
 *   releases that memory and leaves the record prepared-empty again, but
 *   never frees the record itself. Call it after every read, whatever the
 *   result: a read that fails late keeps the thread records it made.
 * - Results. Functions that can fail return 0 on success and -1 on failure.
 *   No function writes a message. A process that ends while it is read makes
 *   the read fail; that is ordinary, not an error to report.
 * - Threads. The functions keep no shared state; the only child process they
 *   start is the annotation command, which `hwloc_ps_pidcmd` waits for.
 * - Visibility. The functions are for code linked together with this object;
 *   a shared library that contains them does not export them.
 */
#ifndef QUENZA_PROCINFO_H
#define QUENZA_PROCINFO_H

#include <hwloc.h>
#include <stdint.h>

#define PROCINFO_API __attribute__((visibility("hidden")))

#ifdef __cplusplus
extern "C" {
#endif

/* One thread of a process. */
struct hwloc_ps_thread_info {
  int64_t tid;
  /* The thread's binding (or last location) within the reference set; NULL
   * when it could not be read or holds none of the reference set's CPUs. */
  hwloc_bitmap_t cpuset;
  int32_t is_bound; /* 1 when `cpuset` differs from the reference set */
  char name[16];    /* short name, empty when unreadable */
};

/* One process. */
struct hwloc_ps_process_info {
  int64_t pid; /* set by the caller before a read */
  /* The first command-line string (at most 63 bytes), or the short name with
   * HWLOC_PS_SHORT_NAME. */
  char name[64];
  char annotation[1024]; /* set by hwloc_ps_pidcmd; emptied by every read */
  /* The binding (or last location) within the reference set; set only by a
   * successful read. */
  hwloc_bitmap_t cpuset;
  int64_t uid;                /* real user id; -1 when not read */
  int32_t is_bound;           /* 1 when `cpuset` differs from the reference set */
  uint32_t num_threads;       /* thread records filled */
  uint32_t num_bound_threads; /* how many of them are bound */
  /* May hold more records than `num_threads`; only those are filled. */
  struct hwloc_ps_thread_info *threads;
};

/* Flags of a read, or'ed together. */
enum hwloc_ps_flag {
  HWLOC_PS_WITH_THREADS = 1,      /* read one record per thread (none for one task) */
  HWLOC_PS_USE_LAST_LOCATION = 2, /* where it last ran, instead of the binding */
  HWLOC_PS_SHORT_NAME = 4,        /* `name` becomes the short name (comm) */
  HWLOC_PS_WITH_UID = 8           /* read `uid` */
};

/* Reads process `proc->pid` into `proc` from /proc and hwloc, with `flags`;
 * `topology` is the loaded topology of this machine. Returns 0, or -1 when
 * the process has no command line (a kernel thread, a process that ended),
 * when its binding cannot be read, or when that binding holds no CPU of
 * `reference_set`. Empties `annotation`. */
PROCINFO_API int hwloc_ps_read_process(hwloc_topology_t topology,
                                       hwloc_const_bitmap_t reference_set,
                                       struct hwloc_ps_process_info *proc, unsigned long flags);

/* Annotates `proc` according to `command`:
 * - "mpirank": the first of OMPI_COMM_WORLD_RANK, PMIX_RANK, PMI_RANK and
 *   SLURM_PROCID (in that priority) found in the process's environment, as
 *   "NAME=value";
 * - "env=NAME": the first environment entry that begins with NAME;
 * - anything else: the first output line of the shell command line
 *   "<command> <pid>" (at most 1023 characters, without its newline). The
 *   command text is the caller's and is run as it stands.
 * The environment lookups search the whole environment, however long, and
 * give the entry whole, cut only to 1023 characters. `annotation` is left
 * unchanged when nothing is found or printed. */
PROCINFO_API void hwloc_ps_pidcmd(struct hwloc_ps_process_info *proc, const char *command);

/* Frees the bitmaps and the thread array that a read left in `proc` and
 * resets those fields to empty; the record itself stays the caller's. */
PROCINFO_API void hwloc_ps_free_process(struct hwloc_ps_process_info *proc);

/* Called by the walk with a fully read record that lives only for the call:
 * copy whatever must outlast it. */
typedef void (*hwloc_ps_callback_t)(hwloc_topology_t topology, struct hwloc_ps_process_info *proc,
                                    void *data);

/* Reads every process of /proc, in listing order, with `flags`, and calls
 * `callback` for each one that reads, whose `name` contains `name_filter`
 * (any name when NULL), and whose uid equals `uid_filter` (any uid when -1;
 * a uid that was not read, without HWLOC_PS_WITH_UID, passes any filter).
 * Returns 0, or -1 when /proc cannot be listed. */
PROCINFO_API int hwloc_ps_foreach_process(hwloc_topology_t topology,
                                          hwloc_const_bitmap_t reference_set,
                                          hwloc_ps_callback_t callback, void *data,
                                          unsigned long flags, const char *name_filter,
                                          int64_t uid_filter);

#ifdef __cplusplus
}
#endif

#endif /* QUENZA_PROCINFO_H */
