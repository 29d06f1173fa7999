// For power-loss tests: runs one save on a copy of a family tree with the power cut after each of its file
// operations in turn (both kinds of cut of FaultFileSystem), and after the last one too, then opens the tree
// again (read-only, then read-write) and checks it: every table opens, an acknowledged save is whole, and an
// unacknowledged one is wholly absent or wholly present.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "data/database.h"
#include "data/durable/fault_file_system.h"
#include "data/durable/file_system.h"
#include "testing/store_dump.h"

namespace wrenlow::testing {

struct PowerCutSave {
  std::string name;
  // The save itself; returns what it returned to its caller.
  std::function<Status(Database&)> save;
  // What the save changed that the tables' dump does not show (a table copied elsewhere, the records a
  // pack removed): a text that must read as before or as after, like the dump. May be empty.
  std::function<std::string(const Database& db, const std::filesystem::path& folder)> extra;
  // Run after opening and before the save, with the power on (an earlier save of the same session). May
  // be empty.
  std::function<Status(Database&)> prepare = nullptr;
  // Run on the folder after each cut, before it is opened again to be compared (so before any repair of
  // an open read-write). May be empty.
  std::function<void(const std::filesystem::path& folder)> check_cut = nullptr;
};

struct PowerCutCounts {
  int cut_points = 0;    // runs made (both kinds of cut)
  int acknowledged = 0;  // runs whose save returned OK
  int found_after = 0;   // runs after which the tree held the save
};

inline void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::remove_all(to);
  std::filesystem::create_directories(to);
  for (const auto& e : std::filesystem::directory_iterator(from)) {
    if (e.is_regular_file()) std::filesystem::copy_file(e.path(), to / e.path().filename());
  }
}

// The tree of `folder` as a text (the dump plus the save's extra), opened read-only and then read-write,
// which must agree. Empty, with a test failure, when a table does not open.
inline std::string ReopenedState(const std::filesystem::path& folder, const PowerCutSave& s) {
  std::string ro_state, rw_state;
  for (Database::Mode mode : {Database::Mode::kReadOnly, Database::Mode::kReadWrite}) {
    std::unique_ptr<Database> db;
    Status st = Database::Open(folder, mode, &db);
    EXPECT_TRUE(st.ok()) << "the tree does not open "
                         << (mode == Database::Mode::kReadOnly ? "read-only" : "read-write") << ": "
                         << st.ToString();
    if (!st.ok()) return "";
    std::string state = DumpTree(*db) + (s.extra ? s.extra(*db, folder) : std::string());
    EXPECT_TRUE(db->Close().ok());
    (mode == Database::Mode::kReadOnly ? ro_state : rw_state) = state;
  }
  EXPECT_EQ(ro_state, rw_state) << "read-only and read-write opens disagree";
  return rw_state;
}

// Runs `s` on copies of the tree in `seed`, under `work`, with the power cut after every file operation.
inline PowerCutCounts RunWithPowerCuts(const std::filesystem::path& seed, const std::filesystem::path& work,
                                       const PowerCutSave& s) {
  PowerCutCounts counts;
  // The save without faults: the state before and after, and how many changing calls it makes.
  const std::filesystem::path ref = work / "reference";
  CopyTree(seed, ref);
  std::string before, after;
  int ops = 0;
  {
    FaultFileSystem faults(FileSystem::Default());
    std::unique_ptr<Database> db;
    Status st = Database::Open(ref, Database::Mode::kReadWrite, &db, nullptr, &faults);
    EXPECT_TRUE(st.ok()) << st.ToString();
    if (!st.ok()) return counts;
    if (s.prepare) {
      st = s.prepare(*db);
      EXPECT_TRUE(st.ok()) << st.ToString();
    }
    before = DumpTree(*db) + (s.extra ? s.extra(*db, ref) : std::string());
    faults.ResetCounts();
    st = s.save(*db);
    EXPECT_TRUE(st.ok()) << s.name << ": " << st.ToString();
    ops = faults.counts().changes;
    after = DumpTree(*db) + (s.extra ? s.extra(*db, ref) : std::string());
    EXPECT_TRUE(db->Close().ok());
  }
  EXPECT_NE(before, after) << s.name << ": the save changes nothing";
  EXPECT_GT(ops, 0);
  const std::filesystem::path run = work / "run";
  for (auto kind : {FaultFileSystem::PowerCut::kDropUnsynced, FaultFileSystem::PowerCut::kTearLastWrite}) {
    for (int k = 0; k <= ops; ++k) {
      SCOPED_TRACE(
          s.name + ": power cut after file operation " + std::to_string(k) + " of " + std::to_string(ops) +
          (kind == FaultFileSystem::PowerCut::kDropUnsynced ? " (unsynced dropped)" : " (last write torn)"));
      CopyTree(seed, run);
      bool acknowledged = false;
      {
        FaultFileSystem faults(FileSystem::Default());
        faults.ModelPowerLoss();
        std::unique_ptr<Database> db;
        Status st = Database::Open(run, Database::Mode::kReadWrite, &db, nullptr, &faults);
        EXPECT_TRUE(st.ok()) << st.ToString();
        if (!st.ok()) return counts;
        if (s.prepare) {
          EXPECT_TRUE(s.prepare(*db).ok());
        }
        faults.CutPowerAfter(k, kind);
        acknowledged = s.save(*db).ok();
        faults.CutPowerNow(kind);  // the power fails at the latest right after the save returned
        db.reset();                // its closing writes all fail: the power is off
      }
      ++counts.cut_points;
      counts.acknowledged += acknowledged;
      if (s.check_cut) s.check_cut(run);
      std::string state = ReopenedState(run, s);
      if (state.empty()) continue;
      if (acknowledged) {
        EXPECT_EQ(state, after) << "an acknowledged save is not whole";
      } else {
        EXPECT_TRUE(state == before || state == after) << "an unacknowledged save is in part:\n" << state;
      }
      counts.found_after += state == after;
    }
  }
  return counts;
}

}  // namespace wrenlow::testing
