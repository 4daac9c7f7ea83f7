// quenza_draw DIR: writes, beside every topology file "<name>-nodes.txt" of
// DIR, the JSON drawing document "<name>-draw.json".
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "draw_document.h"
#include "out_of_memory.h"
#include "quenza.h"

namespace {

constexpr std::string_view kTopologySuffix = "-nodes.txt";

void draw_usage(const std::string &program, std::FILE *out) {
  std::fprintf(out, "Usage: %s <path to topology directory>\n", program.c_str());
}

// The current argument, or NULL when none is left; moves past it.
char *draw_shift_arg(int *argc, char ***argv) {
  if (*argc <= 0) return nullptr;
  char *arg = **argv;
  --*argc;
  ++*argv;
  return arg;
}

std::string base_name(const char *path) {
  if (!path) return "quenza_draw";
  std::string_view p(path);
  std::size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

// A document that could not be written whole is worse than none, so the
// regular file holding its first part goes. When the document's path is a
// symbolic link, that file is the link's target: the link is the site's own
// arrangement and will lead the next run's document to the same place, while
// the target would otherwise keep the truncated text. The target goes only
// while it is still the file that was written (`written`, from the open
// stream); a device, a pipe or any other kind of file is left alone.
void remove_partial_document(const std::string &path, const struct stat &written) {
  if (!S_ISREG(written.st_mode)) return;
  char *target = realpath(path.c_str(), nullptr);
  if (!target) return;
  struct stat now;
  if (lstat(target, &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == written.st_dev &&
      now.st_ino == written.st_ino)
    unlink(target);
  std::free(target);
}

// Writes the document to `out` and closes it (the close flushes what is still
// buffered, and can fail as a write does). 0, or the errno of the first write
// or close that failed.
int write_document_and_close(const quenza_topology_t &topology, std::FILE *out) {
  int error = 0;
  errno = 0;  // so that a failure that sets none still reads as one
  if (quenza::draw::draw_write_document(topology, out) != 0) error = errno ? errno : EIO;
  if (std::fclose(out) != 0 && error == 0) error = errno ? errno : EIO;
  return error;
}

// The document goes beside the topology file: the path less its last ten
// characters (the length of "-nodes.txt", whatever they are), then "-draw.json".
int draw_write_json_file(quenza_topology_t *topology) {
  std::string path = topology->topology_path.get();
  std::string stem = path.substr(0, path.size() - kTopologySuffix.size());
  quenza_topology_load_hwloc(topology, 0, nullptr);
  std::string output = stem + "-draw.json";
  std::FILE *out = std::fopen(output.c_str(), "w");
  if (!out) {
    std::perror("fopen: ");
    return -1;
  }
  struct stat written {};
  fstat(fileno(out), &written);
  if (int error = write_document_and_close(*topology, out)) {
    std::fprintf(stderr, "Error: cannot write %s: %s\n", output.c_str(), std::strerror(error));
    remove_partial_document(output, written);
    return -1;
  }
  return 0;
}

bool is_topology_entry(const dirent &entry) {
  return entry.d_type != DT_DIR &&
         std::string_view(entry.d_name).find(kTopologySuffix) != std::string_view::npos;
}

// One topology file at a time: read, drawn, freed before the next entry.
int draw_directory(const char *directory) {
  DIR *dir = opendir(directory);
  if (!dir) {
    std::fprintf(stderr, "Error: Cannot open the directory <%s>.\n", directory);
    return -1;
  }
  while (const dirent *entry = readdir(dir)) {
    if (!is_topology_entry(*entry)) continue;
    quenza::TopologyPtr topology =
        quenza::construct_topology((std::string(directory) + "/" + entry->d_name).c_str());
    if (!topology) {
      closedir(dir);
      return -1;
    }
    quenza_edge_reset_uid();
    draw_write_json_file(topology.get());
  }
  closedir(dir);
  return 0;
}

int draw_main(int argc, char **argv) {
  std::string program = base_name(draw_shift_arg(&argc, &argv));
  if (argc != 1) {
    draw_usage(program, stderr);
    return -1;
  }
  const char *directory = draw_shift_arg(&argc, &argv);
  if (std::strcmp(directory, "--help") == 0) {
    draw_usage(program, stdout);
    return 0;
  }
  return draw_directory(directory);
}

}  // namespace

int main(int argc, char **argv) {
  return quenza::exit_on_oom([&] { return draw_main(argc, argv); });
}
