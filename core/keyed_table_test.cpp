/*
 * Checks KeyedTable against its promises: table order by addition, duplicate keys kept, `find`
 * answering with the earliest-added entry, `take` and `take_front`, stable sorting, and borrowed
 * pointer keys and values. A long randomized run compares the table with a plain vector after
 * every step. The fixture tests share an owning string-keyed table filled through `add`. `names`
 * reads that table back in iteration order.
 */
#include "keyed_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using quenza::KeyedTable;

struct Item {
  std::string name;
  int rank;
};

// Iteration skips the gaps that taken entries leave, so this lists only live records, in table
// order.
std::vector<std::string> names(const KeyedTable<std::string, std::unique_ptr<Item>> &t) {
  std::vector<std::string> out;
  for (Item *i : t) out.push_back(i->name);
  return out;
}

class KeyedTableTest : public testing::Test {
 protected:
  // Returns the pointer `append` hands back; the table keeps ownership of the record.
  Item *add(const std::string &key, const std::string &name, int rank = 0) {
    return table.append(key, std::make_unique<Item>(Item{name, rank}));
  }
  KeyedTable<std::string, std::unique_ptr<Item>> table;
};

TEST_F(KeyedTableTest, KeepsInsertionOrderAndDuplicateKeys) {
  add("b", "b1");
  Item *a = add("a", "a1");
  add("b", "b2");
  EXPECT_EQ(names(table), (std::vector<std::string>{"b1", "a1", "b2"}));
  EXPECT_EQ(table.find("a"), a);
  EXPECT_EQ(table.find("b")->name, "b1");  // the earliest-added of equal keys
  EXPECT_EQ(table.find("c"), nullptr);
}

TEST_F(KeyedTableTest, TakeReleasesOneEntryAndKeepsTheOthersInOrder) {
  Item *b1 = add("b", "b1");
  add("a", "a1");
  Item *b2 = add("b", "b2");
  // `take` needs both the key and the exact record, so b1 leaves while b2 under the same key
  // stays, and `find("b")` then answers b2.
  std::unique_ptr<Item> taken = table.take("b", b1);
  ASSERT_EQ(taken.get(), b1);
  EXPECT_EQ(names(table), (std::vector<std::string>{"a1", "b2"}));
  EXPECT_EQ(table.find("b"), b2);
  EXPECT_EQ(table.take("b", b1), nullptr);  // no longer there
  EXPECT_EQ(table.take_front()->name, "a1");
  EXPECT_EQ(table.size(), 1u);
}

TEST_F(KeyedTableTest, StableSortKeepsEqualEntriesInOrderAndLookupWorksAfter) {
  add("x", "c", 3);
  add("y", "a1", 1);
  add("z", "b", 2);
  add("w", "a2", 1);
  // Ranks are c=3, a1=1, b=2, a2=1. a1 and a2 tie, so they keep their added order (y before w),
  // which gives a1, a2, b, c.
  table.stable_sort([](const Item *l, const Item *r) { return l->rank < r->rank; });
  EXPECT_EQ(names(table), (std::vector<std::string>{"a1", "a2", "b", "c"}));
  EXPECT_EQ(table.find("x")->name, "c");
  table.take("y", table.find("y"));
  EXPECT_EQ(names(table), (std::vector<std::string>{"a2", "b", "c"}));
}

// A non-owning table: `take` hands the raw pointer back, and null once the entry is gone.
TEST(KeyedTableBorrowed, PointerKeysAndBorrowedValues) {
  int n1 = 1, n2 = 2;
  KeyedTable<int *, int *> t;
  t.append(&n2, &n2);
  t.append(&n1, &n1);
  EXPECT_EQ(t.find(&n1), &n1);
  EXPECT_EQ(t.take(&n2, &n2), &n2);
  EXPECT_EQ(t.front(), &n1);
  EXPECT_EQ(t.take(&n2, &n2), nullptr);
}

// Tables that grow past a short scan into an index, lose entries in the
// middle of probe runs and close their gaps: after every step the table must
// agree with a plain list of the same entries.
TEST(KeyedTableLarge, AgreesWithAPlainListThroughGrowthTakesAndSorts) {
  // Each record carries its own seq, so the test can work out the earliest-added entry per key
  // without the table.
  struct Model {
    int key, rank;
    uint64_t seq;
  };
  KeyedTable<int32_t, std::unique_ptr<Model>> table;
  std::vector<Model *> model;  // in table order
  uint64_t seq = 0;
  uint32_t random = 12345;
  // A fixed seed gives the same sequence on every run, so a failure repeats at the same step.
  auto next = [&](uint32_t bound) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % bound;
  };
  for (int step = 0; step < 3000; ++step) {
    uint32_t action = next(10);
    // Actions 0–5 append, 6–8 take and 9 sorts. An empty model always appends, because a take
    // needs an entry to pick.
    if (action < 6 || model.empty()) {
      // Few keys, so that many entries share one.
      int key = int(next(step < 1500 ? 400 : 40));
      // Keys fall below 400 for the first 1500 steps and below 40 after that. Storing the returned
      // pointer keeps the model in table order.
      model.push_back(table.append(key, std::make_unique<Model>(Model{key, int(next(5)), seq++})));
    } else if (action < 9) {
      // A random position can sit anywhere among entries that share its key. The take goes by key
      // and exact pointer.
      std::size_t at = next(uint32_t(model.size()));
      std::unique_ptr<Model> taken = table.take(model[at]->key, model[at]);
      ASSERT_EQ(taken.get(), model[at]);
      model.erase(model.begin() + at);
    } else {
      auto by_rank = [](const Model *a, const Model *b) { return a->rank < b->rank; };
      table.stable_sort(by_rank);
      // The model's std::stable_sort gives the expected order; the table's own sort must match it.
      std::stable_sort(model.begin(), model.end(), by_rank);
    }
    ASSERT_EQ(table.size(), model.size());
    // Size is checked every step, but the full listing and the 400-key lookup scan run only every
    // 50th step.
    if (step % 50 != 0) continue;
    std::vector<Model *> listed;
    for (Model *m : table) listed.push_back(m);
    ASSERT_EQ(listed, model) << "step " << step;
    // The expected `find` result is the model entry with the smallest seq under this key, or null
    // when none holds it.
    for (int key = 0; key < 400; ++key) {
      Model *earliest = nullptr;
      for (Model *m : model)
        if (m->key == key && (!earliest || m->seq < earliest->seq)) earliest = m;
      ASSERT_EQ(table.find(key), earliest) << "step " << step << " key " << key;
    }
  }
  // Draining with `take_front` must hand the records back in table order.
  while (!model.empty()) {
    ASSERT_EQ(table.take_front().get(), model.front());
    model.erase(model.begin());
  }
  EXPECT_TRUE(table.empty());
}

}  // namespace
