// The index stamp: the hash it names files by, its file, and when an open may keep a .cdx on it unchecked.
#include "data/index/index_stamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data/change_set.h"
#include "data/database.h"
#include "data/durable/content_hash.h"
#include "data/durable/fault_file_system.h"
#include "data/durable/file_system.h"
#include "data/schema.h"
#include "data/table.h"
#include "testing/open_or_die.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

using testing::OpenOrDie;
using testing::TempDir;

// ---- the hash ----

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  uint64_t x = 88172645463325252ull;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  return s;
}

TEST(ContentHashTest, KeepsItsValuesOnEveryPlatform) {
  // A stamp written on one machine is read on another: the values must not depend on the machine.
  EXPECT_EQ(HashBytes(""), 0xEF46DB3751D8E999ull);
  EXPECT_EQ(HashBytes("abc"), 0x44BC2CF5AD770999ull);
  EXPECT_EQ(ContentHash(Pattern(100)), ContentHash(Pattern(100), 1));
}

TEST(ContentHashTest, AnyChangedBitOrLengthChangesTheHash) {
  const size_t n = 2 * kContentHashPiece + 77;
  const std::string base = Pattern(n);
  const uint64_t h = ContentHash(base);
  // Within the first stripe, across stripes and words, at the ends of a piece, in the tail.
  const size_t places[] = {0,
                           1,
                           7,
                           8,
                           31,
                           32,
                           33,
                           63,
                           64,
                           kContentHashPiece - 1,
                           kContentHashPiece,
                           kContentHashPiece + 1,
                           n - 77,
                           n - 5,
                           n - 1};
  for (size_t at : places) {
    for (int bit : {0, 7}) {
      std::string s = base;
      s[at] = static_cast<char>(s[at] ^ (1 << bit));
      EXPECT_NE(ContentHash(s), h) << "byte " << at << " bit " << bit;
    }
  }
  EXPECT_NE(ContentHash(base + std::string(1, '\0')), h);
  EXPECT_NE(ContentHash(base.substr(0, n - 1)), h);
  // The pieces are told apart by their place: two of them swapped is another file.
  std::string swapped = base.substr(kContentHashPiece, kContentHashPiece) +
                        base.substr(0, kContentHashPiece) + base.substr(2 * kContentHashPiece);
  EXPECT_NE(ContentHash(swapped), h);
  // Short inputs: every length from 0 to 100 of the same bytes gives its own value.
  std::set<uint64_t> seen;
  for (size_t len = 0; len <= 100; ++len) seen.insert(HashBytes(std::string_view(base).substr(0, len)));
  EXPECT_EQ(seen.size(), 101u);
}

TEST(ContentHashTest, TheSameWhateverTheNumberOfThreads) {
  const std::string s = Pattern(9 * kContentHashPiece + 1234);
  const uint64_t one = ContentHash(s, 1);
  for (unsigned threads : {2u, 3u, 8u, 0u}) EXPECT_EQ(ContentHash(s, threads), one) << threads;
}

// A .cdx is hashed page by page: the hash of a file changed in a few pages, and grown by others, is made
// again from its kept page hashes with only those pages hashed anew; any page changed, swapped or added
// changes it, whatever the number of threads.
TEST(ContentHashTest, ACdxChangedPageByPageIsNamedByItsKeptPageHashes) {
  std::string cdx = Pattern(4000 * stamp::kCdxHashPiece);
  std::vector<uint64_t> pages = stamp::CdxPageHashes(cdx);
  ASSERT_EQ(pages.size(), 4000u);
  EXPECT_EQ(HashOfPieces(pages, cdx.size()), stamp::CdxHash(cdx));
  for (unsigned threads : {1u, 2u, 5u}) EXPECT_EQ(PieceHashesOf({cdx}, stamp::kCdxHashPiece, threads), pages);
  const uint64_t before = stamp::CdxHash(cdx);
  for (size_t k : {0u, 17u, 3999u}) {
    cdx[k * stamp::kCdxHashPiece + 100] ^= 1;
    pages[k] = HashBytes(std::string_view(cdx).substr(k * stamp::kCdxHashPiece, stamp::kCdxHashPiece), k);
  }
  const std::string added = Pattern(2 * stamp::kCdxHashPiece);
  for (size_t at = 0; at < added.size(); at += stamp::kCdxHashPiece) {
    pages.push_back(HashBytes(std::string_view(added).substr(at, stamp::kCdxHashPiece), pages.size()));
  }
  cdx += added;
  EXPECT_EQ(HashOfPieces(pages, cdx.size()), stamp::CdxHash(cdx));
  EXPECT_NE(stamp::CdxHash(cdx), before);
  std::string swapped = cdx;
  std::swap_ranges(swapped.begin(), swapped.begin() + 512, swapped.begin() + 512);
  EXPECT_NE(stamp::CdxHash(swapped), stamp::CdxHash(cdx));
}

TEST(ContentHashTest, PartsHashAsTheWholeTheyMake) {
  const size_t n = 3 * kContentHashPiece + 5;
  const std::string whole = Pattern(n);
  const uint64_t h = ContentHash(whole);
  const std::string_view w = whole;
  // (first cut, second cut): three parts, the outer ones possibly empty.
  const std::pair<size_t, size_t> cuts[] = {{0, 0},
                                            {0, n},
                                            {n, n},
                                            {1, n - 1},
                                            {545, n - 1},
                                            {kContentHashPiece, 2 * kContentHashPiece},
                                            {kContentHashPiece - 1, kContentHashPiece + 1},
                                            {10, 10},
                                            {7, 3 * kContentHashPiece}};
  for (const auto& [a, b] : cuts) {
    EXPECT_EQ(ContentHashOf({w.substr(0, a), w.substr(a, b - a), w.substr(b)}), h) << a << " " << b;
    EXPECT_EQ(ContentHashOf({w.substr(0, a), {}, w.substr(a, b - a), w.substr(b)}, 1), h) << a << " " << b;
  }
  EXPECT_EQ(ContentHashOf({}), ContentHash(""));
}

TEST(ContentHashTest, AFileHashesAsItsBytes) {
  TempDir dir;
  FileSystem* fs = FileSystem::Default();
  for (size_t n : {size_t{0}, size_t{700}, kContentHashPiece, 2 * kContentHashPiece + 3}) {
    const std::string bytes = Pattern(n);
    std::unique_ptr<File> f;
    ASSERT_TRUE(fs->Open(dir.path() / "f", FileSystem::OpenMode::kCreateTruncate, &f).ok());
    ASSERT_TRUE(f->WriteAt(0, bytes.data(), bytes.size()).ok());
    uint64_t h = 0;
    ASSERT_TRUE(ContentHashOfFile(f.get(), n, &h).ok());
    EXPECT_EQ(h, ContentHash(bytes)) << n;
    // More bytes than the file holds cannot be hashed.
    EXPECT_FALSE(ContentHashOfFile(f.get(), n + 1, &h).ok()) << n;
  }
}

// ---- the file ----

IndexStamp TwoEntries() {
  IndexStamp s;
  s.entries[1] = {true, 1000, 0x1122334455667788ull, 2048, 0x99AABBCCDDEEFF00ull};
  s.entries[6] = {true, 33, 1, 512, 2};
  return s;
}

TEST(IndexStampFileTest, ReadsBackWhatItWrote) {
  for (const IndexStamp& s : {IndexStamp(), TwoEntries()}) {
    IndexStamp back;
    ASSERT_TRUE(stamp::Decode(stamp::Encode(s), &back));
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(back.entries[slot], s.entries[slot]) << slot;
  }
  EXPECT_EQ(stamp::Encode(TwoEntries()).size(),
            stamp::kHeaderSize + 2 * stamp::kEntrySize + stamp::kTrailerSize);
}

TEST(IndexStampFileTest, AnyDamageMakesItUnread) {
  const std::string good = stamp::Encode(TwoEntries());
  IndexStamp out;
  for (size_t at = 0; at < good.size(); ++at) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x10);
    EXPECT_FALSE(stamp::Decode(bad, &out)) << "byte " << at;
    EXPECT_FALSE(out.entries[1].present);
  }
  for (size_t len = 0; len < good.size(); ++len)
    EXPECT_FALSE(stamp::Decode(good.substr(0, len), &out)) << len;
  EXPECT_FALSE(stamp::Decode(good + "x", &out));
  EXPECT_FALSE(stamp::Decode("", &out));
}

// ---- the store ----

// The .cdx files of every table that has one.
std::vector<std::string> AllIndexes() {
  std::vector<std::string> out;
  for (TableId t : kAllTables) {
    if (!SchemaOf(t).tags.empty()) out.push_back(std::string(TableBaseName(t)) + ".cdx");
  }
  return out;
}

void MakeTree(const std::filesystem::path& dir) {
  auto db = OpenOrDie(dir, Database::Mode::kReadWrite);
  for (int64_t id = 2; id <= 40; ++id) {
    Person p;
    p.id_num = id;
    p.f_name = "Name" + std::to_string(id);
    p.l_name = id % 3 ? "Lee" : "Ash";
    p.b_where = "Town";
    p.sex = id % 2 ? "M" : "F";
    p.f_num = id / 2;
    p.ord = id;
    ASSERT_TRUE(db->AppendPerson(p).ok());
  }
  Marriage m;
  m.g_num = 1;
  m.b_num = 2;
  ASSERT_TRUE(db->AppendMarriage(m).ok());
  ASSERT_TRUE(db->AppendNumber(3, 2).ok());
  ASSERT_TRUE(db->AppendFamilyMember(1, 1).ok());
  CensusReturn c;
  c.fam_num = 1;
  c.c_year = "1881";
  ASSERT_TRUE(db->AppendCensus(c).ok());
  Notes n;
  n.fam_num = 1;
  n.histnotes = "a note";
  ASSERT_TRUE(db->AppendNotes(n).ok());
  ASSERT_TRUE(db->Close().ok());
}

// What a read-only open reports, taking the stamp or checking every .cdx in full.
Database::OpenReport ReportOf(const std::filesystem::path& dir, Database::IndexCheck check) {
  Database::OpenReport report;
  std::unique_ptr<Database> db;
  Status s = Database::Open(dir, Database::Mode::kReadOnly, &db, &report, nullptr, check);
  EXPECT_TRUE(s.ok()) << s.ToString();
  return report;
}

// A copy of the folder `from` as the new folder `to`.
void CopyAs(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::remove_all(to);
  std::filesystem::create_directories(to);
  testing::CopyFolder(from, to);
}

bool OnStamp(const Database::OpenReport& r, const std::string& cdx) {
  for (const std::string& n : r.cdx_on_stamp) {
    if (n == cdx) return true;
  }
  return false;
}

TEST(IndexStampTest, ATreeClosedByTheStoreOpensWithEveryIndexOnTheStamp) {
  TempDir dir;
  MakeTree(dir.path());
  ASSERT_TRUE(std::filesystem::exists(dir / std::string(stamp::kFileName)));
  for (Database::Mode mode : {Database::Mode::kReadOnly, Database::Mode::kReadWrite}) {
    Database::OpenReport report;
    auto db = OpenOrDie(dir.path(), mode, &report);
    EXPECT_EQ(report.cdx_on_stamp, AllIndexes());
    EXPECT_TRUE(report.notes.empty());
    EXPECT_EQ(db->PersonCount(), 40u);
    EXPECT_EQ(db->ChildrenOfFather(10).size(), 2u);
    ASSERT_TRUE(db->Close().ok());
  }
  // Every kind of change leaves the tree with its indexes on the new stamp after the close.
  const std::vector<std::pair<const char*, std::function<Status(Database*)>>> changes = {
      {"append",
       [](Database* db) {
         Person p;
         p.id_num = 41;
         return db->AppendPerson(p);
       }},
      {"update",
       [](Database* db) {
         Person p = db->PersonById(5);
         p.l_name = "Zed";
         return db->UpdatePerson(p);
       }},
      {"deleted mark", [](Database* db) { return db->SetDeleted(TableId::kMarriages, 1, true); }},
      {"change set",
       [](Database* db) {
         ChangeSet set;
         Person p = db->PersonById(6);
         p.f_num = 3;
         set.UpdatePerson(p);
         Notes n = db->NotesOf(1);
         n.histnotes = "a longer note than before";
         set.UpdateNotes(n);
         return db->Apply(set);
       }},
      {"pack", [](Database* db) { return db->Pack(); }},
      {"flush",
       [](Database* db) {
         Person p = db->PersonById(8);
         p.f_name = "Flushed";
         Status st = db->UpdatePerson(p);
         if (st.ok()) st = db->FlushIndexes();
         return st.ok() ? db->WaitForIndexes() : st;
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite);
    ASSERT_TRUE(change(db.get()).ok());
    ASSERT_TRUE(db->Close().ok());
    Database::OpenReport report = ReportOf(dir.path(), Database::IndexCheck::kTrustStamp);
    EXPECT_EQ(report.cdx_on_stamp, AllIndexes());
    EXPECT_TRUE(report.notes.empty());
  }
  // Checking in full takes nothing on the stamp, and finds nothing either.
  Database::OpenReport full = ReportOf(dir.path(), Database::IndexCheck::kFull);
  EXPECT_TRUE(full.cdx_on_stamp.empty());
  EXPECT_TRUE(full.notes.empty());
}

// Where a byte of the folder is changed after the close.
struct Damage {
  const char* what;
  const char* file;
  // the offset of the byte in the file (the file's bytes and the table of INDIVIDUALS given)
  size_t (*at)(const std::string& bytes, const Table& ind);
  char to;             // the byte's new value (0: flip its low bit)
  const char* off;     // the .cdx no longer on the stamp ("" for all of them)
  bool found_by_full;  // whether the full check finds the .cdx not to match
};

size_t FieldByte(const Table& ind, RecNo r, const char* field, size_t k) {
  const int f = ind.FieldIndex(field);
  return ind.header().header_length + static_cast<size_t>(r - 1) * ind.header().record_length +
         ind.fields()[f].offset + k;
}

TEST(IndexStampTest, AnyChangedByteMakesTheFullCheckRun) {
  const Damage damages[] = {
      {"the header's record count", "individuals.dbf",
       [](const std::string&, const Table&) -> size_t { return 4; }, static_cast<char>(30), "individuals.cdx",
       true},
      {"a key field", "individuals.dbf",
       [](const std::string&, const Table& ind) {
         const int f = ind.FieldIndex("ID_NUM");
         return FieldByte(ind, 5, "ID_NUM", ind.fields()[f].length - 1);
       },
       '9', "individuals.cdx", true},
      {"a field no key holds", "individuals.dbf",
       [](const std::string&, const Table& ind) { return FieldByte(ind, 5, "B_WHERE", 0); }, 'X',
       "individuals.cdx", false},
      {"the end-of-file byte", "individuals.dbf",
       [](const std::string& b, const Table&) { return b.size() - 1; }, ' ', "individuals.cdx", false},
      {"a .cdx leaf's key", "individuals.cdx",
       [](const std::string& b, const Table&) {
         return b.rfind("LEE") != std::string::npos ? b.rfind("LEE") : b.size() - 200;
       },
       'Q', "individuals.cdx", true},
      {"the stamp", stamp::kFileName.data(), [](const std::string& b, const Table&) { return b.size() / 2; },
       0, "", false},
  };
  TempDir dir, work;
  MakeTree(dir.path());
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    const std::filesystem::path copy = work / "copy";
    CopyAs(dir.path(), copy);
    std::unique_ptr<Table> ind;
    ASSERT_TRUE(
        Table::OpenFile(FileSystem::Default(), copy / "individuals.dbf", Table::Mode::kReadOnly, &ind).ok());
    std::string bytes = testing::ReadFileBytes(copy / d.file);
    const size_t at = d.at(bytes, *ind);
    ind.reset();
    ASSERT_LT(at, bytes.size());
    bytes[at] = d.to ? d.to : static_cast<char>(bytes[at] ^ 1);
    testing::WriteFileBytes(copy / d.file, bytes);

    const Database::OpenReport trusting = ReportOf(copy, Database::IndexCheck::kTrustStamp);
    const Database::OpenReport full = ReportOf(copy, Database::IndexCheck::kFull);
    EXPECT_EQ(trusting.notes, full.notes);
    std::vector<std::string> expected;
    for (const std::string& cdx : AllIndexes()) {
      if (*d.off && cdx != d.off) expected.push_back(cdx);
    }
    EXPECT_EQ(trusting.cdx_on_stamp, expected);
    bool mismatch = false;
    for (const std::string& n : full.notes)
      mismatch = mismatch || n.find(" does not match the table") != n.npos;
    EXPECT_EQ(mismatch, d.found_by_full);
  }
}

// A .cdx rewritten while the tree is open changes its bytes: the stamp from before no longer names it,
// whether or not the close that would write the stamp again comes.
TEST(IndexStampTest, AStampFromBeforeAFlushDoesNotMatch) {
  TempDir dir, work;
  MakeTree(dir.path());
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite);
  Person p = db->PersonById(7);
  p.l_name = "Moor";
  ASSERT_TRUE(db->UpdatePerson(p).ok());
  ASSERT_TRUE(db->FlushIndexes().ok());
  ASSERT_TRUE(db->WaitForIndexes().ok());
  // The folder as a crash now would leave it.
  const std::filesystem::path copy = work / "copy";
  CopyAs(dir.path(), copy);
  ASSERT_TRUE(db->Close().ok());
  const Database::OpenReport report = ReportOf(copy, Database::IndexCheck::kTrustStamp);
  EXPECT_FALSE(OnStamp(report, "individuals.cdx"));
  EXPECT_TRUE(OnStamp(report, "marriages.cdx"));
  EXPECT_EQ(report.notes, ReportOf(copy, Database::IndexCheck::kFull).notes);
  EXPECT_TRUE(report.notes.empty());
  // After the close the stamp names the new files.
  EXPECT_EQ(ReportOf(dir.path(), Database::IndexCheck::kTrustStamp).cdx_on_stamp, AllIndexes());
}

// Another program that writes a .cdx while the tree is open (after the store's last write of it) does not
// get its file named by the stamp the close writes: the stamp names the bytes the store made, so the next
// open checks the foreign .cdx in full and rebuilds it.
TEST(IndexStampTest, AnIndexWrittenByAnotherProgramWhileOpenIsNeverStamped) {
  TempDir dir, work;
  MakeTree(dir.path());
  const std::filesystem::path stale = work / "marriages.cdx";
  std::filesystem::copy_file(dir / "marriages.cdx", stale);
  for (bool flushed : {false, true}) {
    SCOPED_TRACE(flushed ? "after a flush" : "changed at the close");
    auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite);
    Marriage m;
    m.g_num = 5;
    m.b_num = 6;
    ASSERT_TRUE(db->AppendMarriage(m).ok());
    if (flushed) {
      ASSERT_TRUE(db->FlushIndexes().ok());
      ASSERT_TRUE(db->WaitForIndexes().ok());
      // The other program puts its (older) index in place of the store's.
      testing::WriteFileBytes(dir / "marriages.cdx", testing::ReadFileBytes(stale));
    }
    ASSERT_TRUE(db->Close().ok());
    if (!flushed) {
      // Written at the close, then replaced before the next open.
      testing::WriteFileBytes(dir / "marriages.cdx", testing::ReadFileBytes(stale));
    }
    const Database::OpenReport report = ReportOf(dir.path(), Database::IndexCheck::kTrustStamp);
    EXPECT_FALSE(OnStamp(report, "marriages.cdx"));
    EXPECT_TRUE(OnStamp(report, "individuals.cdx"));
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_NE(report.notes[0].find("marriages.cdx"), std::string::npos) << report.notes[0];
    // A read-write open rebuilds it, and its close stamps the rebuilt file.
    { auto fixed = OpenOrDie(dir.path(), Database::Mode::kReadWrite); }
    EXPECT_EQ(ReportOf(dir.path(), Database::IndexCheck::kTrustStamp).cdx_on_stamp, AllIndexes());
  }
}

// A close that stops at any point (the process killed, or the power cut) never leaves a stamp that names
// files the .cdx does not match: the open that follows finds what the full check finds.
TEST(IndexStampTest, ACloseCutShortNeverLeavesAStampThatLies) {
  TempDir dir, work;
  MakeTree(dir.path());
  const std::filesystem::path start = dir.path();
  // How many changes the close makes when nothing stops it.
  int close_changes = 0;
  {
    const std::filesystem::path run = work / "count";
    CopyAs(start, run);
    FaultFileSystem fs(FileSystem::Default());
    auto db = OpenOrDie(run, Database::Mode::kReadWrite, nullptr, &fs);
    ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, 9, true).ok());
    fs.ResetCounts();
    ASSERT_TRUE(db->Close().ok());
    close_changes = fs.counts().changes;
  }
  ASSERT_GT(close_changes, 0);
  for (bool power : {false, true}) {
    for (int k = 0; k <= close_changes; ++k) {
      SCOPED_TRACE((power ? "power cut after " : "crash after ") + std::to_string(k));
      const std::filesystem::path run = work / "run";
      CopyAs(start, run);
      {
        FaultFileSystem fs(FileSystem::Default());
        if (power) fs.ModelPowerLoss();
        auto db = OpenOrDie(run, Database::Mode::kReadWrite, nullptr, &fs);
        ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, 9, true).ok());
        if (power) {
          fs.CutPowerAfter(k, FaultFileSystem::PowerCut::kTearLastWrite);
        } else {
          fs.CrashAfter(k);
        }
        (void)db->Close();
      }
      // Leftovers of the cut-off writes are cleared as the next open would.
      const Database::OpenReport trusting = ReportOf(run, Database::IndexCheck::kTrustStamp);
      const Database::OpenReport full = ReportOf(run, Database::IndexCheck::kFull);
      EXPECT_EQ(trusting.notes, full.notes);
      // The stamp from before the change never names the table changed; the new one, once in place,
      // names every table.
      const bool new_stamp = testing::ReadFileBytes(run / std::string(stamp::kFileName)) !=
                             testing::ReadFileBytes(start / std::string(stamp::kFileName));
      EXPECT_EQ(OnStamp(trusting, "individuals.cdx"), new_stamp);
      if (new_stamp) {
        EXPECT_EQ(trusting.cdx_on_stamp, AllIndexes());
      }
      if (k == close_changes) {
        EXPECT_TRUE(new_stamp);
      }
    }
  }
}

// A close with no change writes the stamp when it is missing or stale, once; then nothing.
TEST(IndexStampTest, ACloseWithNoChangeWritesAMissingStampOnce) {
  TempDir dir;
  MakeTree(dir.path());
  const std::filesystem::path path = dir / std::string(stamp::kFileName);
  const std::string written = testing::ReadFileBytes(path);
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "damaged");
    if (missing) {
      std::filesystem::remove(path);
    } else {
      testing::WriteFileBytes(path, written.substr(0, written.size() - 1));
    }
    Database::OpenReport report;
    FaultFileSystem fs(FileSystem::Default());
    auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, &report, &fs);
    EXPECT_TRUE(report.cdx_on_stamp.empty());
    ASSERT_TRUE(db->Close().ok());
    EXPECT_GT(fs.counts().renames, 0);
    EXPECT_EQ(testing::ReadFileBytes(path), written);
    FaultFileSystem again(FileSystem::Default());
    db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, &report, &again);
    EXPECT_EQ(report.cdx_on_stamp, AllIndexes());
    ASSERT_TRUE(db->Close().ok());
    EXPECT_EQ(again.counts().changes, 0);
  }
  // A read-only open writes none.
  std::filesystem::remove(path);
  ReportOf(dir.path(), Database::IndexCheck::kTrustStamp);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A write to a .dbf that failed may have left bytes in the file that the records in memory do not have:
// the close does not name that table's files, though it writes its .cdx.
TEST(IndexStampTest, ATableWithAFailedWriteGetsNoEntry) {
  TempDir dir;
  MakeTree(dir.path());
  // A person whose record lies in one sector is rewritten in one write, which is cut short just after
  // the new father's number.
  std::unique_ptr<Table> ind;
  ASSERT_TRUE(
      Table::OpenFile(FileSystem::Default(), dir / "individuals.dbf", Table::Mode::kReadOnly, &ind).ok());
  const int f = ind->FieldIndex("F_NUM");
  const size_t keep = ind->fields()[f].offset + ind->fields()[f].length;
  RecNo r = 2;
  while (r < 40 && ind->header().RecordOffset(r) / 512 !=
                       (ind->header().RecordOffset(r) + ind->header().record_length - 1) / 512) {
    ++r;
  }
  ASSERT_LT(r, 40u);
  ind.reset();
  FaultFileSystem fs(FileSystem::Default());
  {
    auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, &fs);
    // The single write of the record, not a journal with the .cdx pages of its new key.
    db->SetIndexPagesInPlace(false);
    Person added;
    added.id_num = 41;
    ASSERT_TRUE(db->AppendPerson(added).ok());
    Person p = db->PersonById(static_cast<int64_t>(r));
    ASSERT_EQ(p.recno, r);
    p.f_num = 39;
    fs.FailNthWrite(1, keep);
    EXPECT_FALSE(db->UpdatePerson(p).ok());
    ASSERT_TRUE(db->Close().ok());
  }
  const Database::OpenReport report = ReportOf(dir.path(), Database::IndexCheck::kTrustStamp);
  EXPECT_FALSE(OnStamp(report, "individuals.cdx"));
  EXPECT_TRUE(OnStamp(report, "marriages.cdx"));
  const Database::OpenReport full = ReportOf(dir.path(), Database::IndexCheck::kFull);
  EXPECT_EQ(report.notes, full.notes);
  ASSERT_EQ(full.notes.size(), 1u);
  EXPECT_NE(full.notes[0].find("individuals.cdx does not match the table"), std::string::npos)
      << full.notes[0];
}

}  // namespace
}  // namespace wrenlow
