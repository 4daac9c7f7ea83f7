/*
 * Gives the tests readable forms of what the library produces, and a cluster on disk for it to
 * read. saved prints an architecture through SCOTCH_archSave into a memory stream; ranks_of_slots
 * parses a current-slots file into a slot-to-rank map; Placements and Matrix own the storage that
 * crosses the C interface, and map resets SCOTCH's random state before each mapping so results
 * repeat. WorkedCluster's SetUp writes five hosts' XML topologies and the topology file into a
 * scratch directory, then points the three environment variables at them; the current-slots file
 * is named there but written only by slots().
 */
#include "scotch_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "test_cluster.h"

namespace quenzascotch::test {

std::string saved(const SCOTCH_Arch &arch) {
  char *text = nullptr;
  size_t size = 0;
  // open_memstream sets text and size only once the stream is flushed or closed, so the string is
  // built after fclose.
  FILE *stream = open_memstream(&text, &size);
  EXPECT_EQ(SCOTCH_archSave(&arch, stream), 0);
  std::fclose(stream);
  std::string result(text, size);
  std::free(text);
  return result;
}

std::map<Slot, int> ranks_of_slots(const std::string &current_slots_path) {
  std::ifstream in(current_slots_path);
  int hosts = 0;
  in >> hosts;
  std::vector<std::string> names(hosts);
  std::vector<int> counts(hosts);
  for (auto &name : names) in >> name;
  for (int &count : counts) in >> count;
  std::map<Slot, int> ranks;
  // After the host count, the names and each host's pair count, the pairs follow host by host as
  // (PU OS index, rank): "1 h4 3 7 0 0 1 3 2" gives h4's slots 7, 0 and 3 the ranks 0, 1 and 2.
  for (int h = 0; h < hosts; h++)
    for (int p = 0; p < counts[h]; p++) {
      int slot, rank;
      in >> slot >> rank;
      ranks[{names[h], slot}] = rank;
    }
  // Checked once after every read: a file too short for its own counts leaves the stream failed.
  EXPECT_FALSE(in.fail()) << current_slots_path;
  return ranks;
}

Placements::~Placements() {
  // records_ stays null and count_ stays 0 unless a mapping succeeded, so nothing is freed for a
  // failed one.
  for (int i = 0; records_ && i < count_; i++) std::free(records_[i].hostname);
  std::free(records_);
}

Matrix::Matrix(int n, std::vector<double> values) : n_(n), values_(std::move(values)) {
  // Missing values are zero-filled to n by n, so Matrix(3) is all zeros; row i points at offset
  // i*n, and values_ must not be resized after this or the row pointers no longer point into it.
  values_.resize(size_t(n) * size_t(n));
  for (int i = 0; i < n; i++) rows_.push_back(values_.data() + i * n);
}

int map(Matrix &matrix, Placements &placements) {
  SCOTCH_randomReset();
  int result =
      quenzascotch_get_mapping_from_comm_matrix(matrix.rows(), matrix.n(), placements.out());
  // The count is set only on success, because the library leaves the records alone on failure.
  if (result == 0) placements.set_count(matrix.n());
  return result;
}

void WorkedCluster::SetUp() {
  std::string hw = dir_.mkdir("hw");
  for (const char *h : {"h1", "h2", "h3", "h4", "h5"}) {
    quenza::HwlocTopology t = quenza::test::synthetic_host(
        std::string(h) == "h3" ? "pack:2 core:2 pu:2(indexes=0,4,1,5,2,6,3,7)"
                               : "pack:2 core:2 pu:2");
    quenza::test::write_host_xml(t.get(), hw + "/" + h + ".xml");
  }
  topofile_ = dir_.write("cluster-nodes.txt", quenza::test::worked_example_text("hw"));
  slots_path_ = dir_.path() + "/current-slots.txt";
  environment();
}

void WorkedCluster::environment() {
  setenv("QUENZA_TOPOFILE", topofile_.c_str(), 1);
  setenv("QUENZA_PARTITION", "p", 1);
  setenv("QUENZA_CURRENTSLOTS", slots_path_.c_str(), 1);
}

std::string WorkedCluster::slots(const std::string &content) {
  return dir_.write("current-slots.txt", content);
}

}  // namespace quenzascotch::test
