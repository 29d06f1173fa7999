/*
 * Checks the writer's exact bytes for short values, and for long ones joins the lines again and
 * compares the result with the input. The last test also passes a whole small file through the
 * well-formedness check and the reader, so writer and reader must agree on how CONT and CONC nest.
 */
#include "gedcom/gedcom_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "gedcom/gedcom_reader.h"
#include "testing/gedcom_well_formed.h"

namespace wrenlow::gedcom {
namespace {

TEST(GedcomWriter, LineBreaksBecomeCont) {
  std::string out;
  GedcomWriter w(&out, 5);
  // CR LF counts as one break and a lone CR or LF as one each; the empty line gives a bare "2
  // CONT" with no blank after the tag.
  w.Line(1, "NOTE", "one\r\ntwo\rthree\n\nfive");
  EXPECT_EQ(out, "1 NOTE one\n2 CONT two\n2 CONT three\n2 CONT\n2 CONT five\n");
}

TEST(GedcomWriter, AtSignsAreEscapedAsEachVersionNeeds) {
  std::string v5, v7;
  GedcomWriter(&v5, 5).Line(1, "NOTE", "@me at a@b");
  GedcomWriter(&v7, 7).Line(1, "NOTE", "@me at a@b");
  EXPECT_EQ(v5, "1 NOTE @@me at a@@b\n");
  EXPECT_EQ(v7, "1 NOTE @@me at a@b\n");
}

TEST(GedcomWriter, CodePage1252Values) {
  std::string out;
  // 0xE9 keeps its number as U+00E9 and takes two bytes, while 0x80 goes through the table to
  // U+20AC and takes three.
  GedcomWriter(&out, 7).Line1252(1, "NAME", "Jos\xE9 \x80");
  EXPECT_EQ(out, "1 NAME Jos\xC3\xA9 \xE2\x82\xAC\n");
}

// Long 5.5.1 values go on in CONC lines, split where no blank is at either side, and read back whole.
TEST(GedcomWriter, LongValuesSplitSafely) {
  std::string text;
  // Blanks, two-byte characters and "@" recur every few bytes, so the cuts land near all three.
  // Escaped, the text is 953 bytes, which needs at least five lines.
  for (int i = 0; i < 60; ++i) text += "word" + std::to_string(i) + " \xC3\xA9t\xC3\xA9 @ ";
  text += "end";
  std::string out;
  GedcomWriter(&out, 5).Line(1, "NOTE", text);
  std::string back;
  size_t pos = 0;
  bool first = true;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    std::string line = out.substr(pos, end - pos);
    pos = end + 1;
    EXPECT_LE(line.size(), 255u);
    const std::string prefix = first ? "1 NOTE " : "2 CONC ";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    std::string value = line.substr(prefix.size());
    EXPECT_NE(value.front(), ' ');
    EXPECT_NE(value.back(), ' ');
    EXPECT_NE(static_cast<unsigned char>(value.front()) & 0xC0, 0x80u) << "split inside a character";
    back += value;
    first = false;
  }
  std::string unescaped;
  for (size_t i = 0; i < back.size(); ++i) {
    unescaped += back[i];
    // Skips the second "@" of each pair. This runs on the joined text, so it doesn't itself show a
    // pair split between lines.
    if (back[i] == '@') ++i;
  }
  EXPECT_EQ(unescaped, text);
  // 7.0 has no length limit.
  std::string v7;
  GedcomWriter(&v7, 7).Line(1, "NOTE", text);
  EXPECT_EQ(v7.find("CONC"), std::string::npos);
}

// A long line of a many-line text: its CONC lines are siblings of the CONT that begins it, at every level
// a text is written at, and the text reads back whole.
TEST(GedcomWriter, LongLinesAfterTheFirstContinueBesideTheirCont) {
  // 450 bytes make pieces of 200, 200 and 50: one CONT and two CONC lines.
  const std::string first = "Paragraph one", second(450, 'x'), third = "end";
  for (int level : {1, 2}) {
    std::string out = "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n0 @I1@ INDI\n";
    if (level == 2) out += "1 BIRT\n";
    GedcomWriter(&out, 5).Line(level, "NOTE", first + "\n" + second + "\n" + third);
    out += "0 TRLR\n";
    const std::string sub = std::to_string(level + 1);
    EXPECT_NE(out.find("\n" + sub + " CONT " + std::string(200, 'x') + "\n" + sub + " CONC " +
                       std::string(200, 'x') + "\n" + sub + " CONC " + std::string(50, 'x') + "\n" + sub +
                       " CONT end\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(testing::GedcomProblems(out), "");
    GedcomDocument doc;
    ASSERT_TRUE(ReadGedcom(out, &doc).ok());
    // Record 0 is HEAD, so record 1 is the INDI; at level 2 the note hangs under its BIRT instead.
    uint32_t note = doc.Child(doc.Records()[1], "NOTE");
    if (level == 2) note = doc.Child(doc.Child(doc.Records()[1], "BIRT"), "NOTE");
    ASSERT_NE(note, 0u);
    EXPECT_EQ(doc.Text(note), first + "\n" + second + "\n" + third);
  }
}

}  // namespace
}  // namespace wrenlow::gedcom
