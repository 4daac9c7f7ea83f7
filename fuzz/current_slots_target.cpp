// The current-slots reader on arbitrary file contents.
#include <cstdint>
#include <cstdlib>

#include "quenza.h"
#include "scratch_dir.h"

namespace {
volatile int64_t sink;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string path = quenza::fuzz::scratch_dir() + "/current-slots";
  setenv("QUENZA_CURRENTSLOTS", path.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quenza::fuzz::write_scratch_file("current-slots", data, size);
  int num_hosts = 0;
  char **names = nullptr;
  int *cumulative = nullptr;
  int *slots = nullptr;
  int *ranks = nullptr;
  if (quenza_arch_read_current_slots(&num_hosts, &names, &cumulative, &slots, &ranks) != 0)
    return 0;
  // Touch every pair, so that arrays shorter than the counts show up.
  int64_t sum = 0;
  for (int i = 0; i < cumulative[num_hosts]; ++i) sum += int64_t{slots[i]} + ranks[i];
  for (int h = 0; h < num_hosts; ++h) std::free(names[h]);
  std::free(names);
  std::free(cumulative);
  std::free(slots);
  std::free(ranks);
  sink = sum;
  return 0;
}
