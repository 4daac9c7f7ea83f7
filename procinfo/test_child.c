/* A process for the tests to inspect: it starts named threads, binds one of
 * them, names itself, then says "ready" on standard output and waits to be
 * killed.
 *
 *   procinfo_test_child [--threads N] [--bind-thread I CPU] [--comm NAME]
 *
 * Threads are named "worker-1" to "worker-N"; --bind-thread binds worker I to
 * one CPU; --comm sets the process's short name (empty is allowed). */
#define _GNU_SOURCE
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

enum { kMaxThreads = 16 };

static pthread_barrier_t started;

/* A worker binds itself, so that it runs on its CPU before it rests: its
 * last location is then its binding. */
static void *idle(void *cpu) {
  if ((intptr_t)cpu >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET((int)(intptr_t)cpu, &set);
    if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0) abort();
  }
  pthread_barrier_wait(&started);
  for (;;) pause();
  return NULL;
}

static int fail(const char *what) {
  fprintf(stderr, "procinfo_test_child: %s\n", what);
  return 2;
}

int main(int argc, char **argv) {
  pthread_t threads[kMaxThreads];
  int count = 0, bound = 0, cpu = -1;
  const char *comm = NULL;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      count = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--bind-thread") == 0 && i + 2 < argc) {
      bound = atoi(argv[++i]);
      cpu = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--comm") == 0 && i + 1 < argc) {
      comm = argv[++i];
    }
  }
  if (count < 0 || count > kMaxThreads) return fail("bad thread count");
  pthread_barrier_init(&started, NULL, (unsigned)count + 1);
  for (int i = 0; i < count; ++i) {
    char name[16];
    intptr_t own_cpu = i + 1 == bound ? cpu : -1;
    if (pthread_create(&threads[i], NULL, idle, (void *)own_cpu) != 0)
      return fail("pthread_create");
    snprintf(name, sizeof name, "worker-%d", i + 1);
    if (pthread_setname_np(threads[i], name) != 0) return fail("pthread_setname_np");
  }
  pthread_barrier_wait(&started);
  if (comm && prctl(PR_SET_NAME, comm) != 0) return fail("prctl");
  fputs("ready\n", stdout);
  fflush(stdout);
  for (;;) pause();
}
