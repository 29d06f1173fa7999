#include "gedcom/gedcom_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace wrenlow::gedcom {
namespace {

TEST(ReadGedcom, LinesSubstructuresAndTexts) {
  GedcomDocument doc;
  ASSERT_TRUE(ReadGedcom("0 HEAD\r\n1 GEDC\n2 VERS 5.5.1\n\n  0 @I1@ INDI\r1 NOTE a@@b  \n2 CONC c\n2 CONT\n"
                         "2 CONT d\n1 NAME J /S/\n0 TRLR",
                         &doc)
                  .ok());
  ASSERT_EQ(doc.Records().size(), 3u);
  EXPECT_EQ(doc.major_version(), 5);
  const uint32_t indi = doc.Records()[1];
  EXPECT_EQ(doc.line(indi).xref, "@I1@");
  EXPECT_EQ(doc.line(indi).line_no, 5u);  // the blank line counts
  EXPECT_EQ(doc.Children(indi).size(), 2u);
  const uint32_t note = doc.Child(indi, "NOTE");
  EXPECT_EQ(doc.Text(note), "a@b  c\n\nd");  // blanks before CONC are kept, "@@" undone
  EXPECT_EQ(doc.RecordOf("@I1@"), indi);
  EXPECT_EQ(doc.RecordOf("@I2@"), 0u);
}

TEST(ReadGedcom, AViewedTextReadsAsAHeldOne) {
  const std::string text = "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n0 @I1@ INDI\n1 NOTE a@@b\n2 CONT c\n0 TRLR\n";
  GedcomDocument held, viewed;
  ASSERT_TRUE(ReadGedcom(text, &held).ok());
  ASSERT_TRUE(ReadGedcomView(text, &viewed).ok());
  ASSERT_EQ(viewed.size(), held.size());
  for (uint32_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(viewed.line(i).tag, held.line(i).tag);
    EXPECT_EQ(viewed.line(i).value, held.line(i).value);
    EXPECT_EQ(viewed.line(i).xref, held.line(i).xref);
    EXPECT_EQ(viewed.line(i).end, held.line(i).end);
  }
  // The viewed document's parts lie in the text it was given.
  EXPECT_EQ(viewed.line(3).xref.data(), text.data() + text.find("@I1@"));
  EXPECT_EQ(viewed.Text(viewed.RecordOf("@I1@") + 1), "a@b\nc");
}

TEST(ReadGedcom, RecordOfFindsEveryIdentifierOfAManyRecordFile) {
  // Thousands of identifiers alike but for their last characters, those of 7 and 8 characters between
  // the @s (held in either of two ways) side by side, one with a zero byte, and a later record of an
  // identifier already seen.
  std::string text = "0 HEAD\n";
  std::vector<std::string> xrefs;
  for (int n = 1; n <= 3000; ++n) {
    xrefs.push_back("@I" + std::to_string(n) + "@");
    xrefs.push_back("@F" + std::to_string(n) + "@");
    xrefs.push_back("@" + std::to_string(1000000 + n) + "@");   // 7 characters
    xrefs.push_back("@" + std::to_string(10000000 + n) + "@");  // 8
  }
  xrefs.push_back(std::string("@A\0B@", 5));
  for (const std::string& x : xrefs) text += "0 " + x + (x[1] == 'F' ? " FAM\n" : " INDI\n");
  text += "0 @I7@ FAM\n0 TRLR\n";
  GedcomDocument doc;
  ASSERT_TRUE(ReadGedcom(text, &doc).ok());
  const std::vector<uint32_t>& r = doc.Records();
  for (size_t k = 0; k < xrefs.size(); ++k) {
    ASSERT_EQ(doc.RecordOf(xrefs[k]), r[k + 1]) << xrefs[k];
    ASSERT_EQ(doc.RecordIndexOf(xrefs[k]), k + 1) << xrefs[k];
  }
  for (const char* absent : {"@I0@", "@I3001@", "@F30000@", "@1000000@", "@10003001@", "@100000001@", "@@",
                             "@I1", "I1@", "@I1@@", "@A@", "@AB@"})
    EXPECT_EQ(doc.RecordOf(absent), 0u) << absent;
  EXPECT_EQ(doc.RecordOf(std::string("@A\0C@", 5)), 0u);
  EXPECT_EQ(doc.RecordIndexOf("@I1@ "), GedcomDocument::kNoRecord);
}

TEST(ReadGedcom, RecordOfTellsLongAndShortIdentifiersApart) {
  // Identifiers of up to 16 bytes and longer ones, some alike in their first 16 bytes.
  GedcomDocument doc;
  ASSERT_TRUE(ReadGedcom("0 HEAD\n0 @I1@ INDI\n0 @I12@ INDI\n0 @ABCDEFGHIJKLMN@ INDI\n"
                         "0 @ABCDEFGHIJKLMNOPQ@ INDI\n0 @ABCDEFGHIJKLMNOPR@ INDI\n0 @I1@ FAM\n0 TRLR\n",
                         &doc)
                  .ok());
  const std::vector<uint32_t>& r = doc.Records();
  EXPECT_EQ(doc.RecordOf("@I1@"), r[1]);  // the first record of an identifier wins
  EXPECT_EQ(doc.RecordOf("@I12@"), r[2]);
  EXPECT_EQ(doc.RecordOf("@ABCDEFGHIJKLMN@"), r[3]);
  EXPECT_EQ(doc.RecordOf("@ABCDEFGHIJKLMNOPQ@"), r[4]);
  EXPECT_EQ(doc.RecordOf("@ABCDEFGHIJKLMNOPR@"), r[5]);
  EXPECT_EQ(doc.RecordOf("@ABCDEFGHIJKLMNOPS@"), 0u);
  EXPECT_EQ(doc.RecordOf("@I1"), 0u);
  EXPECT_EQ(doc.RecordOf(""), 0u);
}

TEST(ReadGedcom, LineNumbersAndIdentifiersOutliveTheLines) {
  GedcomDocument doc;
  ASSERT_TRUE(
      ReadGedcom("0 HEAD\n\n0 @I1@ INDI\n1 NAME A\n\n0 @LONGER_THAN_SIXTEEN@ FAM\n0 TRLR\n", &doc).ok());
  std::vector<uint32_t> numbers;
  for (uint32_t i = 0; i < doc.size(); ++i) numbers.push_back(doc.line(i).line_no);
  const std::vector<uint32_t> records = doc.Records();
  doc.KeepLineNumbersOnly();
  ASSERT_EQ(doc.size(), numbers.size());
  for (uint32_t i = 0; i < doc.size(); ++i) EXPECT_EQ(doc.line_no(i), numbers[i]);
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 3, 4, 6, 7}));
  EXPECT_EQ(doc.Records(), records);
  EXPECT_EQ(doc.RecordOf("@I1@"), records[1]);
  EXPECT_EQ(doc.RecordOf("@LONGER_THAN_SIXTEEN@"), records[2]);
}

// Lines let go of part by part: once every line of the document is let go of (in pieces, in any order)
// its lines are freed; their numbers stay, all of them or, after KeepRecordLineNumbersOnly, the records'.
TEST(ReadGedcom, LinesLetGoOfKeepTheirNumbers) {
  const std::string text = "0 HEAD\n\n0 @I1@ INDI\n1 NAME A\n2 GIVN A\n\n0 @F1@ FAM\n1 HUSB @I1@\n0 TRLR\n";
  for (const bool records_only : {false, true}) {
    SCOPED_TRACE(records_only ? "records' numbers only" : "all numbers");
    GedcomDocument doc;
    ASSERT_TRUE(ReadGedcom(text, &doc).ok());
    std::vector<uint32_t> numbers;
    for (uint32_t i = 0; i < doc.size(); ++i) numbers.push_back(doc.line(i).line_no);
    ASSERT_EQ(numbers, (std::vector<uint32_t>{1, 3, 4, 5, 7, 8, 9}));
    if (records_only) doc.KeepRecordLineNumbersOnly();
    const std::vector<uint32_t> records = doc.Records();
    doc.ReleaseLines(2, 4);
    EXPECT_EQ(doc.line(1).tag, "INDI");  // lines not let go of are still read
    EXPECT_EQ(doc.line(4).tag, "FAM");
    doc.ReleaseLines(4, 7);
    doc.ReleaseLines(0, 2);  // the last ones: the lines are freed
    for (uint32_t i = 0; i < doc.size(); ++i) {
      const bool record = std::find(records.begin(), records.end(), i) != records.end();
      EXPECT_EQ(doc.line_no(i), records_only && !record ? 0u : numbers[i]) << i;
    }
    doc.KeepLineNumbersOnly();
    for (uint32_t i = 0; i < doc.size(); ++i) {
      const bool record = std::find(records.begin(), records.end(), i) != records.end();
      EXPECT_EQ(doc.line_no(i), records_only && !record ? 0u : numbers[i]) << i;
    }
    EXPECT_EQ(doc.RecordOf("@F1@"), records[2]);
  }
}

TEST(ReadGedcom, VersionSevenUndoesOnlyALeadingEscape) {
  GedcomDocument doc;
  ASSERT_TRUE(ReadGedcom("0 HEAD\n1 GEDC\n2 VERS 7.0\n0 @N1@ SNOTE @@me and a@@b\n0 TRLR\n", &doc).ok());
  EXPECT_EQ(doc.major_version(), 7);
  EXPECT_EQ(doc.Text(doc.Records()[1]), "@me and a@@b");
}

TEST(ReadGedcom, DamagedLinesNameTheirLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"1 HEAD\n", "line 1: the file does not begin at level 0"},
      {"0 HEAD\n2 VERS 5.5\n", "line 2: level 2 follows level 0 (a level was skipped)"},
      {"0 HEAD\nNAME x\n", "line 2: no level number"},
      {"0 HEAD\n1\n", "line 2: no tag"},
      {"0 HEAD\n0 @I1 INDI\n", "line 2: malformed cross-reference identifier"},
      {"0 HEAD\n123 NAME\n", "line 2: level 123 is too deep"},
      {"0 HEAD\n1x NAME\n", "line 2: no blank after the level number"},
  };
  for (const Case& c : cases) {
    GedcomDocument doc;
    Status s = ReadGedcom(c.text, &doc);
    EXPECT_TRUE(s.IsInvalidArgument()) << c.text;
    EXPECT_EQ(s.message().rfind(c.error, 0), 0u) << s.message();
  }
}

TEST(ReadGedcom, AVeryLongLineIsRead) {
  GedcomDocument doc;
  const std::string note(100000, 'x');
  ASSERT_TRUE(ReadGedcom("0 HEAD\n0 @N1@ NOTE " + note + "\n0 TRLR\n", &doc).ok());
  EXPECT_EQ(doc.Text(doc.Records()[1]), note);
}

// Lines whose parts do not fit the packed form (a tag or identifier of more than 255 bytes, a value of 2^24
// bytes or more) are read whole, as are the lines around them.
TEST(ReadGedcom, LinesTooWideToPackAreReadWhole) {
  const std::string xref = "@" + std::string(300, 'X') + "@", tag = "_" + std::string(300, 'T');
  const std::string value(size_t{1} << 24, 'v');
  const std::string text = "0 HEAD\n0 " + xref + " " + tag + " head\n1 NOTE " + value + "\n2 CONC end\n1 " +
                           tag + "\n0 @I1@ INDI\n1 NAME A /B/\n0 TRLR\n";
  GedcomDocument doc;
  ASSERT_TRUE(ReadGedcom(text, &doc).ok());
  ASSERT_EQ(doc.size(), 8u);
  EXPECT_EQ(doc.line(1).xref, xref);
  EXPECT_EQ(doc.line(1).tag, tag);
  EXPECT_EQ(doc.line(1).value, "head");
  EXPECT_EQ(doc.line(1).end, 5u);
  EXPECT_EQ(doc.line(2).level, 1);
  EXPECT_EQ(doc.line(2).tag, "NOTE");
  EXPECT_EQ(doc.line(2).value.size(), value.size());
  EXPECT_EQ(doc.Text(2), value + "end");
  EXPECT_EQ(doc.line(3).level, 2);
  EXPECT_EQ(doc.line(4).tag, tag);
  EXPECT_EQ(doc.line(4).line_no, 5u);
  EXPECT_EQ(doc.RecordOf(xref), 1u);
  EXPECT_EQ(doc.line(doc.RecordOf("@I1@")).tag, "INDI");
  EXPECT_EQ(doc.line(6).value, "A /B/");
  EXPECT_EQ(doc.line(7).tag, "TRLR");
}

// Files of many megabytes are read in pieces; line numbers and substructures run on across them.
TEST(ReadGedcom, LargeFilesReadInPiecesKeepTheirLineNumbers) {
  std::string text = "0 HEAD\r\n";
  const int kLines = 400001;
  uint32_t physical = 1, line_of_300001 = 0;
  for (int i = 2; i <= kLines; ++i) {
    text += i % 1000 == 0 ? "0 @I" + std::to_string(i) + "@ INDI\r\n"
                          : "1 NOTE line " + std::to_string(i) + "\r\n";
    if (i == 300001) line_of_300001 = physical + 1;
    ++physical;
    if (i % 777 == 0) {
      text += "\r\n";  // blank lines count too
      ++physical;
    }
  }
  GedcomDocument doc;
  ASSERT_TRUE(ReadGedcom(text, &doc).ok());
  ASSERT_EQ(doc.size(), static_cast<size_t>(kLines));
  const uint32_t last = static_cast<uint32_t>(doc.size() - 1);
  EXPECT_EQ(doc.Text(last), "line 400001");
  EXPECT_EQ(doc.line(last).line_no, physical);
  const uint32_t rec = doc.RecordOf("@I200000@");
  ASSERT_NE(rec, 0u);
  EXPECT_EQ(doc.line(rec).end, rec + 1000);
  EXPECT_EQ(doc.Text(rec + 1), "line 200001");

  // A damaged line far into the file is named by its line number.
  Status s = ReadGedcom(text + "3 CONT too deep\r\n", &doc);
  EXPECT_EQ(s.message(),
            "line " + std::to_string(physical + 1) + ": level 3 follows level 1 (a level was skipped)");
  std::string bad_level = text;
  bad_level.insert(bad_level.find("1 NOTE line 300001\r"), "x NOTE\r\n");
  s = ReadGedcom(bad_level, &doc);
  EXPECT_EQ(s.message().rfind("line " + std::to_string(line_of_300001) + ": no level number", 0), 0u)
      << s.message();
}

// Every record is found by its identifier among many; a repeated identifier names its first record, also
// when that record is the file's first line; substructures' identifiers and unknown ones name none.
TEST(ReadGedcom, RecordsByIdentifier) {
  std::string text = "0 @F1@ FAM\n1 HUSB @I7@\n";
  for (int i = 1; i <= 5000; ++i)
    text += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME n" + std::to_string(i) + "\n";
  text += "0 @I7@ INDI\n0 @F1@ FAM\n0 @X@ SOUR\n1 @Y@ NOTE under a record\n0 TRLR\n";
  GedcomDocument doc;
  ASSERT_TRUE(ReadGedcom(text, &doc).ok());
  for (int i = 1; i <= 5000; ++i) {
    const uint32_t r = doc.RecordOf("@I" + std::to_string(i) + "@");
    ASSERT_EQ(r, static_cast<uint32_t>(2 * i)) << i;  // the first @I7@, not the second
  }
  EXPECT_EQ(doc.RecordOf("@F1@"), 0u);  // the first line: what RecordOf gives for none, as before
  EXPECT_EQ(doc.line(doc.RecordOf("@X@")).tag, "SOUR");
  EXPECT_EQ(doc.RecordOf("@Y@"), 0u);
  EXPECT_EQ(doc.RecordOf("@I5001@"), 0u);
  EXPECT_EQ(doc.RecordOf("@I1"), 0u);
}

TEST(IsPointer, TellsPointersFromEscapesAndTexts) {
  EXPECT_TRUE(IsPointer("@I1@"));
  EXPECT_TRUE(IsPointer("@VOID@"));
  EXPECT_FALSE(IsPointer("@@I1@"));
  EXPECT_FALSE(IsPointer("@#DJULIAN@"));
  EXPECT_FALSE(IsPointer("me@example.com"));
  EXPECT_FALSE(IsPointer("@a@b@"));
}

}  // namespace
}  // namespace wrenlow::gedcom
