#include "exchange.h"

#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_table.h"

namespace quenza::hostlist {

namespace {

constexpr int kRoot = 0;
constexpr int kTag = 0;

// A name is trusted only within the length its sender announced, and ends at
// its first NUL or at that length, whichever comes first.
std::string receive_name(int from, int announced_length) {
  const int count = std::max(announced_length, 0);
  std::vector<char> buffer(static_cast<std::size_t>(count) + 1, '\0');
  MPI_Recv(buffer.data(), count, MPI_CHAR, from, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return std::string(buffer.data(), strnlen(buffer.data(), static_cast<std::size_t>(count)));
}

// A current-slots file that did not reach the disk whole must not pass for
// one that did.
void close_or_abort(std::FILE *out) {
  const bool write_failed = std::ferror(out) != 0;
  if (std::fclose(out) != 0 || write_failed) {
    std::perror("fclose");
    MPI_Abort(MPI_COMM_WORLD, 2);
  }
}

}  // namespace

int report_to_root(const LocalDiscovery &self) {
  const int length = static_cast<int>(self.name.size()) + 1;
  int header[2] = {length, self.pu_index};
  MPI_Send(header, 2, MPI_INT, kRoot, kTag, MPI_COMM_WORLD);
  MPI_Send(self.name.c_str(), length, MPI_CHAR, kRoot, kTag, MPI_COMM_WORLD);
  int export_flag = 0;
  MPI_Recv(&export_flag, 1, MPI_INT, kRoot, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return export_flag;
}

int serve_ranks(const char *output, const LocalDiscovery &self, int size) {
  std::FILE *out = std::fopen(output, "w");
  if (!out) {
    std::perror("fopen");
    MPI_Abort(MPI_COMM_WORLD, 2);
  }
  HostTable hosts;
  hosts.enter(self.name, self.pu_index, kRoot);
  for (int rank = 1; rank < size; ++rank) {
    int header[2] = {0, -1};  // name length with its NUL, PU index
    MPI_Recv(header, 2, MPI_INT, rank, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    const std::string name = receive_name(rank, header[0]);
    int reply = hosts.enter(name, header[1], rank) ? 1 : 0;
    MPI_Send(&reply, 1, MPI_INT, rank, kTag, MPI_COMM_WORLD);
  }
  hosts.write_current_slots(out);
  close_or_abort(out);
  return 1;
}

}  // namespace quenza::hostlist
