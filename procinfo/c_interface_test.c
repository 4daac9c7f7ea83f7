/* The header from C: a C program reads itself, annotates itself and walks
 * the processes. Exits 0 when every check holds. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "procinfo.h"

/* Every failed CHECK adds one, and main's exit status is 1 when any did. */
static int failures = 0;

/* A failure prints its file, line and condition text, then lets the remaining checks run. */
#define CHECK(condition)                                                      \
  do {                                                                        \
    if (!(condition)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                             \
    }                                                                         \
  } while (0)

/* `seen_self` turns 1 once the walk's callback meets the pid in `self`. */
struct walk_data {
  long self;
  int seen_self;
};

static void note_self(hwloc_topology_t topology, struct hwloc_ps_process_info *proc, void *data) {
  struct walk_data *walk = data;
  (void)topology;
  if (proc->pid == walk->self) walk->seen_self = 1;
}

int main(int argc, char **argv) {
  hwloc_topology_t topology;
  struct hwloc_ps_process_info self;
  struct walk_data walk = {(long)getpid(), 0};
  char pid_text[32];
  (void)argc;

  if (hwloc_topology_init(&topology) != 0 || hwloc_topology_load(topology) != 0) {
    fprintf(stderr, "cannot load this machine's topology\n");
    return 1;
  }
  hwloc_const_bitmap_t machine = hwloc_topology_get_topology_cpuset(topology);

  /* The record is zeroed with uid -1 before the read, as a caller must prepare it. */
  memset(&self, 0, sizeof self);
  self.pid = getpid();
  self.uid = -1;
  CHECK(hwloc_ps_read_process(topology, machine, &self,
                              HWLOC_PS_WITH_THREADS | HWLOC_PS_WITH_UID) == 0);
  /* The name is argv[0] cut to 63 bytes, so a longer argv[0] is not compared. */
  CHECK(strcmp(self.name, argv[0]) == 0 || strlen(argv[0]) > 63);
  CHECK(self.uid == (int64_t)getuid());
  CHECK(self.cpuset != NULL);

  hwloc_ps_pidcmd(&self, "echo");
  snprintf(pid_text, sizeof pid_text, "%ld", (long)getpid());
  CHECK(strcmp(self.annotation, pid_text) == 0);
  hwloc_ps_free_process(&self);
  /* Freeing resets both pointers to NULL, so a second free or a new read cannot meet the old
     memory. */
  CHECK(self.cpuset == NULL && self.threads == NULL);

  /* The walk must visit this very process for seen_self to be set. */
  CHECK(hwloc_ps_foreach_process(topology, machine, note_self, &walk, 0, NULL, -1) == 0);
  CHECK(walk.seen_self);

  hwloc_topology_destroy(topology);
  return failures == 0 ? 0 : 1;
}
