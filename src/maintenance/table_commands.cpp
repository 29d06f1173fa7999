#include "maintenance/table_commands.h"

#include <cctype>
#include <map>

#include "data/durable/file_system.h"
#include "data/durable/table_set_switch.h"
#include "data/packed_copy.h"
#include "data/table.h"
#include "data/table_set_check.h"
#include "data/util/task_group.h"
#include "maintenance/set_files.h"

namespace wrenlow::maintenance {
namespace {

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathText(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

Prompt Make(const std::string& title, std::vector<std::string> lines, PromptIcon icon, PromptButtons buttons,
            Answer def) {
  Prompt p;
  p.title = title;
  p.lines = std::move(lines);
  p.icon = icon;
  p.buttons = buttons;
  p.default_answer = def;
  return p;
}

constexpr const char* kBakSuffix = "-BAK";

}  // namespace

Prompt CleanUpDonePrompt() {
  return Make("Done", {"Clean up utility has finished."}, PromptIcon::kInformation, PromptButtons::kOk,
              Answer::kOk);
}

Prompt BackUpContinuePrompt() {
  return Make(
      "Continue?",
      {"It is recommended that you close Wrenlow and", "restart it before running the backup to insure",
       "that all of this session's changes are saved.", "", "The backup operation will automatically",
       "overwrite existing files.", "", "Continue anyway?"},
      PromptIcon::kInformation, PromptButtons::kOkCancel, Answer::kOk);
}

Prompt BackUpPrefsPrompt() {
  return Make("Backup User Preferences", {"Include user preferences?"}, PromptIcon::kInformation,
              PromptButtons::kYesNo, Answer::kYes);
}

Prompt BackUpFinishedPrompt() {
  return Make("Backup Status", {"Finished backing up files."}, PromptIcon::kInformation, PromptButtons::kOk,
              Answer::kOk);
}

Prompt RestoreClosePrompt() {
  return Make("Import/Backup Status" + std::string(14, ' '),
              {"", "Wrenlow will need to close", "to replace the data.", "", ""}, PromptIcon::kInformation,
              PromptButtons::kOkCancel, Answer::kOk);
}

Prompt RestorePrefsPrompt() {
  return Make("Import/Restore User Preferences", {"Include user preferences?"}, PromptIcon::kInformation,
              PromptButtons::kYesNo, Answer::kYes);
}

// ---- Clean Up ----

Status RunCleanUp(Database& db, Prompter& prompter) {
  Status st = db.Pack();
  if (!st.ok()) {
    prompter.Stop("Clean Up",
                  {"The tables could not be cleaned up.", st.message(), "Every table was left as it was."});
    return st;
  }
  prompter.Ask(CleanUpDonePrompt());
  return st;
}

// ---- Back Up ----

BackUpReport RunBackUp(Database& db, Prompter& prompter, CommonDialog& dialogs, FileSystem* fs) {
  if (!fs) fs = FileSystem::Default();
  BackUpReport rep;
  if (prompter.Ask(BackUpContinuePrompt()) != Answer::kOk) return rep;
  const std::filesystem::path work = db.folder();
  const std::string chosen = dialogs.PickFolder(std::string(), PathText(work), std::string(), kBackUpFilter);
  if (chosen.empty() || SameFolder(PathOf(chosen), work)) {
    rep.outcome = BackUpReport::Outcome::kNoFolder;
    return rep;
  }
  const std::filesystem::path dest = PathOf(chosen);
  rep.folder = dest;

  Status failure;
  // The -BAK working copies, made from the open tables; what each of the set's plain names is copied from.
  std::map<std::string, std::filesystem::path> source_of;  // "individuals.dbf" -> working copy
  std::vector<TableId> order = DataTables();
  order.push_back(TableId::kUserPrefs);
  // The tables are copied side by side; the first failure in table order is the one reported.
  std::vector<Status> results(order.size());
  std::vector<std::vector<std::string>> written(order.size());
  {
    TaskGroup copiers;
    for (size_t i = 0; i < order.size(); ++i) {
      copiers.Run([&, i] {
        results[i] = CopyTablePacked(db, order[i], work, TableBaseName(order[i]) + std::string(kBakSuffix),
                                     &written[i], fs);
      });
    }
  }
  for (size_t i = 0; i < order.size(); ++i) {
    const std::string base = TableBaseName(order[i]);
    for (const auto& name : written[i]) {
      rep.bak_files.push_back(name);
      const std::string ext = Lower(std::filesystem::path(name).extension().string());
      source_of[base + ext] = work / name;
    }
    if (!results[i].ok() && failure.ok()) {
      failure = Status::IOError("Could not copy the table " + base + " into " + PathText(work) + ": " +
                                results[i].message());
    }
  }

  if (failure.ok()) {
    // Whatever an earlier, interrupted backup left in the folder is finished or dropped first.
    Status st = fs->Exists(dest) ? TableSetSwitch::Recover(dest, fs) : fs->CreateDirs(dest);
    std::map<std::string, std::string> existing;
    if (st.ok()) st = FilesIn(fs, dest, &existing);
    if (!st.ok()) failure = Status::IOError("Could not write to " + PathText(dest) + ": " + st.message());
    TableSetSwitch set(dest, "backup", fs);
    std::vector<std::pair<std::filesystem::path, std::string>> copies;
    for (const SetFile& f : DataSetFiles()) {
      if (!failure.ok()) break;
      auto src = source_of.find(f.name());
      if (src == source_of.end()) {
        failure = Status::NotFound("Could not copy " + f.name() + ": its working copy was not made");
        break;
      }
      copies.emplace_back(src->second, ActualName(existing, f.name()));
    }
    if (failure.ok()) {
      st = set.StageAll(copies);
      if (!st.ok()) failure = Status::IOError("Could not copy into " + PathText(dest) + ": " + st.message());
    }
    // The preferences join the same switch, so that the folder changes from one whole set to the other.
    if (failure.ok() && prompter.Ask(BackUpPrefsPrompt()) == Answer::kYes) {
      auto src = source_of.find("userprefs.dbf");
      st = src == source_of.end() ? Status::NotFound("its working copy was not made")
                                  : set.Stage(src->second, ActualName(existing, "userprefs.dbf"));
      if (st.ok()) {
        rep.prefs_copied = true;
      } else {
        failure = Status::IOError("Could not copy into " + PathText(dest) + ": " + st.message());
      }
    }
    if (failure.ok()) {
      st = set.Commit();
      if (!st.ok()) {
        rep.prefs_copied = false;
        failure =
            Status::IOError("Could not put the copies in place in " + PathText(dest) + ": " + st.message());
      }
    }
  }

  // Only the working copies this run made are removed; any other file of the folder stays.
  // A copy that cannot be removed is left behind; it is replaced by the next backup (nothing reads it).
  for (const auto& name : rep.bak_files) (void)fs->Remove(work / name);
  (void)fs->SyncDir(work);

  if (failure.ok()) {
    rep.outcome = BackUpReport::Outcome::kComplete;
    prompter.Ask(BackUpFinishedPrompt());
  } else {
    rep.outcome = BackUpReport::Outcome::kIncomplete;
    rep.failure = failure;
    prompter.Stop("Backup Status", {"The backup is incomplete.", failure.message()});
  }
  // The preference row is read from the store by every window that needs it, so it is current already.
  return rep;
}

// ---- Restore ----

RestoreOutcome RunRestore(Database& db, Prompter& prompter, CommonDialog& dialogs, const RestoreHooks& hooks,
                          FileSystem* fs) {
  if (!fs) fs = FileSystem::Default();
  const std::filesystem::path work = db.folder();
  const std::string chosen =
      dialogs.PickFolder(kRestoreTitle, PathText(hooks.start_folder), kRestoreFileName, kRestoreFilter);
  if (chosen.empty() || SameFolder(PathOf(chosen), work)) return RestoreOutcome::kNoFolder;
  const std::filesystem::path src = PathOf(chosen);

  auto refuse = [&prompter](const Status& st) {
    prompter.Stop("Restore from Backup", {"The chosen folder does not hold a complete, readable backup set:",
                                          st.message(), "Nothing has been changed."});
    return RestoreOutcome::kRefused;
  };
  // The whole set is checked before anything is closed or copied.
  TableSetCheck set;
  Status st = CheckTableSet(src, DataTables(), &set, fs);
  if (!st.ok()) return refuse(st);

  if (prompter.Ask(RestoreClosePrompt()) != Answer::kOk) return RestoreOutcome::kCancelled;

  // The preferences question comes before the tables close, so that a damaged userprefs.dbf can still be
  // refused with the program running.
  TableSetCheck prefs;
  bool with_prefs = false;
  if (prompter.Ask(RestorePrefsPrompt()) == Answer::kYes) {
    st = CheckTableSet(src, {TableId::kUserPrefs}, &prefs, fs);
    if (st.ok()) {
      with_prefs = true;
    } else if (!st.IsNotFound()) {
      return refuse(st);
    }  // a missing userprefs.dbf is skipped: the working preferences stay
  }

  // The copies go to temporary names in the working folder while the tables are still open, so that a
  // full disk is reported with nothing closed and nothing changed.
  TableSetSwitch sw(work, "restore", fs);
  auto source_of = [&set](const SetFile& f) -> std::filesystem::path {
    for (const TableFileSet& t : set.files) {
      if (t.table != f.table) continue;
      std::string ext = f.ext;
      return ext == ".dbf" ? t.dbf : ext == ".fpt" ? t.fpt : t.cdx;
    }
    return {};
  };
  auto final_of = [&db](TableId t, const std::string& ext) {
    const Table::Paths& p = db.GetTable(t).paths();
    const std::filesystem::path& f = ext == ".dbf" ? p.dbf : ext == ".fpt" ? p.fpt : p.cdx;
    return f.empty() ? std::string(TableBaseName(t)) + ext : f.filename().string();
  };
  std::vector<std::pair<std::filesystem::path, std::string>> copies;
  for (const SetFile& f : DataSetFiles()) copies.emplace_back(source_of(f), final_of(f.table, f.ext));
  if (with_prefs) copies.emplace_back(prefs.files[0].dbf, final_of(TableId::kUserPrefs, ".dbf"));
  st = sw.StageAll(copies);
  if (!st.ok()) {
    sw.Discard();
    prompter.Stop("Restore from Backup", {"The backup could not be copied into " + PathText(work) + ":",
                                          st.message(), "Nothing has been changed."});
    return RestoreOutcome::kFailed;
  }

  if (hooks.close_windows) hooks.close_windows();
  // Closing writes each index as it stands; a failure there does not matter, as the switch replaces every
  // index with the set's own.
  (void)db.Close();
  // Where files cannot be replaced while viewed (Windows), the closed tree lets go of its views first.
  db.LeaveViews();
  st = sw.Commit();
  RestoreOutcome outcome = RestoreOutcome::kRestored;
  if (!st.ok()) {
    prompter.Stop("Restore from Backup", {"The backup could not be put in place:", st.message(),
                                          "Every table is whole: the restore is finished or undone when",
                                          "Wrenlow is next started."});
    outcome = RestoreOutcome::kSwitchFailed;
  }
  if (hooks.end_program) hooks.end_program();
  return outcome;
}

}  // namespace wrenlow::maintenance
