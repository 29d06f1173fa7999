// `wrenlow-tool check`: verifies a family tree without changing it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wrenlow::tool {

struct CheckResult {
  bool opened = false;              // false: the folder did not open; faults[0] says why
  std::vector<std::string> faults;  // each a line in UTF-8, e.g. "individuals.dbf record 7: ..."
  std::vector<std::string> notes;   // what is not a fault: a stale or missing .cdx, torn writes ignored, ...
  std::vector<std::string> tables;  // one line per table: records, deleted marks
  bool sound() const { return opened && faults.empty(); }
};

// Opens the tree in `folder` read-only and checks it: the files (every table opens; a missing or stale .cdx
// is a note, as the next read-write open rebuilds it), the store's orders against a scan of the records
// (every lookup by identifier, number, parent, partner and group gives what the records hold), and the
// references: a parent, partner or group member that names no live person, an identifier held by two live
// persons, a number held twice, a person in two family groups, two notes rows for one group. Nothing is
// written.
CheckResult CheckTree(const std::filesystem::path& folder);

// The report of CheckTree as text in UTF-8, lines ending in '\n', at most `max_lines` fault lines (the
// rest counted). The last line is "Sound." or "N fault(s) found.". *sound (when given) tells which.
std::string CheckReport(const std::filesystem::path& folder, bool* sound = nullptr, size_t max_lines = 50);
std::string FormatCheckReport(const std::filesystem::path& folder, const CheckResult& r,
                              size_t max_lines = 50);

}  // namespace wrenlow::tool
