/*
 * Assembles the release notes as one string from fixed opening lines, a block for each entry of
 * the build table and a fixed tail. The lines are gathered in a vector first and joined at the
 * end, so the separator is dealt with in one place. The build table is made at the first call and
 * shared by later ones. The current build number is written out in the version line, in the
 * opening lines and in the table, so a new build has to change them together.
 */
#include "help/release_notes.h"

#include <string_view>
#include <utility>
#include <vector>

namespace wrenlow::help {

namespace {

// Frames the section headings, one line above and one below. It is set up during static
// initialisation, so ReleaseNotesText must not be called from a static initialiser in another
// source file.
const std::string kRule(28, '=');

struct Build {
  int number;
  // Views, not copies: the text must outlive the table, as the string literals used below do.
  std::vector<std::string_view> changes;
};

// Newest first.
const std::vector<Build>& BuildHistory() {
  // Made once and handed out by reference. Nothing sorts the entries, so their order here is their
  // order in the notes, and a new build goes at the top.
  static const std::vector<Build> builds{
      {70,
       {"Help topics rewritten for every window.", "Keyboard access keys on the editor's buttons.",
        "The census page keeps showing the return just saved."}},
      {69, {"Preferences: Default Values and the samples on every page.", "The Status list can be cleared."}},
      {68, {"Backup checks every copied file and reports a copy that failed."}},
      {67, {"Restore checks the backup set before anything is replaced."}},
      {66, {"Connect Child to Parents refuses a child who would become his own ancestor."}},
      {65, {"Merge Two Records moves every reference of the merged record."}},
      {64, {"HTML pedigree chart: Run Cleanup on chart.", "Numbers can be left off the chart."}},
      {63, {"Descendancy tree view: details panel and Refresh."}},
      {62, {"Expanded pedigree view with five generations and a history of the base persons."}},
      {61, {"Pedigree page view: click, right click, the children list and Reload."}},
      {60, {"Full search by record number, names and full title, with Fuzzy Search."}},
      {59, {"History and Misc pages of the family group."}},
      {58, {"Census page: returns of the family group in year order."}},
      {57, {"Children page and the order dialog."}},
      {56, {"Marriages/Unions page: partners added, corrected and reordered."}},
      {55, {"Add Parents numbers the new parents from their child."}},
      {54, {"First alpha build: the tables, the main window and quick search."}},
  };
  return builds;
}

}  // namespace

std::string VersionLine() { return "Version 2.0 (alpha build 70)"; }

std::string ReleaseNotesText() {
  std::vector<std::string> lines{
      "Wrenlow 2.0",
      "Current release: 2.0, alpha build 70",
      "",
      kRule,
      "THANKS",
      kRule,
      "Thanks to everyone who tried the alpha builds and reported what they",
      "found, and especially to Mara Quill, Tobias Fenn, Ivy Marsh and Owen Hale.",
      "",
      kRule,
      "ALPHA VERSION",
      kRule,
      "This is an alpha build: complete enough to use, but not finished.",
      "Back up your family tree often (File > Utilities > Back Up).",
      "Wrenlow is free, and this is the full version: nothing is locked",
      "or time-limited.",
      "",
      kRule,
      "VERSION 2.00: CHANGES AND PLANS",
      kRule,
      "Changes: the record editor with six pages, Add Parents, the pedigree",
      "and tree views, the HTML pedigree chart, full search, backup and",
      "restore, and the preferences.",
      "Plans: GEDCOM import and export, the descendant chart, family group",
      "sheets, and privacy rules for printouts and charts.",
      "",
      "------------------- current build -------------------",
  };
  // Each build gives a heading, its changes indented by three blanks, and an empty line. Build 69,
  // with two changes, adds four lines.
  for (const Build& b : BuildHistory()) {
    lines.push_back("Build " + std::to_string(b.number));
    for (std::string_view c : b.changes) lines.push_back("   " + std::string(c));
    lines.push_back("");
  }
  const std::vector<std::string> tail{
      kRule,
      "VERSION 2.00 IN SHORT",
      kRule,
      "Wrenlow 2.00 records one family history around the direct line of",
      "one root person: names, dates and places, marriages, children, census",
      "returns and the notes of each family group, with Ahnentafel numbers",
      "for every direct ancestor.",
      "",
      kRule,
      "FILES",
      kRule,
      "Wrenlow needs its program file and, in its data folder, the table files:",
      "   individuals.dbf, individuals.cdx, individuals.fpt",
      "   ahnentafel.dbf, ahnentafel.cdx",
      "   marriages.dbf, marriages.cdx, marriages.fpt",
      "   census.dbf, census.cdx",
      "   userprefs.dbf",
      "   famgroups.dbf, famgroups.cdx",
      "   notes.dbf, notes.cdx, notes.fpt",
      "A new, empty family tree is made when the data folder holds none of them.",
      "Optional pictures, in the data folder:",
      "   Splash.jpg       the picture of the start-up window",
      "   PedigreeBg.jpg   the background of the pedigree page view",
  };
  // The last build has already added an empty line, so the tail can start directly with its rule.
  lines.insert(lines.end(), tail.begin(), tail.end());
  std::string out;
  // The return goes between lines, not after the last one. An empty entry therefore shows as a
  // blank line: "a", "", "b" become "a\r\rb".
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\r';
    out += lines[i];
  }
  return out;
}

}  // namespace wrenlow::help
