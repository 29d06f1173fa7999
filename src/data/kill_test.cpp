// Killing the process at random moments: a child process runs random writes (appends, updates with memos,
// deletes, change sets, packs, table copies, closes) and reports each acknowledged one through a pipe; the
// parent SIGKILLs it, opens the tree again and compares it with a replay of the acknowledged writes: the tree
// must equal the replay, or the replay plus the one write that was in flight. Linux only.
#ifdef __linux__
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "data/change_set.h"
#include "data/database.h"
#include "data/durable/durable_writer.h"
#include "data/durable/file_system.h"
#include "data/table.h"
#include "testing/store_dump.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

namespace fs = std::filesystem;

void CopyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), to / e.path().filename());
}

// Runs write number `i` of the stream seeded by `seed`; the same (seed, i) on the same tree does the same.
Status RunOp(std::unique_ptr<Database>* db, const fs::path& folder, const fs::path& copies,
             std::mt19937* rng) {
  auto pick = [rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(*rng); };
  Database& d = **db;
  int op = pick(0, 109);
  uint32_t persons = d.GetTable(TableId::kIndividuals).record_count();
  if (op < 40) {
    Person p;
    p.id_num = d.HighestPersonId() + 1;
    p.f_name = "N" + std::to_string(pick(0, 99999));
    p.f_num = pick(0, 5);
    p.ord = pick(0, 9);
    p.ind_notes = std::string(static_cast<size_t>(pick(0, 300)), static_cast<char>('a' + pick(0, 25)));
    return d.AppendPerson(p);
  }
  if (op < 65) {
    Person p = d.PersonById(pick(1, static_cast<int>(d.HighestPersonId())));
    if (!p.found()) return Status::OK();
    p.l_name = "U" + std::to_string(pick(0, 99999));
    p.ord = pick(0, 9);
    p.ind_notes = std::string(static_cast<size_t>(pick(0, 200)), static_cast<char>('A' + pick(0, 25)));
    return d.UpdatePerson(p);
  }
  if (op < 78)
    return d.AppendMarriage({0, pick(1, 9), pick(1, 9), pick(0, 3), "", "", std::string(pick(0, 90), 'm')});
  if (op < 88)
    return d.SetDeleted(TableId::kIndividuals, static_cast<RecNo>(pick(1, static_cast<int>(persons))),
                        pick(0, 2) != 0);
  if (op >= 100) {
    // A change set across four tables: new parents for a person, their marriage and numbers, the link.
    ChangeSet set;
    const int64_t father = d.HighestPersonId() + 1, mother = father + 1;
    Person child = d.PersonById(pick(1, static_cast<int>(d.HighestPersonId())));
    if (child.found()) {
      child.f_num = father;
      child.m_num = mother;
      child.ind_notes = std::string(static_cast<size_t>(pick(0, 700)), 'k');
      set.UpdatePerson(child);
    }
    Person p;
    p.id_num = father;
    p.f_name = "F" + std::to_string(pick(0, 99999));
    p.ind_notes = std::string(static_cast<size_t>(pick(0, 300)), 'f');
    set.AppendPerson(p);
    p.id_num = mother;
    p.f_name = "M" + std::to_string(pick(0, 99999));
    set.AppendPerson(p);
    set.AppendMarriage({0, father, mother, 1, "", "", std::string(static_cast<size_t>(pick(0, 90)), 'w')});
    set.AppendNumber(father, static_cast<uint64_t>(pick(2, 1000)));
    set.AppendNumber(mother, static_cast<uint64_t>(pick(2, 1000)));
    return d.Apply(set);
  }
  if (op < 92) return d.Pack();
  if (op < 96) return d.CopyTable(TableId::kIndividuals, copies, "individuals");
  Status s = d.Close();
  if (!s.ok()) return s;
  db->reset();
  return Database::Open(folder, Database::Mode::kReadWrite, db);
}

TEST(KillTest, AcknowledgedWritesSurviveSigkillAtRandomMoments) {
  testing::TempDir root(/*in_memory=*/true);
  const fs::path tree = root.path() / "tree", replay = root.path() / "replay",
                 copies = root.path() / "copies";
  fs::create_directories(tree);
  {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(tree, Database::Mode::kReadWrite, &db).ok());
  }
  std::mt19937 timing(4711);
  const int kRounds = 220;
  int in_flight_seen = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    CopyFolder(tree, replay);
    const unsigned seed = 1000u + static_cast<unsigned>(round);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      std::unique_ptr<Database> db;
      if (!Database::Open(tree, Database::Mode::kReadWrite, &db).ok()) _exit(2);
      std::mt19937 rng(seed);
      for (int i = 0; i < 100000; ++i) {
        if (!RunOp(&db, tree, copies, &rng).ok()) _exit(3);
        char ack = 'A';
        if (write(fds[1], &ack, 1) != 1) _exit(4);
      }
      _exit(0);
    }
    close(fds[1]);
    // Let it acknowledge a few writes, then kill it somewhere in the middle of the next ones.
    int want = std::uniform_int_distribution<int>(0, 12)(timing);
    int acked = 0;
    char buf[256];
    while (acked < want) {
      ssize_t n = read(fds[0], buf, 1);
      if (n <= 0) break;
      acked += static_cast<int>(n);
    }
    usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 3000)(timing)));
    kill(pid, SIGKILL);
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) acked += static_cast<int>(n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;

    // Replay the acknowledged writes, and the one in flight, on the copy taken before the round.
    std::string before_flight, after_flight;
    {
      std::unique_ptr<Database> db;
      ASSERT_TRUE(Database::Open(replay, Database::Mode::kReadWrite, &db).ok());
      std::mt19937 rng(seed);
      fs::path scratch = root.path() / "scratch-copies";
      for (int i = 0; i < acked; ++i) ASSERT_TRUE(RunOp(&db, replay, scratch, &rng).ok());
      before_flight = testing::DumpTree(*db);
      ASSERT_TRUE(RunOp(&db, replay, scratch, &rng).ok());
      after_flight = testing::DumpTree(*db);
    }
    std::unique_ptr<Database> db;
    Database::OpenReport report;
    Status s = Database::Open(tree, Database::Mode::kReadWrite, &db, &report);
    ASSERT_TRUE(s.ok()) << s.ToString();
    // Saves put their keys into the .cdx pages through their journal: whenever the kill came, every .cdx
    // agrees with its records once the journal is replayed, and none is rebuilt.
    for (const std::string& note : report.notes) {
      EXPECT_TRUE(note.find(".cdx rebuilt") == std::string::npos &&
                  note.find(".cdx does not match") == std::string::npos)
          << note;
    }
    std::string got = testing::DumpTree(*db);
    if (got != before_flight) {
      ASSERT_EQ(got, after_flight) << "after " << acked << " acknowledged writes";
      ++in_flight_seen;
    }
    ASSERT_TRUE(db->Close().ok());
    // A copy that was switched in is whole.
    ASSERT_TRUE(durable::RecoverFileSets(FileSystem::Default(), copies, false, nullptr, nullptr).ok() ||
                !fs::exists(copies));
    if (fs::exists(copies / "individuals.dbf")) {
      std::unique_ptr<Table> t;
      Status cs =
          Table::OpenFile(FileSystem::Default(), copies / "individuals.dbf", Table::Mode::kReadOnly, &t);
      ASSERT_TRUE(cs.ok()) << cs.ToString();
      for (RecNo r = 1; r <= t->record_count(); ++r) {
        std::string v;
        ASSERT_TRUE(t->Value(r, t->FieldIndex("IND_NOTES"), &v).ok());
      }
    }
  }
  RecordProperty("in_flight_writes_found_done", in_flight_seen);
}

}  // namespace
}  // namespace wrenlow
#endif  // __linux__
