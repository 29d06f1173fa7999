// The repair log written by the open itself, what it keeps of what was shown, the preference row an open
// keeps or resets, and the log write under injected faults and power cuts.
#include "data/repair_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/durable/fault_file_system.h"
#include "data/durable/file_system.h"
#include "data/durable/journal.h"
#include "testing/fixed_clock.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

namespace fs = std::filesystem;
using testing::CopyFolder;
using testing::FixedClock;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

FixedClock MayDay() {
  return FixedClock(
      std::chrono::year_month_day(std::chrono::year(2024), std::chrono::May, std::chrono::day(1)), 12, 30, 5);
}

// A new tree in `dir`, closed, with SHOWSPLASH 0 so that its preference row is not the default one.
void MakeTree(const fs::path& dir) {
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir, Database::Mode::kReadWrite, &db).ok());
  Prefs p = db->GetPrefs();
  p.showsplash = 0;
  ASSERT_TRUE(db->UpdatePrefs(p).ok());
  ASSERT_TRUE(db->Close().ok());
}

Database::OpenReport OpenAndClose(const fs::path& dir, Database::Mode mode, FileSystem* fs = nullptr,
                                  Prefs* prefs = nullptr) {
  FixedClock clock = MayDay();
  std::unique_ptr<Database> db;
  Database::OpenReport report;
  Status st = Database::Open(dir, mode, &db, &report, fs, Database::IndexCheck::kTrustStamp, &clock);
  EXPECT_TRUE(st.ok()) << st.ToString();
  if (!st.ok()) return report;
  if (prefs) *prefs = db->GetPrefs();
  EXPECT_TRUE(db->Close().ok());
  return report;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(RepairLogTest, TheOpenLogsItsRepairsBeforeItReturnsAndAReadOnlyOpenWritesNothing) {
  TempDir dir;
  MakeTree(dir.path());
  fs::remove(dir / "marriages.cdx");
  OpenAndClose(dir.path(), Database::Mode::kReadOnly);
  EXPECT_FALSE(fs::exists(dir / kRepairLogName));

  FixedClock clock = MayDay();
  std::unique_ptr<Database> db;
  Database::OpenReport report;
  ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db, &report, nullptr,
                             Database::IndexCheck::kTrustStamp, &clock)
                  .ok());
  EXPECT_TRUE(report.logged.ok()) << report.logged.ToString();
  ASSERT_EQ(report.notes.size(), 1u);
  // On disk while the tree is still open: a program killed now has the repair on record.
  EXPECT_EQ(ReadFileBytes(dir / kRepairLogName), RepairLogTime(clock.Now()) + "  " + report.notes[0] + "\n");
  db.reset();
  // A start that repairs nothing adds nothing.
  const Database::OpenReport again = OpenAndClose(dir.path(), Database::Mode::kReadWrite);
  EXPECT_TRUE(again.notes.empty()) << Joined(again.notes);
  EXPECT_EQ(ReadFileBytes(dir / kRepairLogName), RepairLogTime(clock.Now()) + "  " + report.notes[0] + "\n");
}

TEST(RepairLogTest, WhatWasShownIsMarkedAndOnlyLaterLinesAreUnshown) {
  TempDir dir;
  FileSystem* real = FileSystem::Default();
  const auto when = MayDay().Now();
  std::vector<std::string> unshown;
  ASSERT_TRUE(UnshownRepairs(real, dir.path(), &unshown).ok());
  EXPECT_TRUE(unshown.empty());
  ASSERT_TRUE(AppendToRepairLog(real, dir.path(), when, {"first", "second"}).ok());
  ASSERT_TRUE(UnshownRepairs(real, dir.path(), &unshown).ok());
  EXPECT_EQ(unshown,
            (std::vector<std::string>{RepairLogTime(when) + "  first", RepairLogTime(when) + "  second"}));
  ASSERT_TRUE(MarkRepairsShown(real, dir.path()).ok());
  ASSERT_TRUE(UnshownRepairs(real, dir.path(), &unshown).ok());
  EXPECT_TRUE(unshown.empty());
  ASSERT_TRUE(AppendToRepairLog(real, dir.path(), when, {"third"}).ok());
  ASSERT_TRUE(UnshownRepairs(real, dir.path(), &unshown).ok());
  EXPECT_EQ(unshown, (std::vector<std::string>{RepairLogTime(when) + "  third"}));
  // A log replaced by another (deleted and begun again, or edited) is not the one the mark was made for:
  // all of it is unshown.
  WriteFileBytes(dir / kRepairLogName, "x  other\ny  more\n");
  ASSERT_TRUE(UnshownRepairs(real, dir.path(), &unshown).ok());
  EXPECT_EQ(unshown, (std::vector<std::string>{"x  other", "y  more"}));
}

// Each fault hits one call of the log's write (the open's last five changes: the new file made, written,
// synced, renamed, the folder synced): the open still succeeds, says the log was not written, and the
// repair is made.
TEST(RepairLogTest, AFaultOnTheLogWriteFailsNeitherTheOpenNorTheRepair) {
  TempDir seed;
  MakeTree(seed.path());
  fs::remove(seed / "marriages.cdx");
  FaultFileSystem::Counts open_counts;
  {
    TempDir probe;
    CopyFolder(seed.path(), probe.path());
    FaultFileSystem counting(FileSystem::Default());
    FixedClock clock = MayDay();
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(probe.path(), Database::Mode::kReadWrite, &db, nullptr, &counting,
                               Database::IndexCheck::kTrustStamp, &clock)
                    .ok());
    open_counts = counting.counts();
  }
  using Counts = FaultFileSystem::Counts;
  struct Case {
    const char* what;
    std::function<void(FaultFileSystem*, const Counts&)> inject;
  };
  const Case cases[] = {
      {"its write fails", [](FaultFileSystem* f, const Counts& c) { f->FailNthWrite(c.writes); }},
      {"its sync fails",
       [](FaultFileSystem* f, const Counts& c) { f->FailNthSync(c.syncs + c.dir_syncs - 1); }},
      {"its rename fails", [](FaultFileSystem* f, const Counts& c) { f->FailNthRename(c.renames); }},
      {"a crash as it begins", [](FaultFileSystem* f, const Counts& c) { f->CrashAfter(c.changes - 5); }},
      {"a crash at its sync", [](FaultFileSystem* f, const Counts& c) { f->CrashAfter(c.changes - 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir run;
    CopyFolder(seed.path(), run.path());
    FaultFileSystem faults(FileSystem::Default());
    c.inject(&faults, open_counts);
    FixedClock clock = MayDay();
    std::unique_ptr<Database> db;
    Database::OpenReport report;
    Status st = Database::Open(run.path(), Database::Mode::kReadWrite, &db, &report, &faults,
                               Database::IndexCheck::kTrustStamp, &clock);
    ASSERT_TRUE(st.ok()) << st.ToString();
    EXPECT_FALSE(report.logged.ok());
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_NE(report.notes[0].find("marriages.cdx rebuilt"), std::string::npos) << report.notes[0];
    db.reset();
    // The index was rebuilt and is on disk: the next open has nothing more to repair in it (at most the
    // log's temporary file to remove).
    const Database::OpenReport next = OpenAndClose(run.path(), Database::Mode::kReadWrite);
    EXPECT_EQ(Joined(next.notes).find("marriages"), std::string::npos) << Joined(next.notes);
  }
}

// The power cut after every file operation of a repairing open: the tree opens again, the log is never
// left with a torn line, and a cut after the open's last operation finds the repair logged.
TEST(RepairLogTest, APowerCutDuringTheRepairingOpenLeavesAWholeLog) {
  TempDir seed;
  MakeTree(seed.path());
  fs::remove(seed / "marriages.cdx");
  int ops = 0;
  {
    TempDir run;
    CopyFolder(seed.path(), run.path());
    FaultFileSystem counting(FileSystem::Default());
    FixedClock clock = MayDay();
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(run.path(), Database::Mode::kReadWrite, &db, nullptr, &counting,
                               Database::IndexCheck::kTrustStamp, &clock)
                    .ok());
    ops = counting.counts().changes;
    db.reset();
  }
  for (auto kind : {FaultFileSystem::PowerCut::kDropUnsynced, FaultFileSystem::PowerCut::kTearLastWrite}) {
    for (int k = 0; k <= ops; ++k) {
      SCOPED_TRACE("power cut after operation " + std::to_string(k) + " of " + std::to_string(ops));
      TempDir run;
      CopyFolder(seed.path(), run.path());
      {
        FaultFileSystem faults(FileSystem::Default());
        faults.ModelPowerLoss();
        faults.CutPowerAfter(k, kind);
        FixedClock clock = MayDay();
        std::unique_ptr<Database> db;
        (void)Database::Open(run.path(), Database::Mode::kReadWrite, &db, nullptr, &faults,
                             Database::IndexCheck::kTrustStamp, &clock);
        faults.CutPowerNow(kind);
        if (db) (void)db->Close();
      }
      const std::string log = ReadFileBytes(run / kRepairLogName);
      if (k == ops) {
        EXPECT_NE(log.find("marriages.cdx rebuilt"), std::string::npos) << log;
      }
      EXPECT_TRUE(log.empty() || log.back() == '\n') << log;
      OpenAndClose(run.path(), Database::Mode::kReadWrite);
      const Database::OpenReport third = OpenAndClose(run.path(), Database::Mode::kReadWrite);
      EXPECT_TRUE(third.notes.empty()) << Joined(third.notes);
      const std::string after = ReadFileBytes(run / kRepairLogName);
      EXPECT_TRUE(after.empty() || after.back() == '\n') << after;
    }
  }
}

void SetCount(const fs::path& dbf, uint32_t n) {
  std::string b = ReadFileBytes(dbf);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  WriteFileBytes(dbf, b);
}

// Offset in userprefs.dbf of field `name` of record 1.
size_t PrefsField(const std::string& dbf, const std::string& name) {
  const size_t first = static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8;
  size_t off = 1;
  for (size_t i = 32; i + 32 <= dbf.size() && dbf[i] != '\x0d'; i += 32) {
    if (std::string(dbf.c_str() + i) == name) return first + off;
    off += static_cast<unsigned char>(dbf[i + 16]);
  }
  return std::string::npos;
}

TEST(RepairLogTest, ThePreferenceRowIsKeptWhereItsBytesAreWholeAndResetWhereNot) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
    int64_t showsplash;  // after the open: 0 kept, 1 the default
    const char* note;    // in the open's notes
  };
  const Case cases[] = {
      {"the count lowered to 0", [](const fs::path& d) { SetCount(d / "userprefs.dbf", 0); }, 0,
       "userprefs.dbf: the record count said 0; 1 saved records beyond it were kept and the count corrected"},
      {"the count lowered to 0 and the row's numbers damaged",
       [](const fs::path& d) {
         std::string b = ReadFileBytes(d / "userprefs.dbf");
         b[PrefsField(b, "FORMCOLOR")] = 'x';
         WriteFileBytes(d / "userprefs.dbf", b);
         SetCount(d / "userprefs.dbf", 0);
       },
       1,
       "userprefs.dbf: no preference row could be kept; the preferences were reset to their defaults; the "
       "damaged bytes were kept in userprefs.dbf.2024-05-01T12-30-05.cut"},
      {"the row marked deleted",
       [](const fs::path& d) {
         std::string b = ReadFileBytes(d / "userprefs.dbf");
         const size_t first = static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8;
         b[first] = '*';
         WriteFileBytes(d / "userprefs.dbf", b);
       },
       0, "userprefs.dbf: the preference row (record 1) was marked deleted; the mark was taken off"},
      {"a letter in a number field",
       [](const fs::path& d) {
         std::string b = ReadFileBytes(d / "userprefs.dbf");
         b[PrefsField(b, "PRNLEVEL")] = '?';
         WriteFileBytes(d / "userprefs.dbf", b);
       },
       0,
       "userprefs.dbf record 1 field PRNLEVEL: \"?        7\" is not a number; it was set to its default, 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeTree(dir.path());
    c.damage(dir.path());
    Prefs prefs;
    const Database::OpenReport report = OpenAndClose(dir.path(), Database::Mode::kReadWrite, nullptr, &prefs);
    EXPECT_NE(Joined(report.notes).find(c.note), std::string::npos) << Joined(report.notes);
    EXPECT_EQ(prefs.showsplash, c.showsplash);
    EXPECT_EQ(prefs.prnlevel, 7);
    // Repaired for good: the next open finds one sound row.
    const Database::OpenReport next = OpenAndClose(dir.path(), Database::Mode::kReadWrite, nullptr, &prefs);
    EXPECT_TRUE(next.notes.empty()) << Joined(next.notes);
    EXPECT_EQ(prefs.showsplash, c.showsplash);
  }
}

TEST(RepairLogTest, AnEmptyJournalFileIsRemovedAndLogged) {
  TempDir dir;
  MakeTree(dir.path());
  WriteFileBytes(dir / std::string(journal::kFileName), "");
  const Database::OpenReport report = OpenAndClose(dir.path(), Database::Mode::kReadWrite);
  EXPECT_FALSE(fs::exists(dir / std::string(journal::kFileName)));
  EXPECT_NE(ReadFileBytes(dir / kRepairLogName).find("changes.wrenlow-journal: an empty journal file"),
            std::string::npos)
      << Joined(report.notes);
}

}  // namespace
}  // namespace wrenlow
