// Thread records of a process with several named threads, one of them bound.
#include <map>
#include <string>

#include "procinfo.h"
#include "process_fixtures.h"

namespace quenza::procinfo::test {
namespace {

// What the tests compare for each thread; the binding is kept as text so that it can be checked
// against strings such as "0-1".
struct ThreadSeen {
  int64_t tid;
  int32_t is_bound;
  std::string cpuset;
};

// The child runs three workers, and worker-2 binds itself to CPU 0 before it rests, so its binding
// and its last location are both CPU 0.
class ThreadsTest : public LiveTopologyTest {
 protected:
  void SetUp() override {
    LiveTopologyTest::SetUp();
    if (!have_cpus_0_and_1()) GTEST_SKIP() << "needs CPUs 0 and 1 allowed";
    child_ = std::make_unique<ChildProcess>(
        ChildOptions().with_args({"--threads", "3", "--bind-thread", "2", "0"}).with_cpus({0, 1}));
  }

  // Reads the child's threads by name, and checks the count of bound ones.
  std::map<std::string, ThreadSeen> read_threads(unsigned long flags) {
    ProcessRecord record(child_->pid());
    EXPECT_EQ(hwloc_ps_read_process(topology_, reference_.get(), &record.info,
                                    HWLOC_PS_WITH_THREADS | flags),
              0);
    std::map<std::string, ThreadSeen> seen;
    uint32_t bound = 0;
    for (uint32_t i = 0; i < record.info.num_threads; ++i) {
      const hwloc_ps_thread_info &t = record.info.threads[i];
      seen[t.name] = {t.tid, t.is_bound, text_of(t.cpuset)};
      bound += t.is_bound;
    }
    // Records are keyed by name, so two threads with the same name would collapse into one entry,
    // and the size would then fall short of `num_threads`.
    EXPECT_EQ(seen.size(), record.info.num_threads) << "thread names are distinct";
    EXPECT_EQ(record.info.num_bound_threads, bound);
    return seen;
  }

  // The reference set {0, 1} makes an unbound thread's binding equal to it, so its `is_bound` is
  // 0, while worker-2's {0} differs and counts as bound.
  Bitmap reference_ = bitmap_of({0, 1});
  std::unique_ptr<ChildProcess> child_;
};

TEST_F(ThreadsTest, NamesAndBindings) {
  std::map<std::string, ThreadSeen> seen = read_threads(0);
  // Four records: the main thread plus three workers.
  ASSERT_EQ(seen.size(), 4u);
  // The main thread's name is the program's short name and its id the pid.
  EXPECT_EQ(seen["procinfo_test_c"].tid, child_->pid());
  for (const char *name : {"procinfo_test_c", "worker-1", "worker-3"}) {
    EXPECT_EQ(seen[name].is_bound, 0) << name;
    EXPECT_EQ(seen[name].cpuset, "0-1") << name;
  }
  EXPECT_EQ(seen["worker-2"].is_bound, 1);
  EXPECT_EQ(seen["worker-2"].cpuset, "0");
}

TEST_F(ThreadsTest, LastLocationsAreSingleCpus) {
  std::map<std::string, ThreadSeen> seen = read_threads(HWLOC_PS_USE_LAST_LOCATION);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen["worker-2"].cpuset, "0");
  for (const auto &[name, thread] : seen) {
    EXPECT_TRUE(thread.cpuset == "0" || thread.cpuset == "1") << name << ": " << thread.cpuset;
    // A last location is a single CPU, so it never equals the two-CPU reference set.
    EXPECT_EQ(thread.is_bound, 1) << name << ": one CPU differs from the set of two";
  }
}

}  // namespace
}  // namespace quenza::procinfo::test
