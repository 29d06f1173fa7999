// The HTML pedigree chart: a page of up to thirteen generations of a start person's ancestors, one table
// row per ancestor, generations in columns from left to right, each person midway between the rows of
// its father and mother and a bar "|" joining each father to his partner. One text (code page 1252 bytes
// as stored, declared so by a meta line after "<head>", kHtmlCharsetMeta; lines ended by a single carriage
// return, no byte order mark), made in memory whole or written piece by piece as it is made, as
// "PedigreeChart.html" in the working folder.
//
// Texts taken from the tables (titles, names, suffixes, dates) have "&", "<" and ">" written as "&amp;",
// "&lt;" and "&gt;", so that no stored text can break the page or add markup to it; the date rewrites
// ("<" first: "bef ", ">" first: "aft ", a later "<": "~") are made before that.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "data/database.h"
#include "data/status.h"

namespace wrenlow {
class FileSystem;
}

namespace wrenlow::views {

inline constexpr const char* kPedigreeChartFile = "PedigreeChart.html";
inline constexpr int kChartMinGenerations = 3;
inline constexpr int kChartMaxGenerations = 13;

struct ChartOptions {
  // How persons are numbered: their place in the chart ("1 (Default)"), their first stored Ahnentafel
  // number ("Current Number"), or not at all ("Show numbers" off).
  enum class Numbers { kPosition, kStored, kNone };
  int generations = 13;  // 3 .. 13 (clamped)
  Numbers numbers = Numbers::kPosition;
  bool long_data = false;  // "Long (Names & Dates)"
  int font_size = 8;       // points, 6 .. 20
  bool cleanup = true;     // "Run Cleanup on chart": drop the rows of unrecorded ancestors
};

// A stored date as the chart shows it: trimmed, then a first "<" becomes "bef ", else a first ">" becomes
// "aft ", else the first "<" further on becomes "~". Nothing else changes (no escaping here).
std::string ChartDate(std::string_view stored);
// `text` with "&", "<" and ">" written as character references.
std::string HtmlText(std::string_view text);

// The whole page for the start person `base_id` (person 1 when `base_id` is not above 1).
std::string PedigreeChartHtml(const Database& db, int64_t base_id, const ChartOptions& options);

// Makes the page of PedigreeChartHtml and writes it as WritePedigreeChart does, without holding the whole
// page in memory: the file is written piece by piece as the page is made.
Status MakePedigreeChart(const Database& db, int64_t base_id, const ChartOptions& options,
                         const std::filesystem::path& folder, FileSystem* fs = nullptr);

// Writes `page` as kPedigreeChartFile in `folder`, replacing an earlier one: written whole under a new name
// and renamed into place, so a reader finds either the old or the new chart, never part of one. Not synced
// (the chart can always be made again): after a crash of the machine soon after, the file may be empty,
// and it is not made to go out to the disk at once either. `fs` defaults to the real file system. Failure: a
// Status naming the file; an earlier chart stays and no new file is left behind.
Status WritePedigreeChart(const std::filesystem::path& folder, std::string_view page,
                          FileSystem* fs = nullptr);

}  // namespace wrenlow::views
