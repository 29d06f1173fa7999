// Speed of `wrenlow-tool check`'s own passes (the records, the references and the store's orders) on an
// open tree of 1,000, 100,000 and 1,000,000 persons; the open itself is BM_OpenReadOnly of store_bench.
// The trees are the cached generated ones store_bench uses (WRENLOW_BENCH_CACHE); they are only read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench_tree_cache.h"
#include "data/database.h"
#include "proc_status.h"
#include "tool/check.h"

namespace {

using wrenlow::Database;

using wrenlow::bench::ProcStatusBytes;

void BM_CheckOpenTree(benchmark::State& state) {
  const int64_t n = state.range(0);
  const auto dir = wrenlow::bench::CachedTree("tree-v3-" + std::to_string(n), n, [](Database&) { return 0; });
  std::unique_ptr<Database> db = wrenlow::bench::OpenOrDie(dir, Database::Mode::kReadOnly);
  // The memory the passes add at their peak over the open tree (Linux: the peak is reset first).
  std::ofstream("/proc/self/clear_refs") << "5";
  const uint64_t before = ProcStatusBytes("VmRSS:");
  for (auto _ : state) {
    wrenlow::tool::CheckResult r;
    wrenlow::tool::CheckOpenTree(*db, &r);
    if (!r.faults.empty()) {
      std::fprintf(stderr, "the tree has faults: %s\n", r.faults[0].c_str());
      std::abort();
    }
    benchmark::DoNotOptimize(r);
  }
  const uint64_t peak = ProcStatusBytes("VmHWM:");
  state.counters["open_rss_MB"] = static_cast<double>(before) / 1e6;
  state.counters["added_peak_MB"] = static_cast<double>(peak > before ? peak - before : 0) / 1e6;
}
BENCHMARK(BM_CheckOpenTree)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
