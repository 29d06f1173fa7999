// How the program opens the family tree of its data folder for writing, and what it then tells the user
// of the repairs: the store's open (which repairs what a kill, a power cut or a damaged disk left, and logs
// each repair before it returns), then, where it repaired anything, the same checks of the records and
// references as `wrenlow-tool check`, so that what the repairs could not mend is said in the tool's words
// instead of being found later. Plain C++: start-up calls it, and tests run it on damaged copies.
//
// The checks themselves belong to the tool (src/tool/check.h); the shell is handed them as a TreeCheck by
// the program's main(), which is the one place that knows both.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/status.h"

namespace wrenlow {

class Clock;
class FileSystem;

// Checks an open tree; appends each fault found to *faults, one line each.
using TreeCheck = std::function<void(const Database& db, std::vector<std::string>* faults)>;

struct TreeOpening {
  Database::OpenReport report;
  bool checked = false;             // the check ran (the open repaired something, and a check was given)
  std::vector<std::string> faults;  // what the check found after the repairs, in its words
  Status faults_logged;             // whether the faults went into the repair log (OK when there were none)
};

// The line that stands in the repair log for a fault the open could not repair.
std::string UnrepairedLine(const std::string& fault);

// Opens `folder` for writing, as the program does (index stamps trusted, `fs` and `clock` the program's).
// When the open made repairs and `check` is given, the check runs on the open tree and each fault it finds
// is appended to the repair log as UnrepairedLine(fault), so that it too is shown at the next start when
// this one ends first. A refused open returns its Status, with *db left empty.
Status OpenTreeForProgram(const std::filesystem::path& folder, FileSystem* fs, Clock* clock,
                          const TreeCheck& check, std::unique_ptr<Database>* db, TreeOpening* out);

// The lines of the message to show once the main window is up, empty when there is nothing to tell: every
// line of the repair log not yet shown (an earlier start may have ended before it showed its own), and
// what this opening could not log. The message says where the list is kept, or that it could not be
// written. Once it has been shown, MarkRepairsShown (data/repair_log.h) records that.
std::vector<std::string> RepairMessage(FileSystem* fs, const std::filesystem::path& folder,
                                       const TreeOpening& opening);

}  // namespace wrenlow
