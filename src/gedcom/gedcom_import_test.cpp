#include "gedcom/gedcom_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "gedcom/gedcom_export.h"
#include "gedcom/gedcom_reader.h"

namespace wrenlow::gedcom {
namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;

// The process id keeps test programs running at once apart, and the counter keeps several
// instances within one process apart.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("wrenlow-gedcom-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, so a folder left by an earlier run may carry the same name; it is
    // cleared first.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code does not throw on a file system error, which would end the
    // program if it escaped a destructor.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const char kHead[] = "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n1 CHAR UTF-8\n";

struct Mapped {
  Status status;
  ImportedTree tree;
  ImportReport report;
  // The pointer reaches into this object's own tree, so it is valid only as long as the Mapped
  // lives and its persons stay unchanged. Null when the identifier is absent.
  const Person* ById(int64_t id) const {
    for (const Person& p : tree.persons) {
      if (p.id_num == id) return &p;
    }
    return nullptr;
  }
  std::string Report() const { return report.Text(); }
};

// The body must be empty or end in a newline, because the trailer is appended directly. The status
// is returned unchecked, so tests of failing input can use this too.
Mapped Map(const std::string& body, const std::string& root = "") {
  Mapped m;
  ImportOptions opt;
  opt.root_xref = root;
  m.status = ParseAndMapGedcom(kHead + body + "0 TRLR\n", opt, &m.tree, &m.report);
  return m;
}

// A file of tests/fixtures/gedcom, mapped.
Mapped MapFixture(const std::string& name) {
  std::ifstream in(fs::path(WRENLOW_TEST_FIXTURES) / "gedcom" / name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Mapped m;
  if (bytes.empty()) {
    m.status = Status::NotFound(name);
    return m;
  }
  m.status = ParseAndMapGedcom(bytes, ImportOptions(), &m.tree, &m.report);
  return m;
}

// Writes "identifier:number " for each row in stored order. The blank after the last pair is part
// of the result, so expected strings end in one.
std::string Numbers(const ImportedTree& t) {
  std::string s;
  for (const AhnenRow& a : t.numbers) s += std::to_string(a.id_num) + ":" + std::to_string(a.ahnen) + " ";
  return s;
}
std::string Groups(const ImportedTree& t) {
  std::string s;
  for (const FamilyMember& g : t.groups)
    s += std::to_string(g.fam_num) + ":" + std::to_string(g.id_num) + " ";
  return s;
}

// Root 1 with parents 2 and 3, who are brother and sister: both are children of 4 and 5, who therefore
// hold two numbers each. 6 is another child of 4 and 5, off the direct line.
const char kCollapse[] =
    "0 @I1@ INDI\n1 NAME Root /One/\n1 SEX F\n1 FAMC @F1@\n"
    "0 @I2@ INDI\n1 NAME Adam /Two/\n1 SEX M\n1 FAMS @F1@\n1 FAMC @F2@\n"
    "0 @I3@ INDI\n1 NAME Beth /Two/\n1 SEX F\n1 FAMS @F1@\n1 FAMC @F2@\n"
    "0 @I4@ INDI\n1 NAME Carl /Two/\n1 SEX M\n1 FAMS @F2@\n"
    "0 @I5@ INDI\n1 NAME Dora /Old/\n1 SEX F\n1 FAMS @F2@\n"
    "0 @I6@ INDI\n1 NAME Eve /Two/\n1 SEX F\n1 FAMC @F2@\n"
    "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n1 CHIL @I1@\n1 MARR\n2 DATE 1 JAN 1900\n"
    "0 @F2@ FAM\n1 HUSB @I4@\n1 WIFE @I5@\n1 CHIL @I6@\n1 CHIL @I2@\n1 CHIL @I3@\n";

TEST(MapGedcom, NumbersFlagsAndGroupsFollowTheParentLinks) {
  Mapped m = Map(kCollapse);
  ASSERT_TRUE(m.status.ok()) << m.status.ToString();
  // Person 2 holds number 2, which gives 4 and 5 to persons 4 and 5; person 3 holds number 3,
  // which gives the same two 6 and 7.
  EXPECT_EQ(Numbers(m.tree), "1:1 2:2 3:3 4:4 5:5 4:6 5:7 ");
  for (int64_t id : {1, 2, 3, 4, 5}) EXPECT_TRUE(m.ById(id)->a_flag) << id;
  EXPECT_FALSE(m.ById(6)->a_flag);
  // One group per direct couple, father first; the couple reached twice is one group.
  EXPECT_EQ(Groups(m.tree), "1:2 1:3 2:4 2:5 ");
  EXPECT_EQ(m.ById(1)->f_num, 2);
  EXPECT_EQ(m.ById(1)->m_num, 3);
  // ORD from CHIL order; M_ORDER 1; F2 has children and no marriage event, so it is no MARRIAGES row.
  EXPECT_EQ(m.ById(6)->ord, 1);
  EXPECT_EQ(m.ById(2)->ord, 2);
  EXPECT_EQ(m.ById(3)->ord, 3);
  ASSERT_EQ(m.tree.marriages.size(), 1u);
  EXPECT_EQ(m.tree.marriages[0].g_num, 2);
  EXPECT_EQ(m.tree.marriages[0].dom, "1 Jan 1900");
}

TEST(MapGedcom, TheRootChosenGetsIdentifierOneAndTheOthersFollowInFileOrder) {
  Mapped m = Map(kCollapse, "@I2@");
  ASSERT_TRUE(m.status.ok());
  // I2 is the root: identifiers are given afresh, root first.
  EXPECT_EQ(m.tree.persons[0].f_name, "Adam");
  EXPECT_EQ(m.tree.persons[0].id_num, 1);
  EXPECT_EQ(m.tree.persons[1].f_name, "Root");
  EXPECT_EQ(m.tree.persons[1].id_num, 2);
  // Moving I2 to the front shifts only I1, so I4 and I5 keep identifiers 4 and 5 and become the
  // root's parents, numbers 2 and 3. I1 is now a child of the root and holds no number.
  EXPECT_EQ(Numbers(m.tree), "1:1 4:2 5:3 ");
  EXPECT_FALSE(m.tree.persons[1].a_flag);
  EXPECT_TRUE(Map(kCollapse, "I9").status.IsInvalidArgument());
}

TEST(MapGedcom, ALoopOfParentLinksIsCutAndReported) {
  // 1 is the father of 2, and 2 the father of 1.
  Mapped m =
      Map("0 @I1@ INDI\n1 NAME A /Loop/\n1 SEX M\n1 FAMC @F2@\n1 FAMS @F1@\n"
          "0 @I2@ INDI\n1 NAME B /Loop/\n1 SEX M\n1 FAMC @F1@\n1 FAMS @F2@\n"
          "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I2@\n0 @F2@ FAM\n1 HUSB @I2@\n1 CHIL @I1@\n");
  ASSERT_TRUE(m.status.ok());
  // Number 2 goes to person 2 as father of 1. His own father is person 1 again, who would take
  // number 4; the link is cut there.
  EXPECT_EQ(Numbers(m.tree), "1:1 2:2 ");
  EXPECT_THAT(m.Report(), HasSubstr("the parent links make a loop (@I1@ is its own ancestor)"));
}

TEST(MapGedcom, WhatCannotBeStoredAsItIsIsReportedAndCounted) {
  const std::string long_title(60, 'T'), long_note(100000, 'n');
  // The hex escapes end where they should because the letter after each is no hex digit. A name
  // continuing with a to f would need its literal split.
  Mapped m = Map("0 @I1@ INDI\n1 NAME J\xC3\xB3zef /Wi\xC5\x9Bniewski/\n1 NAME Joe /W/\n1 TITL " +
                 long_title + "\n1 OCCU miner\n1 NOTE " + long_note +
                 "\n1 BIRT\n2 DATE 3 MAR 1901\n2 SOUR @S1@\n"
                 "0 @I2@ INDI\n1 NAME \xC5\x81ukasz /K/\n"
                 "0 @S1@ SOUR\n1 TITL Parish register\n"
                 "0 @F1@ FAM\n1 HUSB @I1@\n1 CHIL @I99@\n1 CHIL @I2@\n");
  ASSERT_TRUE(m.status.ok()) << m.status.ToString();
  const Person& p = *m.ById(1);
  EXPECT_EQ(p.f_name, "J\xF3zef");  // ó is in code page 1252
  // The fields hold code page 1252, which has no ś, so the plain letter is stored. This and the Ł
  // of the second person make the two replacements counted below.
  EXPECT_EQ(p.l_name, "Wisniewski");
  EXPECT_EQ(p.fulltitle, std::string(40, 'T'));
  EXPECT_EQ(p.ind_notes, long_note);  // memos have no width
  EXPECT_EQ(p.dob, "3 Mar 1901");
  EXPECT_EQ(m.ById(2)->f_name, "Lukasz");
  // The unknown CHIL before this one does not stop the rest of the family from being linked.
  EXPECT_EQ(m.ById(2)->f_num, 1);
  EXPECT_EQ(m.report.replaced_characters, 2);
  EXPECT_EQ(m.report.cut_texts, 1);
  EXPECT_EQ(m.report.skipped, 4);      // the second NAME, OCCU, BIRT.SOUR, the SOUR record
  EXPECT_EQ(m.report.other_notes, 1);  // CHIL @I99@
  const std::string r = m.Report();
  // The report quotes the original in UTF-8, unlike the stored field.
  EXPECT_THAT(r, HasSubstr("line 6, @I1@: L_NAME: \"Wi\xC5\x9Bniewski\" stored as \"Wisniewski\""));
  EXPECT_THAT(r, HasSubstr("line 8, @I1@: FULLTITLE: cut to 40 characters"));
  EXPECT_THAT(r, HasSubstr("line 9, @I1@: OCCU skipped"));
  EXPECT_THAT(r, HasSubstr("line 13, @I1@: BIRT.SOUR skipped"));
  EXPECT_THAT(r, HasSubstr("line 16, @S1@: SOUR record skipped"));
  EXPECT_THAT(r, HasSubstr("CHIL @I99@ is no person of the file; skipped"));
  EXPECT_THAT(m.report.Summary(),
              HasSubstr("2 persons, 1 families; 2 texts with characters replaced, 1 texts cut, "
                        "4 structures skipped, 1 other notes"));
}

TEST(MapGedcom, PartnersFollowTheSexRuleAndOrdersFollowTheFile) {
  // Another program's identifiers; the wife is written first; she has two husbands in FAMS order F2, F1.
  Mapped m =
      Map("0 @P0@ INDI\n1 NAME Ann /A/\n1 SEX F\n1 FAMS @X2@\n1 FAMS @X1@\n"
          "0 @P1@ INDI\n1 NAME Bob /B/\n1 SEX M\n1 FAMS @X1@\n"
          "0 @P2@ INDI\n1 NAME Cid /C/\n1 SEX M\n1 FAMS @X2@\n"
          "0 @P3@ INDI\n1 NAME Dan /C/\n1 SEX M\n"
          "0 @P4@ INDI\n1 NAME Eli /B/\n1 SEX M\n"
          "0 @X1@ FAM\n1 HUSB @P0@\n1 WIFE @P1@\n1 CHIL @P4@\n1 MARR Y\n"
          "0 @X2@ FAM\n1 HUSB @P2@\n1 WIFE @P0@\n1 CHIL @P3@\n1 MARR Y\n");
  ASSERT_TRUE(m.status.ok());
  ASSERT_EQ(m.tree.marriages.size(), 2u);
  // X1 is Ann's second marriage, with Bob as groom although the file had him as WIFE.
  EXPECT_EQ(m.tree.marriages[0].g_num, 2);
  EXPECT_EQ(m.tree.marriages[0].b_num, 1);
  // Rows stay in the order of the FAM records, while M_ORDER comes from Ann's FAMS lines: X2 is 1
  // and X1 is 2.
  EXPECT_EQ(m.tree.marriages[0].m_order, 2);
  EXPECT_EQ(m.tree.marriages[1].g_num, 3);
  EXPECT_EQ(m.tree.marriages[1].m_order, 1);
  // Ann's children are numbered across her marriages in FAMS order: Dan (X2) 1, Eli (X1) 2.
  EXPECT_EQ(m.ById(4)->ord, 1);
  EXPECT_EQ(m.ById(5)->ord, 2);
  // The parent links follow the sexes too: Bob is the father although the file has him as WIFE.
  EXPECT_EQ(m.ById(5)->f_num, 2);
  EXPECT_EQ(m.ById(5)->m_num, 1);
}

// A CONC or CONT one level too deep (under a CONT, as an earlier export wrote it) is read as the
// continuation it is; another line under a CONT is named in the report.
TEST(MapGedcom, LinesUnderAContinuationAreReadOrReported) {
  Mapped m = MapFixture("deep_continuation.ged");
  ASSERT_TRUE(m.status.ok()) << m.status.ToString();
  EXPECT_EQ(m.ById(1)->ind_notes, "First paragraph.\r\n" + std::string(200, 'x') +
                                      "and the rest of the second paragraph.\r\nThird paragraph.");
  ASSERT_EQ(m.tree.marriages.size(), 1u);
  EXPECT_EQ(m.tree.marriages[0].m_notes,
            "Married twice:\r\n" + std::string(200, 'y') + ", once in church and once at home.");
  const std::string r = m.Report();
  EXPECT_THAT(r, HasSubstr("line 15, @I1@: DATE under CONT (which holds no lines) skipped"));
  EXPECT_THAT(r, HasSubstr("3 CONT or CONC lines stood one level too deep"));
  EXPECT_EQ(m.report.skipped, 1);
  EXPECT_EQ(m.report.other_notes, 1);
}

// The GEDCOM export of a fixture file imported into a new tree.
std::string ExportOfImported(const std::string& name, int version) {
  TempDir dir;
  ImportReport report;
  Status s = ImportGedcomFile(fs::path(WRENLOW_TEST_FIXTURES) / "gedcom" / name, dir.path() / "tree",
                              ImportOptions(), &report);
  if (!s.ok()) return s.ToString();
  std::unique_ptr<Database> db;
  s = Database::Open(dir.path() / "tree", Database::Mode::kReadOnly, &db);
  if (!s.ok()) return s.ToString();
  ExportOptions opt;
  opt.major_version = version;
  std::string text;
  s = ExportGedcom(*db, opt, &text);
  return s.ok() ? text : s.ToString();
}

// An interpreted date (5.5.1 INT) or a 7.0 date with a phrase keeps its date and, where the field has
// room, its phrase; what does not fit is reported. Export writes back what was read.
TEST(MapGedcom, InterpretedDatesKeepTheirDate) {
  Mapped m = MapFixture("interpreted_dates.ged");
  ASSERT_TRUE(m.status.ok()) << m.status.ToString();
  EXPECT_EQ(m.ById(1)->dob, "1912 (Phrase)");
  EXPECT_EQ(m.ById(1)->dod, "Feb 1913 (Phrase)");
  EXPECT_EQ(m.ById(2)->dob, "3 Mar 1914");  // "3 Mar 1914 (Phrase)" is longer than DOB
  EXPECT_EQ(m.ById(2)->dod, "int 1911");
  ASSERT_EQ(m.tree.marriages.size(), 1u);
  EXPECT_EQ(m.tree.marriages[0].dom, "Easter 1850");  // the phrase holds the year
  ASSERT_EQ(m.tree.census.size(), 2u);
  EXPECT_EQ(m.tree.census[0].c_year, "1851");
  EXPECT_EQ(m.tree.census[0].c_date, "");  // "Spring" is longer than C_DATE
  EXPECT_EQ(m.tree.census[1].c_year, "1861");
  EXPECT_EQ(m.tree.census[1].c_date, "2/4");
  const std::string r = m.Report();
  EXPECT_THAT(r, HasSubstr("line 17, @I2@: DOB: \"3 Mar 1914 (Phrase)\" stored as \"3 Mar 1914\" (the phrase "
                           "\"Phrase\" does not fit in 18 characters)"));
  EXPECT_THAT(r, HasSubstr("line 21, @I2@: CENS.DATE: \"1851 (Spring)\" stored as the date 1851"));
  EXPECT_EQ(m.report.cut_texts, 2);

  Mapped m7 = MapFixture("interpreted_dates70.ged");
  ASSERT_TRUE(m7.status.ok()) << m7.status.ToString();
  EXPECT_EQ(m7.ById(1)->dob, "27 Mar 2022");
  EXPECT_EQ(m7.ById(1)->dod, "1912 (Phrase)");
  EXPECT_THAT(m7.Report(), HasSubstr("DOB: \"27 Mar 2022 (Afternoon)\" stored as \"27 Mar 2022\""));

  const std::string v5 = ExportOfImported("interpreted_dates.ged", 5);
  for (const char* line :
       {"1 BIRT\n2 DATE INT 1912 (Phrase)\n", "1 DEAT\n2 DATE INT FEB 1913 (Phrase)\n",
        "1 BIRT\n2 DATE 3 MAR 1914\n", "1 DEAT\n2 DATE INT 1911\n", "2 DATE INT 1850 (Easter 1850)\n",
        "1 CENS\n2 DATE 1851\n", "1 CENS\n2 DATE INT 1861 (2/4 1861)\n"})
    EXPECT_THAT(v5, HasSubstr(line));
  const std::string v7 = ExportOfImported("interpreted_dates.ged", 7);
  for (const char* line : {"2 DATE 1912\n3 PHRASE Phrase\n", "2 DATE FEB 1913\n3 PHRASE Phrase\n",
                           "2 DATE 1911\n3 PHRASE int 1911\n", "2 DATE 1850\n3 PHRASE Easter 1850\n"})
    EXPECT_THAT(v7, HasSubstr(line));
}

// A note on a person's link to a family is no field of the tables: reported, on the link to the parents'
// family and on the link to a spouse's family alike, in both versions.
TEST(MapGedcom, NotesOnFamilyLinksAreReported) {
  struct Case {
    const char* file;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"fams_note.ged",
       {"line 9, @I1@: FAMS.NOTE skipped", "line 11, @I1@: FAMC.NOTE skipped",
        "line 16, @I2@: FAMS.NOTE skipped"}},
      {"fams_note70.ged", {"line 8, @I1@: FAMS.SNOTE skipped"}},
  };
  for (const Case& c : cases) {
    Mapped m = MapFixture(c.file);
    ASSERT_TRUE(m.status.ok()) << c.file << ": " << m.status.ToString();
    for (const std::string& line : c.lines) EXPECT_THAT(m.Report(), HasSubstr(line)) << c.file;
    ASSERT_EQ(m.tree.marriages.size(), 1u) << c.file;
  }
}

// Siblings whose parents are unknown: a family of children only. The tables keep only their order, which
// an export writes back as a family of CHIL lines.
TEST(MapGedcom, ChildrenWithoutPartnersKeepTheirOrderThroughAnExport) {
  Mapped m = MapFixture("siblings_without_parents.ged");
  ASSERT_TRUE(m.status.ok()) << m.status.ToString();
  EXPECT_EQ(m.ById(3)->ord, 1);
  EXPECT_EQ(m.ById(2)->ord, 2);
  EXPECT_EQ(m.ById(4)->ord, 3);
  EXPECT_EQ(m.ById(2)->f_num, 0);
  EXPECT_THAT(m.Report(), HasSubstr("line 20, @F1@: a family without partners: its children @I3@, @I2@, @I4@ "
                                    "are stored without parents"));
  for (int version : {5, 7}) {
    EXPECT_THAT(ExportOfImported("siblings_without_parents.ged", version),
                HasSubstr("0 @F1@ FAM\n1 CHIL @I3@\n1 CHIL @I2@\n1 CHIL @I4@\n0 "));
  }
}

// A couple whose only child is already another family's child is still a couple: a marriage row, as a
// childless couple is. Only the child's second family is reported; a single partner's family is skipped.
TEST(MapGedcom, ACoupleWhoseChildIsAnotherFamilysKeepsItsMarriage) {
  Mapped m = MapFixture("couple_child_elsewhere.ged");
  ASSERT_TRUE(m.status.ok()) << m.status.ToString();
  EXPECT_EQ(m.ById(1)->f_num, 2);
  EXPECT_EQ(m.ById(1)->m_num, 3);
  ASSERT_EQ(m.tree.marriages.size(), 1u);  // F1 has its child and no marriage event: no row
  EXPECT_EQ(m.tree.marriages[0].g_num, 4);
  EXPECT_EQ(m.tree.marriages[0].b_num, 5);
  EXPECT_EQ(m.tree.marriages[0].m_order, 1);
  const std::string r = m.Report();
  EXPECT_THAT(r,
              HasSubstr("line 34, @F2@: CHIL @I1@ is already the child of @F1@; this family skipped for it"));
  EXPECT_THAT(r, HasSubstr("line 38, @F3@: a family of one partner without marriage whose children are all "
                           "another family's; skipped"));
  EXPECT_EQ(m.report.other_notes, 3);  // the two CHIL lines and F3
}

// The summary counts the families stored beside the FAM records read, where they differ.
TEST(MapGedcom, TheSummaryCountsFamiliesStored) {
  struct Case {
    const char* file;
    const char* families;
  };
  const Case cases[] = {
      {"couple_child_elsewhere.ged", "6 persons, 2 families stored of 3 FAM records read; "},
      {"siblings_without_parents.ged", "4 persons, 0 families stored of 1 FAM records read; "},
      {"fams_note70.ged", "2 persons, 1 families; "},
  };
  for (const Case& c : cases) {
    Mapped m = MapFixture(c.file);
    ASSERT_TRUE(m.status.ok()) << c.file;
    EXPECT_THAT(m.report.Summary(), HasSubstr(c.families)) << c.file;
  }
}

// Names in another script are stored in their closest 1252 letters, each change reported with the
// original text (without ICU, the Windows build, as "?").
TEST(MapGedcom, OtherScriptsAreTransliteratedAndReported) {
  Mapped m = MapFixture("other_scripts.ged");
  ASSERT_TRUE(m.status.ok()) << m.status.ToString();
#if WRENLOW_HAVE_ICU
  EXPECT_EQ(m.ById(1)->f_name, "Ivan");
  EXPECT_EQ(m.ById(1)->l_name, "Zykov");
  EXPECT_THAT(m.Report(),
              HasSubstr("line 6, @I1@: L_NAME: \"\xD0\x97\xD1\x8B\xD0\xBA\xD0\xBE\xD0\xB2\" stored "
                        "as \"Zykov\""));
#else
  EXPECT_EQ(m.ById(1)->l_name, "?????");
#endif
  EXPECT_EQ(m.ById(1)->b_where,
            "L\xF3"
            "dz");
  EXPECT_THAT(m.Report(), HasSubstr("B_WHERE: \"\xC5\x81\xC3\xB3"
                                    "d\xC5\xBA\" stored as \"L\xC3\xB3"
                                    "dz\""));
  EXPECT_EQ(m.report.replaced_characters, 3);
}

// What stands under a line whose value is stored (a source of a name part, a note on a flag, a map of a
// census place) is reported, and so is a number that is none.
TEST(MapGedcom, SubstructuresOfStoredLinesAreReported) {
  Mapped m = MapFixture("substructures.ged");
  ASSERT_TRUE(m.status.ok()) << m.status.ToString();
  EXPECT_EQ(m.ById(1)->f_name, "Gil");
  EXPECT_TRUE(m.ById(1)->dnamatch);
  ASSERT_EQ(m.tree.census.size(), 1u);
  EXPECT_EQ(m.tree.census[0].c_date, "30/3");
  const std::string r = m.Report();
  for (const char* line :
       {"line 8, @I1@: NAME.GIVN.SOUR skipped", "line 10, @I1@: NAME.SURN.NOTE skipped",
        "line 12, @I1@: SEX.SOUR skipped", "line 15, @I1@: REFN.NOTE skipped",
        "line 17, @I1@: _DNA.NOTE skipped",
        "line 18, @I1@: _PRIVACY \"high\" is no number; PRIV_LVL not taken from it",
        "line 19, @I1@: _ORD \"first\" is no number; ORD not taken from it",
        "line 22, @I1@: CENS.DATE.TIME skipped", "line 24, @I1@: CENS.PLAC.MAP skipped",
        "line 28, @I1@: CENS.NOTE.SOUR skipped", "line 30, @I1@: CENS._CENSDAY.NOTE skipped",
        "line 41, @F1@: _MORDER.NOTE skipped"})
    EXPECT_THAT(r, HasSubstr(line));
}

// The persons' notes and the report that mapping the document read whole gives for `body`, against `m`.
void ExpectAsTheWholeDocumentGives(const std::string& body, const Mapped& m) {
  GedcomDocument doc;
  ASSERT_TRUE(ReadGedcom(kHead + body + "0 TRLR\n", &doc).ok());
  ImportedTree tree;
  ImportReport report;
  ASSERT_TRUE(MapGedcom(doc, ImportOptions(), &tree, &report).ok());
  ASSERT_EQ(tree.persons.size(), m.tree.persons.size());
  for (size_t i = 0; i < tree.persons.size(); ++i)
    EXPECT_EQ(tree.persons[i].ind_notes, m.tree.persons[i].ind_notes) << i;
  EXPECT_EQ(report.changes, m.report.changes);
}

// A NOTE may point to any record: one pointing to a person or family record reads that record's text (its
// value and CONT/CONC lines), also where the import lets go of the records' lines once they are read.
TEST(MapGedcom, ANotePointingToAPersonOrFamilyRecordReadsItsText) {
  const std::string body =
      "0 @I1@ INDI\n1 NAME A /B/\n1 NOTE @I2@\n1 NOTE @F1@\n1 NOTE @I3@\n"
      "0 @I2@ INDI Said\n1 CONT in two lines\n1 NAME C /D/\n1 NOTE @I1@\n"
      "0 @I3@ INDI\n1 NAME E /F/\n"
      "0 @F1@ FAM\n1 CONC joined\n1 HUSB @I1@\n";
  Mapped m = Map(body);
  ASSERT_TRUE(m.status.ok()) << m.status.ToString();
  EXPECT_EQ(m.ById(1)->ind_notes, "Said\r\nin two lines\r\njoined");
  EXPECT_EQ(m.ById(2)->ind_notes, "");
  // The same as the document read whole gives.
  ExpectAsTheWholeDocumentGives(body, m);
}

// The lines of records that are neither persons, families nor shared notes (the header, a submitter, a
// record of another kind) are let go of before the persons are read: a NOTE pointing to one still reads
// its text, and a NOTE record's own text is read where it is pointed to.
TEST(MapGedcom, ANotePointingToAnotherRecordReadsItsText) {
  const std::string body =
      "0 @U1@ SUBM Sent\n1 CONC  in\n1 NAME Someone\n"
      "0 @I1@ INDI\n1 NAME A /B/\n1 NOTE @U1@\n1 NOTE @L1@\n1 NOTE @N1@\n"
      "0 @I2@ INDI\n1 NAME C /D/\n1 NOTE @L2@\n1 NOTE @U1@\n"
      "0 @L1@ _LOC Leeds\n1 CONT Yorkshire\n"
      "0 @L2@ _LOC\n1 _NAME Whitby\n"
      "0 @N1@ NOTE Shared\n1 CONT text\n";
  Mapped m = Map(body);
  ASSERT_TRUE(m.status.ok()) << m.status.ToString();
  EXPECT_EQ(m.ById(1)->ind_notes, "Sent in\r\nLeeds\r\nYorkshire\r\nShared\r\ntext");
  EXPECT_EQ(m.ById(2)->ind_notes, "Sent in");
  // The same as the document read whole gives, report and all.
  ExpectAsTheWholeDocumentGives(body, m);
}

TEST(MapGedcom, DamagedFilesFailWithTheLineOrANote) {
  Mapped broken = Map("0 @I1@ INDI\n1 NAME A\n3 GIVN A\n");
  EXPECT_TRUE(broken.status.IsInvalidArgument());
  // Four header lines and three of the body. After level 1 the deepest level allowed is 2, so the
  // 3 is refused.
  EXPECT_THAT(broken.status.message(), HasSubstr("line 7:"));
  Mapped empty = Map("");
  ASSERT_TRUE(empty.status.ok());
  EXPECT_EQ(empty.tree.persons.size(), 1u);  // the blank root person
  EXPECT_THAT(empty.Report(), HasSubstr("the file holds no person"));
}

TEST(ImportGedcomFile, BuildsBesideTheFolderAndLeavesItAsItWasOnFailure) {
  TempDir dir;
  const fs::path good = dir.path() / "good.ged", bad = dir.path() / "bad.ged";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // import reads it.
  std::ofstream(good) << kHead << kCollapse << "0 TRLR\n";
  std::ofstream(bad) << kHead << "0 @I1@ INDI\n2 NAME A\n0 TRLR\n";

  ImportReport r1;
  Status s = ImportGedcomFile(bad, dir.path() / "tree", ImportOptions(), &r1);
  EXPECT_TRUE(s.IsInvalidArgument());
  EXPECT_THAT(s.message(), HasSubstr("bad.ged: line 6:"));
  EXPECT_FALSE(fs::exists(dir.path() / "tree"));
  fs::create_directories(dir.path() / "empty");
  EXPECT_FALSE(ImportGedcomFile(bad, dir.path() / "empty", ImportOptions(), &r1).ok());
  EXPECT_TRUE(fs::is_directory(dir.path() / "empty"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "empty"));

  ImportReport r2;
  // The target is the folder that the failed import above had to leave empty and usable.
  ASSERT_TRUE(ImportGedcomFile(good, dir.path() / "empty", ImportOptions(), &r2).ok());
  EXPECT_TRUE(fs::exists(dir.path() / "empty" / kReportFileName));
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(dir.path() / "empty", Database::Mode::kReadOnly, &db).ok());
  EXPECT_EQ(db->PersonCount(), 6u);
  // Number 7 is the mother of number 3, since 2 * 3 + 1 = 7: person 5, who also holds number 5.
  EXPECT_EQ(db->PersonWithNumber(7), 5);
  db.reset();

  // Never into an existing tree; and nothing is left beside the folders.
  ImportReport r3;
  Status again = ImportGedcomFile(good, dir.path() / "empty", ImportOptions(), &r3);
  EXPECT_THAT(again.message(), HasSubstr("not empty"));
  int entries = 0;
  // None of the names this test creates begins with a dot, so a hidden leftover of an import would
  // be counted.
  for (const auto& e : fs::directory_iterator(dir.path())) entries += e.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0);
}

// The public GEDCOM 7.0 test files import without errors; what is not stored is in the report.
TEST(ImportGedcomFile, PublicTestFilesOfVersionSeven) {
  const char* env = std::getenv("WRENLOW_SHARED_FIXTURES");  // where a checkout keeps them elsewhere
  // A variable that is set but empty counts as unset and falls back to the path compiled in.
  const fs::path folder = fs::path(env && *env ? env : WRENLOW_SHARED_FIXTURES) / "gedcom";
  if (!fs::exists(folder)) GTEST_SKIP() << folder << " is absent";
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() != ".ged") continue;
    ++files;
    TempDir dir;
    ImportReport report;
    Status s = ImportGedcomFile(e.path(), dir.path() / "tree", ImportOptions(), &report);
    ASSERT_TRUE(s.ok()) << e.path() << ": " << s.ToString();
    // Declared after the TempDir, so the database is closed before its folder is removed.
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(dir.path() / "tree", Database::Mode::kReadOnly, &db).ok()) << e.path();
    // A file without persons still yields the blank root person, hence at least 1.
    EXPECT_EQ(static_cast<int64_t>(db->PersonCount()), std::max<int64_t>(1, report.persons)) << e.path();
    if (e.path().filename() == "maximal70.ged") {
      EXPECT_GT(report.skipped, 100);
      EXPECT_THAT(report.Text(), HasSubstr("SOUR record skipped"));
    }
  }
  // Keeps the test from passing on a folder that exists but holds few files or none.
  EXPECT_GE(files, 14);
}

}  // namespace
}  // namespace wrenlow::gedcom
