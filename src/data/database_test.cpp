/*
 * Checks the tree's database through its public interface, with each test working on a tree or
 * folder of its own. The usual path is to open a tree, write persons, marriages and other rows,
 * and compare what the queries return, often again after closing and reopening, so that both the
 * orders in memory and the files on disk are tested. Other tests change the files between two
 * opens, by removing tables, patching header bytes or putting in a table of another layout.
 * Opening an empty folder for writing creates a root person as record 1 with identifier 1, and
 * many expected numbers below rest on that.
 */
#include "data/database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "data/change_set.h"
#include "data/durable/fault_file_system.h"
#include "data/durable/file_system.h"
#include "data/format/dbf_format.h"
#include "data/format/dbf_header.h"
#include "data/index/person_names.h"
#include "data/schema.h"
#include "data/table.h"
#include "testing/family_tree.h"
#include "testing/open_or_die.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

using testing::OpenOrDie;
using testing::TempDir;

// A parent of 0 means nobody. The fields not named here keep what a new Person holds, and the
// record number is left for the append to give.
Person MakePerson(int64_t id, const std::string& first, const std::string& last, const std::string& sex,
                  int64_t father = 0, int64_t mother = 0, int64_t ord = 0) {
  Person p;
  p.id_num = id;
  p.f_name = first;
  p.l_name = last;
  p.sex = sex;
  p.f_num = father;
  p.m_num = mother;
  p.ord = ord;
  return p;
}

// Binary mode keeps carriage returns and the 0x1A end mark as they are. A file that cannot be
// opened reads as an empty string, so callers check the size before they index into it.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The in-memory orders are the schema's tags marked in_memory; each has a key kind that has an in-memory
// key, and the orders the lookups use are there.
TEST(DatabaseTest, InMemoryOrdersAreTagsOfTheSchema) {
  std::vector<std::string> names;
  for (TableId t : kAllTables) {
    for (const SchemaTag* tag : MemoryTags(t)) {
      EXPECT_NE(tag->kind, KeyKind::kUpperText2) << tag->name;
      names.push_back(std::string(TableBaseName(t)) + "." + tag->name);
    }
  }
  // The comparison is of whole lists, so the order of the tables and of the tags within each table
  // counts as well as the set. The preferences table is absent because it has no order in memory.
  EXPECT_EQ(names, (std::vector<std::string>{"individuals.ID_NUM", "individuals.FATHER", "individuals.MOTHER",
                                             "ahnentafel.AHNEN", "ahnentafel.ID_NUM", "marriages.GROOM",
                                             "marriages.BRIDE", "census.FAMYEAR", "famgroups.FAM_NUM",
                                             "famgroups.ID_NUM", "notes.FAM_NUM"}));
}

TEST(DatabaseTest, EmptyFolderBecomesNewTreeWithRootPersonAndDefaults) {
  TempDir dir;
  Database::OpenReport report;
  // The report is filled by the open and tells a new tree from one that was already there.
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, &report);
  ASSERT_TRUE(db);
  EXPECT_TRUE(report.created);
  Person root = db->PersonById(1);
  EXPECT_EQ(root.recno, 1u);
  EXPECT_EQ(root.id_num, 1);
  EXPECT_TRUE(root.a_flag);
  // A blank text field is a run of blanks as wide as the field, not an empty string.
  EXPECT_EQ(root.f_name, std::string(width::kFName, ' '));
  EXPECT_EQ(db->PersonCount(), 1u);
  // These two calls are inverses of each other: from person to number, and from number to person.
  EXPECT_EQ(db->FirstNumberOf(1), 1u);
  EXPECT_EQ(db->PersonWithNumber(1), 1);
  Prefs prefs = db->GetPrefs();
  EXPECT_EQ(prefs.recno, 1u);
  EXPECT_EQ(prefs.formcolor, 46080);
  EXPECT_EQ(prefs.edbcolor, 16777215);
  EXPECT_EQ(TrimRight(prefs.rptfont3), "MS Sans Serif");
  EXPECT_EQ(prefs.prnlevel, 7);
  EXPECT_TRUE(prefs.a_flagpref);
  // The checks below read the files directly, so the tree is closed first to have its contents on
  // disk.
  ASSERT_TRUE(db->Close().ok());

  // The files are VFP tables with the flags and code page the format asks for.
  for (TableId t : kAllTables) {
    std::string dbf = ReadFile(dir.path() / (std::string(TableBaseName(t)) + ".dbf"));
    // An ASSERT and not an EXPECT, because the lines below index bytes 28 and 29 and would run
    // past the end of a short file.
    ASSERT_GT(dbf.size(), 300u) << TableBaseName(t);
    EXPECT_EQ(static_cast<uint8_t>(dbf[0]), 0x30);
    EXPECT_EQ(static_cast<uint8_t>(dbf[29]), 0x03);
    EXPECT_EQ(static_cast<uint8_t>(dbf.back()), 0x1A);
    bool memo = t == TableId::kIndividuals || t == TableId::kMarriages || t == TableId::kNotes;
    bool cdx = t != TableId::kUserPrefs;
    // The two bits combine: individuals, with memo file and index, has 0x03, famgroups, with an
    // index only, has 0x01, and the preferences table has 0x00.
    EXPECT_EQ(static_cast<uint8_t>(dbf[28]), (memo ? 0x02 : 0) | (cdx ? 0x01 : 0)) << TableBaseName(t);
    EXPECT_EQ(std::filesystem::exists(dir.path() / (std::string(TableBaseName(t)) + ".fpt")), memo);
    EXPECT_EQ(std::filesystem::exists(dir.path() / (std::string(TableBaseName(t)) + ".cdx")), cdx);
  }
  // Nothing temporary is left behind.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find("wrenlow"), std::string::npos) << e.path();
    ++files;
  }
  EXPECT_EQ(files, 7u + 3u + 6u + 1u);  // the tables, memo files, indexes and the index stamp
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "indexes.stamp"));
}

// Creating a tree is a write, so a read-only open must report the absence and leave the folder
// empty.
TEST(DatabaseTest, ReadOnlyOpenOfEmptyFolderIsNotFoundAndWritesNothing) {
  TempDir dir;
  std::unique_ptr<Database> db;
  Status s = Database::Open(dir.path(), Database::Mode::kReadOnly, &db);
  EXPECT_TRUE(s.IsNotFound()) << s.ToString();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DatabaseTest, SomeTablesMissingIsRefusedNamingThemAndNothingWritten) {
  TempDir dir;
  { OpenOrDie(dir.path()); }
  // The tree above was opened and closed within its braces, so its files are complete and no
  // longer in use when two of them go.
  std::filesystem::remove(dir.path() / "census.dbf");
  std::filesystem::remove(dir.path() / "notes.dbf");
  // The number of entries is taken after the removal. An open that made the missing tables again,
  // or left a temporary file, would change it.
  auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  std::unique_ptr<Database> db;
  Status s = Database::Open(dir.path(), Database::Mode::kReadWrite, &db);
  ASSERT_FALSE(s.ok());
  // Both names must be in the one message; an open that stopped at the first missing table would
  // fail the second check.
  EXPECT_NE(s.message().find("census.dbf"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("notes.dbf"), std::string::npos) << s.message();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
}

// Writes at least one row of each table, then reads the lot back in both modes. The person is also
// updated before the close, so the reopened tree must show the later values.
TEST(DatabaseTest, AppendUpdateAndReopenRoundTrip) {
  TempDir dir;
  {
    auto db = OpenOrDie(dir.path());
    Person p = MakePerson(2, "John", "Smith", "M");
    p.title = "Dr.";
    p.dob = "3/Jan/1918";
    p.verifstat = "Verified";
    p.priv_lvl = 3;
    p.veteran = true;
    p.ind_notes = "Served in\rthe navy. \xE9";  // cp1252 bytes and a carriage return survive
    RecNo r = 0;
    ASSERT_TRUE(db->AppendPerson(p, &r).ok());
    // The root person took record 1, so the first append gets record 2.
    EXPECT_EQ(r, 2u);
    Person got = db->PersonById(2);
    EXPECT_EQ(got.f_name, Pad("John", width::kFName));
    EXPECT_EQ(got.ind_notes, p.ind_notes);
    // The person read back carries its record number, which is how UpdatePerson knows what to
    // replace; p above does not have it.
    got.d_where = "London";
    got.ind_notes = "Changed notes";
    ASSERT_TRUE(db->UpdatePerson(got).ok());
    // The values are the record number (0, as the append gives it), groom, bride, order, date,
    // place and notes. Bride 3 is not a person of this tree, and the append takes the marriage all
    // the same.
    ASSERT_TRUE(db->AppendMarriage({0, 2, 3, 1, "1940", "Leeds", "wed in June"}, nullptr).ok());
    ASSERT_TRUE(db->AppendNumber(2, 2).ok());
    ASSERT_TRUE(db->AppendFamilyMember(5, 2).ok());
    CensusReturn c = CensusReturn::Blank();
    c.fam_num = 5;
    c.c_year = "1881";
    c.info[0] = "John Smith, head";
    ASSERT_TRUE(db->AppendCensus(c).ok());
    ASSERT_TRUE(db->AppendNotes({0, 5, "A long history", ""}).ok());
    Prefs prefs = db->GetPrefs();
    prefs.textsize = 14;
    prefs.textfont = "Liberation Mono";
    ASSERT_TRUE(db->UpdatePrefs(prefs).ok());
    ASSERT_TRUE(db->Close().ok());
  }
  // The read-write pass comes first, so the read-only pass also shows that an open and close
  // without changes left the data as it was.
  for (auto mode : {Database::Mode::kReadWrite, Database::Mode::kReadOnly}) {
    Database::OpenReport report;
    auto db = OpenOrDie(dir.path(), mode, &report);
    ASSERT_TRUE(db);
    EXPECT_FALSE(report.created);
    // A clean reopen has nothing to report. The notes[0] after the macro is evaluated only when
    // the check fails, that is, when there is a note to print.
    EXPECT_TRUE(report.notes.empty()) << report.notes[0];
    Person p = db->PersonById(2);
    EXPECT_EQ(p.recno, 2u);
    EXPECT_EQ(TrimRight(p.title), "Dr.");
    EXPECT_EQ(TrimRight(p.dob), "3/Jan/1918");
    EXPECT_EQ(TrimRight(p.d_where), "London");
    // Compared without trimming because the eight letters fill the field exactly.
    EXPECT_EQ(p.verifstat, "Verified");
    EXPECT_EQ(p.priv_lvl, 3);
    EXPECT_TRUE(p.veteran);
    EXPECT_FALSE(p.dnamatch);
    EXPECT_EQ(p.ind_notes, "Changed notes");
    auto marriages = db->MarriagesOf(p);
    ASSERT_EQ(marriages.size(), 1u);
    EXPECT_EQ(marriages[0].m_notes, "wed in June");
    // Person 2 is the groom of this marriage, so the partner is the bride, 3.
    EXPECT_EQ(Database::PartnerIn(marriages[0], p), 3);
    EXPECT_EQ(db->FirstNumberOf(2), 2u);
    EXPECT_EQ(db->FamilyOf(2), 5);
    ASSERT_EQ(db->CensusOf(5).size(), 1u);
    EXPECT_EQ(TrimRight(db->CensusOf(5)[0].info[0]), "John Smith, head");
    EXPECT_EQ(db->NotesOf(5).histnotes, "A long history");
    EXPECT_EQ(db->GetPrefs().textsize, 14);
    EXPECT_EQ(TrimRight(db->GetPrefs().textfont), "Liberation Mono");
    EXPECT_EQ(db->HighestFamNum(), 5);
    // Bride 3 exists only as a number in the marriage, so the highest identifier is still 2.
    EXPECT_EQ(db->HighestPersonId(), 2);
  }
}

TEST(DatabaseTest, QueriesComeInTheirOrders) {
  TempDir dir;
  auto db = OpenOrDie(dir.path());
  ASSERT_TRUE(db->AppendPerson(MakePerson(2, "Dad", "X", "M")).ok());
  ASSERT_TRUE(db->AppendPerson(MakePerson(3, "Mum", "Y", "F")).ok());
  // Children added out of order; two share ORD 2 and must stay in the order added.
  ASSERT_TRUE(db->AppendPerson(MakePerson(10, "C", "X", "F", 2, 3, 3)).ok());
  ASSERT_TRUE(db->AppendPerson(MakePerson(11, "A", "X", "M", 2, 3, 1)).ok());
  // This child has no mother, so it appears in the father's list below but not in the mother's.
  ASSERT_TRUE(db->AppendPerson(MakePerson(12, "B1", "X", "M", 2, 0, 2)).ok());
  ASSERT_TRUE(db->AppendPerson(MakePerson(13, "B2", "X", "M", 2, 3, 2)).ok());
  auto ids = [](const std::vector<Person>& v) {
    std::vector<int64_t> out;
    for (const auto& p : v) out.push_back(p.id_num);
    return out;
  };
  // The ORD values are 1 for child 11, 2 for 12 and 13, and 3 for 10. The tie between 12 and 13 is
  // settled by the order in which they were added.
  EXPECT_EQ(ids(db->ChildrenOfFather(2)), (std::vector<int64_t>{11, 12, 13, 10}));
  EXPECT_EQ(ids(db->ChildrenOfMother(3)), (std::vector<int64_t>{11, 13, 10}));
  // One parent of each sex is tried, so that ChildrenOf has to choose the father's order for one
  // and the mother's for the other.
  EXPECT_EQ(ids(db->ChildrenOf(db->PersonById(2))), ids(db->ChildrenOfFather(2)));
  EXPECT_EQ(ids(db->ChildrenOf(db->PersonById(3))), ids(db->ChildrenOfMother(3)));
  EXPECT_TRUE(db->ChildrenOfFather(0).empty());  // 0 is nobody, not "everyone without a father"
  // The record numbers come in the same order.
  auto recnos = [](const std::vector<Person>& v) {
    std::vector<RecNo> out;
    for (const auto& p : v) out.push_back(p.recno);
    return out;
  };
  EXPECT_EQ(db->ChildRecordsOfFather(2), recnos(db->ChildrenOfFather(2)));
  EXPECT_EQ(db->ChildRecordsOfMother(3), recnos(db->ChildrenOfMother(3)));
  EXPECT_TRUE(db->ChildRecordsOfMother(0).empty());

  // Changing ORD moves the child within the order.
  Person c = db->PersonById(10);
  // ORD 0 sorts before 1, so child 10 must move from the last place to the first without being
  // stored again as a new record.
  c.ord = 0;
  ASSERT_TRUE(db->UpdatePerson(c).ok());
  EXPECT_EQ(ids(db->ChildrenOfFather(2)), (std::vector<int64_t>{10, 11, 12, 13}));

  // Marriages by M_ORDER, census returns by C_YEAR, numbers in stored order.
  ASSERT_TRUE(db->AppendMarriage({0, 2, 30, 2, "", "", ""}).ok());
  ASSERT_TRUE(db->AppendMarriage({0, 2, 3, 1, "", "", ""}).ok());
  ASSERT_TRUE(db->AppendMarriage({0, 2, 31, 2, "", "", ""}).ok());
  std::vector<int64_t> brides;
  for (const auto& m : db->MarriagesAsGroom(2)) brides.push_back(m.b_num);
  // The orders given were 2, 1 and 2: bride 3 comes first, then 30 and 31 in the order they were
  // added.
  EXPECT_EQ(brides, (std::vector<int64_t>{3, 30, 31}));
  ASSERT_EQ(db->MarriagesAsBride(3).size(), 1u);
  // The record number taken from a list must lead back to the same marriage.
  EXPECT_EQ(db->MarriageAt(db->MarriagesAsBride(3)[0].recno).g_num, 2);

  // The years come unsorted, with 1881 twice, to test both the sorting and the handling of equal
  // keys.
  for (const char* year : {"1891", "1881", "1901", "1881"}) {
    CensusReturn r;
    r.fam_num = 7;
    r.c_year = year;
    r.county = std::string("c") + year;
    ASSERT_TRUE(db->AppendCensus(r).ok());
  }
  std::vector<std::string> years;
  std::vector<RecNo> recs;
  for (const auto& r : db->CensusOf(7)) {
    years.push_back(r.c_year);
    recs.push_back(r.recno);
  }
  EXPECT_EQ(years, (std::vector<std::string>{"1881", "1881", "1891", "1901"}));
  // Of the two returns for 1881 the one with the lower record number, added first, comes first.
  EXPECT_LT(recs[0], recs[1]);

  ASSERT_TRUE(db->AppendNumber(3, 7).ok());
  ASSERT_TRUE(db->AppendNumber(3, 5).ok());
  ASSERT_TRUE(db->AppendNumber(3, uint64_t{999999999999999}).ok());
  // The numbers keep the order of their records: 7 comes before 5, and FirstNumberOf gives 7, not
  // the smallest. The last value has fifteen digits, too many for a 32-bit integer.
  EXPECT_EQ(db->NumberValuesOf(3), (std::vector<uint64_t>{7, 5, 999999999999999}));
  EXPECT_EQ(db->FirstNumberOf(3), 7u);
  EXPECT_EQ(db->PersonWithNumber(999999999999999), 3);

  ASSERT_TRUE(db->AppendFamilyMember(4, 2).ok());
  ASSERT_TRUE(db->AppendFamilyMember(4, 3).ok());
  ASSERT_TRUE(db->AppendFamilyMember(9, 3).ok());
  // Person 3 belongs to families 4 and 9, so the list is asked by family here and by person on the
  // next line.
  EXPECT_EQ(db->FamilyMembers(4), (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(db->FamilyOf(3), 4);  // the first record of the person
  EXPECT_EQ(db->HighestFamNum(), 9);
}

// A list longer than the store keeps at hand (as damaged or odd data can make one) comes whole and in
// order all the same, while it grows, shrinks and after reopening.
TEST(DatabaseTest, AParentOfVeryManyChildrenHasThemAllInOrder) {
  // The folder is kept in memory, since this test writes over a thousand records.
  TempDir dir(/*in_memory=*/true);
  auto db = OpenOrDie(dir.path());
  ASSERT_TRUE(db->AppendPerson(MakePerson(2, "Dad", "X", "M")).ok());
  ASSERT_TRUE(db->BeginBulk().ok());
  std::vector<std::pair<int64_t, RecNo>> want;  // (ORD, record) of the live children
  for (int i = 0; i < 1100; ++i) {
    RecNo r = 0;
    // The remainders run 0, 7, 1, 8, 2 and so on through all 13 values, so children arrive out of
    // order and 84 or 85 of them share each ORD. Both the sorting and the ties are tested at
    // length.
    const int64_t ord = (i * 7) % 13;
    ASSERT_TRUE(db->AppendPerson(MakePerson(3 + i, "C", "X", "F", 2, 0, ord), &r).ok());
    want.push_back({ord, r});
  }
  ASSERT_TRUE(db->EndBulk().ok());
  // Builds the expected answer on its own by sorting pairs, which orders by ORD first and then by
  // record number. It then compares both ways of asking: the record numbers alone and the persons
  // read.
  auto check = [&](const char* when) {
    std::vector<std::pair<int64_t, RecNo>> sorted = want;
    std::sort(sorted.begin(), sorted.end());
    std::vector<RecNo> recs;
    for (const auto& [ord, r] : sorted) recs.push_back(r);
    EXPECT_EQ(db->ChildRecordsOfFather(2), recs) << when;
    std::vector<RecNo> read;
    for (const Person& c : db->ChildrenOfFather(2)) read.push_back(c.recno);
    EXPECT_EQ(read, recs) << when;
  };
  check("after the appends");
  ASSERT_TRUE(db->Close().ok());
  db = OpenOrDie(dir.path());
  check("after reopening");
  // Down to fewer than a thousand, when the store keeps the list at hand again.
  while (want.size() > 900) {
    // Takes the children from the end of the list, which were added last, and want shrinks in step
    // so that it holds just the live ones. From 1100 down to 900 makes 200 deletions.
    ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, want.back().second, true).ok());
    want.pop_back();
  }
  check("after deleting");
  // Identifier 3 was given to the child of i = 0, so its entry is want[0]. That entry is still
  // there, because the deletions took only the later ones.
  Person moved = db->PersonById(3);
  moved.ord = -1;
  ASSERT_TRUE(db->UpdatePerson(moved).ok());
  want[0].first = -1;
  check("after an update");
}

TEST(DatabaseTest, DeletedRecordsAreInvisibleAndMissesGiveBlankRecords) {
  TempDir dir;
  auto db = OpenOrDie(dir.path());
  RecNo r2 = 0, r3 = 0, m = 0, a = 0, f = 0;
  ASSERT_TRUE(db->AppendPerson(MakePerson(2, "Dad", "X", "M"), &r2).ok());
  ASSERT_TRUE(db->AppendPerson(MakePerson(3, "Kid", "X", "M", 2), &r3).ok());
  ASSERT_TRUE(db->AppendMarriage({0, 2, 4, 1, "", "", ""}, &m).ok());
  ASSERT_TRUE(db->AppendNumber(2, 2, &a).ok());
  ASSERT_TRUE(db->AppendFamilyMember(1, 2, &f).ok());
  ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, r2, true).ok());
  ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, r3, true).ok());
  ASSERT_TRUE(db->SetDeleted(TableId::kMarriages, m, true).ok());
  ASSERT_TRUE(db->SetDeleted(TableId::kAhnentafel, a, true).ok());
  ASSERT_TRUE(db->SetDeleted(TableId::kFamGroups, f, true).ok());
  // Run on the open tree and again on the reopened one, so the orders kept up to date by the
  // deletes and those made at opening must agree.
  auto check = [&](Database& d) {
    EXPECT_FALSE(d.HasPerson(2));
    EXPECT_EQ(d.PersonCount(), 1u);
    // Persons 2 and 3 are deleted, so the highest identifier falls back to that of the root
    // person.
    EXPECT_EQ(d.HighestPersonId(), 1);
    EXPECT_TRUE(d.ChildrenOfFather(2).empty());
    EXPECT_TRUE(d.MarriagesAsGroom(2).empty());
    // A deleted record is still there under its number, but asking for it gives a blank one with
    // record number 0.
    EXPECT_EQ(d.MarriageAt(m).recno, 0u);
    EXPECT_EQ(d.FirstNumberOf(2), 0u);
    EXPECT_EQ(d.PersonWithNumber(2), 0);
    EXPECT_EQ(d.FamilyOf(2), 0);
    EXPECT_EQ(d.HighestFamNum(), 0);
    // Deleting only marks a record: the root and the two deleted persons still make three.
    EXPECT_EQ(d.GetTable(TableId::kIndividuals).record_count(), 3u);  // still in the file
    // A miss gives a person that can be used like any other, with text at full width and numbers
    // of 0. Only found() tells it from a real one.
    Person blank = d.PersonById(2);
    EXPECT_FALSE(blank.found());
    EXPECT_EQ(blank.l_name, std::string(width::kLName, ' '));
    EXPECT_EQ(blank.verifstat, std::string(width::kVerifStat, ' '));
    EXPECT_EQ(blank.f_num, 0);
    EXPECT_FALSE(blank.a_flag);
    EXPECT_TRUE(blank.ind_notes.empty());
    // Record 999 lies beyond the end of the table, and record 0 below is no record at all; both
    // must give a blank.
    Marriage bm = d.MarriageAt(999);
    EXPECT_EQ(bm.dom, std::string(width::kDom, ' '));
    CensusReturn bc = d.CensusAt(0);
    EXPECT_EQ(bc.info[13], std::string(width::kInfo, ' '));
    EXPECT_FALSE(d.NotesOf(42).found());
    EXPECT_FALSE(d.RowWithNumber(77).found());
  };
  check(*db);
  ASSERT_TRUE(db->Close().ok());
  // The temporary tree lives until the end of this statement and is then closed, before the folder
  // is opened again.
  check(*OpenOrDie(dir.path()));
  // Undeleting brings a record back into its orders.
  auto again = OpenOrDie(dir.path());
  ASSERT_TRUE(again->SetDeleted(TableId::kIndividuals, r3, false).ok());
  // The father, person 2, is still deleted. Children are found by the number stored in their own
  // record, so the child is listed all the same.
  ASSERT_EQ(again->ChildrenOfFather(2).size(), 1u);
  EXPECT_EQ(again->HighestPersonId(), 3);
}

TEST(DatabaseTest, WritesOutsideTheFieldsAreRefusedAndChangeNothing) {
  TempDir dir;
  auto db = OpenOrDie(dir.path());
  Person too_long = MakePerson(2, std::string(29, 'a'), "X", "M");
  Person wide_number = MakePerson(12345678901, "A", "X", "M");
  // The blanks make this longer than the 29 letters refused above, yet it is accepted, because
  // only what is left after cutting trailing blanks has to fit.
  Person blanks_only = MakePerson(3, "Ann" + std::string(40, ' '), "X", "F");  // trailing blanks are cut
  EXPECT_TRUE(db->AppendPerson(too_long).IsInvalidArgument());
  Status s = db->AppendPerson(wide_number);
  EXPECT_TRUE(s.IsInvalidArgument());
  // The message must name the field, so that a user can tell which value was too large.
  EXPECT_NE(s.message().find("ID_NUM"), std::string::npos) << s.message();
  // Only the root is left: a refused append must not leave a record behind, not even a partly
  // filled one.
  EXPECT_EQ(db->GetTable(TableId::kIndividuals).record_count(), 1u);
  EXPECT_TRUE(db->AppendPerson(blanks_only).ok());
  Person ann = db->PersonById(3);
  ann.sex = "FF";
  EXPECT_TRUE(db->UpdatePerson(ann).IsInvalidArgument());
  // The person is read again, to show that the refused update did not reach the stored record.
  EXPECT_EQ(db->PersonById(3).sex, "F");
  ann.recno = 99;
  EXPECT_TRUE(db->UpdatePerson(ann).IsInvalidArgument());
}

// Refusals come back as a Status, and the root person must survive the delete that was tried.
TEST(DatabaseTest, ReadOnlyRefusesWrites) {
  TempDir dir;
  { OpenOrDie(dir.path()); }
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadOnly);
  EXPECT_FALSE(db->AppendPerson(MakePerson(2, "A", "B", "M")).ok());
  EXPECT_FALSE(db->SetDeleted(TableId::kIndividuals, 1, true).ok());
  EXPECT_FALSE(db->Pack().ok());
  EXPECT_EQ(db->PersonCount(), 1u);
}

TEST(DatabaseTest, ForeignWidthsAndMissingIndexAreAccepted) {
  TempDir dir;
  {
    auto db = OpenOrDie(dir.path());
    ASSERT_TRUE(db->AppendPerson(MakePerson(2, "Ann", "Lee", "F")).ok());
  }
  // Another tool left no .cdx and cleared the flags byte: the tree still opens, and the index is rebuilt.
  std::filesystem::remove(dir.path() / "individuals.cdx");
  {
    std::fstream f(dir.path() / "individuals.dbf", std::ios::in | std::ios::out | std::ios::binary);
    // Byte 28 of the header is the table's flags: 0x01 for an index and 0x02 for a memo file.
    f.seekp(28);
    f.put('\0');
  }
  Database::OpenReport report;
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, &report);
  ASSERT_TRUE(db);
  EXPECT_EQ(TrimRight(db->PersonById(2).f_name), "Ann");
  // Exactly one note is expected, for the rebuilt index; the cleared flags byte must not add one
  // of its own.
  ASSERT_EQ(report.notes.size(), 1u);
  EXPECT_NE(report.notes[0].find("individuals.cdx"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "individuals.cdx"));
  // The rebuild sets the index bit in a byte that was 0, which gives 0x01. The memo bit cleared
  // above is not set again, so the value is not the 0x03 of a new tree.
  EXPECT_EQ(static_cast<uint8_t>(ReadFile(dir.path() / "individuals.dbf")[28]), 0x01);
}

}  // namespace
}  // namespace wrenlow

namespace wrenlow {
namespace {

// INDIVIDUALS as another tool might write it: FoxPro 2.x (0xF5) with 10-digit memo pointers and 512-byte
// memo blocks, fields in another order, numbers N(12,2), a wider VERIFSTAT, flags byte 0, no .cdx.
void WriteForeignIndividuals(const std::filesystem::path& dir) {
  // The files of the new tree must go first, because the ones written below differ in the case of
  // their names and could otherwise stand beside them.
  std::filesystem::remove(dir / "individuals.dbf");
  std::filesystem::remove(dir / "individuals.fpt");
  std::filesystem::remove(dir / "individuals.cdx");
  auto C = [](const char* n, int w) {
    DbfField f;
    f.name = n;
    f.type = 'C';
    f.length = w;
    return f;
  };
  auto N = [](const char* n) {
    DbfField f;
    f.name = n;
    f.type = 'N';
    f.length = 12;
    f.decimals = 2;
    return f;
  };
  auto L = [](const char* n) {
    DbfField f;
    f.name = n;
    f.type = 'L';
    f.length = 1;
    return f;
  };
  DbfHeader h;
  h.type = 0xF5;
  h.flags = 0;
  // The order differs from the schema's, and EXTRA is a field the schema lacks, so a reader that
  // went by position instead of by name would get the wrong columns.
  h.fields = {C("L_NAME", 27),    C("F_NAME", 28), N("ID_NUM"),   C("TITLE", 5),    C("SJN", 4),
              C("FULLTITLE", 40), C("SEX", 1),     C("DOB", 18),  C("B_WHERE", 40), C("DOD", 18),
              C("D_WHERE", 40),   C("BURIED", 40), N("F_NUM"),    N("M_NUM"),       N("ORD"),
              L("A_FLAG"),        N("PRIV_LVL"),   L("DNAMATCH"), L("NOTABLE"),     L("VETERAN"),
              C("VERIFSTAT", 12), C("EXTRA", 3)};
  DbfField memo;
  memo.name = "IND_NOTES";
  memo.type = 'M';
  // A pointer of ten bytes is a block number written as digits, not a binary number.
  memo.length = 10;
  h.fields.push_back(memo);
  std::string dbf = BuildDbfHeader(&h, std::chrono::system_clock::now()) + "\x1A";
  // The header is 4 bytes for the next free block, 4 bytes with the block size (0x0200, high byte
  // first, is 512) and 504 bytes of filling, 512 in all. The explicit length of 4 is needed
  // because the literal begins with a zero byte.
  std::string fpt = std::string(4, '\0') + std::string("\0\0\x02\0", 4) + std::string(504, '\0');
  fpt[3] = 1;  // next free block 1 (the header is one 512-byte block)
  // Each stream is a temporary that is closed at the end of its statement, so the bytes are on
  // disk before the table is opened below.
  std::ofstream(dir / "INDIVIDUALS.DBF", std::ios::binary) << dbf;
  std::ofstream(dir / "Individuals.Fpt", std::ios::binary) << fpt;
  std::unique_ptr<Table> t;
  // A failed ASSERT returns from this function only; the test that called it goes on with its next
  // line.
  ASSERT_TRUE(
      Table::OpenFile(FileSystem::Default(), dir / "INDIVIDUALS.DBF", Table::Mode::kReadWrite, &t).ok());
  // Record 1 is a root person with notes, and record 2 a child of person 1 with an empty memo.
  for (int id : {1, 2}) {
    std::string rec = t->BlankRecord();
    ASSERT_TRUE(t->PutInteger(&rec, t->FieldIndex("ID_NUM"), id).ok());
    ASSERT_TRUE(t->PutText(&rec, t->FieldIndex("F_NAME"), id == 1 ? "Root" : "Child").ok());
    ASSERT_TRUE(t->PutText(&rec, t->FieldIndex("EXTRA"), "xyz").ok());
    ASSERT_TRUE(t->PutInteger(&rec, t->FieldIndex("F_NUM"), id == 2 ? 1 : 0).ok());
    t->PutLogical(&rec, t->FieldIndex("A_FLAG"), id == 1);
    uint64_t block = 0;
    ASSERT_TRUE(t->AddMemo(id == 1 ? "root notes" : "", &block).ok());
    t->PutMemoBlock(&rec, t->FieldIndex("IND_NOTES"), block);
    ASSERT_TRUE(t->Append(rec, nullptr).ok());
  }
}

// The lookups go by the schema, while offsets, widths and types must come from the file itself. A
// read, an update and an append are each tried on such a table.
TEST(DatabaseTest, ATableInAnotherToolsLayoutOpensAndTakesWrites) {
  testing::TempDir dir;
  { OpenOrDie(dir.path()); }
  WriteForeignIndividuals(dir.path());
  {
    Database::OpenReport report;
    auto db = OpenOrDie(dir.path(), Database::Mode::kReadWrite, &report);
    ASSERT_TRUE(db);
    Person root = db->PersonById(1);
    EXPECT_EQ(TrimRight(root.f_name), "Root");
    EXPECT_EQ(root.ind_notes, "root notes");
    EXPECT_TRUE(root.a_flag);
    // Text comes back at the width of the file's field, 12 here, and not at the schema's.
    EXPECT_EQ(root.verifstat.size(), 12u);
    ASSERT_EQ(db->ChildrenOfFather(1).size(), 1u);
    Person child = db->ChildrenOfFather(1)[0];
    child.ind_notes = "new notes in a 512-byte block";
    child.verifstat = "Probable";
    ASSERT_TRUE(db->UpdatePerson(child).ok());
    Person p = MakePerson(3, "Third", "X", "M", 1, 0, 2);
    // At 700 bytes these notes need more than one block of 512.
    p.ind_notes = std::string(700, 'n');
    ASSERT_TRUE(db->AppendPerson(p).ok());
    // The field has 12 places, two of them decimals. Twelve digits followed by ".00" would take
    // 15, so the value is refused although its digits alone would fit.
    EXPECT_TRUE(db->AppendPerson(MakePerson(123456789012LL, "Big", "X", "M")).IsInvalidArgument());
    ASSERT_TRUE(db->Close().ok());
  }
  auto db = OpenOrDie(dir.path(), Database::Mode::kReadOnly);
  EXPECT_EQ(db->PersonById(2).ind_notes, "new notes in a 512-byte block");
  EXPECT_EQ(TrimRight(db->PersonById(2).verifstat), "Probable");
  EXPECT_EQ(db->PersonById(3).ind_notes, std::string(700, 'n'));
  EXPECT_EQ(db->ChildrenOfFather(1).size(), 2u);
  const Table& t = db->GetTable(TableId::kIndividuals);
  // The table keeps its own type and block size through the writes; it is not converted to the
  // layout of a new tree.
  EXPECT_EQ(t.header().type, 0xF5);
  EXPECT_EQ(t.memo_block_size(), 512u);
  std::string extra;
  ASSERT_TRUE(t.Value(2, t.FieldIndex("EXTRA"), &extra).ok());
  EXPECT_EQ(extra, "xyz");  // a field Wrenlow does not know survives an update
  EXPECT_EQ(t.paths().dbf.filename().string(), "INDIVIDUALS.DBF");
  // The table keeps the name it was found under, while the index, which was missing and had to be
  // made, gets the usual lower-case name.
  EXPECT_EQ(t.paths().cdx.filename().string(), "individuals.cdx");
  std::string id;
  ASSERT_TRUE(t.Value(3, t.FieldIndex("ID_NUM"), &id).ok());
  // The whole number 3 is stored with the two decimals that the field asks for.
  EXPECT_EQ(id, "3.00");
}

}  // namespace
}  // namespace wrenlow

namespace wrenlow {
namespace {

TEST(DatabaseTest, OnlyTablesInCodePage1252OrUnmarkedOpen) {
  struct Case {
    uint8_t mark;
    bool opens;
  };
  // Of these marks only 0x03, which new tables carry, and 0x00, no mark at all, are accepted.
  const Case cases[] = {{0x03, true}, {0x00, true}, {0x01, false}, {0x02, false}, {0xC8, false}};
  for (const Case& c : cases) {
    // The cast makes a failure print the mark as a number; a uint8_t would be printed as a
    // character.
    SCOPED_TRACE(static_cast<int>(c.mark));
    testing::TempDir dir;
    { OpenOrDie(dir.path()); }
    {
      std::fstream f(dir.path() / "marriages.dbf", std::ios::in | std::ios::out | std::ios::binary);
      // Byte 29 of the header holds the code page mark, so only that byte of an otherwise good
      // table changes.
      f.seekp(29);
      f.put(static_cast<char>(c.mark));
    }
    std::unique_ptr<Database> db;
    Status s = Database::Open(dir.path(), Database::Mode::kReadWrite, &db);
    EXPECT_EQ(s.ok(), c.opens) << s.ToString();
    if (!c.opens) {
      EXPECT_TRUE(s.IsNotSupported());
      EXPECT_NE(s.message().find("marriages.dbf"), std::string::npos);
    }
  }
}

// Callers that keep a copy of a table's contents (full search's name orders) notice every change by it.
TEST(DatabaseTest, ChangeCountMovesWithEveryChangeOfItsTable) {
  TempDir dir;
  auto db = OpenOrDie(dir.path());
  // The test asks only that the number differ after each change, not by how much, so callers
  // should compare for equality and not count steps.
  const uint64_t at_open = db->ChangeCount(TableId::kIndividuals);
  RecNo r = 0;
  ASSERT_TRUE(db->AppendPerson(MakePerson(2, "Ann", "Lee", "F"), &r).ok());
  const uint64_t appended = db->ChangeCount(TableId::kIndividuals);
  EXPECT_NE(appended, at_open);
  Person p = db->PersonById(2);
  p.l_name = "Leigh";
  ASSERT_TRUE(db->UpdatePerson(p).ok());
  const uint64_t updated = db->ChangeCount(TableId::kIndividuals);
  EXPECT_NE(updated, appended);
  ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, r, true).ok());
  const uint64_t deleted = db->ChangeCount(TableId::kIndividuals);
  EXPECT_NE(deleted, updated);
  ASSERT_TRUE(db->Pack().ok());
  EXPECT_NE(db->ChangeCount(TableId::kIndividuals), deleted);
  // Another tree opened later starts from a number of its own.
  TempDir other;
  auto db2 = OpenOrDie(other.path());
  // Were the two numbers equal, a copy made from the first tree could pass for an up-to-date copy
  // of the second.
  EXPECT_NE(db2->ChangeCount(TableId::kIndividuals), at_open);
}

// The name orders, once made, follow every kind of write of a person: an append, a rename, a change of
// identifier, a delete and an undelete, and a change set that appends a person deleted before it is saved
// and then one more.
TEST(DatabaseTest, NameOrdersFollowEveryWriteOfAPerson) {
  testing::FamilyTree tree;
  Database& db = tree.db();
  // Asks for the orders anew on each call and lists the identifiers from first to last, so each
  // check sees the state after the latest write.
  auto listed = [&db](PersonNames::By by) {
    const PersonNames& names = db.NameOrders();
    std::vector<int64_t> ids;
    names.ForEach(by, 0, names.size(), [&](const PersonNames::Entry& e) { ids.push_back(names.IdOf(e)); });
    return ids;
  };
  using V = std::vector<int64_t>;
  Person root = db.PersonById(1);
  root.f_name = "Mary";
  root.l_name = "Wren";
  ASSERT_TRUE(db.UpdatePerson(root).ok());
  ASSERT_TRUE(db.AppendPerson(MakePerson(2, "Tom", "Lark", "M")).ok());
  // The first call makes the orders, with Lark before Wren. From here on each write has to keep
  // them up to date.
  EXPECT_EQ(listed(PersonNames::By::kLastFirst), (V{2, 1}));
  ASSERT_TRUE(db.AppendPerson(MakePerson(3, "Ann", "Lark", "F")).ok());
  EXPECT_EQ(listed(PersonNames::By::kLastFirst), (V{3, 2, 1}));
  // By first name the order is Ann, Mary, Tom, while by last name Mary Wren comes after both
  // Larks.
  EXPECT_EQ(listed(PersonNames::By::kFirstLast), (V{3, 1, 2}));
  Person tom = db.PersonById(2);
  tom.l_name = "Wren";
  ASSERT_TRUE(db.UpdatePerson(tom).ok());
  // Tom is now a Wren and comes after Mary Wren, the equal last names being settled by the first.
  EXPECT_EQ(listed(PersonNames::By::kLastFirst), (V{3, 1, 2}));
  tom.id_num = 0;  // an identifier below 1 is never listed
  ASSERT_TRUE(db.UpdatePerson(tom).ok());
  EXPECT_EQ(listed(PersonNames::By::kLastFirst), (V{3, 1}));
  ASSERT_TRUE(db.SetDeleted(TableId::kIndividuals, db.PersonById(3).recno, true).ok());
  EXPECT_EQ(listed(PersonNames::By::kLastFirst), (V{1}));
  // The 3 here is a record number: Ann was the second append after the root, so her record and her
  // identifier are the same.
  ASSERT_TRUE(db.SetDeleted(TableId::kIndividuals, 3, false).ok());
  EXPECT_EQ(listed(PersonNames::By::kLastFirst), (V{3, 1}));
  ChangeSet set;
  // The set has to name a record that does not exist yet, so its number is asked for in advance.
  // The first append of the set will take it.
  const RecNo next = db.NextRecNo(TableId::kIndividuals);
  set.AppendPerson(MakePerson(4, "Gone", "Away", "M"));
  set.SetDeleted(TableId::kIndividuals, next, true);
  set.AppendPerson(MakePerson(5, "Eve", "Abbot", "F"));
  ASSERT_TRUE(db.Apply(set).ok());
  // Eve Abbot comes first. Person 4 was deleted within the same set and must not appear, though
  // its record was written.
  EXPECT_EQ(listed(PersonNames::By::kLastFirst), (V{5, 3, 1}));
  ASSERT_TRUE(db.SetDeleted(TableId::kIndividuals, next, false).ok());
  EXPECT_EQ(listed(PersonNames::By::kLastFirst), (V{5, 4, 3, 1}));
  ASSERT_TRUE(db.Pack().ok());
  // By first name: Ann, Eve, Gone, Mary. The orders must still be right after the pack.
  EXPECT_EQ(listed(PersonNames::By::kFirstLast), (V{3, 5, 4, 1}));
}

TEST(DatabaseTest, PersonIntoRefillsOnePersonAndBlanksAMiss) {
  testing::FamilyTree tree;
  testing::Someone ann(5, "Annabel Christina", "Wrenfield-Larkspur", "F", 1, 0, 2, true);
  ann.Born("1 Jan 1900").Notes("a note");
  tree.Put(ann);
  Person p;
  // Person 1 is read first so that p holds old values, which the next read has to replace.
  ASSERT_TRUE(tree.db().PersonInto(1, &p));
  ASSERT_TRUE(tree.db().PersonInto(5, &p));  // every field replaced, none left from person 1
  const Person expected = tree.db().PersonById(5);
  EXPECT_EQ(p.recno, expected.recno);
  EXPECT_EQ(p.f_name, expected.f_name);
  EXPECT_EQ(p.l_name, expected.l_name);
  EXPECT_EQ(p.dob, expected.dob);
  EXPECT_EQ(p.f_num, 1);
  EXPECT_EQ(p.ind_notes, "a note");
  EXPECT_TRUE(p.a_flag);
  // A miss returns false and also blanks p, so a caller that ignores the result does not go on
  // with the person read before.
  EXPECT_FALSE(tree.db().PersonInto(99, &p));
  EXPECT_FALSE(p.found());
  EXPECT_EQ(p.f_name, Person::Blank().f_name);
  EXPECT_EQ(p.ind_notes, "");
}

TEST(DatabaseTest, PersonRecordsFindsLivePersonsInBatchOrder) {
  testing::FamilyTree tree;
  tree.Put(testing::Someone(5, "Ann", "Lee", "F"));
  tree.Put(testing::Someone(7, "Bob", "Lee", "M"));
  tree.Put(testing::Someone(9, "Cy", "Lee", "M"));
  const RecNo of5 = tree.db().PersonById(5).recno, of7 = tree.db().PersonById(7).recno;
  ASSERT_TRUE(tree.db().SetDeleted(TableId::kIndividuals, tree.db().PersonById(9).recno, true).ok());
  // Found, repeated, missing, none, deleted, negative: each answer in its own place.
  const int64_t ids[] = {7, 5, 7, 99, 0, 9, -5};
  // Left without values on purpose of the check: the call must write each place, a 0 for a miss
  // included.
  RecNo got[std::size(ids)];
  tree.db().PersonRecords(ids, std::size(ids), got);
  const RecNo expected[] = {of7, of5, of7, 0, 0, 0, 0};
  for (size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(got[i], expected[i]) << "identifier " << ids[i];
  // 0 stands for not found, so without these two checks a wrong 0 could pass as the expected
  // record in the loop above.
  EXPECT_NE(of5, 0u);
  EXPECT_NE(of5, of7);
}

}  // namespace
}  // namespace wrenlow
