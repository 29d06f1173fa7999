// Speed of the descendancy tree's build: a person with 100,000 descendants, in a generated tree of 1,000
// persons to which that family is added (cached as benchui-descendants-100000, see bench_tree_cache.h).
//
// BM_BuildDescendancyTree: the breadth-first walk with every node's key and text (what the tree view does
//   at opening and on Refresh).
// BM_TreeNodeDetails: the detail panel of one node (a click).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench_tree_cache.h"
#include "data/database.h"
#include "views/descendancy_tree.h"

using wrenlow::Database;
using wrenlow::Person;

namespace {

struct Family {
  std::unique_ptr<Database> db;
  int64_t base = 0;
};

Family& Opened() {
  static Family f = [] {
    Family out;
    const auto dir = wrenlow::bench::DescendantsTree(&out.base);
    out.db = wrenlow::bench::OpenOrDie(dir, Database::Mode::kReadOnly);
    return out;
  }();
  return f;
}

void BM_BuildDescendancyTree(benchmark::State& state) {
  Family& f = Opened();
  size_t nodes = 0;
  for (auto _ : state) {
    auto tree = wrenlow::BuildDescendancyTree(*f.db, f.base);
    nodes = tree.size();
    benchmark::DoNotOptimize(tree.data());
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_BuildDescendancyTree)->Unit(benchmark::kMillisecond);

void BM_TreeNodeDetails(benchmark::State& state) {
  Family& f = Opened();
  for (auto _ : state) {
    auto d = wrenlow::TreeNodeDetails(*f.db, f.base + 5);
    benchmark::DoNotOptimize(d.qview.data());
  }
}
BENCHMARK(BM_TreeNodeDetails)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
