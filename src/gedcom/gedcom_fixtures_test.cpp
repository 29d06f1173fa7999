// Nothing lost in silence, over every GEDCOM file the tests have: the project's own small files
// (tests/fixtures) and the public GEDCOM 7 test files (the shared fixtures).
//
//   - every line of every INDI and FAM record is stored (its place is one GEDCOM.md maps to a field) or
//     named in the import report, itself or a line above it;
//   - the tree imported, exported as 5.5.1 and as 7.0 and imported again, gives the same seven tables, and
//     each export is well-formed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/database.h"
#include "gedcom/charset.h"
#include "gedcom/gedcom_export.h"
#include "gedcom/gedcom_import.h"
#include "gedcom/gedcom_reader.h"
#include "testing/gedcom_well_formed.h"
#include "testing/shared_fixtures.h"
#include "testing/store_dump.h"
#include "testing/temp_dir.h"

namespace wrenlow::gedcom {
namespace {

namespace fs = std::filesystem;

// The places of GEDCOM.md's tables: a record's tag, then the tags down to the line. A CONT or CONC under a
// stored line (or under such a CONT or CONC) is part of its text.
const std::set<std::string>& StoredPlaces() {
  static const std::set<std::string> places = {"INDI.NAME",
                                               "INDI.NAME.NPFX",
                                               "INDI.NAME.GIVN",
                                               "INDI.NAME.SURN",
                                               "INDI.NAME.SPFX",
                                               "INDI.NAME.NSFX",
                                               "INDI.TITL",
                                               "INDI.SEX",
                                               "INDI.BIRT",
                                               "INDI.BIRT.DATE",
                                               "INDI.BIRT.DATE.PHRASE",
                                               "INDI.BIRT.PLAC",
                                               "INDI.DEAT",
                                               "INDI.DEAT.DATE",
                                               "INDI.DEAT.DATE.PHRASE",
                                               "INDI.DEAT.PLAC",
                                               "INDI.BURI",
                                               "INDI.BURI.DATE",
                                               "INDI.BURI.DATE.PHRASE",
                                               "INDI.BURI.PLAC",
                                               "INDI.NOTE",
                                               "INDI.SNOTE",
                                               "INDI._DIRECT",
                                               "INDI._DNA",
                                               "INDI._NOTABLE",
                                               "INDI._VETERAN",
                                               "INDI._VERIFIED",
                                               "INDI._PRIVACY",
                                               "INDI._GROUP",
                                               "INDI._ORD",
                                               "INDI.CENS",
                                               "INDI.CENS.DATE",
                                               "INDI.CENS.DATE.PHRASE",
                                               "INDI.CENS.PLAC",
                                               "INDI.CENS.NOTE",
                                               "INDI.CENS.SNOTE",
                                               "INDI.CENS._CENSDAY",
                                               "INDI.FAMC",
                                               "INDI.FAMS",
                                               "FAM.HUSB",
                                               "FAM.WIFE",
                                               "FAM.CHIL",
                                               "FAM.MARR",
                                               "FAM.MARR.DATE",
                                               "FAM.MARR.DATE.PHRASE",
                                               "FAM.MARR.PLAC",
                                               "FAM.NOTE",
                                               "FAM.SNOTE",
                                               "FAM._MORDER"};
  return places;
}

// The lines of INDI and FAM records that are neither stored nor named in the report (themselves or a line
// above them), one description each.
std::vector<std::string> LinesLostInSilence(const GedcomDocument& doc, const ImportReport& report) {
  std::set<uint32_t> named;  // line numbers the report names
  for (const std::string& c : report.changes) {
    if (c.rfind("line ", 0) != 0) continue;
    named.insert(static_cast<uint32_t>(std::stoul(c.substr(5))));
  }
  std::vector<std::string> lost;
  for (uint32_t r : doc.Records()) {
    const std::string_view rec = doc.line(r).tag;
    if (rec != "INDI" && rec != "FAM") continue;
    // The lines above the one looked at: their places, whether each is stored, whether it is named.
    struct Above {
      int level;
      std::string place;
      bool stored, named;
    };
    std::vector<Above> above = {{0, std::string(rec), true, named.count(doc.line(r).line_no) != 0}};
    for (uint32_t i = r + 1; i < doc.line(r).end; ++i) {
      const GedcomLine& l = doc.line(i);
      while (above.back().level >= l.level) above.pop_back();
      const Above& parent = above.back();
      const std::string tag(l.tag);
      bool stored;
      if (tag == "CONT" || tag == "CONC") {
        stored = parent.stored;
      } else if (tag == "TYPE" && parent.place == "INDI.REFN") {
        stored = true;
      } else if (parent.place == "INDI" && tag == "REFN") {
        const uint32_t type = doc.Child(i, "TYPE");  // only Ahnentafel numbers are stored
        stored = type != 0 && doc.line(type).value == "Ahnentafel";
      } else {
        stored = parent.stored && StoredPlaces().count(parent.place + "." + tag) != 0;
      }
      const bool is_named = named.count(l.line_no) != 0 ||
                            std::any_of(above.begin(), above.end(), [](const Above& a) { return a.named; });
      if (!stored && !is_named)
        lost.push_back("line " + std::to_string(l.line_no) + " " + parent.place + "." + tag + " " +
                       std::string(l.value.substr(0, 40)));
      above.push_back({l.level, parent.place + "." + tag, stored, is_named});
    }
  }
  return lost;
}

std::string Tables(const fs::path& dir) {
  std::unique_ptr<Database> db;
  Status s = Database::Open(dir, Database::Mode::kReadOnly, &db);
  return s.ok() ? testing::DumpTree(*db) : s.ToString();
}

// Both properties for one file.
void CheckFile(const fs::path& file) {
  SCOPED_TRACE(file.string());
  const std::string bytes = testing::ReadFileBytes(file);
  GedcomDocument doc;
  ASSERT_TRUE(ReadGedcom(DecodeGedcomBytes(bytes).utf8, &doc).ok());
  testing::TempDir tmp;
  ImportReport report;
  Status s = ImportGedcomFile(file, tmp / "tree", ImportOptions(), &report);
  ASSERT_TRUE(s.ok()) << s.ToString();
  for (const std::string& line : LinesLostInSilence(doc, report))
    ADD_FAILURE() << "lost in silence: " << line;

  const std::string tables = Tables(tmp / "tree");
  for (int version : {5, 7}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const fs::path out = tmp / ("export" + std::to_string(version) + ".ged");
    {
      std::unique_ptr<Database> db;
      ASSERT_TRUE(Database::Open(tmp / "tree", Database::Mode::kReadOnly, &db).ok());
      ExportOptions opt;
      opt.major_version = version;
      ASSERT_TRUE(ExportGedcomFile(*db, out, opt).ok());
    }
    EXPECT_EQ(testing::GedcomProblems(testing::ReadFileBytes(out)), "");
    ImportReport again;
    const fs::path back = tmp / ("back" + std::to_string(version));
    s = ImportGedcomFile(out, back, ImportOptions(), &again);
    ASSERT_TRUE(s.ok()) << s.ToString();
    EXPECT_EQ(Tables(back), tables);
  }
}

std::vector<fs::path> GedcomFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file() && e.path().extension() == ".ged") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(GedcomFixtures, OwnFilesLoseNothingInSilenceAndComeBackThroughAnExport) {
  const std::vector<fs::path> files = GedcomFiles(fs::path(WRENLOW_TEST_FIXTURES));
  EXPECT_GE(files.size(), 8u);
  for (const fs::path& f : files) CheckFile(f);
}

class SharedGedcomFixtures : public testing::SharedFixtureTest {};

TEST_F(SharedGedcomFixtures, PublicFilesLoseNothingInSilenceAndComeBackThroughAnExport) {
  const std::vector<fs::path> files = GedcomFiles(testing::SharedFixtures() / "gedcom");
  EXPECT_GE(files.size(), 14u);
  for (const fs::path& f : files) CheckFile(f);
}

// The check itself: a line neither stored nor reported is found, and a report line covers the lines
// under the one it names.
TEST(GedcomFixtures, TheCheckFindsALineLostInSilence) {
  GedcomDocument doc;
  ASSERT_TRUE(
      ReadGedcom("0 HEAD\n0 @I1@ INDI\n1 NAME A /B/\n1 _DNA Y\n2 SOUR @S1@\n1 OCCU miner\n2 DATE 1900\n"
                 "1 REFN 12\n0 TRLR\n",
                 &doc)
          .ok());
  ImportReport report;
  report.changes = {"line 6, @I1@: OCCU skipped (no place in the tables)"};
  EXPECT_THAT(LinesLostInSilence(doc, report),
              ::testing::ElementsAre("line 5 INDI._DNA.SOUR @S1@", "line 8 INDI.REFN 12"));
}

}  // namespace
}  // namespace wrenlow::gedcom
