// How large the loads of the communication graph may grow before SCOTCH
// (32-bit SCOTCH_Num) maps wrong: SCOTCH sums load times distance in 32-bit
// integers while it bipartitions, and a sum that wraps makes a bad cut look
// good.
//
// For each target and traffic pattern, raises the traffic X inside groups of
// processes (doubling, then bisecting) until the mapping stops placing one
// group per host, and prints at the first such X the largest arc load, the
// largest load of one vertex, the sum of all arc loads and the largest
// distance between two terminals, with their products in units of 2^31: the
// constant at which the mapping breaks can be read off across the rows. Then
// maps the largest traffic on bare trees with long and with short distances
// (an overflow goes away with shorter distances, a poor heuristic would not),
// and probes what SCOTCH makes of loads of 0 and of negative loads.
//
// Graphs are built here with integer loads, symmetric, as complete graphs
// like the library's, and mapped with the library's strategy after
// SCOTCH_randomReset(). A measurement tool, not a test.
#include <scotch.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fabric_generator.h"
#include "stress_target.h"
#include "stress_traffic.h"

namespace {

namespace qb = quenza::bench;

constexpr double kTwo31 = 2147483648.0;
// The search for an X at which the groups' pull beats the background's
// starts here and gives up past the last.
constexpr SCOTCH_Num kFirstX = 64, kLastFirstX = 1 << 20;

// What is written on descriptor `fd` (standard output or error) during
// `call`, with line ends as blanks; the library and SCOTCH print there.
std::string captured(int fd, const std::function<void()> &call) {
  std::fflush(stdout);
  std::fflush(stderr);
  FILE *file = std::tmpfile();
  if (!file) {
    call();
    return "";
  }
  int saved = dup(fd);
  dup2(fileno(file), fd);
  call();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved, fd);
  close(saved);
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += c == '\n' ? ' ' : char(c);
  std::fclose(file);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

struct Trial {
  bool checked = false;  // SCOTCH_graphCheck passed
  int map_result = 0;
  qb::Verdict verdict = qb::Verdict::kRight;
  std::string check_message;

  bool right() const { return checked && map_result == 0 && verdict == qb::Verdict::kRight; }
  std::string how() const {
    std::string text = checked ? "" : "check refused";
    std::string mapping = map_result != 0                      ? "map error"
                          : verdict == qb::Verdict::kScattered ? "scattered"
                          : verdict == qb::Verdict::kCostly    ? "costly"
                                                               : "";
    if (!text.empty() && !mapping.empty()) text += ", ";
    return text + mapping;
  }
};

// One target and one traffic pattern, mapped for any X.
class Stress {
 public:
  Stress(qb::StressTarget &target, qb::Traffic traffic)
      : target_(target),
        traffic_(std::move(traffic)),
        graph_(traffic_.processes),
        parts_(traffic_.processes) {
    SCOTCH_stratInit(&strategy_);
    SCOTCH_stratGraphMapBuild(&strategy_, SCOTCH_STRATQUALITY, traffic_.processes, 0.01);
  }
  Stress(const Stress &) = delete;
  Stress &operator=(const Stress &) = delete;
  ~Stress() { SCOTCH_stratExit(&strategy_); }

  Trial run(SCOTCH_Num x) {
    Trial trial;
    ++runs_;
    if (!graph_.load(traffic_, x)) {
      trial.map_result = -1;
      return trial;
    }
    trial.check_message =
        captured(2, [&] { trial.checked = SCOTCH_graphCheck(graph_.graph()) == 0; });
    SCOTCH_randomReset();
    captured(2, [&] {
      trial.map_result =
          SCOTCH_graphMap(graph_.graph(), target_.mapped(), &strategy_, parts_.data());
    });
    if (trial.map_result == 0) trial.verdict = qb::judge(traffic_, target_, parts_, x);
    return trial;
  }

  const qb::Traffic &traffic() const { return traffic_; }
  qb::StressTarget &target() { return target_; }
  int runs() const { return runs_; }
  // The parts of the last mapping.
  const std::vector<SCOTCH_Num> &parts() const { return parts_; }

 private:
  qb::StressTarget &target_;
  qb::Traffic traffic_;
  qb::LoadGraph graph_;
  std::vector<SCOTCH_Num> parts_;
  SCOTCH_Strat strategy_;
  int runs_ = 0;
};

struct Finding {
  SCOTCH_Num first_right = 0;  // 0: never right
  SCOTCH_Num last_right = 0;
  SCOTCH_Num first_wrong = 0;  // 0: right up to the largest 32-bit load
  std::string how;
  bool earlier = false;  // found by the scan below the bisection's edge
};

// Doubles X until the mapping is right (the groups' pull must first beat
// the background's), then until it goes wrong; bisects to a thousandth, and
// scans below the edge for a wrong X that the bisection stepped over: a
// wrapped sum can make one X wrong and a larger one right again.
Finding search(Stress &stress) {
  Finding found;
  int64_t x = kFirstX;
  for (; x <= kLastFirstX && !stress.run(SCOTCH_Num(x)).right(); x *= 2) {
  }
  if (x > kLastFirstX) {
    found.how = "never right";
    return found;
  }
  found.first_right = SCOTCH_Num(x);
  for (;; x *= 2) {
    SCOTCH_Num load = SCOTCH_Num(std::min<int64_t>(x, INT32_MAX));
    Trial trial = stress.run(load);
    if (!trial.right()) {
      found.first_wrong = load;
      found.how = trial.how();
      break;
    }
    found.last_right = load;
    if (load == INT32_MAX) return found;
  }
  while (found.first_wrong - found.last_right > std::max<SCOTCH_Num>(1, found.last_right / 1024)) {
    SCOTCH_Num middle = found.last_right + (found.first_wrong - found.last_right) / 2;
    Trial trial = stress.run(middle);
    if (trial.right()) {
      found.last_right = middle;
    } else {
      found.first_wrong = middle;
      found.how = trial.how();
    }
  }
  constexpr int kScan = 16;
  for (int k = kScan; k >= 1; --k) {
    SCOTCH_Num below = SCOTCH_Num(found.last_right * std::pow(16.0, -double(k) / kScan));
    if (below < found.first_right) continue;
    Trial trial = stress.run(below);
    if (trial.right()) continue;
    found.first_wrong = below;
    found.how = trial.how();
    found.earlier = true;
    break;
  }
  return found;
}

std::string number(int64_t value) { return std::to_string(value); }

// The products at a first wrong X, in units of 2^31, and the smallest of
// each over the rows.
struct Products {
  double arc = HUGE_VAL, vertex_split = HUGE_VAL, vertex = HUGE_VAL, sum = HUGE_VAL;
  std::string row;  // of the smallest sum
};

void keep_smallest(Products &smallest, const Products &row) {
  if (row.sum < smallest.sum) {
    smallest.sum = row.sum;
    smallest.row = row.row;
  }
  smallest.arc = std::min(smallest.arc, row.arc);
  smallest.vertex = std::min(smallest.vertex, row.vertex);
  smallest.vertex_split = std::min(smallest.vertex_split, row.vertex_split);
}

void print_header() {
  std::printf("%-19s %-20s %5s %8s %9s %9s %-10s %9s %10s %11s %5s %5s %6s %6s %6s %7s\n", "target",
              "traffic", "n", "right at", "right to", "wrong at", "how", "max arc", "max vertex",
              "arc sum", "d", "d1", "arc*d", "vrt*d1", "vrt*d", "sum*d");
}

// Prints the row; its products when it went wrong.
std::optional<Products> print_row(Stress &stress, const Finding &found) {
  const qb::Traffic &traffic = stress.traffic();
  const qb::StressTarget &target = stress.target();
  std::string wrong = found.first_wrong == 0 ? "none" : number(found.first_wrong);
  if (found.earlier) wrong += "*";
  std::printf("%-19s %-20s %5d %8s %9s %9s %-10s", target.name.c_str(), traffic.name.c_str(),
              traffic.processes, found.first_right == 0 ? "-" : number(found.first_right).c_str(),
              found.first_right == 0 ? "-" : number(found.last_right).c_str(), wrong.c_str(),
              found.how.c_str());
  std::optional<Products> products;
  if (found.first_wrong != 0) {
    qb::LoadGraph graph(traffic.processes);
    graph.load(traffic, found.first_wrong);
    double d = double(target.max_distance()), d1 = double(target.top_split_distance());
    products = Products{graph.max_arc() * d / kTwo31, double(graph.max_vertex()) * d1 / kTwo31,
                        double(graph.max_vertex()) * d / kTwo31,
                        double(graph.arc_sum()) * d / kTwo31, target.name + " / " + traffic.name};
    std::printf(" %9d %10lld %11lld %5lld %5lld %6.3f %6.3f %6.3f %7.3f", int(graph.max_arc()),
                (long long)graph.max_vertex(), (long long)graph.arc_sum(),
                (long long)target.max_distance(), (long long)target.top_split_distance(),
                products->arc, products->vertex_split, products->vertex, products->sum);
  }
  std::printf("\n");
  std::fflush(stdout);
  return products;
}

Finding stress_row(qb::StressTarget &target, qb::Traffic traffic, Products &smallest) {
  auto start = std::chrono::steady_clock::now();
  Stress stress(target, std::move(traffic));
  Finding found = search(stress);
  std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  if (auto products = print_row(stress, found)) keep_smallest(smallest, *products);
  std::fprintf(stderr, "%s / %s: %d mappings, %.1f s\n", target.name.c_str(),
               stress.traffic().name.c_str(), stress.runs(), spent.count());
  return found;
}

// What SCOTCH makes of loads of 0 and below: graphCheck's verdict (with its
// message) and the mapping's.
void probe(qb::StressTarget &target, const std::string &what, SCOTCH_Num inside,
           SCOTCH_Num background) {
  Stress stress(target, qb::host_groups(target, "", 1, false, background));
  Trial trial = stress.run(inside);
  std::printf("  %-32s graphCheck %s%s%s; SCOTCH_graphMap ", what.c_str(),
              trial.checked ? "passes" : "refuses", trial.check_message.empty() ? "" : ": ",
              trial.check_message.c_str());
  if (trial.map_result != 0) {
    std::printf("fails (%d)\n", trial.map_result);
    return;
  }
  std::vector<int> per_slot(target.terminals(), 0);
  for (SCOTCH_Num part : stress.parts()) ++per_slot[part];
  std::printf("returns 0: %s, at most %d process(es) on a slot\n",
              trial.verdict == qb::Verdict::kRight       ? "one group per host"
              : trial.verdict == qb::Verdict::kScattered ? "groups scattered"
                                                         : "groups on hosts, costly",
              *std::max_element(per_slot.begin(), per_slot.end()));
}

// Maps `traffic` at the given X onto `target` and says how it went: the
// same loads on shorter distances tell an overflow from a poor heuristic.
void control(qb::StressTarget &target, const qb::Traffic &traffic,
             std::initializer_list<SCOTCH_Num> xs) {
  Stress stress(target, traffic);
  std::printf("  %-19s %-20s %5d", target.name.c_str(), traffic.name.c_str(), traffic.processes);
  for (SCOTCH_Num x : xs) {
    Trial trial = stress.run(x);
    std::printf("   X %d: %s", int(x), trial.right() ? "right" : trial.how().c_str());
  }
  std::printf("\n");
  std::fflush(stdout);
}

void print_target(const qb::StressTarget &target) {
  std::printf("  %-19s %s; %d terminals on %d hosts; d %lld, d1 %lld\n", target.name.c_str(),
              target.description.c_str(), target.terminals(), target.hosts(),
              (long long)target.max_distance(), (long long)target.top_split_distance());
}

// Writes a generated fabric of `hosts_in_fabric` hosts with 16 PUs and a
// current-slots file of `hosts` of them, every `stride`-th, `slots` each;
// returns the library's target over them.
std::unique_ptr<qb::StressTarget> generated_target(const std::string &name, const std::string &dir,
                                                   int hosts_in_fabric, int hosts, int stride,
                                                   int slots) {
  try {
    qb::FabricShape shape = qb::fat_tree(hosts_in_fabric, 16);
    shape.kinds = {"pack:2 core:4 pu:2"};
    std::string path = qb::write_fabric(dir, shape, true);
    qb::write_current_slots(dir + "/current-slots.txt", hosts, slots, stride);
    return qb::library_target(name, path, dir + "/current-slots.txt");
  } catch (const std::exception &error) {
    std::fprintf(stderr, "cannot write the fabric: %s\n", error.what());
    return nullptr;
  }
}

using Targets = std::vector<std::unique_ptr<qb::StressTarget>>;

// The targets, or none when one cannot be had. The library's reader talks on
// standard output, which is the table's: it goes nowhere meanwhile.
Targets make_targets() {
  char name[] = "/tmp/quenza-load-stress-XXXXXX";
  if (!mkdtemp(name)) return {};
  std::string scratch = name, example = QUENZA_EXAMPLE_CLUSTER;
  Targets targets;
  captured(1, [&] {
    targets.push_back(qb::library_target("example cluster", example + "/fabric-nodes.txt",
                                         example + "/current-slots.txt"));
    // The slots of 16 hosts in four pods, four on each host.
    targets.push_back(generated_target("fabric, 4 pods", scratch + "/pods", 1024, 16, 64, 4));
    targets.push_back(qb::tleaf_target("tleaf 4 x 4", {4, 4}, {1000, 1}, 1));
    targets.push_back(qb::tleaf_target("tleaf 4 x 4, short", {4, 4}, {100, 1}, 1));
    targets.push_back(qb::tleaf_target("tleaf 2 x 2", {2, 2}, {1000, 1}, 1));
    targets.push_back(qb::tleaf_target("tleaf 2 x 2 x 2 x 2", {2, 2, 2, 2}, {4000, 2000, 3, 1}, 2));
    // The mapping benchmark's 1024 slots, last: its rows take the time.
    targets.push_back(generated_target("fabric 64 x 16", scratch + "/wide", 64, 64, 1, 16));
  });
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  for (const auto &target : targets)
    if (!target) return {};
  return targets;
}

void print_introduction(const Targets &targets) {
  std::printf(
      "Targets (d: largest distance between two terminals; d1: distance between the "
      "halves of the first split)\n");
  for (const auto &target : targets) print_target(*target);
  std::printf(
      "\nX: the load of each arc inside a group. Right at / right to: the first and last X "
      "found right;\nwrong at: the first X found wrong (*: by the scan below the bisection's "
      "edge). At that X: the largest\narc load, the largest load of one vertex (the sum of its "
      "arcs), the sum of all arc loads (both ways,\nSCOTCH's edlosum), and their products with "
      "d (and d1) in units of 2^31. Rows of more than 120\nprocesses go through SCOTCH's "
      "coarsening and diffusion, which run on two threads in Debian's\nbuild: their edge can "
      "move a little from run to run.\n\n");
}

// Every target under every traffic pattern (the two cheap ones only on the
// target of 1024 slots); returns the first wrong X of the last row of groups.
SCOTCH_Num stress_rows(const Targets &targets) {
  print_header();
  Products smallest;
  SCOTCH_Num last_groups = 0;
  for (const auto &target : targets) {
    last_groups =
        stress_row(*target, qb::host_groups(*target, "groups", 1, false, 1), smallest).first_wrong;
    stress_row(*target, qb::host_groups(*target, "one-way chains", 1, true, 1), smallest);
    if (target->terminals() > 64) continue;
    qb::Traffic pair = qb::host_groups(*target, "one heavy pair", 1, false, 1);
    pair.one_pair = true;
    stress_row(*target, pair, smallest);
    stress_row(*target, qb::host_groups(*target, "groups, 0 elsewhere", 1, false, 0), smallest);
    stress_row(*target, qb::host_groups(*target, "groups, 4 per slot", 4, false, 1), smallest);
  }
  std::printf(
      "\nSmallest at a first wrong X, in units of 2^31: arc*d %.3f, vrt*d1 %.3f, vrt*d %.3f, "
      "sum*d %.3f (%s)\n",
      smallest.arc, smallest.vertex_split, smallest.vertex, smallest.sum, smallest.row.c_str());
  return last_groups;
}

// The 1024 processes in groups on bare trees of 64 hosts of 16 slots, with
// the fabric's distance of 283 and with one of 3, at the X where the
// fabric's mapping went wrong.
void print_controls(SCOTCH_Num wrong) {
  if (wrong == 0) return;
  std::printf("\nControls: the 1024 processes in groups on bare trees of their fabric's shape\n");
  for (int32_t top : {282, 2}) {
    auto tree =
        qb::tleaf_target("tleaf 64 x 16, d " + std::to_string(top + 1), {64, 16}, {top, 1}, 1);
    if (tree)
      control(*tree, qb::host_groups(*tree, "groups", 1, false, 1), {1000, wrong, 2 * wrong});
  }
}

void print_probes(qb::StressTarget &cluster) {
  std::printf("\nLoads of 0 and below, on the example cluster (X = 1000 inside groups)\n");
  probe(cluster, "0 between groups", 1000, 0);
  probe(cluster, "0 everywhere", 0, 0);
  probe(cluster, "-1 between groups", 1000, -1);
  probe(cluster, "-1000 inside groups, 1 between", -1000, 1);
}

}  // namespace

int main() {
  Targets targets = make_targets();
  if (targets.empty()) return 1;
  print_introduction(targets);
  print_controls(stress_rows(targets));
  print_probes(*targets.front());
  return 0;
}
