/*
 * Parses the flat topology format into a FlatTopology of plain arrays and offsets, and separately
 * counts comma fields as a lower bound for any reader. FlatReader reads the file line by line into
 * one reused getline buffer and cuts each line in place with next_field. Each string is appended
 * to out.texts and each partition list to out.numbers, with only offsets and sizes kept. Two
 * IndexTables map node ids and link numbers to array indexes. Sections must come in file order:
 * edge lines look up nodes, and path lines look up links, filled by earlier sections.
 */
#include "floor_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace quenza::bench {
namespace {

struct FileCloser {
  void operator()(FILE *file) const { std::fclose(file); }
};

// Open addressing with linear probing over a power-of-two table that doubles
// when half full; slots hold an index into the caller's array and its hash,
// the keys stay in the records.
class IndexTable {
 public:
  // Asks resize for twice the expected count, which is rounded up to a power of two of at least
  // 16: an expected 100 gives 256 slots.
  explicit IndexTable(std::size_t expected) { resize(std::max<std::size_t>(16, 2 * expected)); }

  // The index whose record satisfies `same`, or -1.
  template <typename Same>
  int32_t find(uint64_t hash, Same same) const {
    // Stops because add keeps the table at most half full, so probing always reaches an empty
    // slot. Only the low 32 bits of the hash are compared before `same` is called.
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot &slot = slots_[at];
      if (slot.index < 0) return -1;
      if (slot.hash == uint32_t(hash) && same(slot.index)) return slot.index;
    }
  }

  // Adds `index` unless a record satisfying `same` is there already.
  template <typename Same>
  void add(uint64_t hash, int32_t index, Same same) {
    if (find(hash, same) >= 0) return;
    // Grows before the insert that would pass half full: with 16 slots and 8 used, the ninth add
    // sees 18 > 16 and doubles to 32.
    if (2 * (used_ + 1) > slots_.size()) resize(2 * slots_.size());
    place({index, uint32_t(hash)}, hash);
    ++used_;
  }

 private:
  struct Slot {
    int32_t index = -1;
    uint32_t hash = 0;
  };

  void place(Slot slot, uint64_t hash) {
    std::size_t at = hash & mask_;
    while (slots_[at].index >= 0) at = (at + 1) & mask_;
    slots_[at] = slot;
  }

  // Positions come from the low bits of the hash, which the slot keeps.
  void resize(std::size_t size) {
    // A power of two lets `& mask_` stand for a modulo. The old slots are placed again because
    // their positions depend on the mask.
    std::size_t power = 16;
    while (power < size) power *= 2;
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(power, Slot{});
    mask_ = power - 1;
    for (const Slot &slot : old)
      if (slot.index >= 0) place(slot, slot.hash);
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0, used_ = 0;
};

uint64_t hash_text(std::string_view text) {
  uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
  return hash;
}

uint64_t hash_number(int32_t n) {
  // Shifts the product right so that high bits reach the low positions the mask uses. The low bits
  // of n times an odd constant depend only on the low bits of n.
  return (uint64_t(uint32_t(n)) + 1) * 0x9e3779b97f4a7c15ULL >> 17;
}

// Like strtok on commas, but empty fields are kept: "a,,b" yields "a", "", "b", then nullptr. Each
// comma is overwritten with a NUL, so the line is cut in place.
char *next_field(char **cursor) {
  char *field = *cursor;
  if (!field) return nullptr;
  char *end = std::strchr(field, ',');
  if (end) {
    *end = '\0';
    *cursor = end + 1;
  } else {
    *cursor = nullptr;
  }
  return field;
}

class FlatReader {
 public:
  FlatReader(FILE *file, FlatTopology &out) : file_(file), out_(out) {}
  ~FlatReader() { std::free(line_); }

  // Expects a first line reading 1, two header lines, a positive node count, that many node lines,
  // the same count of edge lines, one line of partition names, then path lines until end of file.
  // Any short section returns false with `out` partly filled.
  bool read() {
    if (!line() || std::atoi(line_) != 1 || !line() || !line()) return false;
    copy(line_);  // subnet and hardware directory: only the last kept, as a reader keeps both
    if (!line()) return false;
    int count = std::atoi(line_);
    if (count <= 0) return false;
    nodes_ = std::make_unique<IndexTable>(count);
    out_.nodes.reserve(count);
    for (int i = 0; i < count; ++i)
      if (!line() || !node_line()) return false;
    links_ = std::make_unique<IndexTable>(std::size_t(count) * 8);
    for (int i = 0; i < count; ++i)
      if (!line() || !edge_line()) return false;
    if (!line()) return false;
    char *cursor = line_;
    while (char *name = next_field(&cursor)) out_.partitions.push_back(copy(name));
    while (line())
      if (!path_line()) return false;
    return true;
  }

 private:
  bool line() {
    // getline enlarges line_ as needed. The newline is stripped so that the last field parses
    // cleanly.
    ssize_t n = getline(&line_, &capacity_, file_);
    if (n < 0) return false;
    if (n > 0 && line_[n - 1] == '\n') line_[n - 1] = '\0';
    return true;
  }

  FlatTopology::Text copy(const char *text) {
    std::size_t size = std::strlen(text);
    // Stores an offset, not a pointer, because later appends may move the string's storage; text()
    // rebuilds the view each time.
    FlatTopology::Text at{uint32_t(out_.texts.size()), uint32_t(size)};
    out_.texts.append(text, size);
    return at;
  }

  std::string_view text(FlatTopology::Text t) const { return {out_.texts.data() + t.at, t.size}; }

  FlatTopology::Span numbers(char *list) {
    FlatTopology::Span span{uint32_t(out_.numbers.size()), 0};
    // Colon-separated numbers: "3:7:12" appends 3, 7 and 12 and returns a span of size 3; an empty
    // field gives size 0.
    if (*list == '\0') return span;
    for (char *p = list;;) {
      out_.numbers.push_back(std::atoi(p));
      ++span.size;
      p = std::strchr(p, ':');
      if (!p) break;
      ++p;
    }
    return span;
  }

  auto same_node(std::string_view id) const {
    return [this, id](int32_t i) { return text(out_.nodes[i].id) == id; };
  }
  auto same_link(int32_t id) const {
    return [this, id](int32_t i) { return out_.links[i].id == id; };
  }

  int32_t find_node(std::string_view id) const {
    return nodes_->find(hash_text(id), same_node(id));
  }

  bool node_line() {
    char *cursor = line_, *f[6];
    for (char *&field : f)
      if (!(field = next_field(&cursor))) return false;
    // Ids are cut to 19 characters here and in edge and path lines alike, so that lookups match.
    std::string_view id(f[0], strnlen(f[0], 19));
    FlatTopology::Node node;
    node.id = {uint32_t(out_.texts.size()), uint32_t(id.size())};
    out_.texts.append(id);
    node.logical_id = std::atoi(f[1]);
    node.type = std::atoi(f[2]);
    node.partitions = numbers(f[3]);
    node.description = copy(f[4]);
    node.hostname = copy(f[5]);
    out_.nodes.push_back(node);
    // A repeated id keeps the first node in the table, though every node line is still appended.
    nodes_->add(hash_text(id), int32_t(out_.nodes.size() - 1), same_node(id));
    return true;
  }

  // Source id, then groups of destination id, gbits, partitions and link count, each followed by
  // that many nine-field link records, all on one line.
  bool edge_line() {
    char *cursor = line_;
    char *source_id = next_field(&cursor);
    if (std::strlen(source_id) > 19) source_id[19] = '\0';
    int32_t source = find_node(source_id);
    if (source < 0) return false;
    while (char *dest_id = next_field(&cursor)) {
      char *gbits = next_field(&cursor), *parts = next_field(&cursor), *count = next_field(&cursor);
      if (!count) return false;
      FlatTopology::Edge edge{
          source, find_node(dest_id), std::strtof(gbits, nullptr), numbers(parts), {}};
      if (edge.dest < 0) return false;
      int links = std::atoi(count);
      // The span starts at the current end of links, so the loop below must append exactly `links`
      // entries.
      edge.links = {uint32_t(out_.links.size()), uint32_t(links)};
      for (int i = 0; i < links; ++i)
        if (!link(source, edge.dest, &cursor)) return false;
      out_.edges.push_back(edge);
    }
    return true;
  }

  bool link(int32_t source, int32_t dest, char **cursor) {
    char *f[9];
    for (char *&field : f)
      if (!(field = next_field(cursor))) return false;
    // Fields are taken out of order: 0 id, 1 and 2 ports, 3 width, 4 speed, 5 gbits, 6
    // description, 7 reverse id, 8 partitions.
    FlatTopology::Link link{std::atoi(f[0]),
                            {std::atoi(f[1]), std::atoi(f[2])},
                            std::atoi(f[7]),
                            source,
                            dest,
                            std::strtof(f[5], nullptr),
                            copy(f[3]),
                            copy(f[4]),
                            copy(f[6]),
                            numbers(f[8])};
    out_.links.push_back(link);
    links_->add(hash_number(link.id), int32_t(out_.links.size() - 1), same_link(link.id));
    return true;
  }

  bool path_line() {
    char *cursor = line_;
    char *source_id = next_field(&cursor), *dest_id = next_field(&cursor);
    if (!dest_id) return false;
    FlatTopology::Path path{find_node(source_id), {}, {uint32_t(out_.path_links.size()), 0}};
    if (path.node < 0) return false;
    // The destination is kept only as text. An unknown link number stores -1 in path_links rather
    // than failing.
    dest_id[strnlen(dest_id, 19)] = '\0';
    path.dest_id = copy(dest_id);
    while (char *number = next_field(&cursor)) {
      int32_t id = std::atoi(number);
      out_.path_links.push_back(links_->find(hash_number(id), same_link(id)));
      ++path.links.size;
    }
    out_.paths.push_back(path);
    return true;
  }

  FILE *file_;
  FlatTopology &out_;
  char *line_ = nullptr;
  std::size_t capacity_ = 0;
  std::unique_ptr<IndexTable> nodes_, links_;
};

}  // namespace

bool read_flat(const std::string &path, FlatTopology &out) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
  // Texts take less room than the file that holds them.
  struct stat status;
  if (file && fstat(fileno(file.get()), &status) == 0) out.texts.reserve(status.st_size);
  return file && FlatReader(file.get(), out).read();
}

// Every line yields at least one field. The newline stays inside the last field because it is not
// stripped. A missing file gives 0.
std::size_t read_and_split(const std::string &path) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
  if (!file) return 0;
  char *line = nullptr;
  std::size_t capacity = 0, fields = 0;
  while (getline(&line, &capacity, file.get()) >= 0) {
    for (char *cursor = line; next_field(&cursor);) ++fields;
  }
  std::free(line);
  return fields;
}

}  // namespace quenza::bench
