#include "data/durable/file_names.h"

#include <gtest/gtest.h>

namespace wrenlow {
namespace {

TEST(FileNames, MatchWhateverTheirCaseAndKeepTheActualName) {
  EXPECT_EQ(FoldCase("INDIVIDUALS.Cdx"), "individuals.cdx");
  EXPECT_EQ(FoldCase("Zo\xCB.DBF"), "zo\xCB.dbf");  // only ASCII letters fold; a code page letter stays
  EXPECT_TRUE(SameFileName("Notes.FPT", "notes.fpt"));
  EXPECT_FALSE(SameFileName("notes.fpt", "notes.fpt.new"));

  // Listed in any order, the first name in byte order wins among names that differ only in case.
  const auto files = NamesByFoldedCase({"notes.fpt", "NOTES.DBF", "Notes.dbf", "other.txt"});
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files.at("notes.dbf"), "NOTES.DBF");
  EXPECT_EQ(files.at("notes.fpt"), "notes.fpt");
  EXPECT_EQ(files.at("other.txt"), "other.txt");
}

}  // namespace
}  // namespace wrenlow
