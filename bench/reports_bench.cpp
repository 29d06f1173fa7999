// Speed of the printouts and exports on generated trees.
//
// BM_FamilySheet: the printed family sheet (every marriage of both partners, all children of both, all
// census returns) of a man with three marriages, thirteen children (each married one to three times) and
// twenty-one census returns, on trees of 1,000, 100,000 and 1,000,000 persons. The family is the one the
// page-text benchmarks add (bench_tree_cache.h), with eight more returns.
// BM_FamilyExports: the text and HTML family sheets of the same man.
// BM_Outline: the descendant outline with PRNLEVEL 12 and cousins, from the direct-line ancestor twelve
// generations above the root person (the deepest one held when the tree has fewer generations).
// BM_Pdf100Pages (with the windows built): a report text of 100 pages laid out into a PDF file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench_tree_cache.h"
#include "data/database.h"
#include "reports/descendant_outline.h"
#include "reports/family_exports.h"
#include "reports/report_texts.h"

#ifdef WRENLOW_BENCH_PDF
#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>

#include "reports/printer_qt.h"
#endif

namespace fs = std::filesystem;
using wrenlow::Database;

namespace {

int64_t AddReportFamily(Database& db) {
  const int64_t man = wrenlow::bench::AddLargeFamily(db);
  const int64_t fam = db.FamilyOf(man);
  wrenlow::bench::DieUnless(db.BeginBulk(), "bulk");
  for (int year = 1971; year <= 2041; year += 10) {
    wrenlow::CensusReturn c;
    c.fam_num = fam;
    c.c_year = std::to_string(year);
    c.county = "Northumberland";
    for (size_t i = 0; i < c.info.size(); ++i) c.info[i] = "Resident " + std::to_string(i + 1);
    wrenlow::bench::DieUnless(db.AppendCensus(c), "append census");
  }
  wrenlow::bench::DieUnless(db.EndBulk(), "bulk end");
  return man;
}

struct OpenTree {
  int64_t n = 0;
  std::unique_ptr<Database> db;
  int64_t family = 0;
  uint64_t outline_start = 0;
};

OpenTree& Opened(int64_t n) {
  static std::vector<std::unique_ptr<OpenTree>> trees;
  for (auto& t : trees) {
    if (t->n == n) return *t;
  }
  auto t = std::make_unique<OpenTree>();
  t->n = n;
  fs::path dir =
      wrenlow::bench::CachedTree("benchui-reports-" + std::to_string(n), n, AddReportFamily, &t->family);
  t->db = wrenlow::bench::OpenOrDie(dir, Database::Mode::kReadOnly);
  // The first number held in generation 12 (numbers 2048..4095), else the deepest held below it.
  for (int gen = 11; gen >= 1 && t->outline_start == 0; --gen) {
    for (uint64_t x = uint64_t{1} << gen; x < uint64_t{2} << gen; ++x) {
      if (t->db->PersonWithNumber(x) > 0) {
        t->outline_start = x;
        break;
      }
    }
  }
  trees.push_back(std::move(t));
  return *trees.back();
}

void BM_FamilySheet(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  std::string text;
  for (auto _ : state) {
    wrenlow::Prefs prefs = t.db->GetPrefs();
    prefs.prn_marr = 3;
    prefs.prn_child = 3;
    prefs.prn_cens = 2;
    text = wrenlow::FamilySheetText(*t.db, prefs, t.family, 0);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetLabel("person " + std::to_string(t.family) + ", " + std::to_string(text.size()) + " bytes, " +
                 std::to_string(t.db->CensusOf(t.db->FamilyOf(t.family)).size()) + " returns");
}
BENCHMARK(BM_FamilySheet)
    ->ArgNames({"persons"})
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

void BM_FamilyExports(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  for (auto _ : state) {
    wrenlow::SheetRoles roles = wrenlow::FamilySheetRoles(*t.db, t.db->GetPrefs(), t.family, 0);
    benchmark::DoNotOptimize(wrenlow::WithLineEnds(wrenlow::FamilySheetTextFile(roles), "\r\n"));
    benchmark::DoNotOptimize(wrenlow::WithLineEnds(wrenlow::FamilySheetHtml(roles), "\r\n"));
  }
}
BENCHMARK(BM_FamilyExports)->ArgNames({"persons"})->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_Outline(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  wrenlow::Prefs prefs = t.db->GetPrefs();
  prefs.prnlevel = 12;
  prefs.prncousin = 1;
  prefs.prnspouse = 1;
  std::string text;
  for (auto _ : state) {
    text = wrenlow::DescendantOutline(*t.db, prefs, t.outline_start);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetLabel("from number " + std::to_string(t.outline_start) + ", " +
                 std::to_string(std::count(text.begin(), text.end(), '\r')) + " lines");
}
BENCHMARK(BM_Outline)->ArgNames({"persons"})->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

#ifdef WRENLOW_BENCH_PDF
void BM_Pdf100Pages(benchmark::State& state) {
  wrenlow::PrintJob job;
  job.layout = "rptPrint";
  job.title = "Family Sheet";
  job.font = "Courier New";
  job.size = 10;
  // About 100 pages of lines of family-sheet width.
  for (int i = 0; i < 66 * 100; ++i) {
    job.text += "BORN: 12 Feb 1801         WHERE: Halifax, Yorkshire, England " + std::to_string(i) + "\r";
  }
  // The layout needs the font database of a GUI application; no window is shown.
  static int argc = 1;
  static char name[] = "reports_bench";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
  QTemporaryDir dir;
  int pages = 0;
  for (auto _ : state) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("bench.pdf"));
    printer.setPageSize(QPageSize(QPageSize::A4));
    pages = wrenlow::QtPrinter::Render(job, &printer);
  }
  state.SetLabel(std::to_string(pages) + " pages");
}
BENCHMARK(BM_Pdf100Pages)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

}  // namespace

BENCHMARK_MAIN();
