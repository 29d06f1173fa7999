#include "reports/family_exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "data/durable/fault_file_system.h"
#include "family/html_charset.h"
#include "reports/export_file.h"
#include "testing/expected_page.h"
#include "testing/report_tree_for_tests.h"

namespace wrenlow {
namespace {

using report_tree::ExpectedReport;
using testing::Lines;
using TempTree = testing::FamilyTree;

// Every line of `text` begun with `start` (the census grid of the text file stands one column in).
std::string LinesBegunWith(const std::string& text, const std::string& start) {
  std::string out;
  // Lines hands back each line without its end, so the "\r" is put on again here.
  for (const std::string& l : Lines(text)) out += start + l + "\r";
  return out;
}

class Exports : public ::testing::Test {
 protected:
  void SetUp() override { report_tree::PutReportFamily(t_); }
  // Uses default preferences, not stored ones; a test that needs another preference calls
  // FamilySheetRoles itself. A `number` of 0 stands for a person off the direct line.
  SheetRoles Roles(int64_t id, uint64_t number) { return FamilySheetRoles(t_.db(), Prefs(), id, number); }
  TempTree t_;
};

TEST_F(Exports, TextFamilySheet) {
  // The two reference grids are joined before they are indented, so their order here is the order
  // expected after the person's part of the sheet.
  const std::string census =
      LinesBegunWith(ExpectedReport("census_groups12.txt") + ExpectedReport("census_group3.txt"), " ");
  EXPECT_EQ(FamilySheetTextFile(Roles(2, 2)), ExpectedReport("text_sheet_john_head.txt") + census);
}

TEST_F(Exports, TextFamilySheetRoles) {
  // The root person: the export works for identifier 1.
  SheetRoles root = Roles(1, 1);
  EXPECT_EQ(root.person.id_num, 1);
  // The number is set right in ten columns: nine blanks and one digit.
  EXPECT_EQ(root.number, "         1");
  std::vector<std::string> rows = Lines(FamilySheetTextFile(root));
  // The name part is 57 columns wide, here one blank, 14 characters of name and 42 blanks, and the
  // ten-column number follows. The empty partner line below has the same 57 columns, 2 + 55.
  EXPECT_EQ(rows[1], " Mary Ann Smith" + std::string(42, ' ') + "         1");
  // No marriage: a blank marriage line and partner block; no direct-line child.
  EXPECT_EQ(rows[7], " MARRIED: " + std::string(18, ' ') + " WHERE: " + std::string(40, ' '));
  EXPECT_EQ(rows[9], "  " + std::string(55, ' '));
  EXPECT_EQ(rows[15], " CHILDREN--------------------BORN---------DIED----------SPOUSE-----");
  EXPECT_EQ(rows[16], " ");
  // The default partner (direct line preferred) and the couple's children, the direct-line child first.
  SheetRoles john = Roles(2, 2);
  EXPECT_EQ(john.partner.id_num, 3);
  ASSERT_TRUE(john.direct_child.has_value());
  EXPECT_EQ(john.direct_child->child.id_num, 1);
  // The direct-line child is held apart and not listed again among the further children.
  ASSERT_EQ(john.further_children.size(), 1u);
  EXPECT_EQ(john.further_children[0].spouse_first, "Rose");
  Prefs first_spouse;
  // With the flag off the default partner changes from person 3 to person 4. The children follow
  // the partner, so person 1 drops out and no direct-line child is left.
  first_spouse.a_flagpref = false;
  SheetRoles plain = FamilySheetRoles(t_.db(), first_spouse, 2, 2);
  EXPECT_EQ(plain.partner.id_num, 4);
  ASSERT_EQ(plain.further_children.size(), 1u);  // Jane, John's child with Ann
  EXPECT_FALSE(plain.direct_child.has_value());
  EXPECT_EQ(plain.further_children[0].child.id_num, 6);
  // Off the direct line: no number beside the name.
  EXPECT_EQ(Roles(5, 0).number, "");
}

TEST_F(Exports, HtmlFamilySheetEscapesTableTexts) {
  EXPECT_EQ(FamilySheetHtml(Roles(5, 0)), ExpectedReport("html_sheet_tom.txt"));
}

TEST_F(Exports, HtmlCensusRowOfTwo) {
  Person lone = testing::Someone(30, "Ann", "Two", "F");
  t_.Put(lone);
  t_.Group(9, 30);
  for (const char* y : {"1851", "1861"}) {
    CensusReturn c;
    c.fam_num = 9;
    c.c_year = y;
    c.county = "Kent";
    ASSERT_TRUE(t_.db().AppendCensus(c).ok());
  }
  std::vector<std::string> rows = Lines(FamilySheetHtml(Roles(30, 0)));
  // The row is looked up by its content, so lines added above it do not break the test. "Kent" is
  // filled to 23 columns, and only the first cell of the pair closes with "&nbsp;".
  auto it = std::find(rows.begin(), rows.end(),
                      " <TR><TD>1851&nbsp;Kent" + std::string(19, ' ') + "&nbsp;</TD><TD>1861&nbsp;Kent" +
                          std::string(19, ' ') + "</TD></TR>");
  // Must stop the test on failure, since the next check reads the row after `it`.
  ASSERT_NE(it, rows.end());
  EXPECT_EQ(*(it + 1),
            " <TR><TD>" + std::string(26, ' ') + "&nbsp;</TD><TD>" + std::string(26, ' ') + "</TD></TR>");
}

TEST_F(Exports, HtmlNameFillStopsAtFortyEight) {
  t_.Put(testing::Someone(31, std::string(24, 'A'), std::string(24, 'B'), "M"));
  // The name is 24 + 1 + 24 = 49 characters, one past the fill width, so it gets no blanks and is
  // not cut either.
  EXPECT_EQ(Lines(FamilySheetHtml(Roles(31, 0)))[3], std::string(24, 'A') + " " + std::string(24, 'B'));
}

TEST_F(Exports, NotesHtml) {
  const std::string head = std::string("<HTML>") + kHtmlCharsetMeta + "\r<BODY><FONT face=courier size=2>\r";
  EXPECT_EQ(NotesHtml(std::string("A <b>bold</b> & plain\r\nline")),
            head + "A &lt;b&gt;bold&lt;/b&gt; &amp; plain\r\nline\r<BR></FONT></BODY></HTML>");
  EXPECT_EQ(NotesHtml(std::string()), head + "\r<BR></FONT></BODY></HTML>");
  EXPECT_EQ(NotesHtml(std::nullopt), "");
}

// A note is text, whatever it holds: nothing in it becomes markup, so a note imported from a GEDCOM file
// cannot add a script, close the page early or hide what follows.
TEST_F(Exports, NotesHtmlMakesNoMarkupOfTheNotes) {
  struct Case {
    std::string note, shown;
  };
  const Case cases[] = {
      {"<script>alert('x')</script>", "&lt;script&gt;alert('x')&lt;/script&gt;"},
      {"born <1850 & >1840", "born &lt;1850 &amp; &gt;1840"},
      {"</FONT></BODY></HTML><!--", "&lt;/FONT&gt;&lt;/BODY&gt;&lt;/HTML&gt;&lt;!--"},
      {"&amp; stays as typed", "&amp;amp; stays as typed"},
      {"M\xFCller paid \x80 5", "M\xFCller paid \x80 5"},
  };
  for (const Case& c : cases) {
    const std::string page = NotesHtml(c.note);
    EXPECT_NE(page.find("\r" + c.shown + "\r<BR></FONT></BODY></HTML>"), std::string::npos) << c.note;
    // The page's own tags and nothing else.
    size_t tags = 0;
    for (char ch : page) tags += ch == '<' ? 1 : 0;
    EXPECT_EQ(tags, 8u) << c.note;
  }
}

// Every HTML export declares code page 1252, where a browser finds it (in the first 1024 bytes, before
// any byte beyond ASCII), and holds the characters as code page 1252 bytes (\xF6 for "ö", \x80 for "€").
TEST_F(Exports, HtmlExportsDeclareTheirCodePage) {
  Person tom = t_.db().PersonById(5);
  tom.f_name = "T\xF6m \x80";
  ASSERT_TRUE(t_.db().UpdatePerson(tom).ok());
  for (const std::string& page : {FamilySheetHtml(Roles(5, 0)), NotesHtml(std::string("S\xF6hne \x80 5"))}) {
    const size_t meta = page.find(kHtmlCharsetMeta);
    ASSERT_NE(meta, std::string::npos);
    EXPECT_LT(meta + std::string(kHtmlCharsetMeta).size(), 1024u);
    const size_t first_high =
        std::find_if(page.begin(), page.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
        page.begin();
    EXPECT_LT(meta, first_high);
    EXPECT_NE(page.find("\xF6"), std::string::npos);
    EXPECT_NE(page.find("\x80"), std::string::npos);
  }
  EXPECT_EQ(std::string(kHtmlCharsetMeta),
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">");
}

TEST_F(Exports, NotesSourceFileBeforeTheNotesTable) {
  FileSystem* fs = FileSystem::Default();
  const auto folder = t_.db().folder();
  std::optional<std::string> src;
  ASSERT_TRUE(NotesExportSource(t_.db(), fs, folder, 2, true, &src).ok());
  EXPECT_EQ(src, std::optional<std::string>("History line one\r\nline two   "));
  ASSERT_TRUE(NotesExportSource(t_.db(), fs, folder, 3, false, &src).ok());
  EXPECT_EQ(src, std::optional<std::string>("Misc <b>notes</b> & more"));
  // `src` still holds the text of the call before, so this also shows that a group without notes
  // resets it.
  ASSERT_TRUE(NotesExportSource(t_.db(), fs, folder, 5, true, &src).ok());  // group without notes
  EXPECT_EQ(src, std::nullopt);
  ASSERT_TRUE(NotesExportSource(t_.db(), fs, folder, 11, true, &src).ok());
  EXPECT_EQ(src, std::nullopt);
  // A file a user made, under the name with the 10-character number, is exported instead.
  std::ofstream(folder / "         2h.txt", std::ios::binary) << "From <i>file</i>";
  ASSERT_TRUE(NotesExportSource(t_.db(), fs, folder, 2, true, &src).ok());
  EXPECT_EQ(src, std::optional<std::string>("From <i>file</i>"));
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next call reads it. No padded name exists for group 5, so the short one is used.
  std::ofstream(folder / "5m.txt", std::ios::binary) << "short name";
  ASSERT_TRUE(NotesExportSource(t_.db(), fs, folder, 5, false, &src).ok());
  EXPECT_EQ(src, std::optional<std::string>("short name"));
}

TEST(ExportNames, WithoutLeadingBlanks) {
  EXPECT_EQ(FamilyTextFileName(1), "1.txt");
  EXPECT_EQ(FamilyHtmlFileName(2), "2.htm");
  EXPECT_EQ(NotesHtmlFileName(2, true), "2h.htm");
  EXPECT_EQ(NotesHtmlFileName(1234567890, false), "1234567890m.htm");
  // The order is the order of preference: the padded name is tried before the short one.
  EXPECT_EQ(NotesSourceFileNames(2, true), (std::vector<std::string>{"         2h.txt", "2h.txt"}));
  EXPECT_EQ(HtmlEscape("<a & b>"), "&lt;a &amp; b&gt;");
  EXPECT_EQ(WithLineEnds("a\rb\r", "\r\n"), "a\r\nb\r\n");
}

TEST_F(Exports, FileReplacedWholeOrNotAtAll) {
  const auto folder = t_.db().folder();
  FileSystem* fs = FileSystem::Default();
  ASSERT_TRUE(WriteExportFile(fs, folder, "2.txt", "old\r\n").ok());
  ASSERT_TRUE(WriteExportFile(fs, folder, "2.txt", "new text\r\n").ok());
  std::string got;
  ASSERT_TRUE(fs->ReadAll(folder / "2.txt", &got).ok());
  EXPECT_EQ(got, "new text\r\n");

  // A write cut short (a full disk) and a failed rename: reported, the old file whole, no stray file.
  for (int fault = 0; fault < 2; ++fault) {
    SCOPED_TRACE(fault);
    // Built anew in each round so that its counts start at one. The checks below read through
    // `fs`, which has no faults.
    FaultFileSystem faulty(fs);
    if (fault == 0)
      faulty.FailNthWrite(1, 3);
    else
      faulty.FailNthRename(1);
    Status s = WriteExportFile(&faulty, folder, "2.txt", "much longer replacement\r\n");
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(s.message().empty());
    ASSERT_TRUE(fs->ReadAll(folder / "2.txt", &got).ok());
    EXPECT_EQ(got, "new text\r\n");
    std::vector<std::string> names;
    ASSERT_TRUE(fs->List(folder, &names).ok());
    // The trailing dot makes the search match leftovers such as "2.txt.x" but not "2.txt" itself.
    for (const std::string& n : names) EXPECT_EQ(n.find("2.txt."), std::string::npos) << n;
  }
}

}  // namespace
}  // namespace wrenlow
