/*
 * Exercises BoxReader::Take: conversion and blank cutting, which of several failures is reported,
 * and how width is measured. Each table case gets a fresh reader, because a failure stays with its
 * reader.
 */
#include "editor/box_text.h"

#include <gtest/gtest.h>

namespace wrenlow::editor {
namespace {

TEST(BoxReaderTest, ConvertsAndCutsBlanks) {
  struct Case {
    std::string utf8;
    bool trim;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"  Anne  ", true, "Anne"},
      {"  Anne  ", false, "  Anne  "},
      {"   ", true, ""},
      {"Zoë Ærø €5", true,
       "Zo\xEB \xC6r\xF8 \x80"
       "5"},
      {"\tTab\t", true, "\tTab\t"},  // only blanks are cut
  };
  for (const Case& c : cases) {
    BoxReader r;
    EXPECT_EQ(r.Take("First Name", c.utf8, 0, c.trim), c.want) << c.utf8;
    EXPECT_TRUE(r.ok());
  }
}

TEST(BoxReaderTest, FirstRefusedBoxIsReported) {
  BoxReader r;
  EXPECT_EQ(r.Take("Title", "Dr."), "Dr.");
  // Both names hold a character outside code page 1252; the checks below expect the message for
  // First Name, the earlier one.
  r.Take("First Name", "Ānna");
  r.Take("Last Name", "Łęcka");
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.status().IsInvalidArgument());
  EXPECT_EQ(r.refusal().title, "Cannot Save");
  EXPECT_EQ(r.refusal().icon, PromptIcon::kStop);
  EXPECT_EQ(r.refusal().buttons, PromptButtons::kOk);
  EXPECT_EQ(r.refusal().lines,
            (std::vector<std::string>{"The First Name box holds \"Ā\", a character that cannot be stored.",
                                      "Nothing was saved."}));
}

TEST(BoxReaderTest, WidthCountsCodePageBytesAfterCutting) {
  BoxReader r;
  // With its four spaces the text would be 7 bytes and exceed the limit of 4, so this passes only
  // if blanks are cut before measuring.
  EXPECT_EQ(r.Take("Sr. / Jr. / III / IV", "  Jür  ", 4), "J\xFCr");  // 3 bytes in code page 1252
  EXPECT_TRUE(r.ok());
  // Six characters against a limit of 4.
  r.Take("Sr. / Jr. / III / IV", "Junior", 4);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.refusal().lines[0], "The Sr. / Jr. / III / IV box holds more than 4 characters.");
}

}  // namespace
}  // namespace wrenlow::editor
