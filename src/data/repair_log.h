// The repair log of a family-tree folder: every repair an open for writing makes, one line each with its
// time, newest last ("2024-05-01T14:03:12  marriages.cdx rebuilt: it was missing"), in kRepairLogName. The
// open writes its lines (durably) before it returns, so that a repair is on record even when the program
// ends before it could tell the user. What the program has shown of the log is kept apart, in
// kRepairsShownName ("shown up to byte N of the log, whose bytes up to there hash to H"), so that lines
// logged but never shown are shown at the next start.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "data/status.h"

namespace wrenlow {

class FileSystem;

inline constexpr const char* kRepairLogName = "wrenlow-repairs.log";
inline constexpr const char* kRepairsShownName = "wrenlow-repairs.shown";

// The time as the log writes it: local time, "YYYY-MM-DDTHH:MM:SS".
std::string RepairLogTime(std::chrono::system_clock::time_point when);

// Appends `lines` (each prefixed with the time `when` and two blanks) to the log in `folder`: the whole log
// is written under a new name, synced and renamed into place, and the folder synced, so that the log is
// never left half-written. Nothing is written for no lines. On failure the log is as it was.
Status AppendToRepairLog(FileSystem* fs, const std::filesystem::path& folder,
                         std::chrono::system_clock::time_point when, const std::vector<std::string>& lines);

// The lines of the log not yet shown (as they stand in the log, time first), oldest first: those past the
// mark kRepairsShownName keeps, or every line when there is no mark or the log no longer begins with the
// bytes it was made for (the log was edited or replaced). No log: none.
Status UnshownRepairs(FileSystem* fs, const std::filesystem::path& folder, std::vector<std::string>* lines);

// Marks the whole log as it is now as shown (kRepairsShownName written whole and renamed into place).
Status MarkRepairsShown(FileSystem* fs, const std::filesystem::path& folder);

}  // namespace wrenlow
