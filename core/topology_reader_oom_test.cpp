// A record constructor that runs out of memory while a file is read. Lives in
// an executable of its own because it replaces the global operator new.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "quenza.h"
#include "test_support.h"

namespace {
// How many more records the constructors may allocate; -1 for no limit. Only
// the non-throwing operator new counts: the record constructors use it.
int records_left = -1;
}  // namespace

void *operator new(std::size_t size) {
  if (void *p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  if (records_left == 0) return nullptr;
  if (records_left > 0) --records_left;
  return std::malloc(size ? size : 1);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

using quenza::test::Captured;

// The records in allocation order: the topology, 3 nodes, s1's two edges each
// with its link, h1's and h2's edge and link, the path.
const std::string text =
    "1\nfabric\n\n3\n"
    "h1,0,0,0,host one,h1\nh2,1,0,0,host two,h2\ns1,2,1,0:1,switch,\n"
    "s1,h1,100,0,1,1,1,2,4x,25,100,cable,2,0,h2,100,0,1,3,1,2,4x,25,100,cable,4,0\n"
    "h1,s1,100,0,1,2,2,1,4x,25,100,cable,1,0\nh2,s1,100,0,1,4,2,1,4x,25,100,cable,3,0\n"
    "p0\nh1,h2,2,3\n";
constexpr int records = 13;

TEST(TopologyReaderOutOfMemory, EachFailedRecordGivesOneLineAndNull) {
  quenza::test::ScratchDir dir;
  std::string path = dir.write("topo", text);
  const std::pair<int, std::string> named[] = {
      {0, ""},  // the topology record itself fails silently
      {1, "line 5: cannot allocate a node"},
      {4, "line 8: cannot allocate an edge"},
      {5, "line 8: cannot allocate a physical link"},
      {12, "line 12: cannot allocate a path"},
  };
  for (int left = 0; left < records; ++left) {
    quenza::test::TopologyPtr t;
    Captured out = quenza::test::capture([&] {
      records_left = left;
      t = quenza::test::construct(path);
      records_left = -1;
    });
    EXPECT_EQ(t, nullptr) << left;
    EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), left == 0 ? 0 : 1) << left;
    for (const auto &[at, what] : named) {
      if (at == left && left > 0) {
        EXPECT_EQ(out.err, "Error: " + path + ": " + what + "\n");
      }
    }
  }
  records_left = records;
  EXPECT_NE(quenza::test::construct(path), nullptr);
  records_left = -1;
}

}  // namespace
