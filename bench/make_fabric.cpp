// Writes a large fabric for the benchmarks.
//
//   make_fabric OUTDIR [--hosts N] [--per-leaf K] [--switch-heavy SCALE] [--hardware]
//
// OUTDIR/fabric-nodes.txt is a three-level fat tree of about N hosts (100000 by
// default), K on each leaf switch (32); --switch-heavy writes instead the
// variant with few hosts and many switches, SCALE times as large; --hardware
// adds the hardware directory OUTDIR/hw.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "fabric_generator.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "Usage: %s OUTDIR [--hosts N] [--per-leaf K] [--switch-heavy SCALE] "
                 "[--hardware]\n",
                 argv[0]);
    return 1;
  }
  int hosts = 100000, per_leaf = 32, heavy = 0;
  bool hardware = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--hosts" && has_value)
      hosts = std::atoi(argv[++i]);
    else if (arg == "--per-leaf" && has_value)
      per_leaf = std::atoi(argv[++i]);
    else if (arg == "--switch-heavy" && has_value)
      heavy = std::atoi(argv[++i]);
    else if (arg == "--hardware")
      hardware = true;
    else {
      std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], arg.c_str());
      return 1;
    }
  }
  if (hosts < 1 || per_leaf < 1 || heavy < 0) {
    std::fprintf(stderr, "%s: counts must be positive\n", argv[0]);
    return 1;
  }
  namespace b = quenza::bench;
  b::FabricShape shape = heavy ? b::switch_heavy(heavy) : b::fat_tree(hosts, per_leaf);
  try {
    std::string path = b::write_fabric(argv[1], shape, hardware);
    std::printf("%s: %d hosts, %d switches\n", path.c_str(), shape.hosts(), shape.switches());
  } catch (const std::exception &error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
  return 0;
}
