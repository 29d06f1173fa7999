// Speed and memory of the store on generated trees of 1,000, 100,000 and 1,000,000 persons.
//
// The trees are generated once into a cache folder (WRENLOW_BENCH_CACHE, default /tmp/wrenlow-bench-cache)
// and reused by later runs; a tree counts as cached when its "complete" marker exists. Benchmarks that
// change a tree work on a scratch copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/change_set.h"
#include "data/database.h"
#include "data/durable/file_system.h"
#include "data/index/key_order.h"
#include "data/index/list_index.h"
#include "data/util/large_page_allocator.h"
#include "proc_status.h"
#include "testing/counting_file_system.h"
#include "testing/open_or_die.h"
#include "tool/generate.h"

namespace fs = std::filesystem;
using wrenlow::Database;
using wrenlow::testing::OpenOrDie;

namespace {

fs::path CacheRoot() {
  const char* env = std::getenv("WRENLOW_BENCH_CACHE");
  return env && *env ? fs::path(env) : fs::path("/tmp/wrenlow-bench-cache");
}

// The cached tree of n persons, generated on first use. Aborts the run when it cannot be made.
fs::path Tree(int64_t n) {
  // The name carries the generator's version: change it when the generator changes its trees. (v3: the
  // tree as the store's close leaves it, with its index stamp.)
  fs::path dir = CacheRoot() / ("tree-v3-" + std::to_string(n));
  if (fs::exists(dir / "complete")) return dir;
  fs::remove_all(dir);
  wrenlow::tool::GenerateOptions opt;
  opt.persons = n;
  opt.seed = 1;
  wrenlow::tool::GenerateStats st;
  wrenlow::Status s = wrenlow::tool::GenerateTree(dir, opt, &st);
  if (!s.ok()) {
    std::fprintf(stderr, "generating %s failed: %s\n", dir.c_str(), s.ToString().c_str());
    std::abort();
  }
  std::ofstream(dir / "complete") << st.persons << "\n";
  return dir;
}

uint64_t FilesSize(const fs::path& dir) {
  uint64_t total = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    if (ext == ".dbf" || ext == ".fpt" || ext == ".cdx") total += e.file_size();
  }
  return total;
}

// Resident set size of this process in bytes; 0 where it cannot be read.
uint64_t RssBytes() { return wrenlow::bench::ProcStatusBytes("VmRSS:"); }

// A fresh copy of the tree's table files in a scratch folder.
// `synced`: the copy is on disk before the benchmark begins, so that no timed sync writes back the
// copy's pages (hundreds of MB at 1,000,000 persons) along with what it measures.
fs::path ScratchCopy(const fs::path& tree, const std::string& name, bool synced = false) {
  fs::path dir = CacheRoot() / ("scratch-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(tree)) {
    if (e.path().filename() == "complete") continue;
    fs::copy_file(e.path(), dir / e.path().filename());
    std::unique_ptr<wrenlow::File> f;
    if (synced && (!wrenlow::FileSystem::Default()
                        ->Open(dir / e.path().filename(), wrenlow::FileSystem::OpenMode::kReadWrite, &f)
                        .ok() ||
                   !f->Sync().ok()))
      std::abort();
  }
  return dir;
}

// One tree kept open for the lookup benchmarks, with its random probes.
struct OpenTree {
  int64_t n = 0;
  std::unique_ptr<Database> db;
  std::vector<int64_t> ids;       // identifiers of live persons
  std::vector<uint64_t> numbers;  // numbers that are held
};

OpenTree& Opened(int64_t n) {
  static std::vector<std::unique_ptr<OpenTree>> trees;
  for (auto& t : trees) {
    if (t->n == n) return *t;
  }
  auto t = std::make_unique<OpenTree>();
  t->n = n;
  t->db = OpenOrDie(Tree(n), Database::Mode::kReadOnly);
  std::mt19937_64 rng(7);
  int64_t high = t->db->HighestPersonId();
  for (int i = 0; i < 4096; ++i) t->ids.push_back(1 + static_cast<int64_t>(rng() % high));
  // Numbers held: walk up random lines from the root.
  for (int i = 0; i < 4096; ++i) {
    uint64_t x = 1;
    int steps = static_cast<int>(rng() % 12);
    for (int k = 0; k < steps; ++k) {
      uint64_t up = 2 * x + (rng() & 1);
      if (t->db->PersonWithNumber(up) == 0) break;
      x = up;
    }
    t->numbers.push_back(x);
  }
  trees.push_back(std::move(t));
  return *trees.back();
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {1000, 100000, 1000000}) b->Arg(n);
}

void BM_OpenReadOnly(benchmark::State& state) {
  fs::path dir = Tree(state.range(0));
  uint64_t before = RssBytes();
  uint64_t rss = 0;
  for (auto _ : state) {
    std::unique_ptr<Database> db = OpenOrDie(dir, Database::Mode::kReadOnly);
    state.PauseTiming();
    rss = std::max(rss, RssBytes() - std::min(before, RssBytes()));
    db.reset();
    state.ResumeTiming();
  }
  double files = static_cast<double>(FilesSize(dir));
  state.counters["files_MB"] = files / 1e6;
  state.counters["rss_MB"] = static_cast<double>(rss) / 1e6;
  state.counters["rss_per_file_byte"] = static_cast<double>(rss) / files;
}
BENCHMARK(BM_OpenReadOnly)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same open with every .cdx decoded and compared, as for a tree without a valid index stamp.
void BM_OpenReadOnlyFullCheck(benchmark::State& state) {
  fs::path dir = Tree(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<Database> db =
        OpenOrDie(dir, Database::Mode::kReadOnly, nullptr, nullptr, Database::IndexCheck::kFull);
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenReadOnlyFullCheck)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_OpenReadWrite(benchmark::State& state) {
  fs::path dir = ScratchCopy(Tree(state.range(0)), "open");
  // A first open may rebuild the .cdx files.
  if (!OpenOrDie(dir, Database::Mode::kReadWrite)->Close().ok()) std::abort();
  for (auto _ : state) {
    std::unique_ptr<Database> db = OpenOrDie(dir, Database::Mode::kReadWrite);
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenReadWrite)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Close of an open tree: range(1) 0 after no change (nothing is written), 1 after one saved person (the
// .cdx of INDIVIDUALS is written), 2 after one saved person whose .cdx was flushed while open.
void BM_Close(benchmark::State& state) {
  fs::path dir = ScratchCopy(Tree(state.range(0)), "close", /*synced=*/true);
  if (!OpenOrDie(dir, Database::Mode::kReadWrite)->Close().ok()) std::abort();
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Database> db = OpenOrDie(dir, Database::Mode::kReadWrite);
    if (state.range(1) != 0) {
      wrenlow::Person p;
      p.id_num = db->HighestPersonId() + 1;
      p.f_name = "Bench";
      p.sex = "F";
      if (!db->AppendPerson(p).ok()) std::abort();
      if (state.range(1) == 2 && (!db->FlushIndexes().ok() || !db->WaitForIndexes().ok())) std::abort();
    }
    state.ResumeTiming();
    wrenlow::Status s = db->Close();
    if (!s.ok()) state.SkipWithError(s.ToString().c_str());
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_Close)
    ->ArgsProduct({{1000, 100000, 1000000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// A flush after one saved person. range(1): 0 the time on the caller's (the window's) thread, 1 the time
// until the .cdx is on disk (the flush and the wait for the store's writer thread), both after an earlier
// flush; 2 the caller's time of the first flush after an open, which also makes the table's copies of its
// key fields.
void BM_FlushIndexesAfterASave(benchmark::State& state) {
  fs::path dir = ScratchCopy(Tree(state.range(0)), "flush");
  const int64_t what = state.range(1);
  std::unique_ptr<Database> db;
  if (what != 2) {
    db = OpenOrDie(dir, Database::Mode::kReadWrite);
    // The first flush, outside the timing.
    wrenlow::Person p;
    p.id_num = db->HighestPersonId() + 1;
    p.f_name = "Bench";
    p.sex = "F";
    if (!db->AppendPerson(p).ok() || !db->FlushIndexes().ok() || !db->WaitForIndexes().ok()) std::abort();
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (what == 2) {
      db.reset();
      db = OpenOrDie(dir, Database::Mode::kReadWrite);
    }
    wrenlow::Person p;
    p.id_num = db->HighestPersonId() + 1;
    p.f_name = "Bench";
    p.sex = "F";
    if (!db->AppendPerson(p).ok()) std::abort();
    state.ResumeTiming();
    wrenlow::Status s = db->FlushIndexes();
    if (!s.ok()) state.SkipWithError(s.ToString().c_str());
    if (what != 1) state.PauseTiming();
    if (!db->WaitForIndexes().ok()) std::abort();
    if (what != 1) state.ResumeTiming();
  }
  db.reset();
  fs::remove_all(dir);
}
BENCHMARK(BM_FlushIndexesAfterASave)
    ->ArgsProduct({{1000, 100000, 1000000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The bytes one save writes, counted through a file system that counts what each file is written, and
// the time of the save. range(1): 0 an appended person, 1 a person's surname and father changed (keys of
// three tags move), 2 a person's title changed (no key), 3 a change set that adds a person's two parents
// with their marriage (as Add Parents does). The counters are per save, from the save until the flush
// that follows it (outside the timing) has put every .cdx on disk: bytes written to the .cdx files
// (whole new files included), to the .dbf and .fpt files, and to the change set's journal.
void BM_SaveBytes(benchmark::State& state) {
  fs::path dir = ScratchCopy(Tree(state.range(0)), "save-bytes");
  // A first open may rebuild the .cdx files; its close writes the index stamp.
  if (!OpenOrDie(dir, Database::Mode::kReadWrite)->Close().ok()) std::abort();
  wrenlow::testing::CountingFileSystem counting(wrenlow::FileSystem::Default());
  std::unique_ptr<Database> db = OpenOrDie(dir, Database::Mode::kReadWrite, nullptr, &counting);
  std::mt19937_64 rng(11);
  const int64_t what = state.range(1);
  uint64_t cdx = 0, tables = 0, journal = 0, saves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int64_t high = db->HighestPersonId();
    wrenlow::Person p = db->PersonById(1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(high)));
    while (!p.found()) p = db->PersonById(1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(high)));
    counting.Reset();
    state.ResumeTiming();
    wrenlow::Status s;
    if (what == 0) {
      wrenlow::Person n;
      n.id_num = high + 1;
      n.f_name = "Bench";
      n.l_name = "Saved" + std::to_string(rng() % 1000);
      n.sex = "F";
      s = db->AppendPerson(n);
    } else if (what == 1) {
      p.l_name = "Renamed" + std::to_string(rng() % 1000);
      p.f_num = 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(high));
      s = db->UpdatePerson(p);
    } else if (what == 2) {
      p.title = p.title == "Dr" ? "Rev" : "Dr";
      s = db->UpdatePerson(p);
    } else {
      wrenlow::ChangeSet set;
      wrenlow::Person father, mother;
      father.id_num = high + 1;
      father.f_name = "Father";
      father.l_name = p.l_name;
      father.sex = "M";
      mother.id_num = high + 2;
      mother.f_name = "Mother";
      mother.sex = "F";
      p.f_num = father.id_num;
      p.m_num = mother.id_num;
      set.AppendPerson(father);
      set.AppendPerson(mother);
      set.UpdatePerson(p);
      set.AppendMarriage({0, father.id_num, mother.id_num, 1, "", "", ""});
      s = db->Apply(set);
    }
    state.PauseTiming();
    if (!s.ok()) state.SkipWithError(s.ToString().c_str());
    if (!db->FlushIndexes().ok() || !db->WaitForIndexes().ok()) std::abort();
    cdx += counting.BytesWritten(".cdx");
    tables += counting.BytesWritten(".dbf") + counting.BytesWritten(".fpt");
    journal += counting.BytesWritten(".wrenlow-journal");
    ++saves;
    state.ResumeTiming();
  }
  state.counters["cdx_bytes"] = static_cast<double>(cdx) / static_cast<double>(saves);
  state.counters["table_bytes"] = static_cast<double>(tables) / static_cast<double>(saves);
  state.counters["journal_bytes"] = static_cast<double>(journal) / static_cast<double>(saves);
  state.counters["stale_after"] = db->IndexesStale() ? 1 : 0;
  db.reset();
  fs::remove_all(dir);
}
BENCHMARK(BM_SaveBytes)
    ->ArgsProduct({{1000, 100000, 1000000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

void BM_PersonById(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.db->PersonById(t.ids[i++ & 4095]));
  }
}
BENCHMARK(BM_PersonById)->Apply(Sizes);

void BM_HasPerson(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.db->HasPerson(t.ids[i++ & 4095]));
}
BENCHMARK(BM_HasPerson)->Apply(Sizes);

void BM_PersonWithNumber(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.db->PersonWithNumber(t.numbers[i++ & 4095]));
}
BENCHMARK(BM_PersonWithNumber)->Apply(Sizes);

void BM_NumbersOf(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.db->NumberValuesOf(t.ids[i++ & 4095]));
}
BENCHMARK(BM_NumbersOf)->Apply(Sizes);

// A person's numbers, marriages and children: what the main window asks for each person it shows.
void BM_FamilyOfPerson(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  std::vector<wrenlow::Person> persons;
  for (int64_t id : t.ids) persons.push_back(t.db->PersonById(id));
  size_t i = 0;
  for (auto _ : state) {
    const wrenlow::Person& p = persons[i++ & 4095];
    benchmark::DoNotOptimize(t.db->NumberValuesOf(p.id_num));
    benchmark::DoNotOptimize(t.db->MarriagesOf(p));
    benchmark::DoNotOptimize(t.db->ChildrenOf(p));
  }
}
BENCHMARK(BM_FamilyOfPerson)->Apply(Sizes);

// The mean length of the children's (or marriages') lists of the probed persons.
double ListLength(const OpenTree& t, const std::vector<wrenlow::Person>& persons, bool children) {
  size_t total = 0;
  for (const wrenlow::Person& p : persons)
    total += children ? t.db->ChildRecordsOf(p).size() : t.db->MarriageRecordsOf(p).size();
  return static_cast<double>(total) / static_cast<double>(persons.size());
}

void BM_MarriagesOf(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  std::vector<wrenlow::Person> persons;
  for (int64_t id : t.ids) persons.push_back(t.db->PersonById(id));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.db->MarriagesOf(persons[i++ & 4095]));
  state.counters["per_list"] = ListLength(t, persons, false);
}
BENCHMARK(BM_MarriagesOf)->Apply(Sizes);

void BM_ChildrenOf(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  std::vector<wrenlow::Person> persons;
  for (int64_t id : t.ids) persons.push_back(t.db->PersonById(id));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.db->ChildrenOf(persons[i++ & 4095]));
  state.counters["per_list"] = ListLength(t, persons, true);
}
BENCHMARK(BM_ChildrenOf)->Apply(Sizes);

// The same whole persons read into one PersonList list after list (as a screen that shows one person's
// children after another does): the persons and their texts keep their storage between lists.
void BM_ChildrenInto(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  std::vector<wrenlow::Person> persons;
  for (int64_t id : t.ids) persons.push_back(t.db->PersonById(id));
  wrenlow::PersonList children;
  size_t i = 0;
  for (auto _ : state) {
    t.db->ChildrenInto(persons[i++ & 4095], &children);
    benchmark::DoNotOptimize(children.begin());
  }
  state.counters["per_list"] = ListLength(t, persons, true);
}
BENCHMARK(BM_ChildrenInto)->Apply(Sizes);

// The same lists as record numbers only, for callers that read a few fields of each or none.
void BM_ChildRecordsOf(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  std::vector<wrenlow::Person> persons;
  for (int64_t id : t.ids) persons.push_back(t.db->PersonById(id));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.db->ChildRecordsOf(persons[i++ & 4095]));
  state.counters["per_list"] = ListLength(t, persons, true);
}
BENCHMARK(BM_ChildRecordsOf)->Apply(Sizes);

void BM_MarriageRecordsOf(benchmark::State& state) {
  OpenTree& t = Opened(state.range(0));
  std::vector<wrenlow::Person> persons;
  for (int64_t id : t.ids) persons.push_back(t.db->PersonById(id));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.db->MarriageRecordsOf(persons[i++ & 4095]));
  state.counters["per_list"] = ListLength(t, persons, false);
}
BENCHMARK(BM_MarriageRecordsOf)->Apply(Sizes);

// The machine's cost of one memory read that depends on the one before it, over a block of range(0) MB
// from the store's allocator for its lookup arrays (large pages from 2 MB up, as are the page cache's pages
// of a table read from disk): one 8-byte pointer per 64-byte line, in one random cycle. At a million
// persons a list pays at least one such read that a tree of a thousand answers from the cache (its
// records, read side by side), and a second when its slot is not in the cache either: read the lists'
// growth across sizes against this figure measured in the same run.
void BM_DependentRead(benchmark::State& state) {
  constexpr size_t kWordsPerLine = 64 / sizeof(uint64_t);
  const size_t lines = (static_cast<size_t>(state.range(0)) << 20) / 64;
  std::vector<uint64_t, wrenlow::LargePageAllocator<uint64_t>> block(lines * kWordsPerLine);
  std::vector<uint32_t> cycle(lines);
  for (size_t i = 0; i < lines; ++i) cycle[i] = static_cast<uint32_t>(i);
  std::shuffle(cycle.begin() + 1, cycle.end(), std::mt19937_64(5));
  for (size_t i = 0; i < lines; ++i) block[cycle[i] * kWordsPerLine] = cycle[(i + 1) % lines] * kWordsPerLine;
  uint64_t at = 0;
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) at = block[at];
    benchmark::DoNotOptimize(at);
  }
  state.counters["ns_per_read"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 64,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DependentRead)->Arg(1)->Arg(4)->Arg(48)->Arg(480);

// Building the identifier -> children map at open, from an order shaped like the father order of a tree of
// range(0) persons (about one parent in three, up to a dozen children each).
void BM_ListIndexBuild(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::mt19937_64 rng(3);
  std::vector<wrenlow::OrderEntry> entries;
  for (int64_t r = 1; r <= n; ++r) {
    int64_t parent = rng() % 4 == 0 ? 0 : 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(n / 3 + 1));
    entries.push_back({wrenlow::OrderKeySigned(parent),
                       wrenlow::OrderKeySigned(static_cast<int64_t>(rng() % 12)),
                       static_cast<wrenlow::RecNo>(r)});
  }
  wrenlow::KeyOrder order;
  order.Build(std::move(entries));
  wrenlow::ListIndex lists(4);
  for (auto _ : state) {
    lists.Build(order);
    benchmark::ClobberMemory();
  }
  state.counters["MB"] = static_cast<double>(lists.MemoryBytes()) / 1e6;
}
BENCHMARK(BM_ListIndexBuild)->Apply(Sizes)->Unit(benchmark::kMillisecond);

void BM_AppendPersonDurably(benchmark::State& state) {
  fs::path dir = ScratchCopy(Tree(state.range(0)), "append");
  std::unique_ptr<Database> db = OpenOrDie(dir, Database::Mode::kReadWrite);
  wrenlow::Person p;
  p.f_name = "Bench";
  p.l_name = "Appended";
  p.sex = "F";
  int64_t id = db->HighestPersonId();
  // The first sync after the copy also flushes the copy's own pages; leave that out of the figures.
  p.id_num = ++id;
  (void)db->AppendPerson(p);
  for (auto _ : state) {
    p.id_num = ++id;
    wrenlow::Status s = db->AppendPerson(p);
    if (!s.ok()) state.SkipWithError(s.ToString().c_str());
  }
  db.reset();
  fs::remove_all(dir);
}
BENCHMARK(BM_AppendPersonDurably)->Apply(Sizes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A change set made durable by Database::Apply, against the single append above. range(1) is the number
// of records; range(2) 0: that many new persons without memos (the set of the single append, grown), 1: a
// save across tables (new persons with notes, a marriage with notes, Ahnentafel numbers, an update), 2: the
// same save as single writes one after another, as saves wrote it before change sets.
void BM_ApplyChangeSet(benchmark::State& state) {
  fs::path dir = ScratchCopy(Tree(state.range(0)), "apply");
  std::unique_ptr<Database> db = OpenOrDie(dir, Database::Mode::kReadWrite);
  const int records = static_cast<int>(state.range(1));
  const int kind = static_cast<int>(state.range(2));
  auto build = [&](wrenlow::ChangeSet* set) {
    int64_t id = db->HighestPersonId();
    if (kind == 0) {
      for (int i = 0; i < records; ++i) {
        wrenlow::Person p;
        p.id_num = ++id;
        p.f_name = "Bench";
        p.sex = "F";
        set->AppendPerson(p);
      }
      return;
    }
    // records = persons + marriage + numbers + update; for 10: 5 persons, 1 marriage, 3 numbers, 1 update.
    const int persons = records >= 10 ? 5 : records;
    for (int i = 0; i < persons; ++i) {
      wrenlow::Person p;
      p.id_num = ++id;
      p.f_name = "Bench";
      p.ind_notes = std::string(120, 'n');
      set->AppendPerson(p);
    }
    if (records >= 10) {
      set->AppendMarriage({0, id - 1, id, 1, "", "", "notes of the marriage"});
      for (int i = 0; i < 3; ++i) set->AppendNumber(id - i, 900000000 + static_cast<uint64_t>(id) * 4 + i);
      wrenlow::Person first = db->PersonById(1);
      first.ord = first.ord + 1;
      set->UpdatePerson(first);
    }
  };
  auto one_save = [&]() -> wrenlow::Status {
    wrenlow::ChangeSet set;
    build(&set);
    if (kind != 2) return db->Apply(set);
    for (const wrenlow::ChangeSet::Change& c : set.changes()) {
      if (const auto* p = std::get_if<wrenlow::Person>(&c.record)) {
        WRENLOW_RETURN_IF_ERROR(c.kind == wrenlow::ChangeSet::Kind::kAppend ? db->AppendPerson(*p)
                                                                            : db->UpdatePerson(*p));
      } else if (const auto* m = std::get_if<wrenlow::Marriage>(&c.record)) {
        WRENLOW_RETURN_IF_ERROR(db->AppendMarriage(*m));
      } else if (const auto* a = std::get_if<wrenlow::AhnenRow>(&c.record)) {
        WRENLOW_RETURN_IF_ERROR(db->AppendNumber(a->id_num, a->ahnen));
      }
    }
    return wrenlow::Status::OK();
  };
  (void)one_save();  // the first sync after the copy also flushes the copy's own pages
  for (auto _ : state) {
    wrenlow::Status s = one_save();
    if (!s.ok()) state.SkipWithError(s.ToString().c_str());
  }
  db.reset();
  fs::remove_all(dir);
}
BENCHMARK(BM_ApplyChangeSet)
    ->ArgsProduct({{1000, 100000}, {1, 10}, {0, 1, 2}})
    ->ArgNames({"persons", "records", "kind"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Pack of a tree where one person in a hundred carries the deleted mark.
void BM_Pack(benchmark::State& state) {
  fs::path tree = Tree(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    fs::path dir = ScratchCopy(tree, "pack");
    std::unique_ptr<Database> db = OpenOrDie(dir, Database::Mode::kReadWrite);
    for (int64_t id = 2; id <= db->HighestPersonId(); id += 100) {
      wrenlow::Person p = db->PersonById(id);
      if (p.found()) (void)db->SetDeleted(wrenlow::TableId::kIndividuals, p.recno, true);
    }
    state.ResumeTiming();
    wrenlow::Status s = db->Pack();
    if (!s.ok()) state.SkipWithError(s.ToString().c_str());
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.counters["files_MB"] = static_cast<double>(FilesSize(tree)) / 1e6;
}
BENCHMARK(BM_Pack)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// For comparison with the pack: the same files copied and synced.
void BM_CopyFiles(benchmark::State& state) {
  fs::path tree = Tree(state.range(0));
  fs::path dir = CacheRoot() / "scratch-copy";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    fs::create_directories(dir);
    state.ResumeTiming();
    for (const auto& e : fs::directory_iterator(tree)) {
      if (e.path().filename() == "complete") continue;
      fs::path to = dir / e.path().filename();
      fs::copy_file(e.path(), to);
      std::unique_ptr<wrenlow::File> f;
      if (wrenlow::FileSystem::Default()->Open(to, wrenlow::FileSystem::OpenMode::kReadWrite, &f).ok()) {
        (void)f->Sync();
      }
    }
    (void)wrenlow::FileSystem::Default()->SyncDir(dir);
  }
  state.counters["files_MB"] = static_cast<double>(FilesSize(tree)) / 1e6;
}
BENCHMARK(BM_CopyFiles)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Generate(benchmark::State& state) {
  fs::path dir = CacheRoot() / "scratch-generate";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    state.ResumeTiming();
    wrenlow::tool::GenerateOptions opt;
    opt.persons = state.range(0);
    wrenlow::Status s = wrenlow::tool::GenerateTree(dir, opt, nullptr);
    if (!s.ok()) state.SkipWithError(s.ToString().c_str());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_Generate)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
