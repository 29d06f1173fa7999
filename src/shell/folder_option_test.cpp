/*
 * Checks the option parsing with a table of argument lists, and the entering of a folder on the
 * real file system. The second test changes the current folder of the process, so it saves the old
 * one and puts it back at the end.
 */
#include "shell/folder_option.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace wrenlow {
namespace {

TEST(ChooseDataFolder, OptionForms) {
  struct Case {
    std::vector<std::string> args;
    std::string folder, error;
  };
  // Each row gives the arguments, the expected folder and the expected error. "a~b" shows that
  // only a leading tilde is expanded.
  const Case cases[] = {
      {{}, "", ""},
      {{"--folder", "/data/tree"}, "/data/tree", ""},
      {{"--folder=/data/tree"}, "/data/tree", ""},
      {{"--folder", "~/Wrenlow"}, "/home/ann/Wrenlow", ""},
      {{"--folder", "~"}, "/home/ann", ""},
      {{"--folder", "a~b"}, "a~b", ""},
      {{"--folder", "one", "--folder", "two"}, "two", ""},
      {{"--other", "x"}, "", ""},
      {{"--folder"}, "", "--folder needs a folder"},
      {{"--folder="}, "", "--folder needs a folder"},
      {{"--folder", ""}, "", "--folder needs a folder"},
  };
  for (const Case& c : cases) {
    FolderChoice got = ChooseDataFolder(c.args, "/home/ann");
    EXPECT_EQ(got.folder.string(), c.folder);
    EXPECT_EQ(got.error, c.error);
  }
}

TEST(EnterDataFolder, MakesTheFolderAndWorksThere) {
  const std::filesystem::path before = std::filesystem::current_path();
  // The process id keeps test runs going on at the same time out of each other's folders.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("wrenlow-folder-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  ASSERT_TRUE(EnterDataFolder(root / "a" / "b").ok());
  EXPECT_EQ(std::filesystem::current_path(), root / "a" / "b");
  // The temporary stream is closed at the end of this statement, so the file exists before the
  // next call looks at it.
  std::ofstream(root / "file") << "x";
  Status s = EnterDataFolder(root / "file");
  EXPECT_TRUE(s.IsIOError());
  EXPECT_NE(s.message().find("not a folder"), std::string::npos);
  // The refused call must leave the current folder where the first call put it.
  EXPECT_EQ(std::filesystem::current_path(), root / "a" / "b");
  // Leaves the tree before deleting it, as some systems refuse to remove a current folder.
  std::filesystem::current_path(before);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace wrenlow
