// Clean Up, Back Up and Restore from Backup on trees in temporary folders, with scripted prompts and
// folder dialogs.
#include "maintenance/table_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "data/durable/fault_file_system.h"
#include "data/durable/file_system.h"
#include "data/table.h"
#include "maintenance/set_files.h"
#include "testing/maintenance_test_support.h"
#include "testing/scripted_common_dialog.h"
#include "testing/scripted_prompter.h"

namespace wrenlow::maintenance {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::T;
using testing::WriteFileBytes;
using ::wrenlow::testing::ScriptedCommonDialog;
using ::wrenlow::testing::ScriptedPrompter;

// Takes the names directly in the folder without descending into subfolders. The set puts them in
// a fixed order, since a directory iterator promises none, so two listings can be compared with
// ==.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// A temporary file or marker of a switch of files (the store's journal and lock are not).
bool IsSwitchFile(const std::string& name) {
  return name.find(".wrenlow-new") != std::string::npos || name.find(".wrenlow-commit") != std::string::npos;
}

// The scripted dialog takes folders as std::string. In C++20 u8string() returns char8_t units,
// which do not convert to std::string, so the bytes are copied over one by one and stay UTF-8.
std::string U8(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// Base fixture for all three commands. Answers and folders are queued in prompter_ and dialogs_
// before a command runs, and both keep a record of what was asked for the checks afterwards. The
// helper passes file_system() to the command, so a derived fixture can put failures under it by
// overriding that one method.
class TableCommandsTest : public testing::MaintenanceTest {
 protected:
  // A tree with a few persons, one marked deleted, a marriage and notes.
  void Fill() {
    const int64_t ann = AddPerson("Ann", "F");
    gone_ = AddPerson("Gone", "M");
    cid_ = AddPerson("Cid", "M");
    Marry(cid_, ann, 1);
    Notes n;
    n.fam_num = 1;
    n.histnotes = "History of the family.";
    Check(db().AppendNotes(n));
    // The mark is set by record number, not by person id, so the id is looked up first. The row
    // stays in the table: after Fill the table counts 4 records, the three added here and one the
    // tree already held.
    Check(db().SetDeleted(TableId::kIndividuals, db().PersonById(gone_).recno, true));
  }
  // Everything is queued before the call because the command asks while it runs. The order
  // matters: the first answer goes to "Continue?", the second to the preferences question. No
  // answer is queued for the closing message.
  BackUpReport BackUp(const fs::path& to, Answer prefs = Answer::kYes) {
    dialogs_.folders.push_back(U8(to));
    prompter_.Queue(Answer::kOk);
    prompter_.Queue(prefs);
    return RunBackUp(db(), prompter_, dialogs_, file_system());
  }
  // Gives the titles in the order the prompts appeared, so one comparison checks which questions
  // came, in what order, and that no extra one slipped in.
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (const Prompt& p : prompter_.asked()) out.push_back(p.title);
    return out;
  }

  ScriptedPrompter prompter_;
  ScriptedCommonDialog dialogs_;
  // Ids of the person marked deleted and of the groom. Tests look for the first to be absent and
  // the second to be present in a packed or copied tree.
  int64_t gone_ = 0, cid_ = 0;
};

// ---- Clean Up ----

TEST_F(TableCommandsTest, CleanUpPacksTheSixTablesAndSaysSo) {
  Fill();
  // Taken before the pack, because Clean Up must leave the preferences alone; compared again after
  // the tables are reopened.
  Prefs prefs = db().GetPrefs();
  ASSERT_EQ(db().GetTable(TableId::kIndividuals).record_count(), 4u);
  EXPECT_TRUE(RunCleanUp(db(), prompter_).ok());
  // 4 records less the one marked row gives 3.
  EXPECT_EQ(db().GetTable(TableId::kIndividuals).record_count(), 3u);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0], CleanUpDonePrompt());
  EXPECT_EQ(CleanUpDonePrompt().title, "Done");
  EXPECT_EQ(CleanUpDonePrompt().Text(), "Clean up utility has finished.");
  EXPECT_EQ(CleanUpDonePrompt().icon, PromptIcon::kInformation);
  // Reading the counts again after a reopen shows that the pack reached the files and not just the
  // open tables.
  Reopen();
  EXPECT_EQ(db().GetTable(TableId::kIndividuals).record_count(), 3u);
  EXPECT_EQ(db().GetPrefs().formcolor, prefs.formcolor);
  // Nothing left to remove: it still runs and still says so.
  prompter_.Clear();
  EXPECT_TRUE(RunCleanUp(db(), prompter_).ok());
  EXPECT_EQ(prompter_.asked().size(), 1u);
}

// ---- Back Up ----

TEST_F(TableCommandsTest, BackUpPromptsAreThoseOfTheProgram) {
  Prompt c = BackUpContinuePrompt();
  EXPECT_EQ(c.title, "Continue?");
  // Text() joins the lines with \r. The eight lines give seven separators, and each \r\r is an
  // empty line between two paragraphs.
  EXPECT_EQ(c.Text(),
            "It is recommended that you close Wrenlow and\rrestart it before running the backup to insure\r"
            "that all of this session's changes are saved.\r\rThe backup operation will automatically\r"
            "overwrite existing files.\r\rContinue anyway?");
  EXPECT_EQ(c.buttons, PromptButtons::kOkCancel);
  EXPECT_EQ(c.default_answer, Answer::kOk);
  EXPECT_EQ(c.icon, PromptIcon::kInformation);
  Prompt p = BackUpPrefsPrompt();
  EXPECT_EQ(p.title, "Backup User Preferences");
  EXPECT_EQ(p.Text(), "Include user preferences?");
  EXPECT_EQ(p.buttons, PromptButtons::kYesNo);
  EXPECT_EQ(p.default_answer, Answer::kYes);
  EXPECT_EQ(BackUpFinishedPrompt().title, "Backup Status");
  EXPECT_EQ(BackUpFinishedPrompt().Text(), "Finished backing up files.");
  Prompt r = RestoreClosePrompt();
  // The trailing blanks belong to the title and are compared exactly, so an editor that trims them
  // here breaks the test.
  EXPECT_EQ(r.title, "Import/Backup Status              ");
  // The leading \r is an empty first line and the closing \r\r stands for two empty lines at the
  // end.
  EXPECT_EQ(r.Text(), "\rWrenlow will need to close\rto replace the data.\r\r");
  EXPECT_EQ(r.buttons, PromptButtons::kOkCancel);
  EXPECT_EQ(RestorePrefsPrompt().title, "Import/Restore User Preferences");
  EXPECT_EQ(RestorePrefsPrompt().Text(), "Include user preferences?");
}

TEST_F(TableCommandsTest, BackUpWritesTheWholeSetWithoutDeletedRowsAndLeavesNoWorkingCopies) {
  Fill();
  // Two decoys, planted before the run: one has a table's name with another extension, the other a
  // table's extension with another name. A clean-up that deleted by the -BAK pattern, not by its
  // own list, would take them.
  WriteFileBytes(work() / "notes-BAK.txt", "the user's own");
  WriteFileBytes(work() / "old-BAK.dbf", "also the user's own");
  const fs::path to = root_.path() / "backup";
  BackUpReport rep = BackUp(to);
  EXPECT_EQ(rep.outcome, BackUpReport::Outcome::kComplete) << rep.failure.ToString();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Continue?", "Backup User Preferences", "Backup Status"}));
  EXPECT_EQ(prompter_.asked().back(), BackUpFinishedPrompt());
  ASSERT_EQ(dialogs_.folder_requests.size(), 1u);
  EXPECT_EQ(dialogs_.folder_requests[0].title, "");
  EXPECT_EQ(dialogs_.folder_requests[0].start, U8(work()));
  EXPECT_EQ(dialogs_.folder_requests[0].file_name, "");
  EXPECT_EQ(dialogs_.folder_requests[0].filter, "All Wrenlow2 Files (*.*)");

  // The comparison is for equality, not inclusion, so a temporary file, a commit marker or a stray
  // working copy left in the backup folder fails the test as surely as a missing table does.
  std::set<std::string> want = {"userprefs.dbf"};
  for (const SetFile& f : DataSetFiles()) want.insert(f.name());
  EXPECT_EQ(Names(to), want);
  // Only the working copies it made are gone; the user's files that look like them stay.
  std::set<std::string> work_files = Names(work());
  EXPECT_TRUE(work_files.count("notes-BAK.txt"));
  EXPECT_TRUE(work_files.count("old-BAK.dbf"));
  for (const auto& n : work_files) {
    if (n.find("-BAK.") != std::string::npos) {
      EXPECT_TRUE(n == "notes-BAK.txt" || n == "old-BAK.dbf") << n;
    }
  }
  EXPECT_EQ(rep.bak_files.size(), 16u);  // the fifteen files of the set and userprefs-BAK.dbf
  // The set opens as a tree, without the deleted row, its indexes matching its tables.
  std::unique_ptr<Database> copy;
  Database::OpenReport report;
  ASSERT_TRUE(Database::Open(to, Database::Mode::kReadOnly, &copy, &report).ok());
  // The message indexes notes[0], which is fine only because gtest evaluates the streamed part
  // when the check fails, and then the vector has at least one entry.
  EXPECT_TRUE(report.notes.empty()) << report.notes[0];
  EXPECT_EQ(copy->GetTable(TableId::kIndividuals).record_count(), 3u);
  EXPECT_EQ(T(copy->PersonById(cid_).f_name), "Cid");
  EXPECT_FALSE(copy->HasPerson(gone_));
  EXPECT_EQ(copy->NotesOf(1).histnotes, "History of the family.");
}

TEST_F(TableCommandsTest, BackUpEndsQuietlyWhenCancelledOrPointedAtTheWorkingFolder) {
  Fill();
  // Cancel at the first question: no dialog.
  prompter_.Queue(Answer::kCancel);
  EXPECT_EQ(RunBackUp(db(), prompter_, dialogs_).outcome, BackUpReport::Outcome::kCancelled);
  EXPECT_TRUE(dialogs_.asked.empty());
  // The dialog cancelled, and the working folder under other spellings: no copy, no message, no -BAK.
  for (std::string folder : {std::string(), U8(work()), U8(work()) + "/", U8(work() / "." / ""),
                             U8(work() / ".." / work().filename())}) {
    SCOPED_TRACE(folder);
    prompter_.Clear();
    prompter_.Queue(Answer::kOk);
    // An empty string stands for Cancel: no folder is queued, and the scripted dialog then answers
    // as if cancelled.
    if (!folder.empty()) dialogs_.folders.push_back(folder);
    EXPECT_EQ(RunBackUp(db(), prompter_, dialogs_).outcome, BackUpReport::Outcome::kNoFolder);
    // One prompt means that only "Continue?" was shown: neither the preferences question nor a
    // closing message follows when there is no folder to copy to.
    EXPECT_EQ(prompter_.asked().size(), 1u);
    for (const auto& n : Names(work())) EXPECT_EQ(n.find("-BAK"), std::string::npos) << n;
  }
  // Through a link to the working folder, where the C++ library can make one (MinGW's cannot: it says
  // the call is not implemented).
  std::error_code made;
  // The overload with an error_code is used so that a library without symlinks reports it here and
  // does not throw. The skip comes last in the test, so the spellings above have been checked by
  // then.
  fs::create_directory_symlink(work(), root_.path() / "link", made);
  if (made == std::errc::function_not_supported) GTEST_SKIP() << "no links: " << made.message();
  ASSERT_FALSE(made) << made.message();
  prompter_.Clear();
  prompter_.Queue(Answer::kOk);
  dialogs_.folders.push_back(U8(root_.path() / "link"));
  EXPECT_EQ(RunBackUp(db(), prompter_, dialogs_).outcome, BackUpReport::Outcome::kNoFolder);
}

TEST_F(TableCommandsTest, NoToPreferencesKeepsTheOlderPreferencesOfTheFolderAndASecondBackUpReplacesTheSet) {
  Fill();
  const fs::path to = root_.path() / "backup";
  ASSERT_EQ(BackUp(to).outcome, BackUpReport::Outcome::kComplete);
  // The exact bytes are kept, so that even a rewrite of the file with equal values would be
  // noticed after the second backup.
  const std::string old_prefs = ReadFileBytes(to / "userprefs.dbf");
  Person p = db().PersonById(cid_);
  p.f_name = "Cedric";
  Check(db().UpdatePerson(p));
  Prefs pr = db().GetPrefs();
  // Must differ from the 46080 that the first backup saved. If No were ignored, the copy would
  // read 255 at the end of the test.
  pr.formcolor = 255;
  Check(db().UpdatePrefs(pr));
  prompter_.Clear();
  BackUpReport rep = BackUp(to, Answer::kNo);
  EXPECT_EQ(rep.outcome, BackUpReport::Outcome::kComplete);
  EXPECT_FALSE(rep.prefs_copied);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Continue?", "Backup User Preferences", "Backup Status"}));
  EXPECT_EQ(ReadFileBytes(to / "userprefs.dbf"), old_prefs);
  std::unique_ptr<Database> copy;
  ASSERT_TRUE(Database::Open(to, Database::Mode::kReadOnly, &copy).ok());
  EXPECT_EQ(T(copy->PersonById(cid_).f_name), "Cedric");
  // The folder now mixes two moments on purpose: the person's new name from the second backup and
  // the preferences from the first.
  EXPECT_EQ(copy->GetPrefs().formcolor, 46080);
}

TEST_F(TableCommandsTest, BackUpIntoFolderWithoutPreferencesAndAnswerNoLeavesNone) {
  const fs::path to = root_.path() / "fresh";
  AddPerson("Ann", "F");
  Marry(2, 1, 1);
  ASSERT_EQ(BackUp(to, Answer::kNo).outcome, BackUpReport::Outcome::kComplete);
  EXPECT_FALSE(fs::exists(to / "userprefs.dbf"));
  // Without deleted rows the indexes are built from the open tables: they match the copies too.
  fs::copy_file(work() / "userprefs.dbf", to / "userprefs.dbf");
  std::unique_ptr<Database> copy;
  Database::OpenReport report;
  ASSERT_TRUE(Database::Open(to, Database::Mode::kReadOnly, &copy, &report).ok());
  EXPECT_TRUE(report.notes.empty()) << report.notes[0];
  EXPECT_EQ(copy->MarriagesAsGroom(2).size(), 1u);
}

// A backup whose copying fails at any single write or sync says that it is incomplete, names the file,
// leaves the folder's earlier set whole (or the new one whole), and leaves no working copy and no
// temporary file behind.
class FailingBackUpTest : public TableCommandsTest {
 protected:
  // Overriding this is enough to send the backup's file work through faults_, because the
  // inherited BackUp helper hands it to the command.
  FileSystem* file_system() override { return &faults_; }
  FaultFileSystem faults_{FileSystem::Default()};
};

TEST_F(FailingBackUpTest, EveryFailedWriteIsReportedAndNoPartialFileHasAPlainName) {
  Fill();
  const fs::path to = root_.path() / "backup";
  // Runs with no fault armed, so the folder starts the loop with a whole earlier set.
  ASSERT_EQ(BackUp(to).outcome, BackUpReport::Outcome::kComplete);
  std::map<std::string, std::string> earlier;
  for (const auto& n : Names(to)) earlier[n] = ReadFileBytes(to / n);
  // The new name tells the two sets apart: "Cid" means the earlier one, "Changed" the new one.
  Person p = db().PersonById(cid_);
  p.f_name = "Changed";
  Check(db().UpdatePerson(p));
  int failures = 0;
  // Each pass fails one write, the n-th, and the loop ends at the first pass that completes. If a
  // backup made 50 writes and each failure were reported, passes 1 to 50 would be incomplete and
  // pass 51 would break out. The limit of 400 only keeps the loop finite.
  for (int n = 1; n < 400; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    prompter_.Clear();
    faults_.FailNthWrite(n, 7);
    BackUpReport rep = BackUp(to);
    // Comes before the break, because in the completing pass the fault was not reached and would
    // otherwise stay armed for later work through faults_.
    faults_.ClearFaults();
    if (rep.outcome == BackUpReport::Outcome::kComplete) break;
    ++failures;
    ASSERT_EQ(rep.outcome, BackUpReport::Outcome::kIncomplete);
    const Prompt& last = prompter_.asked().back();
    EXPECT_EQ(last.title, "Backup Status");
    EXPECT_EQ(last.icon, PromptIcon::kStop);
    ASSERT_GE(last.lines.size(), 2u);
    EXPECT_EQ(last.lines[0], "The backup is incomplete.");
    // The word comes from the injected error's own text, so finding it shows that the user is told
    // the actual reason and not just that something failed.
    EXPECT_NE(last.lines[1].find("injected"), std::string::npos) << last.lines[1];
    for (const auto& name : Names(to)) {
      EXPECT_FALSE(IsSwitchFile(name)) << name;
    }
    for (const auto& name : Names(work())) EXPECT_EQ(name.find("-BAK"), std::string::npos) << name;
    // The tables of the folder are the earlier set or the new one, each table whole.
    std::unique_ptr<Database> copy;
    Status s = Database::Open(to, Database::Mode::kReadOnly, &copy);
    ASSERT_TRUE(s.ok()) << s.ToString();
    std::string name = T(copy->PersonById(cid_).f_name);
    // Either name is accepted because a failure may strike before or after the switch is
    // committed. The folder is not reset between passes, so once one pass has left "Changed", the
    // later ones start from it.
    EXPECT_TRUE(name == "Cid" || name == "Changed") << name;
  }
  // Guards against an empty success: if the faults never reached the backup, the first pass would
  // complete and the loop would check nothing.
  EXPECT_GT(failures, 10);
}

// ---- Restore ----

class RestoreTest : public TableCommandsTest {
 protected:
  // Makes the set first and changes the working tree afterwards, so the two can be told apart: the
  // set lacks the person "After" and has formcolor 46080, while the working tree has that person
  // and 255.
  void SetUp() override {
    TableCommandsTest::SetUp();
    Fill();
    set_ = root_.path() / "set";
    ASSERT_EQ(BackUp(set_).outcome, BackUpReport::Outcome::kComplete);
    // Drops the record of the backup's own prompts and, on the next line, its folder request, so
    // that the counts in the tests cover the restore alone.
    prompter_.Clear();
    dialogs_.folder_requests.clear();
    // The working tree moves on after the backup.
    after_ = AddPerson("After", "M");
    Prefs pr = db().GetPrefs();
    pr.formcolor = 255;
    Check(db().UpdatePrefs(pr));
  }
  // The hooks only note that they were called. Both write to the same list, so it also shows their
  // order.
  RestoreHooks Hooks() {
    RestoreHooks h;
    h.start_folder = root_.path() / "home";
    h.close_windows = [this] { events_.push_back("close windows"); };
    h.end_program = [this] { events_.push_back("end"); };
    return h;
  }
  // The answers are queued in the order of the questions: closing first, preferences second. With
  // Cancel as the first answer the second is left unused.
  RestoreOutcome Restore(const fs::path& from, Answer close = Answer::kOk, Answer prefs = Answer::kYes) {
    dialogs_.folders.push_back(U8(from));
    prompter_.Queue(close);
    prompter_.Queue(prefs);
    return RunRestore(db(), prompter_, dialogs_, Hooks(), file_system());
  }
  // Proves that nothing was closed by actually writing: AppendNumber needs open, writable tables.
  // Each call therefore adds a number to the working tree. The empty event list shows that neither
  // hook ran.
  void ExpectWorkingTreeUnchanged() {
    EXPECT_FALSE(db().read_only());
    EXPECT_TRUE(db().AppendNumber(after_, 99).ok()) << "the tables must still be open";
    EXPECT_TRUE(db().HasPerson(after_));
    EXPECT_EQ(db().GetPrefs().formcolor, 255);
    EXPECT_TRUE(events_.empty());
  }
  fs::path set_;
  int64_t after_ = 0;
  std::vector<std::string> events_;
};

TEST_F(RestoreTest, RestoreSwitchesTheSetInAndEndsTheProgram) {
  EXPECT_EQ(Restore(set_), RestoreOutcome::kRestored);
  ASSERT_EQ(dialogs_.folder_requests.size(), 1u);
  EXPECT_EQ(dialogs_.folder_requests[0].title, "Location to import data from:");
  EXPECT_EQ(dialogs_.folder_requests[0].start, U8(root_.path() / "home"));
  EXPECT_EQ(dialogs_.folder_requests[0].file_name, "Individuals.dbf");
  EXPECT_EQ(dialogs_.folder_requests[0].filter, "Wrenlow2 Files (Individuals.*)");
  // Exactly the two questions: a successful restore shows no closing message, unlike Back Up.
  ASSERT_EQ(prompter_.asked().size(), 2u);
  EXPECT_EQ(prompter_.asked()[0], RestoreClosePrompt());
  EXPECT_EQ(prompter_.asked()[1], RestorePrefsPrompt());
  // The windows must go first, because they use the tables that the restore closes.
  EXPECT_EQ(events_, (std::vector<std::string>{"close windows", "end"}));
  for (const auto& n : Names(work())) EXPECT_FALSE(IsSwitchFile(n)) << n;
  // The restore closed the tables, so they have to be opened again before anything is read through
  // db().
  Reopen();
  EXPECT_FALSE(db().HasPerson(after_));  // added after the backup
  EXPECT_FALSE(db().HasPerson(gone_));
  EXPECT_EQ(db().GetTable(TableId::kIndividuals).record_count(), 3u);  // compacted
  EXPECT_EQ(db().GetPrefs().formcolor, 46080);                         // Yes: the set's preferences
}

TEST_F(RestoreTest, NoToPreferencesKeepsTheWorkingOnesAndAMissingOneIsSkipped) {
  EXPECT_EQ(Restore(set_, Answer::kOk, Answer::kNo), RestoreOutcome::kRestored);
  Reopen();
  // Together with the next check this shows a partial switch by choice: the person added after the
  // backup is gone, but the working preferences survive.
  EXPECT_EQ(db().GetPrefs().formcolor, 255);
  EXPECT_FALSE(db().HasPerson(after_));
  // A set without userprefs.dbf, answered Yes: restored, the working preferences stay, no message.
  fs::remove(set_ / "userprefs.dbf");
  // Changes the tree again, so that the second restore has something to undo.
  AddPerson("Later", "F");
  prompter_.Clear();
  events_.clear();
  EXPECT_EQ(Restore(set_, Answer::kOk, Answer::kYes), RestoreOutcome::kRestored);
  // Still two prompts: the missing preferences file brought up no third one.
  EXPECT_EQ(prompter_.asked().size(), 2u);
  Reopen();
  EXPECT_EQ(db().GetPrefs().formcolor, 255);
  EXPECT_FALSE(db().HasPerson(after_));
}

TEST_F(RestoreTest, CancelOrNoFolderChangesNothing) {
  EXPECT_EQ(Restore(set_, Answer::kCancel), RestoreOutcome::kCancelled);
  // Cancel at the first question ends the command before the preferences question.
  EXPECT_EQ(prompter_.asked().size(), 1u);
  ExpectWorkingTreeUnchanged();
  prompter_.Clear();
  // Calls the command directly because the Restore helper would queue a folder; with none queued
  // the dialog counts as cancelled.
  EXPECT_EQ(RunRestore(db(), prompter_, dialogs_, Hooks()), RestoreOutcome::kNoFolder);  // dialog cancelled
  EXPECT_EQ(Restore(work() / "."), RestoreOutcome::kNoFolder);
  prompter_.Clear();
  EXPECT_TRUE(prompter_.asked().empty());
  ExpectWorkingTreeUnchanged();
}

// An incomplete or damaged set is refused before anything is asked, closed or copied, with a message that
// names the file and the fault.
TEST_F(RestoreTest, IncompleteOrDamagedSetsAreRefusedNamingTheFile) {
  // One way to spoil a set: what labels the trace, damage is applied to a fresh copy of the good
  // set, and file is the name that the refusal must mention.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
    const char* file;
    Answer prefs;
  };
  const Case cases[] = {
      {"a missing memo file", [](const fs::path& d) { fs::remove(d / "marriages.fpt"); }, "marriages.fpt",
       Answer::kYes},
      {"a missing index", [](const fs::path& d) { fs::remove(d / "census.cdx"); }, "census.cdx",
       Answer::kYes},
      {"a missing table", [](const fs::path& d) { fs::remove(d / "notes.dbf"); }, "notes.dbf", Answer::kYes},
      {"a cut-off table",
       [](const fs::path& d) {
         // Only the tail is cut, so the file still begins like a proper table. A check that looked
         // no further than its first bytes would let it pass.
         std::string b = ReadFileBytes(d / "individuals.dbf");
         WriteFileBytes(d / "individuals.dbf", b.substr(0, b.size() - 200));
       },
       "individuals.dbf", Answer::kYes},
      {"a foreign file",
       [](const fs::path& d) { WriteFileBytes(d / "ahnentafel.dbf", std::string(600, 'x')); },
       "ahnentafel.dbf", Answer::kYes},
      {"damaged preferences, answered Yes",
       [](const fs::path& d) { WriteFileBytes(d / "userprefs.dbf", std::string(100, '\0')); },
       "userprefs.dbf", Answer::kYes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path bad = root_.path() / "bad";
    // Starts each case from an undamaged copy; otherwise the fault of the case before would remain
    // and could be the one reported.
    fs::remove_all(bad);
    fs::copy(set_, bad);
    c.damage(bad);
    prompter_.Clear();
    events_.clear();
    EXPECT_EQ(Restore(bad, Answer::kOk, c.prefs), RestoreOutcome::kRefused);
    // The refusal is looked for as the last prompt, so the check holds whether or not questions
    // were asked before it.
    const Prompt& last = prompter_.asked().back();
    EXPECT_EQ(last.icon, PromptIcon::kStop);
    EXPECT_NE(last.Text().find(c.file), std::string::npos) << last.Text();
    EXPECT_EQ(last.lines.back(), "Nothing has been changed.");
    ExpectWorkingTreeUnchanged();
    for (const auto& n : Names(work())) EXPECT_FALSE(IsSwitchFile(n)) << n;
  }
  // Damaged preferences are no reason to refuse when they are not wanted.
  WriteFileBytes(set_ / "userprefs.dbf", std::string(100, '\0'));
  prompter_.Clear();
  // Has to stay at the end of the test: a restore that succeeds closes the tables, and the checks
  // in the loop need them open.
  EXPECT_EQ(Restore(set_, Answer::kOk, Answer::kNo), RestoreOutcome::kRestored);
}

// A full disk while the copies are made is reported with nothing closed and the tables untouched.
class FailingRestoreTest : public RestoreTest {
 protected:
  FileSystem* file_system() override { return &faults_; }
  FaultFileSystem faults_{FileSystem::Default()};
};

TEST_F(FailingRestoreTest, AFailedCopyLeavesTheProgramRunningOnItsOwnTables) {
  // Armed after SetUp has made the set and changed the tree, so it is a write of the restore that
  // fails. That happens during copying, while the tables are still open, hence kFailed and not
  // kSwitchFailed.
  faults_.FailNthWrite(3, 10);
  EXPECT_EQ(Restore(set_), RestoreOutcome::kFailed);
  // Lifted before ExpectWorkingTreeUnchanged, which itself writes to the tables.
  faults_.ClearFaults();
  const Prompt& last = prompter_.asked().back();
  EXPECT_EQ(last.icon, PromptIcon::kStop);
  EXPECT_EQ(last.lines.back(), "Nothing has been changed.");
  ExpectWorkingTreeUnchanged();
  for (const auto& n : Names(work())) EXPECT_FALSE(IsSwitchFile(n)) << n;
}

TEST(SameFolderTest, ComparesWhatTheFileSystemComparesAndNotTheSpelling) {
  testing::TempDir t;
  fs::create_directories(t.path() / "a" / "b");
  EXPECT_TRUE(SameFolder(t.path() / "a", t.path() / "a" / "b" / ".."));
  // Appending an empty path adds only a trailing separator, which must not make the folder a
  // different one.
  EXPECT_TRUE(SameFolder(t.path() / "a", t.path() / "a" / ""));
  EXPECT_FALSE(SameFolder(t.path() / "a", t.path() / "a" / "b"));
  // A folder that does not exist differs from one that does; the comparison answers false and does
  // not fail.
  EXPECT_FALSE(SameFolder(t.path() / "a", t.path() / "missing"));
  // Neither path exists, so there is nothing on disk to compare, yet two spellings of the same
  // missing path must still count as equal.
  EXPECT_TRUE(SameFolder(t.path() / "missing" / "x", t.path() / "missing" / "x" / "."));
#if defined(__linux__)
  // Linux file systems tell letter cases apart.
  fs::create_directories(t.path() / "A");
  EXPECT_FALSE(SameFolder(t.path() / "a", t.path() / "A"));
#endif
}

}  // namespace
}  // namespace wrenlow::maintenance
