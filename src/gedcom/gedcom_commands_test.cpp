// The GEDCOM commands' rules: the export written whole through the file system it is given, a stopped
// export or import leaving nothing behind, the folders an import refuses, and what the commands say.
#include "gedcom/gedcom_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/durable/fault_file_system.h"
#include "data/durable/file_system.h"
#include "testing/family_tree.h"
#include "testing/temp_dir.h"

namespace wrenlow::gedcom {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Sorted so that ElementsAre can name the files in a fixed order.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A small tree: a couple with a child, married, with a census return.
void Fill(testing::FamilyTree& tree) {
  const int64_t tom = tree.AddPerson("Tom", "Lark", "M");
  const int64_t ann = tree.AddPerson("Ann", "Wren", "F");
  tree.Marry(tom, ann, 1, "1850");
  tree.AddChild(tom, ann, "Kid", "M");
}

// A progress hook that records what it was told and answers false at its `stop_at`-th call (0: never).
struct Recorder {
  int stop_at = 0;
  std::vector<int> told;
  // The hook keeps a pointer to this Recorder, which must therefore outlive the export or import
  // that is given it.
  Progress Hook() {
    return [this](int done) {
      told.push_back(done);
      // The call under way is already in `told`. With stop_at 3, the sizes 1 and 2 answer true and
      // the size 3 answers false.
      return stop_at == 0 || static_cast<int>(told.size()) < stop_at;
    };
  }
};

TEST(GedcomExportCommand, ReportsProgressUpToTheWholeAndStopsLeavingNothingAtEveryStep) {
  testing::FamilyTree tree;
  Fill(tree);
  testing::TempDir out;
  const fs::path file = out / "larks.ged";

  // A full run first: the number of its progress calls tells the loop below how many places there
  // are to stop at.
  Recorder all;
  ExportOptions opt;
  opt.progress = all.Hook();
  ExportStats stats;
  ASSERT_TRUE(ExportGedcomFile(tree.db(), file, opt, &stats).ok());
  ASSERT_GE(all.told.size(), 3u);
  EXPECT_EQ(all.told.front(), 0);
  EXPECT_EQ(all.told.back(), 1000);
  EXPECT_TRUE(std::is_sorted(all.told.begin(), all.told.end()));
  const std::string whole = testing::ReadFileBytes(file);
  ASSERT_THAT(whole, HasSubstr("0 TRLR"));

  // An older file of that name stays as it was, whichever step the export is stopped at.
  testing::WriteFileBytes(file, "older file\n");
  // The last round stops at the call that reports 1000, so even then the new file must not yet
  // have taken the older one's place.
  for (int k = 1; k <= static_cast<int>(all.told.size()); ++k) {
    Recorder stopping;
    stopping.stop_at = k;
    opt.progress = stopping.Hook();
    const Status s = ExportGedcomFile(tree.db(), file, opt);
    EXPECT_TRUE(s.IsCancelled()) << k << ": " << s.ToString();
    // After a false answer the hook is not called again.
    EXPECT_EQ(static_cast<int>(stopping.told.size()), k);
    // One name in the folder means that the file written under a temporary name is gone as well.
    EXPECT_THAT(Names(out.path()), ElementsAre("larks.ged")) << k;
    EXPECT_EQ(testing::ReadFileBytes(file), "older file\n") << k;
  }
}

TEST(GedcomExportCommand, WritesThroughTheFileSystemItIsGivenAndAFailureLeavesNoFile) {
  testing::FamilyTree tree;
  Fill(tree);
  testing::TempDir out;
  FaultFileSystem faults(FileSystem::Default());
  ExportOptions opt;
  opt.files = &faults;
  ExportStats stats;
  ASSERT_TRUE(ExportGedcomFile(tree.db(), out / "a.ged", opt, &stats).ok());
  EXPECT_GE(faults.counts().writes, 1);
  // One rename for one file: the text is written under another name first and then moved to
  // "a.ged".
  EXPECT_EQ(faults.counts().renames, 1);
  // Fill names three persons; the fourth is not of its making.
  EXPECT_EQ(stats.persons, 4);
  EXPECT_EQ(stats.families, 1);

  // Counted from here on: the export of "a.ged" has already written, and the next export's first
  // write is the one that fails.
  faults.FailNthWrite(1, 10);
  const Status s = ExportGedcomFile(tree.db(), out / "b.ged", opt, &stats);
  ASSERT_FALSE(s.ok());
  EXPECT_THAT(Names(out.path()), ElementsAre("a.ged"));
  const Prompt p = ExportFailedPrompt(s, out / "b.ged");
  EXPECT_EQ(p.icon, PromptIcon::kStop);
  EXPECT_EQ(p.title, "Export GEDCOM");
  ASSERT_EQ(p.lines.size(), 3u);
  EXPECT_EQ(p.lines[0], "The family tree could not be exported to " + (out / "b.ged").string() + ".");
  // The second line passes on the Status message unchanged, so the user reads the actual cause.
  EXPECT_EQ(p.lines[1], s.message());
}

TEST(GedcomExportCommand, SaysHowManyPersonsAndFamiliesWentWhere) {
  ExportStats stats;
  // Large enough to show that the numbers are printed without separators for thousands.
  stats.persons = 100000;
  stats.families = 23945;
  const Prompt p = ExportDonePrompt(stats, "/home/ann/larks.ged");
  EXPECT_EQ(p.title, "Export GEDCOM");
  EXPECT_EQ(p.icon, PromptIcon::kInformation);
  EXPECT_EQ(p.buttons, PromptButtons::kOk);
  EXPECT_THAT(p.lines, ElementsAre("Exported 100000 persons and 23945 families to /home/ann/larks.ged."));
}

TEST(GedcomExportCommand, FileTypesVersionsAndNames) {
  EXPECT_EQ(ExportVersionFor(kExportFileTypes[0]), 5);
  EXPECT_EQ(ExportVersionFor(kExportFileTypes[1]), 7);
  // An empty file type, as when a dialog reports none, falls back to the default version.
  EXPECT_EQ(ExportVersionFor(""), 5);
  EXPECT_EQ(ExportFilePath("/home/ann/larks"), fs::path("/home/ann/larks.ged"));
  EXPECT_EQ(ExportFilePath("/home/ann/larks.ged"), fs::path("/home/ann/larks.ged"));
  // Another extension is kept as the user typed it, with no ".ged" added after it.
  EXPECT_EQ(ExportFilePath("/home/ann/larks.txt"), fs::path("/home/ann/larks.txt"));
  EXPECT_EQ(ProposedExportName("/home/ann/Larks"), "Larks.ged");
  // With a slash at the end, path::filename() is empty, so the folder's name has to be found
  // another way than for "/home/ann/Larks".
  EXPECT_EQ(ProposedExportName("/home/ann/Larks/"), "Larks.ged");
  EXPECT_EQ(ProposedExportName("/"), "family.ged");
}

// Gives each test a filled tree and its export, "larks.ged", in a work folder of its own. That
// file is therefore among the names found in work_, and a failed export in SetUp keeps the test
// body from running.
class GedcomImportCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    Fill(tree_);
    gedcom_ = work_ / "larks.ged";
    ASSERT_TRUE(ExportGedcomFile(tree_.db(), gedcom_, ExportOptions()).ok());
  }
  testing::FamilyTree tree_;
  testing::TempDir work_;
  fs::path gedcom_;
};

TEST_F(GedcomImportCommand, StoppedAtAnyStepLeavesTheFolderAsItWasAndNoWorkFolder) {
  Recorder all;
  ImportOptions opt;
  opt.progress = all.Hook();
  ImportReport report;
  ASSERT_TRUE(ImportGedcomFile(gedcom_, work_ / "whole", opt, &report).ok());
  ASSERT_GE(all.told.size(), 4u);
  EXPECT_EQ(all.told.front(), 0);
  EXPECT_EQ(all.told.back(), 1000);
  EXPECT_TRUE(std::is_sorted(all.told.begin(), all.told.end()));
  // Removed so that the listings in the loop show only what the stopped imports leave.
  fs::remove_all(work_ / "whole");

  fs::create_directory(work_ / "empty");
  for (int k = 1; k <= static_cast<int>(all.told.size()); ++k) {
    // One listing checks both targets: "absent" must not have been made, "empty" must still be
    // there, and no work folder may stand beside them.
    for (const char* target : {"absent", "empty"}) {
      Recorder stopping;
      stopping.stop_at = k;
      opt.progress = stopping.Hook();
      ImportReport r;
      const Status s = ImportGedcomFile(gedcom_, work_ / target, opt, &r);
      EXPECT_TRUE(s.IsCancelled()) << k << " " << target << ": " << s.ToString();
      EXPECT_THAT(Names(work_.path()), ElementsAre("empty", "larks.ged")) << k << " " << target;
      EXPECT_TRUE(fs::is_empty(work_ / "empty"));
    }
  }
}

TEST_F(GedcomImportCommand, RefusesAFolderHoldingATreeOrOtherFilesAndTakesANewOrEmptyOne) {
  FileSystem* files = FileSystem::Default();
  EXPECT_FALSE(ImportFolderRefusal(files, work_ / "new"));
  fs::create_directory(work_ / "empty");
  EXPECT_FALSE(ImportFolderRefusal(files, work_ / "empty"));

  const std::optional<Prompt> tree = ImportFolderRefusal(files, tree_.folder());
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->icon, PromptIcon::kStop);
  EXPECT_EQ(tree->title, "Import GEDCOM");
  EXPECT_EQ(tree->lines.at(0), tree_.folder().string() + " already holds a family tree.");
  // Even one table file of a tree, in any case, counts as a tree.
  fs::create_directory(work_ / "part");
  // The content "x" is no valid table, so the refusal goes by the file's name alone.
  testing::WriteFileBytes(work_ / "part" / "NOTES.DBF", "x");
  EXPECT_THAT(ImportFolderRefusal(files, work_ / "part")->lines.at(0),
              HasSubstr("already holds a family tree"));

  // By now work_ holds "empty", "part" and "larks.ged". The table inside "part" is one level down
  // and does not make work_ a tree, so the answer is the milder one.
  const std::optional<Prompt> other = ImportFolderRefusal(files, work_.path());
  ASSERT_TRUE(other);
  EXPECT_EQ(other->lines.at(0), work_.path().string() + " is not empty.");
  EXPECT_THAT(ImportFolderRefusal(files, gedcom_)->lines.at(0), HasSubstr("is a file, not a folder"));

  // The import's own rule agrees: the tree is never written over.
  ImportReport report;
  // Called directly, without asking ImportFolderRefusal first, as the import must protect a tree
  // by itself.
  EXPECT_FALSE(ImportGedcomFile(gedcom_, tree_.folder(), ImportOptions(), &report).ok());
}

TEST_F(GedcomImportCommand, TheReportWindowTextStartsWithTheSummaryAndNamesTheReportFile) {
  ImportReport report;
  const fs::path folder = work_ / "new";
  ASSERT_TRUE(ImportGedcomFile(gedcom_, folder, ImportOptions(), &report).ok());
  const std::string text = ImportReportWindowText(report, folder);
  EXPECT_EQ(text.substr(0, report.Summary().size()), report.Summary());
  EXPECT_THAT(text, HasSubstr((folder / "import-report.txt").string()));
  EXPECT_TRUE(fs::exists(folder / "import-report.txt"));

  // Set by hand to have a known line; the line breaks on both sides show that it stands on a line
  // of its own, even as the last one.
  report.changes = {"line 12: INDI @I3@: OCCU skipped"};
  EXPECT_THAT(ImportReportWindowText(report, folder), HasSubstr("\nline 12: INDI @I3@: OCCU skipped\n"));

  const Prompt open = OpenImportedTreePrompt(folder);
  EXPECT_EQ(open.buttons, PromptButtons::kYesNo);
  EXPECT_EQ(open.default_answer, Answer::kYes);
  EXPECT_EQ(open.icon, PromptIcon::kQuestion);
  EXPECT_EQ(open.lines.at(0), "Open the new family tree in " + folder.string() + " now?");
}

}  // namespace
}  // namespace wrenlow::gedcom
