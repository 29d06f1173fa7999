// The wrenlow-tool program as a user runs it: exit codes, one-line errors, output on standard output.
// The program is run through the POSIX shell, and a second program is a forked process: not on Windows.
#ifndef _WIN32
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "data/durable/folder_lock.h"
#include "testing/temp_dir.h"
#include "tool/tool_runs_test.h"

namespace wrenlow::tool {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

using ::testing::HasSubstr;

// Counts newline characters, not pieces of text, so an expected 1 means the message is one line
// and also ends with its newline; "a" counts 0, "a\n" counts 1 and "a\nb\n" counts 2.
size_t Lines(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// Exit code 2 is for arguments that cannot be accepted, whatever the folder holds; commands that
// are well formed but fail at their work exit with 1, as the later tests expect.
TEST(Cli, UsageErrorsExitWithTwoAndOneLine) {
  TempDir dir;
  const char* cases[] = {
      "",
      "frobnicate",
      "generate",
      "generate tree",
      "generate tree --persons",
      "generate tree --persons many",
      "generate tree --persons 0",
      "generate tree --persons -5",
      "generate tree --persons 10 --seed x",
      "generate tree other --persons 10",
      "generate tree --persons 10 --colour red",
      "check a b",
      "check tree --fast",
      "dump",
      "dump a b c",
      "dump tree people",
      "dump individuals --everything",
      "export-gedcom",
      "export-gedcom a b c",
      "export-gedcom out.ged --version 6",
      "export-gedcom out.ged --version",
      "import-gedcom in.ged",
      "import-gedcom in.ged tree --root",
      "import-gedcom in.ged tree --depth 3",
  };
  for (const char* args : cases) {
    Outcome r = Tool(dir, args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_EQ(Lines(r.err), 1u) << args << ": " << r.err;
    EXPECT_THAT(r.err, ::testing::StartsWith("wrenlow-tool: ")) << args;
    EXPECT_EQ(r.out, "") << args;
  }
  // Several cases name tree as the folder to generate into, so this shows that the arguments are
  // refused before anything is created.
  EXPECT_FALSE(std::filesystem::exists(dir / "tree"));
}

TEST(Cli, GenerateCheckAndDump) {
  TempDir dir;
  Outcome g = Tool(dir, "generate tree --persons 120 --seed 7");
  ASSERT_EQ(g.code, 0) << g.err;
  EXPECT_THAT(g.out, HasSubstr("120 persons"));

  // The arguments are valid here, so the refusal to generate over existing tables exits with 1 and
  // not 2.
  Outcome again = Tool(dir, "generate tree --persons 5");
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(Lines(again.err), 1u) << again.err;
  EXPECT_THAT(again.err, HasSubstr("already holds tables"));

  Outcome c = Tool(dir, "check tree");
  EXPECT_EQ(c.code, 0) << c.out;
  EXPECT_THAT(c.out, ::testing::EndsWith("Sound.\n"));
  Outcome full = Tool(dir, "check --full tree");
  EXPECT_EQ(full.code, 0) << full.out;
  // On a sound tree --full must not change a byte of the report, and it is accepted ahead of the
  // folder name.
  EXPECT_EQ(full.out, c.out);

  // The table name is given in upper case here and in lower case below; DumpTable folds the case
  // before comparing.
  Outcome d = Tool(dir, "dump tree AHNENTAFEL");
  EXPECT_EQ(d.code, 0) << d.err;
  EXPECT_THAT(d.out, ::testing::StartsWith("ID_NUM,AHNEN\r\n1,1\r\n"));
  Outcome dd = Tool(dir, "dump tree famgroups --deleted");
  EXPECT_EQ(dd.code, 0) << dd.err;
  // A live record leaves the _DELETED column empty and a deleted one puts * there, so a row
  // starting with ",1," is a live record whose FAM_NUM is 1.
  EXPECT_THAT(dd.out, ::testing::StartsWith("_DELETED,FAM_NUM,ID_NUM\r\n,1,"));
}

TEST(Cli, CheckAndDumpSayWhyNotWhileAProgramHasTheTreeOpen) {
  TempDir dir;
  ASSERT_EQ(Tool(dir, "generate tree --persons 20").code, 0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t program = ::fork();
  if (program == 0) {
    // The lock is taken after the fork, so only the child holds it, and it lasts as long as the
    // child does.
    std::unique_ptr<FolderLock> lock;
    const char ok = FolderLock::Acquire(dir / "tree", FolderLock::Kind::kExclusive, &lock).ok() ? '1' : '0';
    (void)!::write(fds[1], &ok, 1);
    // The child must not return into the test body, or a second copy of the test run would go on
    // from here; it sleeps until the parent kills it.
    for (;;) ::pause();
  }
  char held = 0;
  // The read blocks until the child has tried for the lock, so the tool cannot run before the
  // outcome is known.
  ASSERT_EQ(::read(fds[0], &held, 1), 1);
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_EQ(held, '1');
  Outcome c = Tool(dir, "check tree");
  Outcome d = Tool(dir, "dump tree individuals");
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  EXPECT_EQ(c.code, 1);
  // check gives its refusal in the report on standard output, while dump uses standard error and
  // leaves standard output empty, so redirected CSV never holds an error text.
  EXPECT_THAT(c.out, HasSubstr("is already open in another Wrenlow program"));
  EXPECT_THAT(c.out, ::testing::Not(HasSubstr("Sound.")));
  EXPECT_EQ(d.code, 1);
  EXPECT_EQ(Lines(d.err), 1u) << d.err;
  EXPECT_THAT(d.err, HasSubstr("is already open in another Wrenlow program"));
  EXPECT_TRUE(d.out.empty());
  // With the program gone both work again.
  EXPECT_EQ(Tool(dir, "check tree").code, 0);
  EXPECT_EQ(Tool(dir, "dump tree individuals").code, 0);
}

TEST(Cli, TheCurrentFolderIsTheDefault) {
  TempDir dir;
  ASSERT_EQ(Tool(dir, "generate . --persons 30").code, 0);
  Outcome c = Tool(dir, "check");
  EXPECT_EQ(c.code, 0) << c.out;
  Outcome d = Tool(dir, "dump marriages");
  EXPECT_EQ(d.code, 0) << d.err;
  // Only the header row is compared, since the rows depend on the generated data.
  EXPECT_THAT(d.out, ::testing::StartsWith("G_NUM,B_NUM,M_ORDER,DOM,M_WHERE,M_NOTES\r\n"));
}

TEST(Cli, FoldersThatDoNotOpenFailWithOne) {
  TempDir dir;
  Outcome c = Tool(dir, "check missing-folder");
  EXPECT_EQ(c.code, 1);
  EXPECT_THAT(c.out, HasSubstr("fault"));
  Outcome d = Tool(dir, "dump missing-folder individuals");
  EXPECT_EQ(d.code, 1);
  EXPECT_EQ(Lines(d.err), 1u) << d.err;
  EXPECT_EQ(d.out, "");
  std::filesystem::create_directories(dir / "file-parent");
  // A plain file stands where the tree's folder would go, so generate cannot make a folder of that
  // name.
  WriteFileBytes(dir / "file-parent" / "f", "x");
  Outcome g = Tool(dir, "generate file-parent/f --persons 3");
  EXPECT_EQ(g.code, 1);
  EXPECT_EQ(Lines(g.err), 1u) << g.err;
}

TEST(Cli, GedcomOutAndIn) {
  TempDir dir;
  ASSERT_EQ(Tool(dir, "generate tree --persons 200").code, 0);
  Outcome e = Tool(dir, "export-gedcom tree out.ged --version 7.0");
  ASSERT_EQ(e.code, 0) << e.err;
  EXPECT_THAT(e.out, ::testing::StartsWith("out.ged: 200 persons, "));
  EXPECT_THAT(ReadFileBytes(dir / "out.ged"), ::testing::StartsWith("0 HEAD\n1 GEDC\n2 VERS 7.0\n"));
  Outcome i = Tool(dir, "import-gedcom out.ged copy");
  ASSERT_EQ(i.code, 0) << i.err;
  EXPECT_EQ(Lines(i.out), 1u) << i.out;
  EXPECT_THAT(i.out, HasSubstr("copy: 200 persons, "));
  // Everything the export wrote has to be understood by the import, so a structure added to one
  // side only shows up here.
  EXPECT_THAT(i.out, HasSubstr("0 structures skipped"));
  EXPECT_TRUE(std::filesystem::exists(dir / "copy" / "import-report.txt"));
  EXPECT_EQ(Tool(dir, "check copy").code, 0);
  // Never into a tree; a damaged file leaves no folder behind.
  Outcome again = Tool(dir, "import-gedcom out.ged copy");
  EXPECT_EQ(again.code, 1);
  EXPECT_THAT(again.err, HasSubstr("not empty"));
  WriteFileBytes(dir / "bad.ged", "0 HEAD\n2 GEDC\n");
  Outcome bad = Tool(dir, "import-gedcom bad.ged other");
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(Lines(bad.err), 1u);
  EXPECT_THAT(bad.err, HasSubstr("bad.ged: line 2: "));
  EXPECT_FALSE(std::filesystem::exists(dir / "other"));
  // The current folder is the default tree to export.
  ASSERT_EQ(Tool(dir, "export-gedcom tree/again.ged").code, 1);  // the test's folder holds no tree
}

TEST(Cli, DumpOfAnyTableFile) {
  TempDir dir;
  ASSERT_EQ(Tool(dir, "generate tree --persons 20").code, 0);
  Outcome d = Tool(dir, "dump tree/MARRIAGES.DBF");
  EXPECT_EQ(d.code, 0) << d.err;
  // Dumping by table name and by file must agree byte for byte; DumpTable and DumpDbfFile both end
  // in DumpRows.
  EXPECT_EQ(d.out, Tool(dir, "dump tree marriages").out);
  WriteFileBytes(dir / "junk.dbf", "not a table");
  Outcome j = Tool(dir, "dump junk.dbf");
  EXPECT_EQ(j.code, 1);
  EXPECT_EQ(Lines(j.err), 1u) << j.err;
  // The table is opened before the header row is built, so a file that is no table yields no
  // partial CSV.
  EXPECT_EQ(j.out, "");
}

}  // namespace
}  // namespace wrenlow::tool
#endif  // _WIN32
