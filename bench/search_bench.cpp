// Speed of full search on a generated tree of 1,000,000 persons (the cached benchui-pages-1000000 of
// bench_tree_cache.h): what one press of "Search" costs in the search itself, scan, filter and sort, before
// the grid shows anything.
//
// BM_LastNamePrefix: a last name's start ("Smi": about 1 person in 38) and a longer one.
// BM_FuzzyFirstAndLast: "Fuzzy Search" with a first and a last name, each matched anywhere in its field.
// BM_FuzzyLastName: "Fuzzy Search" on the last name alone.
// BM_Wildcards: typed "%" and "_" in the last name.
// BM_EveryPerson: the last name "%", which lists all persons sorted by last and first name.
// BM_RecordNumber: the record-number path (the number read, one lookup in the store's identifier index).
// BM_MakeNameOrders: making the two name orders from the records, which the first name search after the tree
// was opened does.
// BM_SearchAfterSave: the first search after one person was saved (renamed), on a read-write copy of the
// tree.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_tree_cache.h"
#include "data/database.h"
#include "data/index/person_names.h"
#include "data/table.h"
#include "proc_status.h"
#include "search/full_search.h"

using wrenlow::Database;
using wrenlow::SearchInputs;

namespace {

Database& Tree() {
  static std::unique_ptr<Database> db = [] {
    int64_t family = 0;
    return wrenlow::bench::OpenOrDie(wrenlow::bench::PagesTree(1000000, &family), Database::Mode::kReadOnly);
  }();
  return *db;
}

// Arg 0: the search window's way, with the name orders kept between searches (made before the timing);
// arg 1: without them, every search a scan of the whole table.
void Run(benchmark::State& state, const SearchInputs& in) {
  Database& db = Tree();
  static wrenlow::SearchCache cache;
  wrenlow::SearchCache* use = state.range(0) == 0 ? &cache : nullptr;
  std::vector<int64_t> ids;
  if (use) db.NameOrders();
  for (auto _ : state) {
    wrenlow::FullSearch(db, in, &ids, use);
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["matches"] = static_cast<double>(ids.size());
  state.counters["persons"] = static_cast<double>(db.PersonCount());
}

void BM_LastNamePrefix(benchmark::State& state) {
  SearchInputs in;
  in.l_name = state.range(1) == 0 ? "Smi" : "Featherstone";
  Run(state, in);
}
BENCHMARK(BM_LastNamePrefix)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_FirstNamePrefix(benchmark::State& state) {
  SearchInputs in;
  in.f_name = "Eli";
  Run(state, in);
}
BENCHMARK(BM_FirstNamePrefix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FuzzyFirstAndLast(benchmark::State& state) {
  SearchInputs in;
  in.f_name = "an";
  in.l_name = "son";
  in.fuzzy = true;
  Run(state, in);
}
BENCHMARK(BM_FuzzyFirstAndLast)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FuzzyLastName(benchmark::State& state) {
  SearchInputs in;
  in.l_name = "er";
  in.fuzzy = true;
  Run(state, in);
}
BENCHMARK(BM_FuzzyLastName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Wildcards(benchmark::State& state) {
  SearchInputs in;
  in.l_name = "w_l%s";
  Run(state, in);
}
BENCHMARK(BM_Wildcards)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EveryPerson(benchmark::State& state) {
  SearchInputs in;
  in.l_name = "%";
  Run(state, in);
}
BENCHMARK(BM_EveryPerson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RecordNumber(benchmark::State& state) {
  SearchInputs in;
  in.rec_no = "654321";
  Run(state, in);
}
BENCHMARK(BM_RecordNumber)->Arg(0)->Unit(benchmark::kNanosecond);

using wrenlow::bench::ProcStatusBytes;

// What the first name search after the tree was opened costs on top: both name orders made from the
// records, as Database::NameOrders makes them. kept_MB: what the orders hold; added_peak_MB: the most the
// process held beyond the open tree while making them (Linux: the peak is reset first).
void BM_MakeNameOrders(benchmark::State& state) {
  Database& db = Tree();
  const wrenlow::Table& t = db.GetTable(wrenlow::TableId::kIndividuals);
  const int last = t.FieldIndex("L_NAME"), first = t.FieldIndex("F_NAME"), id = t.FieldIndex("ID_NUM");
  std::ofstream("/proc/self/clear_refs") << "5";
  const uint64_t before = ProcStatusBytes("VmRSS:");
  size_t kept = 0;
  for (auto _ : state) {
    wrenlow::PersonNames names;
    names.Build(t.record_count(),
                [&](wrenlow::RecNo r, std::string_view* l, std::string_view* f, int64_t* n) {
                  if (t.IsDeleted(r)) return false;
                  *l = t.Raw(r, last);
                  *f = t.Raw(r, first);
                  *n = t.Integer(r, id);
                  return true;
                });
    kept = names.MemoryBytes();
    benchmark::DoNotOptimize(names.size());
  }
  const uint64_t peak = ProcStatusBytes("VmHWM:");
  state.counters["kept_MB"] = static_cast<double>(kept) / 1e6;
  state.counters["added_peak_MB"] = static_cast<double>(peak > before ? peak - before : 0) / 1e6;
}
BENCHMARK(BM_MakeNameOrders)->Unit(benchmark::kMillisecond);

// A read-write copy of the tree of Tree(), made afresh in the cache folder for this run.
Database& WritableTree() {
  static std::unique_ptr<Database> db = [] {
    namespace fs = std::filesystem;
    int64_t family = 0;
    const fs::path from = wrenlow::bench::PagesTree(1000000, &family);
    const fs::path to = wrenlow::bench::CacheRoot() / "search-after-save";
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
    return wrenlow::bench::OpenOrDie(to, Database::Mode::kReadWrite);
  }();
  return *db;
}

// "Save one person, then search": each iteration renames one person and saves it (durably), then runs the
// search as the search window does, with the name orders it kept. range(0): 0 a last name's start ("Smi"),
// 1 a first name's start ("Eli"), 2 every person ("%"); range(1): 0 only the search is timed, 1 the save is
// timed as well.
void BM_SearchAfterSave(benchmark::State& state) {
  Database& db = WritableTree();
  static wrenlow::SearchCache cache;
  SearchInputs in;
  if (state.range(0) == 0) in.l_name = "Smi";
  if (state.range(0) == 1) in.f_name = "Eli";
  if (state.range(0) == 2) in.l_name = "%";
  std::vector<int64_t> ids;
  wrenlow::FullSearch(db, in, &ids, &cache);  // the orders made, as by the first search since the open
  wrenlow::Person p = db.PersonById(654321);
  const bool time_save = state.range(1) == 1;
  int turn = 0;
  for (auto _ : state) {
    if (!time_save) state.PauseTiming();
    ++turn;
    p.l_name = turn % 2 ? "Smithers" : "Ellison";
    p.f_name = turn % 2 ? "Elias" : "Smilla";
    const wrenlow::Status s = db.UpdatePerson(p);
    if (!s.ok()) state.SkipWithError(s.ToString().c_str());
    if (!time_save) state.ResumeTiming();
    wrenlow::FullSearch(db, in, &ids, &cache);
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["matches"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_SearchAfterSave)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(30)  // each one a save and a search, however short the timed part
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
