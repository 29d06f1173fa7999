#include "shell/print_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

TEST(PrintFileName, KeepsTheTitlesCharactersAndReplacesOnlyWhatNoFileNameHolds) {
  struct Case {
    std::string title, name;
  };
  const Case cases[] = {
      {"Family Sheet 2", "Family Sheet 2.pdf"},
      {"Pedigree of Ingrid María Williams", "Pedigree of Ingrid María Williams.pdf"},
      {"Pedigree of Renée Müller €", "Pedigree of Renée Müller €.pdf"},
      {"Pedigree of O'Brien (Jr.), Smith & Sons", "Pedigree of O'Brien (Jr.), Smith & Sons.pdf"},
      {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j.pdf"},
      {"tab\there\r\nend\x7F", "tab_here__end_.pdf"},
      {"../a/b:c", "_a_b_c.pdf"},
      {" .History 2. ", "History 2.pdf"},
      {"", "Report.pdf"},
      {" . ", "Report.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintFileName(c.title), c.name) << c.title;
}

// The name is one the file system takes as it is: the file is listed under the user's characters.
TEST(PrintFileName, IsAFileNameOfThisSystemInUtf8) {
  testing::TempDir dir;
  const std::string name = PrintFileName("Pedigree of María: <1> €");
  std::ofstream(dir.path() / Utf8Path(name)) << "x";
  std::vector<std::string> listed;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    listed.push_back(PathUtf8(e.path().filename()));
  EXPECT_EQ(listed, std::vector<std::string>{"Pedigree of María_ _1_ €.pdf"});
}

}  // namespace
}  // namespace wrenlow
