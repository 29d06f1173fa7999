// `wrenlow-tool check`: verifies a family tree without changing it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wrenlow {
class Database;
}

namespace wrenlow::tool {

struct CheckResult {
  bool opened = false;              // false: the folder did not open; faults[0] says why
  std::vector<std::string> faults;  // each a line in UTF-8, e.g. "individuals.dbf record 7: ..."
  // What opening the tree for writing would change: an index rebuilt, an unfinished write cut off, a
  // change set finished. A tree needing a repair is not sound, though nothing of it is lost.
  std::vector<std::string> repairs;
  std::vector<std::string>
      notes;  // what is not a fault and needs no repair: a father whose SEX is not "M", ...
  std::vector<std::string> tables;  // one line per table: records, deleted marks
  bool sound() const { return opened && faults.empty() && repairs.empty(); }
};

// Opens the tree in `folder` read-only and checks it: the files (every table opens; what a read-write open
// would repair, such as a missing or stale .cdx or the tail of an unfinished append, is listed as a repair;
// a folder standing where a table's file should be, a number field holding what is not a number, and memo
// blocks shared by two records or lying past the memo file's end are faults), the store's orders against a
// scan of the records (every lookup by identifier, number, parent, partner and group gives what the records
// hold), and the references: a parent, partner or group member that names no live person, an identifier held
// by two live persons, a number held twice, a person in two family groups, two notes rows for one group.
// Nothing is written. A table's .cdx that the folder's index stamp names together with its .dbf is kept as
// matching, as the open keeps it; with `full_index_check` every .cdx is decoded and compared whatever the
// stamp says.
CheckResult CheckTree(const std::filesystem::path& folder, bool full_index_check = false);
// The checks of CheckTree that follow the open (the records, the references and the store's orders), on a
// tree already open; appends to r's tables, notes and faults.
void CheckOpenTree(const Database& db, CheckResult* r);

// The report of CheckTree as text in UTF-8, lines ending in '\n', at most `max_lines` fault lines (the
// rest counted). The last line is "Sound.", "N fault(s) found." or, with no fault but repairs to make,
// "Not sound: opening the tree would make N repair(s).". *sound (when given) tells which.
std::string CheckReport(const std::filesystem::path& folder, bool* sound = nullptr, size_t max_lines = 50,
                        bool full_index_check = false);
std::string FormatCheckReport(const std::filesystem::path& folder, const CheckResult& r,
                              size_t max_lines = 50);

}  // namespace wrenlow::tool
