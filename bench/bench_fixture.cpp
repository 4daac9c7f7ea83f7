/*
 * Holds the one shared Fixture and fills it. prepare uses QUENZA_BENCH_DIR or else makes a new
 * temporary directory, marked for removal, and sets the paths of the large, 1x and 16x fabrics and
 * of the slots file. It writes those fabrics unless a given directory already holds the "complete"
 * marker, then records the large file's size. clean_up deletes only a directory that prepare
 * created.
 */
#include "bench_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>

#include "fabric_generator.h"

namespace quenza::bench {

namespace fs = std::filesystem;

Fixture &fixture() {
  static Fixture f;
  return f;
}

bool Fixture::prepare() {
  const char *given = std::getenv("QUENZA_BENCH_DIR");
  if (given) {
    dir = given;
  } else {
    char name[] = "/tmp/quenza-bench-XXXXXX";
    if (!mkdtemp(name)) {
      std::perror("mkdtemp");
      return false;
    }
    dir = name;
    remove_dir = true;
  }
  try {
    FabricShape shape = fat_tree(100000);
    large = dir + "/large/" + kTopologyFile;
    large_hosts = shape.hosts();
    slots = dir + "/large/current-slots.txt";
    heavy_1x = dir + "/heavy-1x/" + kTopologyFile;
    heavy_16x = dir + "/heavy-16x/" + kTopologyFile;
    // A given directory that holds the fabrics already is used as it is.
    if (!given || !fs::exists(dir + "/complete")) {
      std::fprintf(stderr, "writing the fabrics into %s\n", dir.c_str());
      write_fabric(dir + "/large", shape, true);
      write_current_slots(slots, 64, 16, 3);
      write_fabric(dir + "/heavy-1x", switch_heavy(1), false);
      write_fabric(dir + "/heavy-16x", switch_heavy(16), false);
      // The marker comes last, after every write has succeeded, so a directory left by a throwing
      // write has no marker and is written again on the next run.
      std::ofstream(dir + "/complete") << "fabrics written\n";
    }
    large_bytes = fs::file_size(large);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "cannot write the fabrics: %s\n", error.what());
    return false;
  }
  return true;
}

void Fixture::clean_up() {
  std::error_code ignored;
  if (remove_dir) fs::remove_all(dir, ignored);
}

}  // namespace quenza::bench
