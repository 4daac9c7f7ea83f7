// Annotations: the MPI rank and environment variables of a real process, the
// search of one environment block, and the first line of a command.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "environment.h"
#include "process_fixtures.h"
#include "procinfo.h"

namespace quenza::procinfo::test {
namespace {

constexpr const char kBefore[] = "annotation from before";

struct EnvCase {
  std::vector<std::string> env;
  const char *command;
  std::string annotation;
};

TEST(AnnotationTest, FromTheEnvironmentOfAProcess) {
  // Each case runs a fresh child whose whole environment is `env`. "mpirank" tries the rank names
  // in list order, so OMPI_COMM_WORLD_RANK=5 wins over an earlier SLURM_PROCID. Matching is by
  // prefix only, so "PMI_RANKS=8" answers PMI_RANK and "HOMEDIR=/x" answers HOME when it comes
  // first. "env=" matches the first entry, "A=1", because a zero-length compare always succeeds.
  // The 2000-byte value keeps "A=" plus 1021 x, which fills the 1023 characters of `annotation`.
  // An empty environment reads as nothing, so `kBefore` stays.
  const EnvCase cases[] = {
      {{"SLURM_PROCID=1", "OMPI_COMM_WORLD_RANK=5"}, "mpirank", "OMPI_COMM_WORLD_RANK=5"},
      {{"PMI_RANK=3", "PMIX_RANK=2"}, "mpirank", "PMIX_RANK=2"},
      {{"SLURM_PROCID=7", "PMI_RANK=3"}, "mpirank", "PMI_RANK=3"},
      {{"PATH=/bin", "SLURM_PROCID=7"}, "mpirank", "SLURM_PROCID=7"},
      {{"PMI_RANKS=8", "PMI_RANK=3"}, "mpirank", "PMI_RANKS=8"},
      {{"A=1", "B=2"}, "mpirank", kBefore},
      {{"HOMEDIR=/x", "HOME=/root"}, "env=HOME", "HOMEDIR=/x"},
      {{"HOME=/root", "HOMEDIR=/x"}, "env=HOME", "HOME=/root"},
      {{"A=1", "B=2"}, "env=B", "B=2"},
      {{"A=1", "B=2"}, "env=", "A=1"},
      {{"A=1", "B=2"}, "env=C", kBefore},
      {{"A=" + std::string(2000, 'x')}, "env=A", "A=" + std::string(1021, 'x')},
      {{}, "env=", kBefore},
  };
  for (const EnvCase &c : cases) {
    // with_env replaces the inherited environment, so `c.env` is all that /proc shows for this
    // child.
    ChildProcess child(ChildOptions().with_env(c.env));
    ProcessRecord record(child.pid());
    // The annotation is planted before the call, so a case that expects kBefore proves it was not
    // touched.
    std::strcpy(record.info.annotation, kBefore);
    hwloc_ps_pidcmd(&record.info, c.command);
    EXPECT_EQ(record.info.annotation, c.annotation)
        << c.command << " with " << testing::PrintToString(c.env);
  }
}

// An entry "NAME=xx..." that is `bytes` long.
std::string filler(const std::string &name, std::size_t bytes) {
  // The result is exactly `bytes` long: filler("A", 5) is "A=xxx". `bytes` must exceed
  // name.size().
  return name + "=" + std::string(bytes - name.size() - 1, 'x');
}

TEST(AnnotationTest, RankAfterALongEnvironmentIsFoundWhole) {
  // The rank has two digits, so a read cut after the first would show "OMPI_COMM_WORLD_RANK=1",
  // which EXPECT_STREQ rejects.
  constexpr const char kRank[] = "OMPI_COMM_WORLD_RANK=12";
  // The filler's entry, its NUL, then the rank's name and "=" put the rank's
  // first digit at the block's 65534th byte.
  const std::size_t cut_after_first_digit = 65533 - std::strlen("OMPI_COMM_WORLD_RANK=") - 1;
  // With 65511 filler bytes, the rank's closing NUL lands on the block's 65536th byte. That
  // exactly fills the first room of read_whole_file, which then needs a second, empty read to see
  // the end. The last case checks that an earlier PMI_RANK does not win over the more specific
  // name.
  struct Case {
    const char *label;
    std::vector<std::string> before;
  } cases[] = {
      {"a 70,000-byte variable before", {filler("FILLER", 70000)}},
      {"first digit at byte 65,534", {filler("FILLER", cut_after_first_digit)}},
      {"several long variables before",
       {filler("A", 100000), filler("B", 100000), filler("C", 100000)}},
      {"a lower rank variable before", {"PMI_RANK=3", filler("FILLER", 70000)}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> env = c.before;
    // The rank is always the final entry, after every long one.
    env.push_back(kRank);
    ChildProcess child(ChildOptions().with_env(env));
    ProcessRecord record(child.pid());
    std::strcpy(record.info.annotation, kBefore);
    hwloc_ps_pidcmd(&record.info, "mpirank");
    EXPECT_STREQ(record.info.annotation, kRank) << c.label;
  }
}

TEST(AnnotationTest, EnvironmentOfAProcessThatEndedLeavesItUnchanged) {
  ChildProcess child(ChildOptions().with_env({"PMI_RANK=3"}));
  // end() kills and reaps the child, so its /proc directory is gone and its environment cannot be
  // read.
  child.end();
  ProcessRecord record(child.pid());
  std::strcpy(record.info.annotation, kBefore);
  hwloc_ps_pidcmd(&record.info, "mpirank");
  EXPECT_STREQ(record.info.annotation, kBefore);
}

// The search is given a hand-built block. It stops at the first empty entry even when entries
// follow it, and the first prefix match wins, so "BX" is found for "B".
TEST(AnnotationTest, SearchOfOneBlockStopsAtTheFirstEmptyEntry) {
  struct Case {
    std::string block;  // entries, each ended by NUL, then an empty one
    const char *name;
    int result;
    const char *annotation;
  } cases[] = {
      {std::string("A=1\0B=2\0\0", 9), "B", 0, "B=2"},
      {std::string("A=1\0\0B=2\0\0", 10), "B", -1, kBefore},
      {std::string("\0B=2\0\0", 6), "B", -1, kBefore},
      {std::string("BX\0B=2\0\0", 8), "B", 0, "BX"},
  };
  for (const Case &c : cases) {
    // No /proc file is read here, so the record's pid does not matter.
    ProcessRecord record(0);
    std::strcpy(record.info.annotation, kBefore);
    // Each block is built with an explicit length because a std::string made from a char pointer
    // would stop at the first embedded NUL.
    EXPECT_EQ(hwloc_ps_pidcmd__from_env(&record.info, c.name, std::strlen(c.name), c.block.data()),
              c.result)
        << testing::PrintToString(c.block);
    EXPECT_STREQ(record.info.annotation, c.annotation) << testing::PrintToString(c.block);
  }
}

// The pid is appended to each command, so "true" runs as "true <pid>" and prints nothing.
// Likewise, "exit 3; echo" leaves the shell before echo runs. The 2000 x's have no newline before
// the echoed pid, so fgets keeps 1023 of them.
TEST(AnnotationTest, FirstLineOfACommandGivenThePid) {
  ProcessRecord record(getpid());
  struct Case {
    const char *command;
    std::string annotation;
  } cases[] = {
      {"echo", std::to_string(getpid())},
      {"echo pid", "pid " + std::to_string(getpid())},
      {"printf 'first\\nsecond\\n'; echo", "first"},
      {"head -c 2000 /dev/zero | tr '\\0' x; echo", std::string(1023, 'x')},
      {"true", kBefore},
      {"exit 3; echo", kBefore},
  };
  for (const Case &c : cases) {
    std::strcpy(record.info.annotation, kBefore);
    hwloc_ps_pidcmd(&record.info, c.command);
    EXPECT_EQ(record.info.annotation, c.annotation) << c.command;
  }
}

}  // namespace
}  // namespace quenza::procinfo::test
