// quenza_hostlist OUTPUT: run as an MPI job, one process per rank. Rank 0
// writes OUTPUT, a current-slots file telling for every rank its host and the
// lowest PU of its binding; the first rank of each host puts that host's
// hardware topology into the hardware directory of the topology that
// QUENZA_TOPOFILE names, unless the directory has one already.
#include <mpi.h>

#include <cstdio>

#include "exchange.h"
#include "hardware_export.h"
#include "local_discovery.h"
#include "out_of_memory.h"

namespace {

int run(int argc, char **argv) {
  using namespace quenza::hostlist;
  int rank = 0, size = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  if (argc != 2) {
    if (rank == 0) {
      std::fprintf(stderr, "Usage: %s <output file>\n", argv[0]);
    } else {
      // Rank 0 never joins: the others wait here until its abort ends the
      // job, so that no earlier abort kills rank 0 before it has told why.
      MPI_Barrier(MPI_COMM_WORLD);
    }
    MPI_Abort(MPI_COMM_WORLD, 1);
    return 1;
  }

  const LocalDiscovery self = discover_local();
  const int export_flag = rank == 0 ? serve_ranks(argv[1], self, size) : report_to_root(self);
  if (!export_flag) {
    MPI_Finalize();
    return 0;
  }
  const ExportOutcome outcome = export_hardware(self.topology.get(), self.name);
  if (outcome.finalize) MPI_Finalize();
  return outcome.status;
}

}  // namespace

int main(int argc, char **argv) {
  MPI_Init(&argc, &argv);
  // Out of memory, as when the host table cannot grow: the rank ends, and
  // the launcher takes the job down with it.
  return quenza::exit_on_oom([&] { return run(argc, argv); });
}
