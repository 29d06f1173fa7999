// A GEDCOM file (5.5, 5.5.1 or 7.0; any of the character sets charset.h reads) made into a new family tree.
//
// The mapping is the one gedcom_export.h writes, read back; records of other programs map the same way
// (GEDCOM.md beside this file lists every tag). What the seven tables have no place for (sources, media,
// repositories, other events and attributes, extra names, ...) is skipped; characters code page 1252 cannot
// hold are transliterated to their closest 1252 letters (charset.h); texts longer than their field are cut.
// Each such change is one line of the report.
//
// The root person (the chosen one, else the first person of the file) gets identifier 1 and number 1. The
// Ahnentafel numbers, the direct-line flags and the family groups of the direct line are computed from the
// parent links as adding the parents generation by generation would have made them: for every number a of
// a direct-line person, the father holds 2a and the mother 2a + 1, both are flagged, and each direct couple
// forms one family group (father, then mother). A person reached by two lines holds both numbers; a loop of
// parent links is cut where it closes and reported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/records.h"
#include "data/status.h"
#include "data/util/clock.h"
#include "gedcom/progress.h"

namespace wrenlow::gedcom {

class GedcomDocument;

// The rows of the new tree, in the order they are stored.
struct ImportedTree {
  std::vector<Person> persons;  // persons[0] is the root person (identifier 1)
  std::vector<AhnenRow> numbers;
  std::vector<Marriage> marriages;
  std::vector<FamilyMember> groups;
  std::vector<CensusReturn> census;
  std::vector<Notes> notes;
};

struct ImportReport {
  std::string encoding;              // the character set read
  std::vector<std::string> changes;  // one line each: "line 12: INDI @I3@: ..."
  int64_t replaced_characters = 0, cut_texts = 0, skipped = 0, other_notes = 0;
  int64_t persons = 0, families = 0;  // INDI and FAM records of the file
  // What the import did beside the new tree, one line each: "Removed the unfinished import folder
  // .tree.import-17 left by a run that ended early."
  std::vector<std::string> notices;
  // The FAM records stored: as MARRIAGES rows, or as the parents of a child of their own.
  int64_t families_stored = 0;
  // "412 persons, 140 families; 3 texts with characters replaced, 2 texts cut, 57 structures skipped, 1
  // other notes (see import-report.txt)"; where not every FAM record was stored, "138 families stored of
  // 140 FAM records read".
  std::string Summary() const;
  std::string Text() const;  // the report file's text
};

struct ImportOptions {
  std::string root_xref;  // "@I7@" or "I7"; empty: the first person of the file
  // The clock the name of the folder the tree is built in is stamped from; nullptr: the real one.
  Clock* clock = nullptr;
  // Told how far ImportGedcomFile has come; stops it when it answers false (progress.h), leaving `folder`
  // as it was and no work folder behind.
  Progress progress;
};

// Maps a parsed file to the tables' rows. A file without persons gives a tree of the blank root person
// alone (and a note). Fails with InvalidArgument when the root named is no person of the file.
Status MapGedcom(const GedcomDocument& doc, const ImportOptions& opt, ImportedTree* tree,
                 ImportReport* report);

// Reads, decodes, parses and maps `bytes` (a whole file). Parse errors are InvalidArgument "line N: ...".
Status ParseAndMapGedcom(std::string_view bytes, const ImportOptions& opt, ImportedTree* tree,
                         ImportReport* report);

// The report file written beside the tables.
inline constexpr const char* kReportFileName = "import-report.txt";

// Imports `file` into `folder`, which must be absent or an empty folder. The tree is built in a new folder
// beside it and renamed into place when complete, so that on any failure `folder` is left as it was (absent
// or empty). The report is written into the new tree as kReportFileName. The folders that imports into
// the same `folder` were building when they were killed (".NAME.import-STAMP" beside it, no longer locked
// by their run) are removed first and said in `report->notices`, also when the import is then refused
// or fails.
Status ImportGedcomFile(const std::filesystem::path& file, const std::filesystem::path& folder,
                        const ImportOptions& opt, ImportReport* report);

}  // namespace wrenlow::gedcom
