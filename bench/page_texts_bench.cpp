// Speed of the main window's rebuild (the four page texts and the values it sets) on generated trees of
// 1,000, 100,000 and 1,000,000 persons.
//
// BM_RebuildFamily: a man with three marriages, thirteen children (each married one to three times), a
// first wife with two further partners and children of her own, a family group with thirteen census
// returns and long notes. The generator makes no family that large, so one is added to each cached tree
// after generating (AddLargeFamily). It runs in every DISP_MARR / DISP_CHILD mode, with the preference
// row read on every rebuild as the main window does.
// BM_Rebuild: the root person, his father (number 2) and the busiest generated person among the first
// identifiers, under DISP_MARR 3.
// BM_FamilyText / BM_CensusText: the two largest pieces of the large family's rebuild on their own.
//
// The trees are cached (see bench_tree_cache.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench_tree_cache.h"
#include "data/database.h"
#include "family/visit_history.h"
#include "mainscreen/page_texts.h"

namespace fs = std::filesystem;
using wrenlow::Database;

namespace {

struct OpenTree {
  int64_t n = 0;
  std::unique_ptr<Database> db;
  int64_t family = 0;   // the large family's man
  int64_t busiest = 1;  // most marriages plus children among the first 2,000 generated identifiers
};

OpenTree& Opened(int64_t n) {
  static std::vector<std::unique_ptr<OpenTree>> trees;
  for (auto& t : trees) {
    if (t->n == n) return *t;
  }
  auto t = std::make_unique<OpenTree>();
  t->n = n;
  fs::path dir = wrenlow::bench::PagesTree(n, &t->family);
  t->db = wrenlow::bench::OpenOrDie(dir, Database::Mode::kReadOnly);
  size_t best = 0;
  for (int64_t id = 1; id <= std::min<int64_t>(n, 2000); ++id) {
    wrenlow::Person p = t->db->PersonById(id);
    size_t load = t->db->MarriagesOf(p).size() + t->db->ChildrenOf(p).size();
    if (load > best) {
      best = load;
      t->busiest = id;
    }
  }
  trees.push_back(std::move(t));
  return *trees.back();
}

// args: tree size, DISP_MARR, DISP_CHILD.
void BM_RebuildFamily(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  wrenlow::VisitHistory history;
  wrenlow::PageTexts texts;
  wrenlow::CurrentPerson current;
  int64_t famnum = 0;
  for (auto _ : state) {
    wrenlow::Prefs prefs = t.db->GetPrefs();
    prefs.disp_marr = state.range(1);
    prefs.disp_child = state.range(2);
    current.id = t.family;
    benchmark::DoNotOptimize(wrenlow::RebuildMainPages(*t.db, prefs, wrenlow::ahnen::NavHint::kNone, &current,
                                                       &famnum, &history, &texts));
  }
  const size_t lines = std::count(texts.family.begin(), texts.family.end(), '\r');
  state.SetLabel("person " + std::to_string(t.family) + ", family " + std::to_string(texts.family.size()) +
                 " bytes / " + std::to_string(lines) + " lines, census " +
                 std::to_string(texts.census.size()) + " bytes");
}
BENCHMARK(BM_RebuildFamily)
    ->ArgNames({"persons", "marr", "child"})
    ->ArgsProduct({{1000, 1000000}, {1, 2, 3}, {1, 2, 3}})
    ->Unit(benchmark::kMicrosecond);

// arg 0: tree size; arg 1: 0 the root person, 1 his father (number 2), 2 the busiest generated person.
void BM_Rebuild(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  wrenlow::Prefs prefs = t.db->GetPrefs();
  prefs.disp_marr = 3;  // the mode that reads the most
  int64_t id = state.range(1) == 0 ? 1 : state.range(1) == 1 ? t.db->PersonWithNumber(2) : t.busiest;
  wrenlow::VisitHistory history;
  wrenlow::PageTexts texts;
  wrenlow::CurrentPerson current;
  int64_t famnum = 0;
  for (auto _ : state) {
    current.id = id;
    benchmark::DoNotOptimize(wrenlow::RebuildMainPages(*t.db, prefs, wrenlow::ahnen::NavHint::kNone, &current,
                                                       &famnum, &history, &texts));
  }
  state.SetLabel("person " + std::to_string(id) + ", " + std::to_string(texts.family.size()) + " bytes");
}
BENCHMARK(BM_Rebuild)
    ->ArgNames({"persons", "who"})
    ->ArgsProduct({{1000, 100000, 1000000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

void BM_FamilyText(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(wrenlow::FamilyText(*t.db, t.family, 0, 3, 3, true));
}
BENCHMARK(BM_FamilyText)->ArgNames({"persons"})->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_CensusText(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  const int64_t fam = t.db->FamilyOf(t.family);
  for (auto _ : state) benchmark::DoNotOptimize(wrenlow::CensusText(*t.db, fam));
}
BENCHMARK(BM_CensusText)->ArgNames({"persons"})->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
