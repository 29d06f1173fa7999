#include "tool/dump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "data/database.h"
#include "testing/temp_dir.h"

namespace wrenlow::tool {
namespace {

using testing::TempDir;

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Blanks at either end and UTF-8 bytes do not cause quoting; a lone CR or a lone LF does. A field
// that is just one quote becomes four: the doubled quote inside the enclosing pair.
TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"  leading and trailing  ", "  leading and trailing  "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\r\nbreak", "\"line\r\nbreak\""},
      {"cr\ronly", "\"cr\ronly\""},
      {"lf\nonly", "\"lf\nonly\""},
      {"Zo\xC3\xAB \xE2\x82\xAC", "Zo\xC3\xAB \xE2\x82\xAC"},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.in), c.out) << c.in;
}

class DumpTest : public ::testing::Test {
 protected:
  // Opening the empty folder read-write creates a tree that already holds person 1. Person 2
  // carries the awkward texts, and person 3 is appended and then marked deleted, so the record
  // stays in the table.
  void SetUp() override {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(tmp_.path(), Database::Mode::kReadWrite, &db).ok());
    Person p;
    p.id_num = 2;
    p.f_name = "Zo\xEB, \"Zed\"";  // code page 1252: ë
    p.l_name = "M\xFCller";
    p.sex = "F";
    p.dob = "3/Jan/1918";
    p.a_flag = false;
    p.notable = true;
    p.ord = 3;
    // Byte 0x80 is the euro sign in code page 1252 and must come out as the three UTF-8 bytes E2
    // 82 AC. The comma, quotes and line break force quoting as well.
    p.ind_notes = "First line,\r\nsecond \"quoted\" line costs \x80 5";
    ASSERT_TRUE(db->AppendPerson(p).ok());
    Person gone;
    gone.id_num = 3;
    gone.f_name = "Deleted";
    gone.l_name = "Person";
    ASSERT_TRUE(db->AppendPerson(gone, &deleted_recno_).ok());
    ASSERT_TRUE(db->SetDeleted(TableId::kIndividuals, deleted_recno_, true).ok());
    // DumpTable takes a shared lock on the folder, so the writing database is closed before any
    // test dumps.
    ASSERT_TRUE(db->Close().ok());
  }

  std::string Dump(std::string_view table, bool deleted) {
    std::ostringstream out;
    Status s = DumpTable(tmp_.path(), table, deleted, out);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return out.str();
  }

  TempDir tmp_;
  RecNo deleted_recno_ = 0;
};

TEST_F(DumpTest, LiveRecordsAsCsvInUtf8) {
  std::string csv = Dump("individuals", false);
  EXPECT_THAT(csv,
              StartsWith("ID_NUM,TITLE,F_NAME,L_NAME,SJN,FULLTITLE,SEX,DOB,B_WHERE,DOD,D_WHERE,BURIED,F_NUM,"
                         "M_NUM,ORD,A_FLAG,PRIV_LVL,DNAMATCH,NOTABLE,VETERAN,VERIFSTAT,IND_NOTES\r\n"));
  // The root person made with the new tree, then the person above; the deleted one is left out.
  EXPECT_THAT(csv, HasSubstr("\r\n1,"));
  // The whole row is matched, which also pins unset fields as empty, numbers without padding and
  // logical values as F or T.
  EXPECT_THAT(
      csv, HasSubstr("\r\n2,,\"Zo\xC3\xAB, \"\"Zed\"\"\",M\xC3\xBCller,,,F,3/Jan/1918,,,,,0,0,3,F,0,F,T,F,,"
                     "\"First line,\r\nsecond \"\"quoted\"\" line costs \xE2\x82\xAC 5\"\r\n"));
  EXPECT_THAT(csv, ::testing::Not(HasSubstr("Deleted")));
  EXPECT_THAT(csv, ::testing::EndsWith("\r\n"));
}

// With the mark column first, a live row starts with an empty field, hence the comma right after
// the line break; the deleted row starts with "*".
TEST_F(DumpTest, DeletedRecordsWithTheirMark) {
  std::string csv = Dump("INDIVIDUALS", true);
  EXPECT_THAT(csv, StartsWith("_DELETED,ID_NUM,TITLE,"));
  EXPECT_THAT(csv, HasSubstr("\r\n,1,"));
  EXPECT_THAT(csv, HasSubstr("\r\n,2,"));
  EXPECT_THAT(csv, HasSubstr("\r\n*,3,,Deleted,Person,"));
}

TEST_F(DumpTest, EveryTableDumpsAndUnknownNamesAreRefused) {
  for (const char* t :
       {"individuals", "ahnentafel", "marriages", "census", "userprefs", "famgroups", "notes"}) {
    std::string csv = Dump(t, false);
    EXPECT_FALSE(csv.empty()) << t;
  }
  EXPECT_EQ(Dump("ahnentafel", false), "ID_NUM,AHNEN\r\n1,1\r\n");
  EXPECT_THAT(Dump("userprefs", false), HasSubstr(",Courier New,"));

  std::ostringstream out;
  EXPECT_TRUE(DumpTable(tmp_.path(), "people", false, out).IsInvalidArgument());
  // Names are compared with the known tables and never joined to the folder, so a path is refused
  // like any unknown name.
  EXPECT_TRUE(DumpTable(tmp_.path(), "../individuals", false, out).IsInvalidArgument());
  EXPECT_EQ(out.str(), "");
  // A folder without a tree fails at opening, before the header row is written, so the shared
  // stream is still empty.
  TempDir empty;
  EXPECT_FALSE(DumpTable(empty.path(), "individuals", false, out).ok());
  EXPECT_EQ(out.str(), "");
}

// A table of the tree gives the very CSV its file gives on its own, with and without the deleted records.
TEST_F(DumpTest, ATableOfTheTreeDumpsAsItsFileDoes) {
  for (const char* t :
       {"individuals", "ahnentafel", "marriages", "census", "userprefs", "famgroups", "notes"}) {
    for (bool deleted : {false, true}) {
      std::ostringstream file;
      Status s = DumpDbfFile(tmp_.path() / (std::string(t) + ".dbf"), deleted, file);
      ASSERT_TRUE(s.ok()) << s.ToString();
      EXPECT_EQ(Dump(t, deleted), file.str()) << t << (deleted ? " with deleted records" : "");
    }
  }
}

// Only the table asked for is read, but as an open of the tree reads it: a folder that is not a whole tree
// is refused, and so is a damaged table; the damage of another table does not stop the dump.
TEST_F(DumpTest, TheFolderIsCheckedAsTheTreeOpenChecksIt) {
  const std::string individuals = Dump("individuals", false);
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> harm;
    const char* table;
    bool dumps;
  };
  auto cut = [](const char* file, size_t size) {
    return [=](const std::filesystem::path& dir) { std::filesystem::resize_file(dir / file, size); };
  };
  const Case cases[] = {
      {"another table cut short", cut("marriages.dbf", 20), "individuals", true},
      {"the table cut short", cut("individuals.dbf", 20), "individuals", false},
      {"the table's memo file cut short", cut("individuals.fpt", 4), "individuals", false},
      {"another table missing",
       [](const std::filesystem::path& dir) { std::filesystem::remove(dir / "census.dbf"); }, "individuals",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir copy;
    for (const auto& e : std::filesystem::directory_iterator(tmp_.path()))
      std::filesystem::copy_file(e.path(), copy.path() / e.path().filename());
    c.harm(copy.path());
    std::ostringstream out;
    Status s = DumpTable(copy.path(), c.table, false, out);
    EXPECT_EQ(s.ok(), c.dumps) << s.ToString();
    std::unique_ptr<Database> db;
    if (c.dumps) {
      EXPECT_EQ(out.str(), individuals);
    } else {
      EXPECT_EQ(out.str(), "");
      // The tree open refuses the folder too, with the same message.
      Status open = Database::Open(copy.path(), Database::Mode::kReadOnly, &db);
      EXPECT_EQ(open.ToString(), s.ToString());
    }
  }
}

// Tables written by other xBase tools: every one the store reads dumps, header row first; the others give a
// one-line refusal naming the file.
TEST(DumpDbfFile, TablesOfOtherTools) {
  // The environment variable takes precedence over the path compiled in; an empty value counts as
  // unset.
  const char* env = std::getenv("WRENLOW_SHARED_FIXTURES");
  const std::filesystem::path root =
      std::filesystem::path(env && *env ? env : WRENLOW_SHARED_FIXTURES) / "xbase";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << root << " is absent";
  // A null `header` marks a file that must be refused; otherwise `rows` is the number of live
  // records expected.
  struct Case {
    const char* file;
    const char* header;  // empty: refused
    int rows;
  };
  const Case cases[] = {
      {"DBFFile/vfp9_30_memo.dbf", "", 2},  // one of its three records is deleted
      {"DBFFile/dbase_03.dbf", "", 14},     {"go-dbase/database/employees.dbf", "", 3},
      {"php-xbase/foxpro/pr90.dbf", "", 5}, {"php-xbase/dBase/dBaseVII.dbf", nullptr, 0},
      {"DBFFile/dbase_83.dbf", nullptr, 0},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    Status s = DumpDbfFile(root / c.file, false, out);
    if (c.header == nullptr) {
      EXPECT_FALSE(s.ok()) << c.file;
      // A refusal must fit on one line, name the file and leave the output empty.
      EXPECT_EQ(s.message().find('\n'), std::string::npos) << s.message();
      EXPECT_THAT(s.message(), HasSubstr(std::filesystem::path(c.file).filename().string()));
      EXPECT_EQ(out.str(), "") << c.file;
      continue;
    }
    ASSERT_TRUE(s.ok()) << c.file << ": " << s.ToString();
    // Rows are counted by their CR LF ends outside quotes (memos may hold line breaks).
    const std::string csv = out.str();
    int ends = 0;
    bool quoted = false;
    for (size_t i = 0; i < csv.size(); ++i) {
      // A doubled quote flips the state twice and so leaves it unchanged, which lets this simple
      // toggle follow quoted fields.
      if (csv[i] == '"') quoted = !quoted;
      if (!quoted && csv[i] == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') ++ends;
    }
    // The extra one is the header row: 2 live records give 3 line ends.
    EXPECT_EQ(ends, c.rows + 1) << c.file;
  }
}

}  // namespace
}  // namespace wrenlow::tool
