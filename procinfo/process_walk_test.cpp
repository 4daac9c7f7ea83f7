// The walk over every process, with its name and uid filters.
#include <unistd.h>

#include <set>
#include <string>

#include "procinfo.h"
#include "process_fixtures.h"

namespace quenza::procinfo::test {
namespace {

struct Seen {
  std::set<int64_t> pids;
  bool every_record_read = true;
};

void remember(hwloc_topology_t, hwloc_ps_process_info *proc, void *data) {
  Seen &seen = *static_cast<Seen *>(data);
  seen.pids.insert(proc->pid);
  seen.every_record_read &= proc->cpuset != nullptr && proc->name[0] != '\0';
}

// Two helpers under a name that no other process has, and a third under the
// same name that has ended but is not yet reaped.
class ProcessWalkTest : public LiveTopologyTest {
 protected:
  void SetUp() override {
    LiveTopologyTest::SetUp();
    // No other process of a parallel run shares the pid between "w" and "x".
    unique_ = "w" + std::to_string(getpid()) + "x";
    program_ = link_child(scratch_, unique_ + "-program");
    first_ = std::make_unique<ChildProcess>(ChildOptions().with_program(program_));
    second_ = std::make_unique<ChildProcess>(ChildOptions().with_program(program_));
    zombie_ = std::make_unique<ChildProcess>(ChildOptions().with_program(program_));
    zombie_->end_leaving_zombie();
  }

  std::set<int64_t> walk(unsigned long flags, const char *name, int64_t uid) {
    Seen seen;
    EXPECT_EQ(hwloc_ps_foreach_process(topology_, hwloc_topology_get_topology_cpuset(topology_),
                                       remember, &seen, flags, name, uid),
              0);
    EXPECT_TRUE(seen.every_record_read);
    return seen.pids;
  }

  std::set<int64_t> both() const { return {first_->pid(), second_->pid()}; }

  ScratchDir scratch_;
  std::string unique_;
  std::string program_;
  std::unique_ptr<ChildProcess> first_, second_, zombie_;
};

TEST_F(ProcessWalkTest, NameFilterIsASubstringOfTheName) {
  // The short name is cut to 15 characters; the filter's text lies within.
  std::string inside = unique_.substr(1);
  EXPECT_EQ(walk(0, program_.c_str(), -1), both());
  EXPECT_EQ(walk(0, inside.c_str(), -1), both());
  EXPECT_EQ(walk(HWLOC_PS_SHORT_NAME, inside.c_str(), -1), both());
  EXPECT_EQ(walk(HWLOC_PS_SHORT_NAME, program_.c_str(), -1), std::set<int64_t>{});
}

TEST_F(ProcessWalkTest, UidFilterAppliesToUidsThatWereRead) {
  int64_t mine = getuid();
  struct Case {
    unsigned long flags;
    int64_t uid;
    bool seen;
  } cases[] = {
      {HWLOC_PS_WITH_UID, -1, true},
      {HWLOC_PS_WITH_UID, mine, true},
      {HWLOC_PS_WITH_UID, mine + 1, false},
      // Unread uids are -1, which every filter passes.
      {0, mine + 1, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(walk(c.flags, unique_.c_str(), c.uid), c.seen ? both() : std::set<int64_t>{})
        << "flags " << c.flags << ", uid filter " << c.uid;
}

TEST_F(ProcessWalkTest, WithoutFiltersEveryReadableProcessIncludingThisOne) {
  std::set<int64_t> pids = walk(HWLOC_PS_WITH_THREADS | HWLOC_PS_WITH_UID, nullptr, -1);
  EXPECT_TRUE(pids.count(getpid()));
  EXPECT_TRUE(pids.count(first_->pid()));
  EXPECT_FALSE(pids.count(zombie_->pid()));
}

}  // namespace
}  // namespace quenza::procinfo::test
