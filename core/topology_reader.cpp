// The topology file reader: one pass over the file with one line buffer, each
// line cut into fields in place.
#include "topology_reader.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "hardware_directory.h"
#include "line_fields.h"
#include "out_of_memory.h"
#include "quenza.h"

namespace quenza {
namespace {

// Node ids hold at most this many characters; longer ids are cut where the
// file format says so and compared in full everywhere else.
constexpr std::size_t id_length = 19;

std::string cut_id(const char *field) { return std::string(field, strnlen(field, id_length)); }

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string text(length > 0 ? length : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  va_end(again);
  return text;
}

bool is_blank(const char *line) {
  for (; *line; ++line)
    if (!std::isspace(static_cast<unsigned char>(*line))) return false;
  return true;
}

// Grows geometrically, so that a node with many edge groups does not pay for a
// reallocation per group.
template <typename T>
void make_room(std::vector<T> &v, std::size_t extra) {
  std::size_t needed = v.size() + extra;
  if (needed > v.capacity()) v.reserve(std::max(needed, 2 * v.capacity()));
}

class TopologyReader {
 public:
  TopologyReader(FILE *stream, const char *path) : stream_(stream), path_(path) {}
  ~TopologyReader() { std::free(line_); }
  TopologyReader(const TopologyReader &) = delete;
  TopologyReader &operator=(const TopologyReader &) = delete;

  // Everything from the version to the last path line; NULL after a message
  // on standard error when the text is broken. The topology's path is unset.
  std::unique_ptr<quenza_topology_t> read();

 private:
  bool read_header();
  bool read_version();
  bool read_subnet();
  bool read_hardware_directory();
  bool read_node_count();
  // A whole header line; at end of file `message` (a format taking the path)
  // and the perror line.
  bool read_header_line(const char *message);
  bool read_node_line(int number);
  bool read_edge_line(int number);
  bool read_edge_group(quenza_node_t *source, const char *dest_id, char **cursor);
  bool read_link(quenza_node_t *source, quenza_edge_t *edge, char **cursor);
  bool read_partition_line();
  bool read_path_lines();
  bool read_path_line();

  // The scanner: characters for the scanf-like header fields, lines for the
  // rest, both counting line ends so that messages can name the line.
  int get_char();
  void unget_char(int c);
  void skip_space();
  bool scan_int(int32_t &value);
  bool next_line();
  bool has_room_for_links(const char *cursor, int32_t links) const;

  // The one place that words a complaint about the text.
  bool fail(const std::string &what);
  bool fail_cut_short(const char *dest_id);
  // The header's messages name a failed call on a perror line after them.
  bool perror_and_fail(const char *call);

  FILE *stream_;
  const char *path_;
  char *line_ = nullptr;  // getline's buffer, reused for every line
  std::size_t capacity_ = 0;
  std::size_t length_ = 0;  // of the line as a C string
  int next_line_number_ = 1;
  int line_number_ = 0;  // of the line in line_, or of the one missing
  std::string subnet_;
  std::optional<std::string> hwloc_path_;
  int32_t node_count_ = 0;
  std::unique_ptr<quenza_topology_t> topology_;
};

std::unique_ptr<quenza_topology_t> TopologyReader::read() {
  if (!read_header()) return nullptr;
  topology_.reset(new (std::nothrow) quenza_topology_t);
  if (!topology_) return nullptr;
  topology_->subnet = std::move(subnet_);
  topology_->hwloc_path = std::move(hwloc_path_);
  for (int32_t i = 0; i < node_count_; ++i)
    if (!read_node_line(i + 1)) return nullptr;
  for (int32_t i = 0; i < node_count_; ++i)
    if (!read_edge_line(i + 1)) return nullptr;
  if (!read_partition_line() || !read_path_lines()) return nullptr;
  return std::move(topology_);
}

bool TopologyReader::read_header() {
  return read_version() && read_subnet() && read_hardware_directory() && read_node_count();
}

// Like scanf's "%d\n,": blank space and whole empty lines after the number
// are passed over, so the subnet never starts with white space and text after
// the version on its line becomes the subnet.
bool TopologyReader::read_version() {
  int32_t version = 0;
  errno = 0;
  if (!scan_int(version)) {
    std::fprintf(stderr, "Cannot read the version number in %s\n", path_);
    return perror_and_fail("fscanf");
  }
  skip_space();
  int c = get_char();
  if (c != ',') unget_char(c);
  if (version != 1) {
    std::fprintf(stderr, "Incorrect version number, please generate your input file again\n");
    return false;
  }
  return true;
}

bool TopologyReader::read_subnet() {
  if (!read_header_line("Cannot read the subnet in %s\n")) return false;
  subnet_ = line_;
  return true;
}

// A relative directory is taken from the topology file's own directory, so a
// topology and its hardware files can move together.
bool TopologyReader::read_hardware_directory() {
  if (!read_header_line("Cannot read hwloc path in %s\n")) return false;
  if (line_[0] == '\0') return true;
  hwloc_path_ = line_;
  const std::string resolved = quenza::resolve_hardware_directory(line_, path_);
  DIR *dir = opendir(resolved.c_str());
  if (!dir) {
    std::fprintf(stderr, "Couldn't open hwloc directory: \"%s\"\n", resolved.c_str());
    return perror_and_fail("opendir");
  }
  closedir(dir);
  return true;
}

bool TopologyReader::read_header_line(const char *message) {
  errno = 0;
  if (next_line()) return true;
  std::fprintf(stderr, message, path_);
  return perror_and_fail("fscanf");
}

// Like scanf's "%d\n": white space after the count, empty lines and the
// blanks that open the first node line included, is passed over.
bool TopologyReader::read_node_count() {
  errno = 0;
  if (!scan_int(node_count_)) {
    std::fprintf(stderr, "Cannot read the number of nodes in %s\n", path_);
    return perror_and_fail("fscanf");
  }
  skip_space();
  if (node_count_ <= 0) {
    std::fprintf(stderr, "Oups: incorrect number of nodes (%d) in %s\n", node_count_, path_);
    return false;
  }
  return true;
}

bool TopologyReader::read_node_line(int number) {
  if (!next_line()) return fail(format("node line %d of %d is missing", number, node_count_));
  char *cursor = line_;
  char *fields[6];
  int count = 0;
  for (; count < 6; ++count)
    if (!(fields[count] = quenza_line_get_next_field(&cursor))) break;
  if (count < 6) return fail(format("node line has %d of its 6 fields", count));
  std::unique_ptr<quenza_node_t> node(quenza_node_construct());
  if (!node) return fail("cannot allocate a node");
  node->physical_id = cut_id(fields[0]);
  node->logical_id = field_to_int(fields[1]);
  node->type = field_to_int(fields[2]);
  quenza_partitions_parse(fields[3], node->partitions);
  node->description = fields[4];
  node->hostname = fields[5];
  std::string id = node->physical_id;
  quenza_node_t *added = topology_->nodes.append(std::move(id), std::move(node));
  if (!added->hostname->empty()) topology_->nodes_by_hostname.append(*added->hostname, added);
  return true;
}

bool TopologyReader::read_edge_line(int number) {
  if (!next_line()) return fail(format("edge line %d of %d is missing", number, node_count_));
  char *cursor = line_;
  char *source_id = quenza_line_get_next_field(&cursor);
  if (std::strlen(source_id) > id_length) source_id[id_length] = '\0';
  quenza_node_t *source = topology_->nodes.find(source_id);
  if (!source) {
    std::fprintf(stderr, "Node not found: %s\n", source_id);
    return false;
  }
  while (const char *dest_id = quenza_line_get_next_field(&cursor))
    if (!read_edge_group(source, dest_id, &cursor)) return false;
  // Sorted after every line, so a node heading several lines ends up sorted
  // as a whole; equal destinations stay in file order.
  if (!source->edges.empty())
    source->edges.stable_sort([](const quenza_edge_t *a, const quenza_edge_t *b) {
      return quenza_edge_compare_dest(a, b) < 0;
    });
  return true;
}

bool TopologyReader::read_edge_group(quenza_node_t *source, const char *dest_id, char **cursor) {
  const char *gbits = quenza_line_get_next_field(cursor);
  char *partitions = quenza_line_get_next_field(cursor);
  const char *num_links = quenza_line_get_next_field(cursor);
  if (!num_links) return fail_cut_short(dest_id);
  // Destinations are not cut: a longer id names no node.
  quenza_node_t *dest = topology_->nodes.find(dest_id);
  if (!dest)
    return fail(format("edge of \"%s\" leads to \"%s\", which is no node",
                       source->physical_id.c_str(), dest_id));
  int32_t links = field_to_int(num_links);
  if (links < 0)
    return fail(format("edge group to \"%s\" has a negative number of links (%d)", dest_id, links));
  if (!has_room_for_links(*cursor, links)) return fail_cut_short(dest_id);
  std::unique_ptr<quenza_edge_t> owned(quenza_edge_construct());
  if (!owned) return fail("cannot allocate an edge");
  owned->dest = dest;
  owned->node = source;
  owned->gbits = std::strtof(gbits, nullptr);
  quenza_partitions_parse(partitions, owned->partitions);
  quenza_edge_t *edge = source->edges.append(dest, std::move(owned));
  make_room(edge->physical_links, links);
  make_room(source->physical_links, links);
  for (int32_t i = 0; i < links; ++i)
    if (!read_link(source, edge, cursor)) return false;
  return true;
}

bool TopologyReader::read_link(quenza_node_t *source, quenza_edge_t *edge, char **cursor) {
  char *fields[9];
  for (char *&field : fields)
    if (!(field = quenza_line_get_next_field(cursor)))
      return fail_cut_short(edge->dest->physical_id.c_str());
  std::unique_ptr<quenza_physical_link_t> link(quenza_physical_link_construct());
  if (!link) return fail("cannot allocate a physical link");
  link->id = field_to_int(fields[0]);
  link->src = source;
  link->dest = edge->dest;
  link->ports[0] = field_to_int(fields[1]);
  link->ports[1] = field_to_int(fields[2]);
  link->width = fields[3];
  link->speed = fields[4];
  link->gbits = std::strtof(fields[5], nullptr);
  link->description = fields[6];
  link->reverse_id = field_to_int(fields[7]);
  quenza_partitions_parse(fields[8], link->partitions);
  int32_t id = link->id;
  quenza_physical_link_t *added = topology_->physical_links.append(id, std::move(link));
  source->physical_links.push_back(added);
  edge->physical_links.push_back(added);
  return true;
}

// Every field is a partition, so an empty line is one partition named "".
bool TopologyReader::read_partition_line() {
  if (!next_line()) return fail("the partition line is missing");
  char *cursor = line_;
  while (const char *name = quenza_line_get_next_field(&cursor))
    topology_->partitions.emplace_back(name);
  return true;
}

// Blank lines that end the file are forgiven (editors add them); a blank line
// with path lines after it is a broken file.
bool TopologyReader::read_path_lines() {
  int first_blank = 0;
  while (next_line()) {
    if (is_blank(line_)) {
      if (!first_blank) first_blank = line_number_;
      continue;
    }
    if (first_blank) {
      line_number_ = first_blank;
      return fail("blank line among the path lines");
    }
    if (!read_path_line()) return false;
  }
  if (std::ferror(stream_)) return fail(format("read error: %s", std::strerror(errno)));
  return true;
}

bool TopologyReader::read_path_line() {
  char *cursor = line_;
  const char *source_id = quenza_line_get_next_field(&cursor);
  const char *dest_id = quenza_line_get_next_field(&cursor);
  if (!dest_id) return fail("path line has no destination id");
  // Path sources are not cut: a longer id names no node.
  quenza_node_t *source = topology_->nodes.find(source_id);
  if (!source) return fail(format("path source \"%s\" is no node", source_id));
  std::unique_ptr<quenza_path_t> path(quenza_path_construct());
  if (!path) return fail("cannot allocate a path");
  path->dest_id = cut_id(dest_id);
  if (cursor) path->links.reserve(1 + std::count(cursor, line_ + length_, ','));
  while (const char *number = quenza_line_get_next_field(&cursor))
    path->links.push_back(topology_->physical_links.find(field_to_int(number)));
  std::string key = path->dest_id;
  source->paths.append(std::move(key), std::move(path));
  return true;
}

int TopologyReader::get_char() {
  int c = std::getc(stream_);
  if (c == '\n') ++next_line_number_;
  return c;
}

void TopologyReader::unget_char(int c) {
  if (c == EOF) return;
  std::ungetc(c, stream_);
  if (c == '\n') --next_line_number_;
}

void TopologyReader::skip_space() {
  int c;
  while ((c = get_char()) != EOF && std::isspace(c)) {
  }
  unget_char(c);
}

// scanf's "%d": white space, a sign, then at least one digit. As with scanf, a
// sign without a digit is consumed and the read fails.
bool TopologyReader::scan_int(int32_t &value) {
  skip_space();
  std::string digits;
  int c = get_char();
  if (c == '+' || c == '-') {
    digits += static_cast<char>(c);
    c = get_char();
  }
  if (c == EOF || !std::isdigit(c)) {
    unget_char(c);
    return false;
  }
  // Twenty digits already clamp; more would not change the value.
  for (; c != EOF && std::isdigit(c); c = get_char())
    if (digits.size() < 20) digits += static_cast<char>(c);
  unget_char(c);
  value = field_to_int(digits.c_str());
  return true;
}

bool TopologyReader::next_line() {
  line_number_ = next_line_number_;
  if (quenza_line_get(&line_, &capacity_, stream_) < 0) return false;
  length_ = std::strlen(line_);
  ++next_line_number_;
  return true;
}

// L link records take 9L fields, that is at least 9L - 1 characters (their
// commas). Checking this before making room keeps a huge announced count from
// reserving memory that the line cannot fill.
bool TopologyReader::has_room_for_links(const char *cursor, int32_t links) const {
  if (links == 0) return true;
  if (!cursor) return false;
  std::size_t rest = length_ - static_cast<std::size_t>(cursor - line_);
  return rest + 1 >= 9 * static_cast<std::size_t>(links);
}

bool TopologyReader::fail(const std::string &what) {
  std::fprintf(stderr, "Error: %s: line %d: %s\n", path_, line_number_, what.c_str());
  return false;
}

bool TopologyReader::fail_cut_short(const char *dest_id) {
  return fail(format("edge group to \"%s\" is cut short", dest_id));
}

bool TopologyReader::perror_and_fail(const char *call) {
  std::perror(call);
  return false;
}

}  // namespace

quenza_topology_t *read_topology(FILE *stream, char *path) noexcept {
  return exit_on_oom([&]() -> quenza_topology_t * {
    std::unique_ptr<quenza_topology_t> topology = TopologyReader(stream, path).read();
    if (!topology) return nullptr;
    topology->topology_path.reset(path);
    if (quenza_topology_find_reverse_edges(topology.get()) != 0 ||
        quenza_topology_merge_similar_nodes(topology.get()) != 0) {
      topology->topology_path.release();  // a failed construct leaves the path with the caller
      return nullptr;
    }
    return topology.release();
  });
}

quenza_topology_t *read_topology_records(FILE *stream, const char *path) noexcept {
  return exit_on_oom([&] { return TopologyReader(stream, path).read().release(); });
}

}  // namespace quenza

extern "C" quenza_topology_t *quenza_topology_construct(char *path) {
  FILE *stream = path ? std::fopen(path, "r") : nullptr;
  if (!stream) {
    if (!path) errno = EINVAL;
    const int reason = errno;
    std::fprintf(stderr, "Cannot open topology file %s\n", path ? path : "(null)");
    std::perror("fopen");
    errno = reason;
    return nullptr;
  }
  quenza_topology_t *topology = quenza::read_topology(stream, path);
  std::fclose(stream);
  // Only a file that could not be opened leaves a reason behind: the caller
  // can tell it from a file that was read and refused.
  if (!topology) errno = 0;
  return topology;
}
