// Fixtures for the tests of libquenzascotch: clusters on disk with the
// environment pointing at them, and readers of what the library hands out.
#pragma once

#include <gtest/gtest.h>
#include <scotch.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "quenzascotch.h"
#include "test_support.h"

namespace quenzascotch::test {

// What SCOTCH_archSave writes for the architecture.
std::string saved(const SCOTCH_Arch &arch);

// A (host name, PU OS index) pair.
using Slot = std::pair<std::string, int>;

// The rank of every slot of a current-slots file (the last pair of a slot
// wins, as in the architecture).
std::map<Slot, int> ranks_of_slots(const std::string &current_slots_path);

// The records of one mapping, freed as a caller must free them.
class Placements {
 public:
  Placements() = default;
  Placements(const Placements &) = delete;
  Placements &operator=(const Placements &) = delete;
  ~Placements();

  quenzascotch_placement_t **out() { return &records_; }
  quenzascotch_placement_t *records() const { return records_; }
  void set_count(int n) { count_ = n; }
  int count() const { return count_; }
  Slot slot(int i) const { return {records_[i].hostname, records_[i].os_idx}; }

 private:
  quenzascotch_placement_t *records_ = nullptr;
  int count_ = 0;
};

// A row-major matrix with the row pointers the library takes.
class Matrix {
 public:
  explicit Matrix(int n, std::vector<double> values = {});
  double **rows() { return rows_.data(); }
  int n() const { return n_; }
  void set(int i, int j, double v) { values_[i * n_ + j] = v; }

 private:
  int n_;
  std::vector<double> values_;
  std::vector<double *> rows_;
};

// Maps `matrix` after resetting SCOTCH's random state; the result code.
int map(Matrix &matrix, Placements &placements);

// The worked example on disk (hosts h1, h2 on S1 and h3, h4, h5 on S2, all
// in partition "p"; switch-tree leaves h1 0, h2 1, h5 3, h4 4, h3 5), every
// host with two packages of two cores of two PUs, so that host on switch
// leaf l holds the slot leaves 8l to 8l + 7. PU OS indexes follow the
// leaves, but for h3's, which run 0, 4, 1, 5, 2, 6, 3, 7 along its leaves
// 40 to 47. The environment names the
// topology and partition; `slots` writes and names a current-slots file.
class WorkedCluster : public testing::Test {
 protected:
  void SetUp() override;
  // Points the environment at the cluster and the current-slots file.
  void environment();
  std::string slots(const std::string &content);

  quenza::test::ScratchDir dir_;
  std::string topofile_;
  std::string slots_path_;
};

}  // namespace quenzascotch::test
