// Annotating a process: its MPI rank, one environment variable, or the first
// line that a command prints about it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "environment.h"
#include "proc_files.h"
#include "procinfo.h"

using namespace quenza::procinfo;

namespace {

// The launchers' rank variables, the most specific first.
constexpr const char *kRankVariables[] = {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK",
                                          "SLURM_PROCID"};
constexpr const char kEnvPrefix[] = "env=";

// Runs "<command> <pid>" through the shell and keeps its first output line.
void annotate_from_command(hwloc_ps_process_info *proc, const char *command) {
  hwloc_pid_t id;
  hwloc_pid_from_number(&id, static_cast<unsigned>(proc->pid), 0, 0);
  char *line = nullptr;
  if (asprintf(&line, "%s %u", command, static_cast<unsigned>(id)) < 0) return;
  FILE *output = popen(line, "r");
  std::free(line);
  if (!output) return;
  // Read aside first: a command that prints nothing leaves the annotation.
  char first[sizeof proc->annotation];
  if (std::fgets(first, sizeof first, output)) {
    first[std::strcspn(first, "\n")] = '\0';
    std::strcpy(proc->annotation, first);
  }
  pclose(output);
}

}  // namespace

extern "C" void hwloc_ps_pidcmd(hwloc_ps_process_info *proc, const char *command) {
  if (!command) return;
  if (std::strcmp(command, "mpirank") == 0) {
    hwloc_ps_pidcmd_from_env(proc, std::size(kRankVariables), kRankVariables);
  } else if (std::strncmp(command, kEnvPrefix, std::strlen(kEnvPrefix)) == 0) {
    const char *name = command + std::strlen(kEnvPrefix);
    hwloc_ps_pidcmd_from_env(proc, 1, &name);
  } else {
    annotate_from_command(proc, command);
  }
}
