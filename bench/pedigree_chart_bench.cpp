// Speed of the HTML pedigree chart: thirteen generations (8,191 table rows of 24 cells) built in memory
// and written as PedigreeChart.html, on a tree in which every one of the 8,191 ancestors is recorded
// (person p has the father 2p and the mother 2p + 1, each holding its Ahnentafel number), so no row is
// dropped and every cell is as long as it gets.
//
// BM_ChartBuild: the page text only. BM_ChartBuildAndWrite: the chart made and written as the dialog does
// it (MakePedigreeChart: the file written piece by piece as the page is made, then put in place of the old
// one). Both with clean-up off and on, short and long data. BM_ChartWrite: the writing of the largest page
// alone. BM_ChartGeneratedTree: a generated tree of 100,000 persons, made and written.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_tree_cache.h"
#include "data/database.h"
#include "views/pedigree_chart_html.h"

namespace {

using wrenlow::Database;
using wrenlow::Person;
using wrenlow::views::ChartOptions;

constexpr int64_t kAncestors = 8191;

Database& FullAncestry() {
  static std::unique_ptr<Database> db = [] {
    const std::filesystem::path dir = wrenlow::bench::CacheRoot() / "pedchart-full-13";
    if (!std::filesystem::exists(dir / "complete")) {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      auto made = wrenlow::bench::OpenOrDie(dir, Database::Mode::kReadWrite);
      wrenlow::bench::DieUnless(made->BeginBulk(), "bulk");
      for (int64_t p = 1; p <= kAncestors; ++p) {
        Person person = p == 1 ? made->PersonById(1) : Person::Blank();
        person.id_num = p;
        person.title = p % 7 == 0 ? "Rev." : "";
        person.f_name = "Firstname" + std::to_string(p);
        person.l_name = "Lastname" + std::to_string(p);
        person.sjn = p % 5 == 0 ? "Jr." : "";
        person.sex = p % 2 == 0 || p == 1 ? "M" : "F";
        person.dob = "<" + std::to_string(1900 - 25 * (63 - __builtin_clzll(static_cast<uint64_t>(p))));
        person.dod = "12 Mar 19" + std::to_string(10 + p % 90);
        person.f_num = 2 * p <= kAncestors ? 2 * p : 0;
        person.m_num = 2 * p + 1 <= kAncestors ? 2 * p + 1 : 0;
        person.a_flag = true;
        wrenlow::bench::DieUnless(p == 1 ? made->UpdatePerson(person) : made->AppendPerson(person), "person");
        if (p > 1) wrenlow::bench::DieUnless(made->AppendNumber(p, static_cast<uint64_t>(p)), "number");
      }
      wrenlow::bench::DieUnless(made->EndBulk(), "bulk end");
      wrenlow::bench::DieUnless(made->Close(), "close");
      std::ofstream(dir / "complete") << 0;
    }
    return wrenlow::bench::OpenOrDie(dir, Database::Mode::kReadOnly);
  }();
  return *db;
}

ChartOptions Options(const benchmark::State& state) {
  ChartOptions o;
  o.generations = 13;
  o.cleanup = state.range(0) != 0;
  o.long_data = state.range(1) != 0;
  return o;
}

void BM_ChartBuild(benchmark::State& state) {
  Database& db = FullAncestry();
  const ChartOptions o = Options(state);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string page = wrenlow::views::PedigreeChartHtml(db, 1, o);
    bytes = page.size();
    benchmark::DoNotOptimize(page);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ChartBuild)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"cleanup", "long"})
    ->Unit(benchmark::kMillisecond);

void BM_ChartBuildAndWrite(benchmark::State& state) {
  Database& db = FullAncestry();
  const ChartOptions o = Options(state);
  const std::filesystem::path out = wrenlow::bench::CacheRoot() / "pedchart-out";
  std::filesystem::create_directories(out);
  for (auto _ : state)
    wrenlow::bench::DieUnless(wrenlow::views::MakePedigreeChart(db, 1, o, out), "writing the chart");
}
BENCHMARK(BM_ChartBuildAndWrite)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"cleanup", "long"})
    ->Unit(benchmark::kMillisecond);

// The writing alone, of the largest page (clean-up off, long data).
void BM_ChartWrite(benchmark::State& state) {
  Database& db = FullAncestry();
  ChartOptions o;
  o.cleanup = false;
  o.long_data = true;
  const std::string page = wrenlow::views::PedigreeChartHtml(db, 1, o);
  const std::filesystem::path out = wrenlow::bench::CacheRoot() / "pedchart-out";
  std::filesystem::create_directories(out);
  for (auto _ : state) wrenlow::bench::DieUnless(wrenlow::views::WritePedigreeChart(out, page), "writing");
  state.counters["bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_ChartWrite)->Unit(benchmark::kMillisecond);

// A generated tree of 100,000 persons (as `wrenlow-tool generate` makes it), from the root person, the
// page built and written with the dialog's defaults (thirteen generations, clean-up on) and without
// clean-up (all 8,191 rows).
void BM_ChartGeneratedTree(benchmark::State& state) {
  static std::unique_ptr<Database> db = wrenlow::bench::OpenOrDie(
      wrenlow::bench::CachedTree("pedchart-generated-100000", 100000, [](Database&) -> int64_t { return 0; }),
      Database::Mode::kReadOnly);
  ChartOptions o;
  o.cleanup = state.range(0) != 0;
  const std::filesystem::path out = wrenlow::bench::CacheRoot() / "pedchart-out";
  std::filesystem::create_directories(out);
  for (auto _ : state)
    wrenlow::bench::DieUnless(wrenlow::views::MakePedigreeChart(*db, 1, o, out), "writing the chart");
  state.counters["bytes"] =
      static_cast<double>(std::filesystem::file_size(out / wrenlow::views::kPedigreeChartFile));
}
BENCHMARK(BM_ChartGeneratedTree)->Arg(1)->Arg(0)->ArgName("cleanup")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
