// A family tree exported as GEDCOM and imported again is the same tree: every table, every value.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/database.h"
#include "gedcom/gedcom_export.h"
#include "gedcom/gedcom_import.h"
#include "testing/gedcom_well_formed.h"
#include "testing/store_dump.h"
#include "testing/temp_dir.h"
#include "tool/generate.h"

namespace wrenlow::tool {
namespace {

using testing::TempDir;

std::string Tree(const std::filesystem::path& dir) {
  std::unique_ptr<Database> db;
  Status s = Database::Open(dir, Database::Mode::kReadOnly, &db);
  return s.ok() ? testing::DumpTree(*db) : s.ToString();
}

// Exports `dir` in both versions, imports each into a new folder and compares the tables.
void ExpectRoundTrip(const TempDir& tmp, const std::filesystem::path& dir) {
  const std::string before = Tree(dir);
  for (int version : {5, 7}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const std::filesystem::path file = tmp / ("tree" + std::to_string(version) + ".ged");
    {
      std::unique_ptr<Database> db;
      ASSERT_TRUE(Database::Open(dir, Database::Mode::kReadOnly, &db).ok());
      gedcom::ExportOptions opt;
      opt.major_version = version;
      ASSERT_TRUE(gedcom::ExportGedcomFile(*db, file, opt).ok());
    }
    EXPECT_EQ(testing::GedcomProblems(testing::ReadFileBytes(file)), "");
    const std::filesystem::path back = tmp / ("back" + std::to_string(version));
    gedcom::ImportReport report;
    Status s = gedcom::ImportGedcomFile(file, back, gedcom::ImportOptions(), &report);
    ASSERT_TRUE(s.ok()) << s.ToString();
    EXPECT_EQ(Tree(back), before);
    EXPECT_EQ(report.replaced_characters + report.cut_texts + report.skipped + report.other_notes, 0)
        << report.Text();
  }
}

TEST(GedcomRoundTrip, GeneratedTrees) {
  for (uint64_t seed : {1, 5}) {
    TempDir tmp;
    GenerateOptions opt;
    opt.persons = 3000;
    opt.seed = seed;
    ASSERT_TRUE(GenerateTree(tmp / "tree", opt, nullptr).ok());
    ExpectRoundTrip(tmp, tmp / "tree");
  }
}

// The awkward values: escapes, long and many-line texts, every date form, code page 1252 letters, a single
// parent, a couple with children and no marriage, a marriage without a partner's record, children without
// parents but with an order, census returns with blank lines between, a person in a group of its own.
TEST(GedcomRoundTrip, AwkwardValues) {
  TempDir tmp;
  const std::filesystem::path dir = tmp / "tree";
  {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(dir, Database::Mode::kReadWrite, &db).ok());
    Person root = db->PersonById(1);
    root.title = "Dr.";
    root.f_name = "Ren\xE9 @home";
    root.l_name = "M\xFCller-Smith";
    root.sjn = "Jr.";
    root.fulltitle = "Earl of @Somewhere \x80";
    root.sex = "M";
    root.dob = "12 MARCH 1850";
    root.b_where = "(Leeds)";
    root.dod = "1850<1860";
    root.buried = "St. Mary's, 3 Jan 1900";
    root.priv_lvl = 3;
    root.dnamatch = root.notable = root.veteran = true;
    root.verifstat = "Possible";
    root.ind_notes = std::string(600, 'x') + " @@ " + std::string(300, ' ') + "end\r\n\r\n  indented\r\n@";
    ASSERT_TRUE(db->UpdatePerson(root).ok());
    auto add = [&](int64_t id, const char* given, const char* sex, int64_t f, int64_t m, int64_t ord,
                   const char* dob) {
      Person p = Person::Blank();
      p.id_num = id;
      p.f_name = given;
      p.sex = sex;
      p.f_num = f;
      p.m_num = m;
      p.ord = ord;
      p.dob = dob;
      ASSERT_TRUE(db->AppendPerson(p).ok());
    };
    add(2, "Wife", "F", 0, 0, 0, "abt 1851");
    add(3, "Child", "", 1, 2, 1, "<1870");
    add(4, "Other", "F", 0, 0, 0, "est Jun 1855");
    add(5, "Second", "M", 1, 4, 2, ">1880");    // a couple with children and no MARRIAGES row
    add(6, "Alone", "F", 0, 4, 1, "3/4/1890");  // a single parent
    add(7, "Spare", "M", 0, 0, 0, "");
    // Children without parents, with an order: one family written for them, in ORD order, equal numbers
    // and gaps kept.
    add(8, "Sib1", "F", 0, 0, 1, "");
    add(9, "Sib2", "M", 0, 0, 2, "");
    add(10, "Other1", "F", 0, 0, 1, "");
    add(11, "Other5", "F", 0, 0, 5, "");
    add(12, "Counted", "M", 0, 0, 0, "");
    Marriage m = Marriage::Blank();
    m.g_num = 1;
    m.b_num = 2;
    m.m_order = 1;
    m.dom = "from 1870 to 1880";
    m.m_where = "Caf\xE9 @ corner";
    m.m_notes = "Line one\r\nLine two, long: " + std::string(250, 'y') + " and the rest\r\nLine three";
    ASSERT_TRUE(db->AppendMarriage(m).ok());
    m = Marriage::Blank();
    m.g_num = 7;
    m.b_num = 0;  // a marriage with one partner
    m.m_order = 1;
    ASSERT_TRUE(db->AppendMarriage(m).ok());
    ASSERT_TRUE(db->AppendFamilyMember(1, 1).ok());
    ASSERT_TRUE(db->AppendFamilyMember(1, 2).ok());
    ASSERT_TRUE(db->AppendFamilyMember(2, 7).ok());
    ASSERT_TRUE(db->AppendFamilyMember(3, 12).ok());
    CensusReturn c = CensusReturn::Blank();
    c.fam_num = 1;
    c.c_year = "1881";
    c.c_date = "3/4";
    c.county = "Yorkshire";
    c.info[0] = "Ren\xE9 M\xFCller, head";
    c.info[3] = "after two blank lines";
    c.info[13] = "the fourteenth";
    ASSERT_TRUE(db->AppendCensus(c).ok());
    c = CensusReturn::Blank();
    c.fam_num = 2;
    c.c_year = "1891";
    ASSERT_TRUE(db->AppendCensus(c).ok());
    // Returns without a date, with a year that is no year and a day, and with a year of two words (in the
    // C_YEAR order an export writes them in).
    for (const auto& [year, day] :
         {std::pair<const char*, const char*>{"", ""}, {"18?5", "2/4"}, {"c 85", ""}}) {
      c = CensusReturn::Blank();
      c.fam_num = 3;
      c.c_year = year;
      c.c_date = day;
      c.county = "Kent";
      ASSERT_TRUE(db->AppendCensus(c).ok());
    }
    Notes n;
    n.fam_num = 1;
    n.histnotes = "History\r\nof the family";
    n.miscnotes = "@misc";
    ASSERT_TRUE(db->AppendNotes(n).ok());
    n = Notes();
    n.fam_num = 2;
    n.miscnotes = "Spare's notes";
    ASSERT_TRUE(db->AppendNotes(n).ok());
    ASSERT_TRUE(db->Close().ok());
  }
  ExpectRoundTrip(tmp, dir);
}

}  // namespace
}  // namespace wrenlow::tool
