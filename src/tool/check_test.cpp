#include "tool/check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/index/index_stamp.h"
#include "data/table.h"
#include "testing/temp_dir.h"
#include "tool/generate.h"

namespace wrenlow::tool {
namespace {

using testing::CopyFolder;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

using ::testing::HasSubstr;

// A small generated tree, made once and copied for each test that changes it.
const std::filesystem::path& Pristine() {
  static TempDir* tmp = new TempDir();  // lives for the whole run
  // The initializer of a static runs once, on the first call, and later calls return the same
  // path. The lambda returns a value, so it can't use ASSERT: a failed generation is recorded
  // against the test that called first, and later tests still get the path.
  static std::filesystem::path dir = [] {
    std::filesystem::path d = *tmp / "tree";
    GenerateOptions opt;
    // Tests lean on this tree: identifiers such as 1, 12, 30 and 31 must exist, 888888 and 999999
    // must not, and the first test expects exactly 400 individuals records. Check those numbers
    // before changing the size or the seed.
    opt.persons = 400;
    opt.seed = 2;
    Status s = GenerateTree(d, opt, nullptr);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return d;
  }();
  return dir;
}

// A fatal gtest assertion needs a function returning void, so a failed open is only recorded here.
// Callers must test the pointer themselves before using it.
std::unique_ptr<Database> OpenWrite(const std::filesystem::path& dir) {
  std::unique_ptr<Database> db;
  Status s = Database::Open(dir, Database::Mode::kReadWrite, &db);
  EXPECT_TRUE(s.ok()) << s.ToString();
  return db;
}

// Whether `report` ends with the line "N fault found." or "N faults found." (N one digit or more). Written
// out rather than as a regular expression: GoogleTest on Windows has only simple ones, without brackets.
bool EndsWithFaultCount(const std::string& report) {
  if (report.empty() || report.back() != '\n') return false;
  const size_t start = report.rfind('\n', report.size() - 2) + 1;  // 0 when it is the only line
  const std::string line = report.substr(start, report.size() - 1 - start);
  size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  const std::string rest = line.substr(digits);
  return digits > 0 && (rest == " fault found." || rest == " faults found.");
}

// Joins the faults with a newline after each, so one substring match searches them all, while an
// expected piece without a newline can match only inside a single fault line.
std::string AllFaults(const CheckResult& r) {
  std::string s;
  for (const std::string& f : r.faults) s += f + "\n";
  return s;
}

TEST(CheckTree, AGeneratedTreeIsSoundAndTheReportSaysSo) {
  CheckResult r = CheckTree(Pristine());
  EXPECT_TRUE(r.sound()) << FormatCheckReport(Pristine(), r);
  EXPECT_EQ(r.tables.size(), 7u);
  // Starts at the opposite of the expected value, so the assertion below also proves that
  // CheckReport set it. The tests of unsound trees start from true for the same reason.
  bool sound = false;
  std::string report = CheckReport(Pristine(), &sound);
  EXPECT_TRUE(sound);
  EXPECT_THAT(report, HasSubstr("individuals.dbf: 400 records, 0 marked deleted"));
  EXPECT_THAT(report, ::testing::EndsWith("Sound.\n"));
}

// One way to break a tree through the store. `apply` gets an open read-write database and leaves
// it open, as the loop closes it. An ASSERT inside `apply` leaves the lambda, not the test, so the
// loop still closes and checks the tree after a failed plant.
struct Plant {
  const char* what;
  std::function<void(Database&)> apply;
  const char* expected;  // a piece of the fault line
};

// Each planted fault is reported, and only with the fault line that names it.
TEST(CheckTree, PlantedFaultsAreReported) {
  const Plant plants[] = {
      {"a father that names no one",
       [](Database& db) {
         Person p = db.PersonById(30);
         p.f_num = 999999;
         ASSERT_TRUE(db.UpdatePerson(p).ok());
       },
       "the father 999999 (F_NUM) names no live person"},
      {"a mother that names no one",
       [](Database& db) {
         Person p = db.PersonById(31);
         p.m_num = 888888;
         ASSERT_TRUE(db.UpdatePerson(p).ok());
       },
       "the mother 888888 (M_NUM) names no live person"},
      {"a parent whose record is marked deleted",
       [](Database& db) {
         Person root = db.PersonById(1);
         Person father = db.PersonById(root.f_num);
         ASSERT_TRUE(db.SetDeleted(TableId::kIndividuals, father.recno, true).ok());
       },
       "(F_NUM) names no live person"},
      {"a number held by two persons", [](Database& db) { ASSERT_TRUE(db.AppendNumber(5, 2).ok()); },
       "number 2 is held by two persons"},
      {"a number stored twice for one person",
       [](Database& db) { ASSERT_TRUE(db.AppendNumber(db.PersonWithNumber(3), 3).ok()); },
       "number 3 is stored twice"},
      {"a number held by no live person",
       [](Database& db) { ASSERT_TRUE(db.AppendNumber(777777, 123456789).ok()); },
       "which names no live person"},
      {"a person in two family groups",
       [](Database& db) {
         int64_t father = db.PersonById(1).f_num;
         ASSERT_NE(db.FamilyOf(father), 0);
         ASSERT_TRUE(db.AppendFamilyMember(db.HighestFamNum() + 1, father).ok());
       },
       "is in two family groups"},
      {"a partner that names no one",
       [](Database& db) {
         Marriage m;
         m.g_num = 2;
         m.b_num = 424242;
         m.m_order = 2;
         ASSERT_TRUE(db.AppendMarriage(m).ok());
       },
       "the bride 424242 (B_NUM) names no live person"},
      {"an identifier held by two persons",
       [](Database& db) {
         Person p = db.PersonById(12);
         ASSERT_TRUE(db.AppendPerson(p).ok());
       },
       "identifier 12 is held by two persons"},
      {"an identifier far beyond the others held by two persons, and named as a father",
       [](Database& db) {
         Person p = db.PersonById(12);
         p.id_num = 987654321;
         ASSERT_TRUE(db.AppendPerson(p).ok());
         ASSERT_TRUE(db.AppendPerson(p).ok());
         Person child = db.PersonById(30);
         child.f_num = 987654321;
         ASSERT_TRUE(db.UpdatePerson(child).ok());
       },
       "identifier 987654321 is held by two persons"},
      {"a person who is their own ancestor",
       [](Database& db) {
         // The root's father made the root's own child: 1 -> father -> 1.
         Person father = db.PersonById(db.PersonById(1).f_num);
         ASSERT_TRUE(father.found());
         father.m_num = 1;
         ASSERT_TRUE(db.UpdatePerson(father).ok());
       },
       "is their own ancestor: following F_NUM and M_NUM, "},
      {"a direct couple's group left with one member",
       [](Database& db) {
         // Number 3 taken out of the group she shares with number 2 into an empty group of her own.
         const int64_t mother = db.PersonWithNumber(3);
         ASSERT_NE(db.FamilyOf(mother), 0);
         ASSERT_EQ(db.FamilyOf(mother), db.FamilyOf(db.PersonWithNumber(2)));
         const Table& t = db.GetTable(TableId::kFamGroups);
         const int id_field = t.FieldIndex("ID_NUM");
         for (RecNo r = 1; r <= t.record_count(); ++r) {
           if (!t.IsDeleted(r) && t.Integer(r, id_field) == mother) {
             ASSERT_TRUE(db.SetDeleted(TableId::kFamGroups, r, true).ok());
           }
         }
         ASSERT_TRUE(db.AppendFamilyMember(db.HighestFamNum() + 1, mother).ok());
       },
       "is left half: identifier "},
      {"two notes rows for one group",
       [](Database& db) {
         Notes n;
         n.fam_num = 1;
         n.histnotes = "again";
         ASSERT_TRUE(db.AppendNotes(n).ok());
         ASSERT_TRUE(db.AppendNotes(n).ok());
       },
       "has two notes rows"},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.what);
    TempDir tmp;
    CopyFolder(Pristine(), tmp.path());
    {
      auto db = OpenWrite(tmp.path());
      ASSERT_TRUE(db);
      p.apply(*db);
      ASSERT_TRUE(db->Close().ok());
    }
    CheckResult r = CheckTree(tmp.path());
    EXPECT_TRUE(r.opened);
    EXPECT_FALSE(r.sound());
    EXPECT_THAT(AllFaults(r), HasSubstr(p.expected));
    // No order mismatch: the store's orders agree with the records even when the references are wrong.
    EXPECT_THAT(AllFaults(r), ::testing::Not(HasSubstr("order check"))) << AllFaults(r);
    bool sound = true;
    std::string report = CheckReport(tmp.path(), &sound);
    EXPECT_FALSE(sound);
    EXPECT_TRUE(EndsWithFaultCount(report)) << report;
  }
}

// Check reports what opening would do: an index the stamp names with its table is kept, as the open keeps
// it; --full decodes every index whatever the stamp says. Here the stamp is made to name a changed .cdx
// (as no store writes it), so the two differ.
TEST(CheckTree, FullChecksTheIndexesTheStampNames) {
  TempDir tmp;
  CopyFolder(Pristine(), tmp.path());
  {
    auto db = OpenWrite(tmp.path());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->Close().ok());  // writes the stamp if the copy has none
  }
  EXPECT_TRUE(CheckTree(tmp.path()).sound());
  const std::filesystem::path cdx = tmp / "marriages.cdx";
  std::string bytes = ReadFileBytes(cdx);
  // The last key of the index: a record number that no longer fits it.
  bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x5A);
  // XOR with a nonzero mask changes the byte whatever it held (0x00 becomes 0x5A, for example),
  // and the file keeps its length. The stamp still describes the old bytes, so the next check
  // can't take the index as matching and finds the difference.
  WriteFileBytes(cdx, bytes);
  EXPECT_FALSE(CheckTree(tmp.path()).sound()) << "the changed .cdx is not what the stamp names";
  IndexStamp s;
  ASSERT_TRUE(stamp::Decode(ReadFileBytes(tmp / std::string(stamp::kFileName)), &s));
  // Replaces just the marriages entry, computed from the untouched .dbf and the changed .cdx; the
  // other tables' entries stay as the store wrote them. From here on the stamp vouches for the
  // wrong index, so the default check calls the tree sound and the full one does not.
  s.entries[static_cast<int>(TableId::kMarriages)] =
      stamp::EntryOf(ReadFileBytes(tmp / "marriages.dbf"), bytes);
  WriteFileBytes(tmp / std::string(stamp::kFileName), stamp::Encode(s));
  EXPECT_TRUE(CheckTree(tmp.path()).sound());
  CheckResult full = CheckTree(tmp.path(), /*full_index_check=*/true);
  EXPECT_FALSE(full.sound());
  // Exactly one repair: the full check decodes the other indexes as well and must find them
  // matching. A wrong index is a repair and not a fault because the records can rebuild it.
  ASSERT_EQ(full.repairs.size(), 1u) << FormatCheckReport(tmp.path(), full);
  EXPECT_THAT(full.repairs[0], HasSubstr("marriages.cdx"));
  bool sound = true;
  EXPECT_THAT(CheckReport(tmp.path(), &sound, 50, /*full_index_check=*/true),
              HasSubstr("Not sound: opening the tree would make 1 repair."));
  EXPECT_FALSE(sound);
}

// What the program copes with is a note, not a fault: the tree stays sound.
TEST(CheckTree, OddButHarmlessDataIsANote) {
  TempDir tmp;
  CopyFolder(Pristine(), tmp.path());
  {
    auto db = OpenWrite(tmp.path());
    ASSERT_TRUE(db);
    Person root = db->PersonById(1);
    Person father = db->PersonById(root.f_num);
    // One change should give two notes, because the same man is the root's father through F_NUM
    // and a groom through G_NUM in a marriage row.
    father.sex = "F";  // the root person's father is no longer "M"
    ASSERT_TRUE(db->UpdatePerson(father).ok());
    CensusReturn c;
    c.fam_num = 9999;  // a group nobody is in
    c.c_year = "1901";
    ASSERT_TRUE(db->AppendCensus(c).ok());
    ASSERT_TRUE(db->Close().ok());
  }
  CheckResult r = CheckTree(tmp.path());
  EXPECT_TRUE(r.sound()) << FormatCheckReport(tmp.path(), r);
  std::string notes;
  for (const std::string& n : r.notes) notes += n + "\n";
  EXPECT_THAT(notes, HasSubstr("a father (F_NUM) whose SEX is not \"M\""));
  EXPECT_THAT(notes, HasSubstr("a groom (G_NUM) whose SEX is not \"M\""));
  // Notes of one kind are gathered into a single line with a count and the first record concerned,
  // so the one census row added above reads "1 time".
  EXPECT_THAT(notes,
              HasSubstr("a census return of a group with no members: 1 time, first census.dbf record"));
}

// One of the seven tables marked with another code page (1250) than the one Wrenlow writes would mix two
// encodings in one table on the next save, so the store refuses the folder and check says which file.
TEST(CheckTree, ATableMarkedWithAnotherCodePageIsAFault) {
  TempDir tmp;
  CopyFolder(Pristine(), tmp.path());
  std::string famgroups = ReadFileBytes(tmp / "famgroups.dbf");
  // Byte 29 of a .dbf header holds the code page mark, and 0xC8 stands for 1250. Records and
  // indexes are left alone, so the mark by itself must cause the fault.
  famgroups[29] = static_cast<char>(0xC8);
  WriteFileBytes(tmp / "famgroups.dbf", famgroups);
  CheckResult r = CheckTree(tmp.path());
  EXPECT_FALSE(r.sound());
  EXPECT_THAT(AllFaults(r), HasSubstr("famgroups.dbf: the table is marked with code page 1250"));
}

TEST(CheckTree, AMissingIndexFileIsARepairAndIsNotRebuilt) {
  TempDir tmp;
  CopyFolder(Pristine(), tmp.path());
  ASSERT_TRUE(std::filesystem::remove(tmp / "individuals.cdx"));
  CheckResult r = CheckTree(tmp.path());
  // A lost index can be made again from its table, so there must be no fault, yet the tree is not
  // sound because a read-write open would have work to do.
  EXPECT_TRUE(r.faults.empty()) << FormatCheckReport(tmp.path(), r);
  EXPECT_FALSE(r.sound()) << "an open would rebuild the index";
  std::string repairs;
  for (const std::string& n : r.repairs) repairs += n + "\n";
  EXPECT_THAT(repairs, HasSubstr("individuals.cdx"));
  EXPECT_THAT(FormatCheckReport(tmp.path(), r),
              ::testing::EndsWith("Not sound: opening the tree would make 1 repair.\n"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "individuals.cdx")) << "check must not write";
}

// What an open would repair or refuse is reported, and the tree is then never called sound.
TEST(CheckTree, WhatAnOpenWouldRepairOrRefuseIsReported) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> damage;
    const char* expected;  // in a fault or a repair line
    bool fault;
  };
  auto field_offset = [](const std::string& dbf, const std::string& name) {
    size_t off = 1;
    for (size_t i = 32; i + 32 <= dbf.size() && dbf[i] != '\x0d'; i += 32) {
      if (std::string(dbf.c_str() + i) == name) return off;
      off += static_cast<unsigned char>(dbf[i + 16]);
    }
    return std::string::npos;
  };
  auto header = [](const std::string& dbf, size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(dbf[at])) |
           static_cast<size_t>(static_cast<unsigned char>(dbf[at + 1])) << 8;
  };
  const Case cases[] = {
      {"a folder where an index belongs",
       [](const std::filesystem::path& d) {
         std::filesystem::remove(d / "marriages.cdx");
         std::filesystem::create_directory(d / "marriages.cdx");
       },
       "marriages.cdx is a folder where the table's file belongs", true},
      {"a folder where the lock file belongs",
       [](const std::filesystem::path& d) {
         std::filesystem::remove(d / "wrenlow.lck");
         std::filesystem::create_directory(d / "wrenlow.lck");
       },
       "wrenlow.lck is a folder where the tree's lock file belongs", true},
      {"the tail of an unfinished append",
       [](const std::filesystem::path& d) {
         std::string b = ReadFileBytes(d / "census.dbf");
         b.pop_back();  // the end-of-file mark
         b += std::string(40, ' ');
         WriteFileBytes(d / "census.dbf", b);
       },
       "census.dbf: 40 bytes of an unfinished append would be cut off and moved to a side file", false},
      {"a letter in a number field",
       [&](const std::filesystem::path& d) {
         std::string b = ReadFileBytes(d / "individuals.dbf");
         const size_t at = header(b, 8) + 2 * header(b, 10) + field_offset(b, "ID_NUM");
         b[at + 3] = 'x';
         WriteFileBytes(d / "individuals.dbf", b);
       },
       "individuals.dbf record 3 field ID_NUM", true},
      {"two records sharing one memo block",
       [&](const std::filesystem::path& d) {
         std::string b = ReadFileBytes(d / "individuals.dbf");
         const size_t first = header(b, 8), len = header(b, 10), memo = field_offset(b, "IND_NOTES");
         size_t from = 0;
         for (size_t r = 0; r * len + first < b.size() && !from; ++r) {
           if (b.compare(first + r * len + memo, 4, std::string(4, '\0')) != 0) from = first + r * len + memo;
         }
         ASSERT_NE(from, 0u) << "the pristine tree has a person with notes";
         const size_t to = from == first + memo ? first + len + memo : first + memo;
         b.replace(to, 4, b.substr(from, 4));
         WriteFileBytes(d / "individuals.dbf", b);
       },
       "point at the same memo block", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    CopyFolder(Pristine(), tmp.path());
    c.damage(tmp.path());
    CheckResult r = CheckTree(tmp.path());
    EXPECT_FALSE(r.sound());
    std::string lines;
    for (const std::string& n : c.fault ? r.faults : r.repairs) lines += n + "\n";
    EXPECT_THAT(lines, HasSubstr(c.expected)) << FormatCheckReport(tmp.path(), r);
  }
}

// A damaged header count can hide saved records; a read-write open keeps those the .cdx lists with their own
// keys and corrects the count. The check says exactly that, and no more than the open then does.
TEST(CheckTree, RecordsHiddenByALoweredCountAreReportedAsAnOpenTreatsThem) {
  struct Case {
    const char* what;
    bool remove_cdx;
    size_t junk;                    // blank bytes after the end-of-file mark
    bool kept;                      // an open keeps the hidden return
    // COUNT stands for the lowered record count, which is known only once the tree has been
    // changed; the loop fills it in.
    std::vector<std::string> want;  // pieces of repair lines, each in some line
    std::vector<std::string> not_want;
  };
  // The second case expects 41 bytes, the end-of-file mark plus 40 blanks, because here the mark
  // is left in place. Without the index nothing vouches for the hidden record, so the third case
  // treats it as part of the tail to be cut off.
  const Case cases[] = {
      {"the index lists the hidden return",
       false,
       0,
       true,
       {"census.dbf: the record count says COUNT; 1 saved records beyond it would be kept and the count "
        "corrected"},
       {"of an unfinished append would be cut off", "census.cdx"}},
      {"the index lists it and an unfinished append follows",
       false,
       40,
       true,
       {"census.dbf: the record count says COUNT; 1 saved records beyond it would be kept",
        "census.dbf: 41 bytes of an unfinished append beyond them would be cut off"},
       {"of an unfinished append would be cut off", "census.cdx"}},
      {"no index: no evidence",
       true,
       0,
       false,
       {"of an unfinished append would be cut off and moved to a side file", "census.cdx"},
       {"saved records beyond it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    CopyFolder(Pristine(), tmp.path());
    uint32_t count = 0;
    {
      auto db = OpenWrite(tmp.path());
      ASSERT_TRUE(db);
      CensusReturn ret = CensusReturn::Blank();
      ret.fam_num = 1;
      ret.c_year = "1871";
      ASSERT_TRUE(db->AppendCensus(ret).ok());
      // The count without the return just appended. Writing it into the header later leaves that
      // last record whole in the file but outside the count.
      count = db->GetTable(TableId::kCensus).record_count() - 1;
      ASSERT_TRUE(db->Close().ok());
    }
    std::string dbf = ReadFileBytes(tmp / "census.dbf");
    // Bytes 4 to 7 of a .dbf header hold the record count, lowest byte first: 300, or 0x012C, is
    // written as 2C 01 00 00. This is done after Close, so that the store does not write the right
    // count back.
    dbf[4] = static_cast<char>(count & 0xFF);
    dbf[5] = static_cast<char>(count >> 8 & 0xFF);
    dbf[6] = static_cast<char>(count >> 16 & 0xFF);
    dbf[7] = static_cast<char>(count >> 24 & 0xFF);
    dbf += std::string(c.junk, ' ');
    WriteFileBytes(tmp / "census.dbf", dbf);
    if (c.remove_cdx) {
      ASSERT_TRUE(std::filesystem::remove(tmp / "census.cdx"));
    }
    // Maps each file name to its bytes, so the comparison after the check catches files added or
    // removed as well as changed ones.
    std::map<std::string, std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
      before[e.path().filename().string()] = ReadFileBytes(e.path());

    CheckResult r = CheckTree(tmp.path());
    EXPECT_TRUE(r.faults.empty()) << FormatCheckReport(tmp.path(), r);
    EXPECT_FALSE(r.sound());
    std::string repairs;
    for (const std::string& n : r.repairs) repairs += n + "\n";
    for (std::string w : c.want) {
      if (size_t at = w.find("COUNT"); at != std::string::npos) w.replace(at, 5, std::to_string(count));
      EXPECT_THAT(repairs, HasSubstr(w));
    }
    // In the second case the line reads "unfinished append beyond them would be cut off", so the
    // unwanted piece without "beyond them" tells the two messages apart.
    for (const std::string& w : c.not_want) {
      EXPECT_THAT(repairs, ::testing::Not(HasSubstr(w)));
    }
    std::map<std::string, std::string> after;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
      after[e.path().filename().string()] = ReadFileBytes(e.path());
    EXPECT_TRUE(before == after) << "check must not write";

    // The open then does what the check said.
    std::unique_ptr<Database> db;
    Database::OpenReport report;
    ASSERT_TRUE(Database::Open(tmp.path(), Database::Mode::kReadWrite, &db, &report).ok());
    std::string notes;
    for (const std::string& n : report.notes) notes += n + "\n";
    // A kept return brings the count back to count + 1; otherwise the table stays at the lowered
    // count.
    EXPECT_EQ(db->GetTable(TableId::kCensus).record_count(), c.kept ? count + 1 : count) << notes;
    // The index is rebuilt exactly when the return is not kept, which here is the case whose .cdx
    // was removed. Where the index served as evidence it must survive the open as it is.
    EXPECT_EQ(notes.find("census.cdx rebuilt") == std::string::npos, c.kept) << notes;
  }
}

TEST(CheckTree, ChangesNothing) {
  TempDir tmp;
  CopyFolder(Pristine(), tmp.path());
  std::map<std::string, std::string> before;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path())) {
    before[e.path().filename().string()] = ReadFileBytes(e.path());
  }
  // The result is dropped, as only the effect on the folder matters here. This covers an intact
  // tree; the damaged ones are compared in the test above.
  CheckTree(tmp.path());
  std::map<std::string, std::string> after;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path())) {
    after[e.path().filename().string()] = ReadFileBytes(e.path());
  }
  EXPECT_TRUE(before == after);
}

TEST(CheckTree, AFolderThatDoesNotOpenIsAFaultNamingTheFile) {
  TempDir tmp;
  CopyFolder(Pristine(), tmp.path());
  ASSERT_TRUE(std::filesystem::remove(tmp / "marriages.dbf"));
  CheckResult r = CheckTree(tmp.path());
  EXPECT_FALSE(r.opened);
  EXPECT_FALSE(r.sound());
  EXPECT_THAT(AllFaults(r), HasSubstr("marriages"));

  // An empty folder must fail too, and must stay empty: a check that created missing tables would
  // turn a mistyped path into a new tree.
  TempDir empty;
  CheckResult e = CheckTree(empty.path());
  EXPECT_FALSE(e.sound());
  EXPECT_TRUE(std::filesystem::is_empty(empty.path())) << "check must not create a tree";
}

}  // namespace
}  // namespace wrenlow::tool
