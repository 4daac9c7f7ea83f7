/*
 * Creates one scratch directory per process on first use with mkdtemp and removes it at exit; each
 * input is written into it under a fixed name.
 */
#include "scratch_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quenza::fuzz {
namespace {

// Never deleted, so the path is still valid when the atexit handler runs.
std::string *made = nullptr;

void remove_scratch_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(*made, ignored);
}

}  // namespace

const std::string &scratch_dir() {
  if (!made) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenza-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    made = new std::string(pattern);
    std::atexit(remove_scratch_dir);
  }
  return *made;
}

std::string write_scratch_file(const char *name, const uint8_t *data, std::size_t size) {
  std::string path = scratch_dir() + "/" + name;
  FILE *file = std::fopen(path.c_str(), "wb");
  // A failed open, short write or failed close aborts, so no target reads a truncated input; a
  // size of zero skips fwrite and leaves an empty file.
  if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return path;
}

}  // namespace quenza::fuzz
