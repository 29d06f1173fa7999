// Clean Up, Back Up and Restore's check of a backup set, each beside what it is compared with: copying the
// tree's files (synced) and opening the tree.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench_tree_cache.h"
#include "data/database.h"
#include "data/durable/file_system.h"
#include "data/table_set_check.h"
#include "maintenance/set_files.h"
#include "maintenance/table_commands.h"
#include "shell/common_dialog.h"
#include "testing/scripted_prompter.h"

namespace {

namespace fs = std::filesystem;
using wrenlow::Database;
using wrenlow::bench::CachedTree;
using wrenlow::bench::CacheRoot;
using wrenlow::bench::DieUnless;
using wrenlow::bench::OpenOrDie;

fs::path Tree(int64_t n) {
  return CachedTree("tree-maint-" + std::to_string(n), n, [](Database&) { return int64_t{0}; });
}

uint64_t FilesSize(const fs::path& dir) {
  uint64_t total = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    if (ext == ".dbf" || ext == ".fpt" || ext == ".cdx") total += e.file_size();
  }
  return total;
}

void CopyTables(const fs::path& from, const fs::path& to, bool sync) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) {
    if (e.path().filename() == "complete") continue;
    const fs::path dest = to / e.path().filename();
    fs::copy_file(e.path(), dest);
    if (!sync) continue;
    std::unique_ptr<wrenlow::File> f;
    if (wrenlow::FileSystem::Default()->Open(dest, wrenlow::FileSystem::OpenMode::kReadWrite, &f).ok())
      (void)f->Sync();
  }
  if (sync) (void)wrenlow::FileSystem::Default()->SyncDir(to);
}

// The folder dialog's answer: always `folder`.
class FixedFolder : public wrenlow::CommonDialog {
 public:
  explicit FixedFolder(std::string folder) : folder_(std::move(folder)) {}
  std::string PickFolder(const std::string&, const std::string&, const std::string&,
                         const std::string& = std::string()) override {
    return folder_;
  }
  bool PickColor(int64_t*) override { return false; }
  bool PickFont(wrenlow::FontChoice*) override { return false; }
  bool PrinterSetup() override { return false; }
  bool ChoosePrintTarget(const std::string&, const std::string&, wrenlow::PrintTarget*) override {
    return false;
  }

 private:
  std::string folder_;
};

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {1000, 1000000}) b->Arg(n);
}

// What the three commands are measured against: the tree's files copied into a new folder and synced.
void BM_CopyTreeFiles(benchmark::State& state) {
  const fs::path tree = Tree(state.range(0)), dir = CacheRoot() / "scratch-maint-copy";
  for (auto _ : state) CopyTables(tree, dir, true);
  state.counters["files_MB"] = static_cast<double>(FilesSize(tree)) / 1e6;
}
BENCHMARK(BM_CopyTreeFiles)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Clean Up of a tree where one person in a hundred carries the deleted mark.
void BM_CleanUp(benchmark::State& state) {
  const fs::path tree = Tree(state.range(0)), dir = CacheRoot() / "scratch-maint-cleanup";
  wrenlow::testing::ScriptedPrompter prompter;
  for (auto _ : state) {
    state.PauseTiming();
    CopyTables(tree, dir, false);
    std::unique_ptr<Database> db = OpenOrDie(dir, Database::Mode::kReadWrite);
    for (int64_t id = 2; id <= db->HighestPersonId(); id += 100) {
      wrenlow::Person p = db->PersonById(id);
      if (p.found()) DieUnless(db->SetDeleted(wrenlow::TableId::kIndividuals, p.recno, true), "mark");
    }
    state.ResumeTiming();
    DieUnless(wrenlow::maintenance::RunCleanUp(*db, prompter), "clean up");
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CleanUp)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Back Up of the open tree into a folder holding an earlier backup, preferences included.
void BM_BackUp(benchmark::State& state) {
  const fs::path tree = Tree(state.range(0)), dir = CacheRoot() / "scratch-maint-backup-work",
                 to = CacheRoot() / "scratch-maint-backup-set";
  CopyTables(tree, dir, false);
  std::unique_ptr<Database> db = OpenOrDie(dir, Database::Mode::kReadWrite);
  fs::remove_all(to);
  for (auto _ : state) {
    wrenlow::testing::ScriptedPrompter prompter;
    FixedFolder dialogs(to.string());
    auto rep = wrenlow::maintenance::RunBackUp(*db, prompter, dialogs);
    if (rep.outcome != wrenlow::maintenance::BackUpReport::Outcome::kComplete)
      state.SkipWithError(rep.failure.ToString().c_str());
  }
  state.counters["files_MB"] = static_cast<double>(FilesSize(tree)) / 1e6;
}
BENCHMARK(BM_BackUp)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Opening the tree as start-up does (read-write), for comparison with Restore's check.
void BM_OpenTree(benchmark::State& state) {
  const fs::path dir = CacheRoot() / "scratch-maint-open";
  CopyTables(Tree(state.range(0)), dir, false);
  // A first open may rebuild an index.
  if (!OpenOrDie(dir, Database::Mode::kReadWrite)->Close().ok()) std::abort();
  for (auto _ : state) {
    std::unique_ptr<Database> db = OpenOrDie(dir, Database::Mode::kReadWrite);
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenTree)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Restore's check of a complete backup set: the six tables and userprefs.dbf.
void BM_RestoreCheck(benchmark::State& state) {
  const fs::path dir = CacheRoot() / "scratch-maint-open";
  CopyTables(Tree(state.range(0)), dir, false);
  if (!OpenOrDie(dir, Database::Mode::kReadWrite)->Close().ok()) std::abort();
  std::vector<wrenlow::TableId> tables = wrenlow::maintenance::DataTables();
  tables.push_back(wrenlow::TableId::kUserPrefs);
  for (auto _ : state) {
    wrenlow::TableSetCheck check;
    DieUnless(wrenlow::CheckTableSet(dir, tables, &check), "check");
    if (!check.notes.empty()) state.SkipWithError(check.notes[0].c_str());
  }
}
BENCHMARK(BM_RestoreCheck)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
