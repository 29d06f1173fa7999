// GEDCOM export of a generated 1,000,000-person tree and import of 200,000- and 1,000,000-person GEDCOM
// files.
//
//   BM_ExportGedcom/1000000        the whole file's text built in memory (5.5.1)
//   BM_ExportGedcomFile/1000000    the same, written to a new file, synced and renamed into place
//   BM_ImportGedcom/200000         read, decode, parse, map and write a new tree (bulk load, synced once)
//   BM_ImportGedcom/1000000        the same for the export of the 1,000,000-person tree (373 MB)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_tree_cache.h"
#include "gedcom/gedcom_export.h"
#include "gedcom/gedcom_import.h"

namespace wrenlow::bench {
namespace {

std::filesystem::path Tree(int64_t persons) {
  return CachedTree("gedcom-" + std::to_string(persons), persons, [](Database&) { return 0; });
}

void BM_ExportGedcom(benchmark::State& state) {
  std::unique_ptr<Database> db = OpenOrDie(Tree(state.range(0)), Database::Mode::kReadOnly);
  std::string text;
  for (auto _ : state) {
    DieUnless(gedcom::ExportGedcom(*db, gedcom::ExportOptions(), &text), "export");
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ExportGedcom)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportGedcomFile(benchmark::State& state) {
  std::unique_ptr<Database> db = OpenOrDie(Tree(state.range(0)), Database::Mode::kReadOnly);
  const std::filesystem::path out = CacheRoot() / "scratch-gedcom-export.ged";
  for (auto _ : state) DieUnless(gedcom::ExportGedcomFile(*db, out, gedcom::ExportOptions()), "export");
  std::filesystem::remove(out);
}
BENCHMARK(BM_ExportGedcomFile)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ImportGedcom(benchmark::State& state) {
  const int64_t persons = state.range(0);
  const std::filesystem::path file = CacheRoot() / ("gedcom-" + std::to_string(persons) + ".ged");
  if (!std::filesystem::exists(file)) {
    std::unique_ptr<Database> db = OpenOrDie(Tree(persons), Database::Mode::kReadOnly);
    DieUnless(gedcom::ExportGedcomFile(*db, file, gedcom::ExportOptions()), "export");
  }
  const std::filesystem::path dir = CacheRoot() / "scratch-gedcom-import";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
    gedcom::ImportReport report;
    DieUnless(gedcom::ImportGedcomFile(file, dir, gedcom::ImportOptions(), &report), "import");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ImportGedcom)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace wrenlow::bench

BENCHMARK_MAIN();
