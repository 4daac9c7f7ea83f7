// quenza_hostlist run as real MPI jobs under mpirun on this machine. Several
// hosts are simulated by giving ranks a UTS namespace and a host name of
// their own, and known PUs by pinning them to CPU 0 or 1 with taskset.
#include <gtest/gtest.h>
#include <hwloc.h>
#include <pwd.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_cluster.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using quenza::test::ProgramRun;
using quenza::test::read_file;
using quenza::test::ScratchDir;

// One block of an MPMD command line: `ranks` processes on `host` (a UTS
// namespace of that name; empty: this machine as it is), pinned to `cpu`
// (-1: not pinned), running quenza_hostlist with the job's arguments unless
// `program` gives another command.
struct Block {
  int ranks;
  std::string host;
  int cpu;
  std::string program = "";
};

ProgramRun shell(const std::string &command, const std::string &cwd = "") {
  return quenza::test::run_program({"/bin/sh", "-c", command + " </dev/null"}, cwd);
}

int occurrences(const std::string &text, const std::string &part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string machine_host_name() {
  char name[1024] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// What an unpinned rank reports: the lowest CPU that it may run on, which it
// inherits from this process.
int lowest_allowed_cpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) return cpu;
  return -1;
}

// The "HostName" that an exported hardware topology carries, which tells on
// which host it was exported; "<unreadable>" when hwloc cannot load it.
std::string exported_host_name(const std::string &path) {
  hwloc_topology_t topology = nullptr;
  hwloc_topology_init(&topology);
  std::string name = "<unreadable>";
  if (hwloc_topology_set_xml(topology, path.c_str()) == 0 && hwloc_topology_load(topology) == 0) {
    const char *info = hwloc_obj_get_info_by_name(hwloc_get_root_obj(topology), "HostName");
    name = info ? info : "<none>";
  }
  hwloc_topology_destroy(topology);
  return name;
}

// hwloc's XML text of the synthetic topology `description`, up to its
// terminating NUL, as the program `program` would export it: the document
// names the process that loaded it, which hwloc takes from the invocation name.
std::string synthetic_document(const std::string &description, const char *program) {
  char *const own_name = program_invocation_name;
  program_invocation_name = const_cast<char *>(program);
  hwloc_topology_t topology = nullptr;
  hwloc_topology_init(&topology);
  hwloc_topology_set_synthetic(topology, description.c_str());
  hwloc_topology_load(topology);
  program_invocation_name = own_name;
  std::string text = "<not exported>";
  char *buffer = nullptr;
  int length = 0;
  if (hwloc_topology_export_xmlbuffer(topology, &buffer, &length, 0) == 0) {
    text = buffer;
    hwloc_free_xmlbuffer(topology, buffer);
  }
  hwloc_topology_destroy(topology);
  return text;
}

std::vector<std::string> xml_files_below(const std::string &dir) {
  std::vector<std::string> found;
  for (const auto &entry : fs::recursive_directory_iterator(dir))
    if (entry.path().extension() == ".xml") found.push_back(entry.path().string());
  return found;
}

class HostlistJob : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
    setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
    // One machine only: no remote shell, shared memory between the ranks,
    // no network transport.
    setenv("OMPI_MCA_plm_rsh_agent", "", 1);
    setenv("OMPI_MCA_pml", "ob1", 1);
    setenv("OMPI_MCA_btl", "self,vader", 1);
    setenv("OMPI_MCA_btl_vader_single_copy_mechanism", "none", 1);
    // Under the sanitizers: Open MPI leaves its own allocations behind, and
    // its libraries have no frame pointers, so the leak checker needs full
    // stacks to tell those from ours.
    const char *asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan ? std::string(asan) + ":" : "";
    setenv("ASAN_OPTIONS", (options + "fast_unwind_on_malloc=0").c_str(), 1);
    setenv("LSAN_OPTIONS",
           "suppressions=" QUENZA_HOSTLIST_LSAN_SUPPRESSIONS ":print_suppressions=0", 1);
  }

  void SetUp() override {
    hw_ = dir_.mkdir("cluster/hw");
    topofile_ = dir_.write("cluster/topo.txt", topology_text("hw"));
    setenv("QUENZA_TOPOFILE", topofile_.c_str(), 1);
    slots_ = dir_.path() + "/slots";
  }

  // Hosts a, b and c under one switch, all in partition "p".
  static std::string topology_text(const std::string &hw_dir) {
    return quenza::test::topology_text({{"a", QUENZA_NODE_HOST, "a"},
                                        {"b", QUENZA_NODE_HOST, "b"},
                                        {"c", QUENZA_NODE_HOST, "c"},
                                        {"S", QUENZA_NODE_SWITCH, ""}},
                                       {{"a", "S"}, {"b", "S"}, {"c", "S"}}, hw_dir);
  }

  static std::string block_command(const Block &b, const std::string &args) {
    std::string program = !b.program.empty()
                              ? b.program
                              : std::string(QUENZA_HOSTLIST) + (args.empty() ? "" : " " + args);
    if (b.cpu >= 0) program = "taskset -c " + std::to_string(b.cpu) + " " + program;
    if (!b.host.empty())
      program = "unshare -u sh -c 'hostname " + b.host + " && exec " + program + "'";
    return "-np " + std::to_string(b.ranks) + " " + program;
  }

  // Runs the job in `cwd` (the scratch directory by default), every block
  // with the same arguments.
  ProgramRun run(const std::vector<Block> &blocks, const std::string &args,
                 const std::string &cwd = "") {
    std::string command =
        "timeout -k 10 120 " + launcher_ + "mpirun --oversubscribe --bind-to none";
    for (std::size_t i = 0; i < blocks.size(); ++i)
      command += (i ? " : " : " ") + block_command(blocks[i], args);
    return shell(command, cwd.empty() ? dir_.path() : cwd);
  }

  ProgramRun run_here(int ranks, const std::string &args) { return run({{ranks, "", -1}}, args); }

  ScratchDir dir_;
  std::string launcher_;  // what starts mpirun itself, ending in a space; empty: nothing
  std::string hw_;
  std::string topofile_;
  std::string slots_;
  const std::string host_ = machine_host_name();
  const std::string pu_ = std::to_string(lowest_allowed_cpu());
};

TEST_F(HostlistJob, OneRankListsItselfAndExportsItsHost) {
  ProgramRun r = run_here(1, slots_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(slots_), "1 " + host_ + " 1 " + pu_ + " 0");
  EXPECT_EQ(exported_host_name(hw_ + "/" + host_ + ".xml"), host_);
}

TEST_F(HostlistJob, TheExportedFileIsHwlocsTextAndNothingMore) {
  // A synthetic machine, so that this process can have hwloc write the same
  // document; the length hwloc gives counts a NUL that the file must not hold.
  const std::string machine = "pack:2 core:2 pu:2";
  const std::string rank =
      "env 'HWLOC_SYNTHETIC=" + machine + "' " + QUENZA_HOSTLIST + " " + slots_;
  ProgramRun r = run({{1, "", -1, rank}}, slots_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(hw_ + "/" + host_ + ".xml"), synthetic_document(machine, QUENZA_HOSTLIST));
}

TEST_F(HostlistJob, UnpinnedRanksOfOneHostShareAnEntryAndOnlyRankZeroExports) {
  unsetenv("QUENZA_TOPOFILE");  // each exporting rank says so, once
  ProgramRun r = run_here(3, slots_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Error: you need to set QUENZA_TOPOFILE in your environment.\n");
  EXPECT_EQ(read_file(slots_), "1 " + host_ + " 3 " + pu_ + " 0 " + pu_ + " 1 " + pu_ + " 2");
  EXPECT_TRUE(xml_files_below(dir_.path()).empty());
}

TEST_F(HostlistJob, AReceivedNameEndsWithinItsAnnouncedLengthOrAtItsFirstNul) {
  // No name arrives with a terminating NUL of its own: "abc" is announced as
  // 3 bytes, "a", NUL, "zz" and "a", NUL, "yy" as 4. The last two name one
  // host, "a".
  const std::string stub = std::string(QUENZA_RANK_STUB) + " ";
  ProgramRun r = run({{1, "", -1},
                      {1, "", -1, stub + "abc 7"},
                      {1, "", -1, stub + "a@zz 8"},
                      {1, "", -1, stub + "a@yy 9"}},
                     slots_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(slots_), "3 " + host_ + " abc a 1 1 2 " + pu_ + " 0 7 1 8 2 9 3");
  EXPECT_EQ(occurrences(r.out, "reply 1\n"), 2) << r.out;
  EXPECT_EQ(occurrences(r.out, "reply 0\n"), 1) << r.out;
}

TEST_F(HostlistJob, WithoutExactlyOneArgumentTheJobAbortsWithCode1) {
  for (const std::string args : {"", "first second"}) {
    SCOPED_TRACE("arguments: '" + args + "'");
    ProgramRun r = run_here(2, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(occurrences(r.err, std::string("Usage: ") + QUENZA_HOSTLIST + " <output file>\n"), 1)
        << r.err;
    EXPECT_FALSE(fs::exists(dir_.path() + "/first"));
    EXPECT_FALSE(fs::exists(dir_.path() + "/second"));
    EXPECT_TRUE(xml_files_below(dir_.path()).empty());
  }
}

TEST_F(HostlistJob, AnOutputThatCannotBeWrittenAbortsTheJobWithCode2) {
  struct Case {
    std::string output;
    int ranks;
    std::string message;
  };
  const std::vector<Case> cases = {
      // Rank 0 fails before it answers anyone, so rank 1 is still waiting.
      {dir_.path() + "/missing/slots", 2, "fopen: No such file or directory\n"},
      // Opens, but takes nothing. One rank only: Open MPI 4.1's launcher can
      // crash when an abort meets another rank's MPI_Finalize.
      {"/dev/full", 1, "fclose: No space left on device\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.output);
    if (c.output == "/dev/full" && !fs::exists(c.output)) continue;  // not on every machine
    ProgramRun r = run_here(c.ranks, c.output);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(occurrences(r.err, c.message), 1) << r.err;
    EXPECT_TRUE(xml_files_below(dir_.path()).empty());
  }
}

// Every way out of the export step: the current-slots file is complete
// whatever happens there.
TEST_F(HostlistJob, ExportStepOutcomes) {
  struct Case {
    const char *label;
    std::string topology;  // the QUENZA_TOPOFILE text; empty: no such file
    int status;
    std::string err_part;  // {topo} and {xml} stand for those paths
  };
  const std::vector<Case> cases = {
      {"no hardware directory recorded", topology_text(""), 0,
       "No hwloc directory recorded in the topology\n"},
      {"the topology file does not exist", "", 255,
       "Cannot open topology file {topo}\nfopen: No such file or directory\n"},
      {"the topology is rejected", "2\n", 255,
       "Incorrect version number, please generate your input file again\n"
       "Error: quenza_topology_construct failed\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    std::string topo = dir_.path() + "/case.txt";
    fs::remove(topo);
    if (!c.topology.empty()) dir_.write("case.txt", c.topology);
    setenv("QUENZA_TOPOFILE", topo.c_str(), 1);
    ProgramRun r = run_here(1, slots_);
    EXPECT_EQ(r.status, c.status);
    std::string expected = c.err_part;
    if (auto at = expected.find("{topo}"); at != std::string::npos) expected.replace(at, 6, topo);
    EXPECT_EQ(occurrences(r.err, expected), 1) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.err, expected);
    }
    EXPECT_EQ(read_file(slots_), "1 " + host_ + " 1 " + pu_ + " 0");
    EXPECT_TRUE(xml_files_below(dir_.path()).empty());
  }
}

TEST_F(HostlistJob, ARelativeHardwareDirectoryLiesBesideTheTopologyFile) {
  dir_.mkdir("hw");  // where a path taken from the working directory would lead
  struct Case {
    std::string cwd;
    std::string topofile;
  };
  for (const auto &c :
       {Case{dir_.path(), "cluster/topo.txt"}, Case{dir_.path() + "/cluster", "topo.txt"}}) {
    SCOPED_TRACE(c.topofile);
    fs::remove(hw_ + "/" + host_ + ".xml");
    setenv("QUENZA_TOPOFILE", c.topofile.c_str(), 1);
    ProgramRun r = run({{1, "", -1}}, slots_, c.cwd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(xml_files_below(dir_.path()), std::vector<std::string>{hw_ + "/" + host_ + ".xml"});
  }
}

// What stands at `path`: its kind, permissions and content (a link's target,
// a directory's entries), so that any replacement shows. A file that its
// owner may only write is read with read permission lent for the moment.
std::string what_stands_at(const std::string &path) {
  const fs::file_status status = fs::symlink_status(path);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.permissions()));
  switch (status.type()) {
    case fs::file_type::not_found:
      return "nothing";
    case fs::file_type::symlink:
      return "link to " + fs::read_symlink(path).string();
    case fs::file_type::directory: {
      std::string text = std::string("directory ") + mode;
      for (const auto &entry : fs::directory_iterator(path)) text += " " + entry.path().string();
      return text;
    }
    case fs::file_type::regular: {
      fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
      const std::string content = read_file(path);
      fs::permissions(path, status.permissions());
      return std::string("file ") + mode + " " + content;
    }
    default:
      return "something else";
  }
}

// The job runs as a user without privileges, who cannot read what it may
// only write: as this process's user when that is not root, else as
// "nobody", who is given the scratch directory. Skipped where root cannot
// switch users or that user cannot reach the programs.
class HostlistAsAnotherUser : public HostlistJob {
 protected:
  void SetUp() override {
    HostlistJob::SetUp();
    if (geteuid() != 0) return;
    const passwd *nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "there is no user \"nobody\" to run the job as";
    uid_ = nobody->pw_uid;
    gid_ = nobody->pw_gid;
    // The sanitizers' suppressions must be readable by that user wherever the
    // source tree lies.
    const std::string suppressions =
        dir_.write("lsan.supp", read_file(QUENZA_HOSTLIST_LSAN_SUPPRESSIONS));
    const std::string id = std::to_string(uid_), group = std::to_string(gid_);
    launcher_ = "env LSAN_OPTIONS=suppressions=" + suppressions +
                ":print_suppressions=0 setpriv --reuid=" + id + " --regid=" + group +
                " --clear-groups ";
    hand_over();
    const std::string probe = launcher_ + "sh -c 'test -x " + QUENZA_HOSTLIST + " && test -w " +
                              dir_.path() + " && test -r " + suppressions + "'";
    if (shell(probe).status != 0)
      GTEST_SKIP() << "setpriv cannot switch to the user \"nobody\" here, or that user cannot "
                      "run " QUENZA_HOSTLIST " in a scratch directory of its own";
  }

  // Gives everything below the scratch directory to the job's user.
  void hand_over() const {
    if (geteuid() != 0) return;
    lchown(dir_.path().c_str(), uid_, gid_);
    for (const auto &entry : fs::recursive_directory_iterator(dir_.path()))
      lchown(entry.path().c_str(), uid_, gid_);
  }

  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

TEST_F(HostlistAsAnotherUser, WhateverStandsAtAHardwareFileNameIsLeftUntouched) {
  const std::string xml = hw_ + "/" + host_ + ".xml";
  const std::string diff = hw_ + "/" + host_ + ".diff.xml";
  const std::string elsewhere = dir_.path() + "/elsewhere";
  struct Case {
    const char *label;
    std::string name;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"an unreadable hardware file", xml,
       [&] {
         dir_.write("cluster/hw/" + host_ + ".xml", "the site's own");
         fs::permissions(xml, fs::perms::owner_write);
       }},
      {"a directory", xml, [&] { fs::create_directory(xml); }},
      // Whose target could be created by following it.
      {"a dangling symbolic link", xml,
       [&] {
         fs::create_directory(elsewhere);
         fs::create_symlink(elsewhere + "/" + host_ + ".xml", xml);
       }},
      {"an unreadable diff file", diff,
       [&] {
         dir_.write("cluster/hw/" + host_ + ".diff.xml", "the site's diff");
         fs::permissions(diff, fs::perms::owner_write);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(hw_);
    fs::remove_all(elsewhere);
    fs::remove(slots_);
    fs::create_directory(hw_);
    c.make();
    hand_over();
    const std::string before = what_stands_at(c.name);
    ProgramRun r = run_here(1, slots_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(slots_), "1 " + host_ + " 1 " + pu_ + " 0");
    EXPECT_EQ(what_stands_at(c.name), before);
    EXPECT_EQ(xml_files_below(dir_.path()), std::vector<std::string>{c.name});
  }
}

TEST_F(HostlistAsAnotherUser, AFailedExportEndsTheRankWithoutFinalizingAndLeavesNoFile) {
  struct Case {
    const char *label;
    fs::perms hw_permissions;
    std::string limits;  // shell commands that the rank's shell runs before it starts
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"the hardware directory may not be written", fs::perms(0555), "", "Permission denied"},
      // Far less than any exported document: the file is created, then cut
      // short. The rank must see the failed write, not die of the signal.
      {"the document does not fit", fs::perms(0755), "trap '' XFSZ; ulimit -f 1; ",
       "File too large"},
  };
  const std::string xml = hw_ + "/" + host_ + ".xml";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(slots_);
    fs::permissions(hw_, c.hw_permissions);
    const std::string rank =
        "sh -c \"" + c.limits + "exec " + QUENZA_HOSTLIST + " " + slots_ + "\"";
    ProgramRun r = run({{1, "", -1, rank}}, slots_);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(occurrences(r.err, "Error: cannot export the hardware topology to " + xml + ": " +
                                     c.reason + "\n"),
              1)
        << r.err;
    EXPECT_EQ(read_file(slots_), "1 " + host_ + " 1 " + pu_ + " 0");
    EXPECT_TRUE(xml_files_below(dir_.path()).empty());
  }
}

// Simulated hosts need UTS namespaces (root or user namespaces) and CPUs 0
// and 1; where either is missing these cases are skipped.
class HostlistOnSeveralHosts : public HostlistJob {
 protected:
  void SetUp() override {
    HostlistJob::SetUp();
    if (shell("unshare -u sh -c 'hostname quenza-probe'").status != 0)
      GTEST_SKIP() << "unshare -u with a host name of its own is not permitted here, so "
                      "several hosts cannot be simulated";
    if (shell("taskset -c 0,1 true").status != 0)
      GTEST_SKIP() << "CPUs 0 and 1 are not both available to pin ranks on";
  }
};

TEST_F(HostlistOnSeveralHosts, HostsComeInOrderOfLowestRankAndEachExportsItsOwn) {
  ProgramRun r = run({{1, "b", 0}, {1, "a", 1}, {1, "b", 1}, {1, "a", 0}}, slots_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(slots_), "2 b a 2 2 0 0 1 2 1 1 0 3");
  EXPECT_EQ(exported_host_name(hw_ + "/a.xml"), "a");
  EXPECT_EQ(exported_host_name(hw_ + "/b.xml"), "b");
  EXPECT_EQ(xml_files_below(dir_.path()).size(), 2u);
}

TEST_F(HostlistOnSeveralHosts, ExistingHardwareFilesAreLeftUntouched) {
  // Neither is valid XML: the files are never read, only looked for.
  dir_.write("cluster/hw/a.diff.xml", "a's diff");
  dir_.write("cluster/hw/b.xml", "b's own");
  ProgramRun r = run({{1, "a", 0}, {1, "b", 1}, {2, "c", 1}}, slots_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(slots_), "3 a b c 1 1 2 0 0 1 1 1 2 1 3");
  EXPECT_EQ(read_file(hw_ + "/a.diff.xml"), "a's diff");
  EXPECT_FALSE(fs::exists(hw_ + "/a.xml"));
  EXPECT_EQ(read_file(hw_ + "/b.xml"), "b's own");
  EXPECT_EQ(exported_host_name(hw_ + "/c.xml"), "c");
}

// The PUs with OS indexes 0 and 1 in hwloc's logical order on this machine,
// which is the order in which quenza_rankfile prints a host's slots.
std::vector<int> pus_0_and_1_in_logical_order() {
  hwloc_topology_t topology = nullptr;
  hwloc_topology_init(&topology);
  hwloc_topology_load(topology);
  hwloc_obj_t zero = hwloc_get_pu_obj_by_os_index(topology, 0);
  hwloc_obj_t one = hwloc_get_pu_obj_by_os_index(topology, 1);
  const bool zero_first = !zero || !one || zero->logical_index < one->logical_index;
  hwloc_topology_destroy(topology);
  return zero_first ? std::vector<int>{0, 1} : std::vector<int>{1, 0};
}

TEST_F(HostlistOnSeveralHosts, RankfilePrintsTheSlotsThatHostlistFound) {
  ProgramRun job = run({{1, "b", 1}, {1, "a", 0}, {1, "b", 0}, {1, "a", 1}}, slots_);
  ASSERT_EQ(job.status, 0) << job.err;

  setenv("QUENZA_PARTITION", "p", 1);
  setenv("QUENZA_CURRENTSLOTS", slots_.c_str(), 1);
  ProgramRun r = quenza::test::run_program({QUENZA_RANKFILE});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string records;
  for (const char *host : {"a", "b"})
    for (int pu : pus_0_and_1_in_logical_order())
      records += std::string(host) + " " + std::to_string(pu) + "\n";
  EXPECT_EQ(r.out, "Warning: no hwloc diff file found!\n2 hwloc topologies found:\n\t'b'\n\t'a'\n" +
                       records);
}

}  // namespace
