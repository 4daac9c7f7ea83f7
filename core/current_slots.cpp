// The current-slots file: which rank sits on which PU of which host.
//
// The file is a stream of white-space separated tokens (line structure does
// not matter): the host count H, H host names, H per-host pair counts, then
// for each host in turn its pairs of slot number (PU OS index) and rank.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "out_of_memory.h"
#include "quenza.h"

namespace {

// What a file holds once it has been read whole.
struct CurrentSlots {
  std::vector<std::string> names;
  std::vector<int> cumulative{0};  // H + 1 entries: host h's pairs are [h, h + 1)
  std::vector<int> slots;
  std::vector<int> ranks;
};

// A number token is one that base-10 conversion consumes whole: one optional
// sign, then digits only. The value kept is the low 32 bits of the conversion.
bool whole_number(const char *token, int *value) {
  char *end = nullptr;
  long long v = std::strtoll(token, &end, 10);
  *value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
  return end != token && *end == '\0';
}

class TokenReader {
 public:
  explicit TokenReader(FILE *file) : file_(file) {}

  // The next token; null (with its message) when none is left. A run of more
  // than 1023 non-blank characters is read as several tokens.
  const char *next(const char *what) {
    errno = 0;
    if (std::fscanf(file_, "%1023s", token_) != 1) {
      std::fprintf(stderr, "Cannot read %s\n", what);
      std::perror("fscanf");
      return nullptr;
    }
    return token_;
  }

  // The next token as a whole number; false (with its message) when there is
  // none or it is not one.
  bool number(const char *what, const char *incorrect, int *value) {
    const char *token = next(what);
    if (!token) return false;
    if (whole_number(token, value)) return true;
    report_incorrect(incorrect, *value);
    return false;
  }

  // Tells that the last token read holds a value this file may not hold.
  void report_incorrect(const char *incorrect, int value) const {
    std::fprintf(stderr, "Oups: incorrect %s (%d) in \"%s\"\n", incorrect, value, token_);
  }

 private:
  FILE *file_;
  char token_[1024];
};

bool read_hosts(TokenReader &in, CurrentSlots &cs) {
  int num_hosts = 0;
  if (!in.number("num_nodes", "number of nodes", &num_hosts)) return false;
  if (num_hosts < 1) {
    in.report_incorrect("number of nodes", num_hosts);
    return false;
  }
  for (int h = 0; h < num_hosts; ++h) {
    const char *name = in.next("node");
    if (!name) return false;
    cs.names.emplace_back(name);
  }
  return true;
}

// A negative count, or counts whose sum leaves the int range, would make the
// cumulative counts decrease: both are refused.
bool read_counts(TokenReader &in, CurrentSlots &cs) {
  int64_t total = 0;
  for (std::size_t h = 0; h < cs.names.size(); ++h) {
    int count = 0;
    if (!in.number("slot index", "slot index", &count)) return false;
    total += count;
    if (count < 0 || total > INT32_MAX) {
      in.report_incorrect("slot index", count);
      return false;
    }
    cs.cumulative.push_back(static_cast<int>(total));
  }
  return true;
}

bool read_pairs(TokenReader &in, CurrentSlots &cs) {
  for (int i = 0; i < cs.cumulative.back(); ++i) {
    int slot = 0;
    int rank = 0;
    if (!in.number("slot number", "slot number", &slot)) return false;
    if (!in.number("rank number", "rank number", &rank)) return false;
    cs.slots.push_back(slot);
    cs.ranks.push_back(rank);
  }
  return true;
}

// At least one entry, so that an empty list is still a heap array to free().
int *malloc_copy(const std::vector<int> &v) {
  int *copy = static_cast<int *>(std::malloc(sizeof(int) * (v.empty() ? 1 : v.size())));
  if (!copy) throw std::bad_alloc();
  if (!v.empty()) std::memcpy(copy, v.data(), sizeof(int) * v.size());
  return copy;
}

char **malloc_copy(const std::vector<std::string> &v) {
  char **copy = static_cast<char **>(std::malloc(sizeof(char *) * v.size()));
  if (!copy) throw std::bad_alloc();
  for (std::size_t i = 0; i < v.size(); ++i) {
    copy[i] = strdup(v[i].c_str());
    if (!copy[i]) throw std::bad_alloc();
  }
  return copy;
}

}  // namespace

extern "C" {

int quenza_arch_read_current_slots(int *num_hosts, char ***host_names, int **cumulative_counts,
                                   int **slot_numbers, int **rank_numbers) {
  return quenza::exit_on_oom([&] {
    const char *path = std::getenv("QUENZA_CURRENTSLOTS");
    if (!path) {
      std::fprintf(stderr, "You need to set QUENZA_CURRENTSLOTS\n");
      return -1;
    }
    FILE *file = std::fopen(path, "r");
    if (!file) {
      std::perror("fopen");
      return -1;
    }
    CurrentSlots cs;
    TokenReader in(file);
    bool ok = read_hosts(in, cs) && read_counts(in, cs) && read_pairs(in, cs);
    std::fclose(file);
    if (!ok) return -1;
    *num_hosts = static_cast<int>(cs.names.size());
    *host_names = malloc_copy(cs.names);
    *cumulative_counts = malloc_copy(cs.cumulative);
    *slot_numbers = malloc_copy(cs.slots);
    *rank_numbers = malloc_copy(cs.ranks);
    return 0;
  });
}

}  // extern "C"
