// Speed of building the in-memory orders from a table's key columns, as the open and the end of a bulk
// load do: from synthetic columns of 1,000,000 records, against the plain way (gather the entries, sort
// them by comparison, cut them into chunks), and on a generated tree of 1,000,000 persons through the end
// of a bulk load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "bench_tree_cache.h"
#include "data/database.h"
#include "data/index/key_order.h"
#include "data/index/order_builder.h"

namespace {

namespace fs = std::filesystem;
using wrenlow::KeyOrder;
using wrenlow::OrderColumns;
using wrenlow::OrderEntry;
using wrenlow::OrderKeySigned;
using wrenlow::RecNo;

// Key columns of `n` records in one of three shapes: 0 in order already (as identifiers are), 1 a
// parent's number with a small order among siblings (as the father and mother orders are), 2 keys spread
// over 64 bits (beyond the radix sort). A record in 50 is deleted.
struct Columns {
  std::vector<uint64_t> k1, k2;
  std::vector<uint8_t> deleted;
  OrderColumns view() const { return {k1.data(), k2.data(), deleted.data(), static_cast<RecNo>(k1.size())}; }
};

const Columns& ColumnsOf(int shape, size_t n) {
  static std::vector<std::unique_ptr<Columns>> made(3);
  std::unique_ptr<Columns>& c = made[static_cast<size_t>(shape)];
  if (c && c->k1.size() == n) return *c;
  c = std::make_unique<Columns>();
  std::mt19937_64 rng(9);
  for (size_t i = 0; i < n; ++i) {
    switch (shape) {
      case 0:
        c->k1.push_back(OrderKeySigned(static_cast<int64_t>(i + 1)));
        c->k2.push_back(OrderKeySigned(0));
        break;
      case 1:
        c->k1.push_back(OrderKeySigned(rng() % 3 == 0 ? 0 : static_cast<int64_t>(rng() % n)));
        c->k2.push_back(OrderKeySigned(static_cast<int64_t>(rng() % 6)));
        break;
      default:
        c->k1.push_back(rng());
        c->k2.push_back(rng());
        break;
    }
    c->deleted.push_back(rng() % 50 == 0 ? 1 : 0);
  }
  return *c;
}

void Shapes(benchmark::internal::Benchmark* b) {
  for (int shape : {0, 1, 2}) b->Args({shape, 1000000});
}

void BM_BuildOrderFromColumns(benchmark::State& state) {
  const Columns& c = ColumnsOf(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    KeyOrder order;
    wrenlow::BuildOrderFromColumns(c.view(), &order, 2);
    benchmark::DoNotOptimize(order.size());
  }
}
BENCHMARK(BM_BuildOrderFromColumns)
    ->Apply(Shapes)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The plain way, for comparison: the live entries gathered, sorted by comparison, and cut into chunks.
void BM_BuildOrderBySort(benchmark::State& state) {
  const Columns& c = ColumnsOf(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    std::vector<OrderEntry> entries;
    entries.reserve(c.k1.size());
    for (size_t i = 0; i < c.k1.size(); ++i) {
      if (!c.deleted[i]) entries.push_back({c.k1[i], c.k2[i], static_cast<RecNo>(i + 1)});
    }
    KeyOrder order;
    order.Build(std::move(entries));
    benchmark::DoNotOptimize(order.size());
  }
}
BENCHMARK(BM_BuildOrderBySort)
    ->Apply(Shapes)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The end of a bulk load that appended one person to a tree of range(0) persons: the numbers of every
// record are read again and the orders of INDIVIDUALS (and their lists) built anew, then the files are
// synced.
void BM_EndBulkOrders(benchmark::State& state) {
  const fs::path tree =
      wrenlow::bench::CachedTree("tree-v2-" + std::to_string(state.range(0)), state.range(0),
                                 [](wrenlow::Database&) { return int64_t{0}; });
  const fs::path dir = wrenlow::bench::CacheRoot() / "scratch-end-bulk";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(tree)) {
    if (e.path().filename() != "complete") fs::copy_file(e.path(), dir / e.path().filename());
  }
  std::unique_ptr<wrenlow::Database> db = wrenlow::bench::OpenOrDie(dir, wrenlow::Database::Mode::kReadWrite);
  int64_t id = db->HighestPersonId();
  auto load_one = [&db, &id] {
    wrenlow::bench::DieUnless(db->BeginBulk(/*defer_orders=*/true), "BeginBulk");
    wrenlow::Person p = wrenlow::Person::Blank();
    p.id_num = ++id;
    p.f_num = 2;
    wrenlow::bench::DieUnless(db->AppendPerson(p), "AppendPerson");
    wrenlow::bench::DieUnless(db->EndBulk(), "EndBulk");
  };
  load_one();  // the first sync writes out the whole copy
  for (auto _ : state) load_one();
  db.reset();
  fs::remove_all(dir);
}
BENCHMARK(BM_EndBulkOrders)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
