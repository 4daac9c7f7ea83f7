// A stand-in for a rank of quenza_hostlist in tests: it reports to rank 0 a
// name whose bytes the test chooses. rank_stub NAME PU sends NAME ('@' stands
// for a NUL byte) with its length announced as exactly that many bytes, so
// without a terminating NUL, and prints rank 0's reply.
#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
  MPI_Init(&argc, &argv);
  if (argc != 3) MPI_Abort(MPI_COMM_WORLD, 3);
  std::string name = argv[1];
  for (char &c : name)
    if (c == '@') c = '\0';
  int header[2] = {static_cast<int>(name.size()), std::atoi(argv[2])};
  MPI_Send(header, 2, MPI_INT, 0, 0, MPI_COMM_WORLD);
  MPI_Send(name.data(), header[0], MPI_CHAR, 0, 0, MPI_COMM_WORLD);
  int reply = -1;
  MPI_Recv(&reply, 1, MPI_INT, 0, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  std::printf("reply %d\n", reply);
  MPI_Finalize();
  return 0;
}
