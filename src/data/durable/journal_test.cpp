#include "data/durable/journal.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/change_set.h"
#include "data/database.h"
#include "data/durable/fault_file_system.h"
#include "data/durable/file_system.h"
#include "testing/open_or_die.h"
#include "testing/store_dump.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

namespace fs = std::filesystem;
using testing::OpenOrDie;
using testing::TempDir;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The .dbf and .fpt files of the folder (the .cdx files are rebuilt at open and not compared).
std::map<std::string, std::string> TableFiles(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    if (ext == ".dbf" || ext == ".fpt") out[e.path().filename().string()] = ReadFile(e.path());
  }
  return out;
}

// Ten records across three tables, memos among them.
ChangeSet TenRecords(const Database& db) {
  ChangeSet set;
  int64_t id = db.HighestPersonId();
  for (int i = 0; i < 6; ++i) {
    Person p;
    p.id_num = ++id;
    p.f_name = "P" + std::to_string(i);
    p.ind_notes = std::string(100 + 200 * i, static_cast<char>('a' + i));
    set.AppendPerson(p);
  }
  set.AppendMarriage({0, id - 1, id, 1, "", "", "notes of the marriage"});
  set.AppendNumber(id, 2);
  set.AppendNumber(id - 1, 3);
  Person root = db.PersonById(1);
  root.l_name = "Changed";
  set.UpdatePerson(root);
  return set;
}

// A tree whose change set stopped right after its journal was durable: the journal is there, the tables
// are as before. The journal's bytes are returned.
std::string LeaveCompleteJournal(const fs::path& dir) {
  FaultFileSystem faults(FileSystem::Default());
  auto db = OpenOrDie(dir, Database::Mode::kReadWrite, nullptr, &faults);
  ChangeSet set = TenRecords(*db);
  faults.ResetCounts();
  faults.CrashAfter(4);  // create, write, sync, folder sync of the journal
  EXPECT_FALSE(db->Apply(set).ok());
  db.reset();
  const fs::path journal = dir / std::string(journal::kFileName);
  EXPECT_TRUE(fs::exists(journal));
  return ReadFile(journal);
}

TEST(JournalTest, EncodesAndDecodesAndRefusesAnythingElse) {
  std::vector<journal::FileWrites> files = {
      {"individuals.dbf", {{1, "abcdefg"}, {4000, std::string(300, 'r')}}}, {"Notes.FPT", {{0, "nf"}}}};
  const std::string bytes = journal::Encode(files);
  std::vector<journal::FileWrites> back;
  ASSERT_TRUE(journal::Decode(bytes, &back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].pieces[1].offset, 4000u);
  EXPECT_EQ(back[0].pieces[1].bytes, std::string(300, 'r'));
  EXPECT_EQ(back[1].name, "Notes.FPT");
  for (size_t cut = 0; cut < bytes.size(); ++cut) EXPECT_FALSE(journal::Decode(bytes.substr(0, cut), &back));
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    EXPECT_FALSE(journal::Decode(damaged, &back)) << "byte " << at;
  }
  EXPECT_FALSE(journal::Decode(journal::Encode({{"../individuals.dbf", {{1, "x"}}}}), &back));
  EXPECT_EQ(journal::Crc32("123456789"), 0xCBF43926u);
}

TEST(JournalTest, ACompleteJournalIsFinishedAtOpenAndReplayingAgainChangesNothing) {
  TempDir dir(/*in_memory=*/true), reference(/*in_memory=*/true);
  std::string dump_after;
  {
    auto db = OpenOrDie(reference.path());
    ASSERT_TRUE(db->Apply(TenRecords(*db)).ok());
    dump_after = testing::DumpTree(*db);
  }
  ASSERT_TRUE(OpenOrDie(dir.path())->Close().ok());
  const std::string journal_bytes = LeaveCompleteJournal(dir.path());
  auto before = TableFiles(dir.path());
  Database::OpenReport report;
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, &report);
  EXPECT_EQ(testing::DumpTree(*db), dump_after);
  EXPECT_FALSE(fs::exists(dir.path() / std::string(journal::kFileName)));
  ASSERT_FALSE(report.notes.empty());
  EXPECT_NE(report.notes[0].find("completed"), std::string::npos) << report.notes[0];
  ASSERT_TRUE(db->Close().ok());
  db.reset();
  auto once = TableFiles(dir.path());
  EXPECT_NE(once, before);
  // The journal back in place (as if its removal had not reached the disk): the same files again.
  WriteFile(dir.path() / std::string(journal::kFileName), journal_bytes);
  ASSERT_TRUE(OpenOrDie(dir.path())->Close().ok());
  EXPECT_EQ(TableFiles(dir.path()), once);
}

TEST(JournalTest, ReadOnlyOpenReadsTheJournalWithoutChangingAFile) {
  TempDir dir(/*in_memory=*/true);
  ASSERT_TRUE(OpenOrDie(dir.path())->Close().ok());
  LeaveCompleteJournal(dir.path());
  auto before = TableFiles(dir.path());
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadOnly);
  EXPECT_EQ(db->PersonCount(), 7u);
  EXPECT_EQ(Trim(db->PersonById(1).l_name), "Changed");
  EXPECT_EQ(db->PersonWithNumber(3), 6);
  EXPECT_EQ(db->PersonById(7).ind_notes, std::string(1100, 'f'));
  db.reset();
  EXPECT_EQ(TableFiles(dir.path()), before);
  EXPECT_TRUE(fs::exists(dir.path() / std::string(journal::kFileName)));
}

TEST(JournalTest, AnIncompleteOrDamagedJournalIsDropped) {
  for (int damage = 0; damage < 2; ++damage) {
    SCOPED_TRACE(damage == 0 ? "cut short" : "a byte changed");
    TempDir dir(/*in_memory=*/true);
    ASSERT_TRUE(OpenOrDie(dir.path())->Close().ok());
    std::string bytes = LeaveCompleteJournal(dir.path());
    if (damage == 0) {
      bytes.resize(bytes.size() - 5);
    } else {
      bytes[bytes.size() / 2] ^= 1;
    }
    WriteFile(dir.path() / std::string(journal::kFileName), bytes);
    auto before = TableFiles(dir.path());
    Database::OpenReport report;
    auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, &report);
    EXPECT_EQ(db->PersonCount(), 1u);
    EXPECT_FALSE(fs::exists(dir.path() / std::string(journal::kFileName)));
    ASSERT_FALSE(report.notes.empty());
    EXPECT_NE(report.notes[0].find("dropped"), std::string::npos) << report.notes[0];
    db.reset();
    EXPECT_EQ(TableFiles(dir.path()), before);
  }
}

TEST(JournalTest, AJournalNamingAMissingFileRefusesTheFolder) {
  TempDir dir(/*in_memory=*/true);
  ASSERT_TRUE(OpenOrDie(dir.path())->Close().ok());
  WriteFile(dir.path() / std::string(journal::kFileName), journal::Encode({{"nothere.dbf", {{1, "x"}}}}));
  std::unique_ptr<Database> db;
  Status s = Database::Open(dir.path(), Database::Mode::kReadWrite, &db);
  EXPECT_TRUE(s.IsCorruption()) << s.ToString();
  EXPECT_NE(s.message().find("nothere.dbf"), std::string::npos);
}

TEST(JournalTest, AFullDiskDuringTheJournalLeavesTheTablesUntouched) {
  TempDir dir(/*in_memory=*/true);
  ASSERT_TRUE(OpenOrDie(dir.path())->Close().ok());
  FaultFileSystem faults(FileSystem::Default());
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, &faults);
  const std::string dump = testing::DumpTree(*db);
  auto before = TableFiles(dir.path());
  faults.FailNthWrite(1, 100);  // the journal's write stops after 100 bytes, as on a full disk
  Status s = db->Apply(TenRecords(*db));
  EXPECT_TRUE(s.IsIOError()) << s.ToString();
  EXPECT_EQ(TableFiles(dir.path()), before);
  EXPECT_EQ(testing::DumpTree(*db), dump);
  std::vector<journal::FileWrites> files;  // the journal is emptied, durably: nothing to replay
  EXPECT_FALSE(journal::Decode(ReadFile(dir.path() / std::string(journal::kFileName)), &files));
  ASSERT_TRUE(db->Apply(TenRecords(*db)).ok());  // and the next save works
  EXPECT_EQ(db->PersonCount(), 7u);
}

TEST(JournalTest, AFailureAfterTheJournalIsDurableFinishesTheSet) {
  TempDir dir(/*in_memory=*/true);
  ASSERT_TRUE(OpenOrDie(dir.path())->Close().ok());
  FaultFileSystem faults(FileSystem::Default());
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, &faults);
  faults.FailNthWrite(2);  // the first write into a table
  ASSERT_TRUE(db->Apply(TenRecords(*db)).ok());
  EXPECT_EQ(db->PersonCount(), 7u);
  EXPECT_EQ(db->PersonWithNumber(2), 7);
  // The tables were read again: the lists of the set's marriage come from them.
  EXPECT_EQ(db->MarriageRecordsAsGroom(6), std::vector<RecNo>{1});
  ASSERT_EQ(db->MarriagesAsBride(7).size(), 1u);
  EXPECT_EQ(db->MarriagesAsBride(7)[0].m_notes, "notes of the marriage");
  EXPECT_FALSE(fs::exists(dir.path() / std::string(journal::kFileName)));
  ASSERT_TRUE(db->Close().ok());
  db = OpenOrDie(dir.path());
  EXPECT_EQ(db->PersonCount(), 7u);
}

TEST(JournalTest, ClosingRemovesTheJournal) {
  TempDir dir(/*in_memory=*/true);
  auto db = OpenOrDie(dir.path());
  ASSERT_TRUE(db->Apply(TenRecords(*db)).ok());
  // The journal holds the set until its files are synced (by the next save, or the close).
  std::vector<journal::FileWrites> files;
  EXPECT_TRUE(journal::Decode(ReadFile(dir.path() / std::string(journal::kFileName)), &files));
  ASSERT_TRUE(db->Close().ok());
  EXPECT_FALSE(fs::exists(dir.path() / std::string(journal::kFileName)));
}

TEST(JournalTest, TenRecordsTakeOneRoundOfSyncs) {
  TempDir dir(/*in_memory=*/true);
  FaultFileSystem faults(FileSystem::Default());
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, &faults);
  faults.ResetCounts();
  ASSERT_TRUE(db->Apply(TenRecords(*db)).ok());
  // One round: the new journal file and its folder. The set's files are written and left unsynced.
  EXPECT_EQ(faults.counts().dir_syncs, 1);
  EXPECT_EQ(faults.counts().syncs, 1);
  // The next sets write the next slots of the same journal file (no folder sync any more), one sync each,
  // until the slot after the one a set takes holds a set whose files are not synced: that set's round also
  // syncs, side by side, the five files the sets before touched and the .cdx files of their three tables,
  // each once for all those sets.
  for (int n = 2; n <= journal::kSlots; ++n) {
    SCOPED_TRACE("set " + std::to_string(n));
    faults.ResetCounts();
    ASSERT_TRUE(db->Apply(TenRecords(*db)).ok());
    EXPECT_EQ(faults.counts().dir_syncs, 0);
    EXPECT_EQ(faults.counts().syncs, n < journal::kSlots ? 1 : 1 + 5 + 3);
  }
  // With the .cdx files left to be written whole, the set touches the five files alone.
  db->SetIndexPagesInPlace(false);
  faults.ResetCounts();
  ASSERT_TRUE(db->Apply(TenRecords(*db)).ok());
  EXPECT_EQ(faults.counts().syncs, 1);
  db->SetIndexPagesInPlace(true);
  // A .cdx written whole first settles: the files the sets did not sync, then the emptied slots.
  faults.ResetCounts();
  ASSERT_TRUE(db->FlushIndexes().ok());
  ASSERT_TRUE(db->WaitForIndexes().ok());
  EXPECT_GE(faults.counts().syncs, 5 + 3 + 1);
  // With the journal empty, a single write inside a sector is written in place with one sync.
  faults.ResetCounts();
  ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, 2, true).ok());
  EXPECT_EQ(faults.counts().syncs, 1);
  EXPECT_EQ(faults.counts().dir_syncs, 0);
  // A set that is one write inside a sector needs no journal: one sync, as a single write.
  faults.ResetCounts();
  ChangeSet mark;
  mark.SetDeleted(TableId::kIndividuals, 3, true);
  ASSERT_TRUE(db->Apply(mark).ok());
  EXPECT_EQ(faults.counts().syncs, 1);
  EXPECT_EQ(faults.counts().dir_syncs, 0);
  // After a set, a mark of a record the set did not write still goes in place, with one sync: no journal
  // on disk writes its byte.
  ASSERT_TRUE(db->Apply(TenRecords(*db)).ok());
  faults.ResetCounts();
  ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, 4, true).ok());
  EXPECT_EQ(faults.counts().syncs, 1);
  // A single append whose keys go into the .cdx in place: its journal alone.
  faults.ResetCounts();
  Person p;
  p.id_num = db->HighestPersonId() + 1;
  p.f_name = "Single";
  ASSERT_TRUE(db->AppendPerson(p).ok());
  EXPECT_EQ(faults.counts().syncs, 1);
  EXPECT_EQ(faults.counts().dir_syncs, 0);
  // A memo block is written outside the journal, and a journal on disk writes the memo file's next-free
  // field: first a settle (the files of the set and the append, then the emptied slots), then the block
  // and the next-free field, then the record's journal alone.
  faults.ResetCounts();
  p.id_num = db->HighestPersonId() + 1;
  p.ind_notes = "notes written before the record";
  ASSERT_TRUE(db->AppendPerson(p).ok());
  EXPECT_EQ(faults.counts().syncs, (5 + 3) + 1 + 2 + 1);
}

// The journal of `bytes` (a journal of this format) in the first format, which earlier versions wrote:
// magic WRLJRNL1 and no sequence number.
std::string InFirstFormat(const std::string& bytes) {
  std::string body = "WRLJRNL1" + bytes.substr(8, 8) + bytes.substr(24, bytes.size() - 24 - 12);
  const uint64_t length = body.size() + 12;
  for (int i = 0; i < 8; ++i) body[8 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  const uint32_t crc = journal::Crc32(body);
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  return body + "WRLJEND1";
}

TEST(JournalTest, AJournalOfTheFirstFormatIsStillFinished) {
  // A set of one journal too long for the first slot, and one that fits: both laid out from offset 0, as
  // the first format was.
  for (size_t notes : {size_t{100}, size_t{3 * journal::kSlotSize / 2}}) {
    SCOPED_TRACE(notes);
    TempDir dir(/*in_memory=*/true), reference(/*in_memory=*/true);
    auto make = [notes](const Database& db) {
      ChangeSet set = TenRecords(db);
      Person p;
      p.id_num = 100;
      p.f_name = "Long";
      p.ind_notes = std::string(notes, 'L');
      set.AppendPerson(p);
      return set;
    };
    std::string dump_after;
    {
      auto db = OpenOrDie(reference.path());
      ASSERT_TRUE(db->Apply(make(*db)).ok());
      dump_after = testing::DumpTree(*db);
    }
    ASSERT_TRUE(OpenOrDie(dir.path())->Close().ok());
    std::string bytes;
    {
      FaultFileSystem faults(FileSystem::Default());
      auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, nullptr, &faults);
      ChangeSet set = make(*db);
      faults.CrashAfter(4);  // create, write, sync, folder sync of the journal
      EXPECT_FALSE(db->Apply(set).ok());
      db.reset();
      bytes = ReadFile(dir.path() / std::string(journal::kFileName));
    }
    // The journal sits in the first slot, or (too long for it) in the last.
    const size_t at = notes > journal::kSlotSize ? journal::SlotOffset(journal::kSlots - 1) : 0;
    ASSERT_GT(bytes.size(), at);
    std::vector<journal::FileWrites> files;
    ASSERT_TRUE(journal::Decode(bytes.substr(at), &files));
    WriteFile(dir.path() / std::string(journal::kFileName), InFirstFormat(bytes.substr(at)));
    ASSERT_TRUE(journal::Decode(InFirstFormat(bytes.substr(at)), &files));
    auto before = TableFiles(dir.path());
    {
      auto ro = OpenOrDie(dir.path(), Database::Mode::kReadOnly);
      EXPECT_EQ(testing::DumpTree(*ro), dump_after);
    }
    EXPECT_EQ(TableFiles(dir.path()), before);
    Database::OpenReport report;
    auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, &report);
    EXPECT_EQ(testing::DumpTree(*db), dump_after);
    ASSERT_FALSE(report.notes.empty());
    EXPECT_NE(report.notes[0].find("completed"), std::string::npos) << report.notes[0];
    EXPECT_FALSE(fs::exists(dir.path() / std::string(journal::kFileName)));
  }
}

}  // namespace
}  // namespace wrenlow
