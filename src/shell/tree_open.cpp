#include "shell/tree_open.h"

#include <algorithm>

#include "data/repair_log.h"
#include "data/util/clock.h"

namespace wrenlow {

std::string UnrepairedLine(const std::string& fault) { return "not repaired: " + fault; }

Status OpenTreeForProgram(const std::filesystem::path& folder, FileSystem* fs, Clock* clock,
                          const TreeCheck& check, std::unique_ptr<Database>* db, TreeOpening* out) {
  *out = TreeOpening();
  Status st = Database::Open(folder, Database::Mode::kReadWrite, db, &out->report, fs,
                             Database::IndexCheck::kTrustStamp, clock);
  if (!st.ok()) {
    db->reset();
    return st;
  }
  // A tree found as the store closed it, and opened without a repair, holds only what the store wrote;
  // the check (a pass over every record) is kept for the opens that had something to mend, or that found
  // tables changed since (a program killed, another tool, a damaged disk).
  const bool repaired = !out->report.created && !out->report.notes.empty();
  if (!check || out->report.created || (!repaired && out->report.as_closed)) return Status::OK();
  check(**db, &out->faults);
  out->checked = true;
  std::vector<std::string> lines;
  for (const std::string& f : out->faults) lines.push_back(UnrepairedLine(f));
  out->faults_logged = AppendToRepairLog(fs, folder, clock->Now(), lines);
  return Status::OK();
}

std::vector<std::string> RepairMessage(FileSystem* fs, const std::filesystem::path& folder,
                                       const TreeOpening& opening) {
  const Database::OpenReport& rep = opening.report;
  const bool repaired = !rep.created && !rep.notes.empty();
  std::vector<std::string> listed;
  const bool read = UnshownRepairs(fs, folder, &listed).ok();
  // What this opening could not put into the log (or a log that cannot be read) is said from memory.
  bool all_logged = read;
  if (repaired && (!read || !rep.logged.ok())) {
    all_logged = false;
    for (const std::string& n : rep.notes) listed.push_back(n);
  }
  if (!opening.faults.empty() && (!read || !opening.faults_logged.ok())) {
    all_logged = false;
    for (const std::string& f : opening.faults) listed.push_back(UnrepairedLine(f));
  }
  if (listed.empty()) return {};
  std::vector<std::string> lines{"Wrenlow repaired the family tree when it opened it:"};
  lines.insert(lines.end(), listed.begin(), listed.end());
  const bool any_fault = std::any_of(listed.begin(), listed.end(), [](const std::string& l) {
    return l.find(UnrepairedLine("")) != std::string::npos;
  });
  if (any_fault) {
    lines.push_back(
        "The faults marked \"not repaired\" are still in the tree; wrenlow-tool check lists them too.");
  }
  lines.push_back(all_logged
                      ? std::string("This list is kept in ") + kRepairLogName + " in the working folder."
                      : std::string("The list could not be written to ") + kRepairLogName + ".");
  return lines;
}

}  // namespace wrenlow
