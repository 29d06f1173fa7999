// Appends of many rows at once end where the same rows appended one by one end: the same records, memos,
// orders and files, also when a row is refused part-way, and they are refused outside a bulk load whose
// orders are put off.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/database.h"
#include "data/index/key_order.h"
#include "data/schema.h"
#include "data/table.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

using testing::TempDir;

std::unique_ptr<Database> Open(const std::filesystem::path& dir,
                               Database::Mode mode = Database::Mode::kReadWrite) {
  std::unique_ptr<Database> db;
  Status s = Database::Open(dir, mode, &db);
  EXPECT_TRUE(s.ok()) << s.ToString();
  return db;
}

std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The rows of every table; row `bad` of the persons (when set) carries a surname too long for its field.
struct Rows {
  std::vector<Person> persons;
  std::vector<AhnenRow> numbers;
  std::vector<Marriage> marriages;
  std::vector<FamilyMember> members;
  std::vector<CensusReturn> census;
  std::vector<Notes> notes;
};

Rows MakeRows(int64_t persons, int64_t memo_every, int64_t first_id) {
  Rows r;
  for (int64_t k = 0; k < persons; ++k) {
    const int64_t id = first_id + k;
    Person p;
    p.id_num = id;
    p.f_name = "P" + std::to_string(id);
    p.l_name = id % 3 == 0 ? "Smith" : "Jones";
    p.sex = id % 2 == 0 ? "M" : "F";
    p.f_num = id > 10 ? id / 2 : 0;
    p.m_num = id > 10 ? (id / 3) | 1 : 0;
    p.ord = id % 4;
    p.a_flag = id % 5 == 0;
    // Memos of different lengths, so that some take more than one block.
    if (memo_every > 0 && id % memo_every == 0) p.ind_notes = std::string(1 + id % 700, 'a' + id % 26);
    r.persons.push_back(p);
    if (id % 4 == 0) {
      Marriage m;
      m.g_num = id;
      m.b_num = id + 1;
      m.m_order = 1 + id % 2;
      m.dom = "1 Jan " + std::to_string(1800 + id % 200);
      if (memo_every > 0 && id % (memo_every * 2) == 0) m.m_notes = "married at " + std::to_string(id);
      r.marriages.push_back(m);
    }
    if (k < 300) r.numbers.push_back({0, id, static_cast<uint64_t>(2 + k)});
    if (k < 200) r.members.push_back({0, 1 + id % 13, id});
  }
  for (int64_t fam = 13; fam >= 1; --fam) {
    CensusReturn c;
    c.fam_num = fam;
    c.c_year = std::to_string(1851 + 10 * (fam % 3));
    c.county = "Kent";
    c.info[3] = "farmer";
    r.census.push_back(c);
    Notes n;
    n.fam_num = fam;
    if (fam % 2 == 0) n.histnotes = "history " + std::to_string(fam);
    if (fam % 3 != 0) n.miscnotes = std::string(static_cast<size_t>(fam) * 90, 'm');
    r.notes.push_back(n);
  }
  return r;
}

// The first error of the one-by-one appends of every table (persons first), or OK.
Status AppendOneByOne(Database& db, const Rows& r) {
  for (const Person& p : r.persons) WRENLOW_RETURN_IF_ERROR(db.AppendPerson(p));
  for (const AhnenRow& a : r.numbers) WRENLOW_RETURN_IF_ERROR(db.AppendNumber(a.id_num, a.ahnen));
  for (const Marriage& m : r.marriages) WRENLOW_RETURN_IF_ERROR(db.AppendMarriage(m));
  for (const FamilyMember& g : r.members) WRENLOW_RETURN_IF_ERROR(db.AppendFamilyMember(g.fam_num, g.id_num));
  for (const CensusReturn& c : r.census) WRENLOW_RETURN_IF_ERROR(db.AppendCensus(c));
  for (const Notes& n : r.notes) WRENLOW_RETURN_IF_ERROR(db.AppendNotes(n));
  return Status::OK();
}

Status AppendAtOnce(Database& db, const Rows& r) {
  WRENLOW_RETURN_IF_ERROR(db.AppendPersonsBulk(r.persons));
  WRENLOW_RETURN_IF_ERROR(db.AppendNumbersBulk(r.numbers));
  WRENLOW_RETURN_IF_ERROR(db.AppendMarriagesBulk(r.marriages));
  WRENLOW_RETURN_IF_ERROR(db.AppendFamilyMembersBulk(r.members));
  WRENLOW_RETURN_IF_ERROR(db.AppendCensusBulk(r.census));
  return db.AppendNotesBulk(r.notes);
}

// AppendAtOnce with the persons' records made in the table's room, on several threads for many persons,
// as an import makes them: texts first, numbers once all texts are in.
Status AppendInRoom(Database& db, const Rows& r) {
  const size_t n = r.persons.size();
  char* room = nullptr;
  WRENLOW_RETURN_IF_ERROR(db.PersonsRoom(n, &room));
  const size_t len = db.GetTable(TableId::kIndividuals).header().record_length;
  std::vector<Status> texts(n), refused(n);
  auto each = [n](const std::function<void(size_t)>& f) {
    const size_t parts = n >= 20000 ? 4 : 1;
    std::vector<std::thread> threads;
    for (size_t t = 0; t < parts; ++t)
      threads.emplace_back([&f, n, parts, t] {
        for (size_t i = n * t / parts; i < n * (t + 1) / parts; ++i) f(i);
      });
    for (std::thread& t : threads) t.join();
  };
  each([&](size_t i) { texts[i] = db.EncodePersonTexts(r.persons[i], room + i * len); });
  each([&](size_t i) {
    const Person& p = r.persons[i];
    Database::PersonNumbers numbers;
    numbers.id_num = p.id_num;
    numbers.f_num = p.f_num;
    numbers.m_num = p.m_num;
    numbers.ord = p.ord;
    numbers.priv_lvl = p.priv_lvl;
    numbers.a_flag = p.a_flag;
    refused[i] = db.EncodePersonNumbers(numbers, texts[i], room + i * len);
  });
  WRENLOW_RETURN_IF_ERROR(db.AppendPersonsInRoom(
      n, [&](size_t i) -> const std::string& { return r.persons[i].ind_notes; },
      [&](size_t i) { return refused[i]; }));
  WRENLOW_RETURN_IF_ERROR(db.AppendNumbersBulk(r.numbers));
  WRENLOW_RETURN_IF_ERROR(db.AppendMarriagesBulk(r.marriages));
  WRENLOW_RETURN_IF_ERROR(db.AppendFamilyMembersBulk(r.members));
  WRENLOW_RETURN_IF_ERROR(db.AppendCensusBulk(r.census));
  return db.AppendNotesBulk(r.notes);
}

// Every in-memory order of every table, entry by entry, with each table's record count.
std::string Orders(const Database& db) {
  std::string out;
  for (TableId t : kAllTables) {
    out += "table " + std::to_string(static_cast<int>(t)) + " count " +
           std::to_string(db.GetTable(t).record_count()) + "\n";
    for (size_t which = 0; which < MemoryTags(t).size(); ++which) {
      db.ForEachOrderEntry(t, which, [&](const OrderEntry& e) {
        out += std::to_string(e.k1) + "," + std::to_string(e.k2) + "," + std::to_string(e.recno) + " ";
      });
      out += "\n";
    }
  }
  return out;
}

struct Case {
  const char* name;
  int64_t persons;
  int64_t memo_every;    // 0: no memos
  int64_t before;        // persons appended one by one first, in the same bulk load
  int64_t bad_row = -1;  // a person whose surname does not fit
  bool bad_id = false;   // nor its identifier (the error is then the identifier's)
};

TEST(BulkAppend, GivesTheRecordsOrdersAndFilesOfOneByOneAppends) {
  const Case cases[] = {
      {"a few rows", 40, 3, 0},
      {"rows without memos", 300, 0, 0},
      {"after rows appended one by one", 200, 7, 25},
      {"enough rows for threads", 25000, 11, 3},
      {"a row refused among a few", 50, 4, 0, 17},
      {"the first row refused", 50, 4, 5, 0},
      {"a row refused among many", 24000, 9, 0, 15001},
      {"a row refused for its identifier and its surname", 60, 5, 0, 33, true},
      {"a row refused for its privacy level", 40, 3, 0, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows before = MakeRows(c.before, c.memo_every, 2);
    Rows rows = MakeRows(c.persons, c.memo_every, 2 + c.before);
    if (c.bad_row >= 0) {
      Person& bad = rows.persons[static_cast<size_t>(c.bad_row)];
      if (std::string(c.name).find("privacy") != std::string::npos) {
        bad.priv_lvl = int64_t{1} << 60;
      } else {
        bad.l_name = std::string(300, 'x');
      }
      if (c.bad_id) bad.id_num = int64_t{1} << 60;
    }
    TempDir one, bulk, room;
    std::string orders[3];
    Status results[3];
    int i = 0;
    for (const TempDir* dir : {&one, &bulk, &room}) {
      std::unique_ptr<Database> db = Open(dir->path());
      ASSERT_TRUE(db);
      ASSERT_TRUE(db->BeginBulk(/*defer_orders=*/true).ok());
      ASSERT_TRUE(AppendOneByOne(*db, before).ok());
      results[i] = dir == &one    ? AppendOneByOne(*db, rows)
                   : dir == &bulk ? AppendAtOnce(*db, rows)
                                  : AppendInRoom(*db, rows);
      ASSERT_TRUE(db->EndBulk().ok());
      orders[i] = Orders(*db);
      ASSERT_TRUE(db->Close().ok());
      ++i;
    }
    EXPECT_EQ(results[0].ok(), c.bad_row < 0);
    for (const TempDir* other : {&bulk, &room}) {
      const int k = other == &bulk ? 1 : 2;
      SCOPED_TRACE(k == 1 ? "at once" : "in the room");
      EXPECT_EQ(results[0].ToString(), results[k].ToString());
      EXPECT_EQ(orders[0], orders[k]);
      // The tables, memo files and the .cdx files written at close are the same byte for byte.
      size_t files = 0;
      for (const auto& entry : std::filesystem::directory_iterator(one.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(FileBytes(entry.path()), FileBytes(other->path() / name)) << name;
        ++files;
      }
      EXPECT_GE(files, 13u);
    }
    // Opened again, the tree holds the rows before the refused one.
    std::unique_ptr<Database> db = Open(bulk.path());
    ASSERT_TRUE(db);
    const int64_t kept = c.bad_row >= 0 ? c.bad_row : c.persons;
    EXPECT_EQ(db->GetTable(TableId::kIndividuals).record_count(), static_cast<uint32_t>(1 + c.before + kept));
    if (kept > 0) {
      const Person& last = rows.persons[static_cast<size_t>(kept - 1)];
      const Person found = db->PersonById(last.id_num);
      EXPECT_EQ(found.ind_notes, last.ind_notes);
      EXPECT_EQ(found.f_name.substr(0, last.f_name.size()), last.f_name);
    }
  }
}

TEST(BulkAppend, IsRefusedOutsideABulkLoadWithOrdersPutOff) {
  TempDir dir;
  Rows rows = MakeRows(5, 2, 2);
  const std::vector<std::pair<const char*, std::function<Status(Database&)>>> appends = {
      {"persons", [&](Database& db) { return db.AppendPersonsBulk(rows.persons); }},
      {"numbers", [&](Database& db) { return db.AppendNumbersBulk(rows.numbers); }},
      {"marriages", [&](Database& db) { return db.AppendMarriagesBulk(rows.marriages); }},
      {"members", [&](Database& db) { return db.AppendFamilyMembersBulk(rows.members); }},
      {"census", [&](Database& db) { return db.AppendCensusBulk(rows.census); }},
      {"notes", [&](Database& db) { return db.AppendNotesBulk(rows.notes); }},
  };
  {
    std::unique_ptr<Database> db = Open(dir.path());
    ASSERT_TRUE(db);
    const std::string orders_before = Orders(*db);
    for (const auto& [name, append] : appends) {
      SCOPED_TRACE(name);
      // Not in a bulk load, and in one that keeps its orders up to date.
      Status s = append(*db);
      EXPECT_TRUE(s.IsInvalidArgument()) << s.ToString();
      ASSERT_TRUE(db->BeginBulk(/*defer_orders=*/false).ok());
      s = append(*db);
      EXPECT_TRUE(s.IsInvalidArgument()) << s.ToString();
      ASSERT_TRUE(db->EndBulk().ok());
    }
    EXPECT_EQ(Orders(*db), orders_before);  // nothing was appended
    ASSERT_TRUE(db->Close().ok());
    // Closed.
    for (const auto& [name, append] : appends) EXPECT_FALSE(append(*db).ok()) << name;
  }
  // Read-only.
  std::unique_ptr<Database> db = Open(dir.path(), Database::Mode::kReadOnly);
  ASSERT_TRUE(db);
  for (const auto& [name, append] : appends) EXPECT_FALSE(append(*db).ok()) << name;
  EXPECT_EQ(db->GetTable(TableId::kIndividuals).record_count(), 1u);
}

}  // namespace
}  // namespace wrenlow
