#include "bench_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>

#include "fabric_generator.h"

extern char **environ;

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

int run_program(const std::vector<std::string> &argv) {
  std::vector<char *> args;
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::size_t construct_peak_bytes(const std::string &path) {
  // The helper prints "<before> <peak>" in kB on its standard error.
  std::string out = fixture().dir + "/peak.txt";
  std::string command = std::string(QUENZA_CONSTRUCT_PEAK) + " " + path + " 2>" + out;
  if (std::system(command.c_str()) != 0) return 0;
  long before = 0, peak = 0;
  FILE *file = std::fopen(out.c_str(), "r");
  if (!file) return 0;
  int read = std::fscanf(file, "%ld %ld", &before, &peak);
  std::fclose(file);
  return read == 2 && peak > before ? std::size_t(peak - before) * 1024 : 0;
}

}  // namespace quenza::bench
