// The whole family tree as a GEDCOM 5.5.1 or 7.0 file (UTF-8). What goes where (GEDCOM.md beside this
// file has the full list):
//
//   INDIVIDUALS   INDI: NAME "F_NAME /L_NAME/" with NPFX (TITLE), GIVN, SURN, NSFX (SJN); TITL (FULLTITLE);
//                 SEX; BIRT (DOB, B_WHERE), DEAT (DOD, D_WHERE), BURI (BURIED as its PLAC); NOTE (IND_NOTES);
//                 _DIRECT, _DNA, _NOTABLE, _VETERAN (the four flags, "Y" when set), _VERIFIED (VERIFSTAT),
//                 _PRIVACY (PRIV_LVL when not 0); FAMC; FAMS in M_ORDER order; _ORD (ORD, only where
//                 the order of CHIL and FAMS does not give it back)
//   AHNENTAFEL    REFN n with TYPE Ahnentafel, one per number
//   MARRIAGES     FAM per row: HUSB (G_NUM), WIFE (B_NUM), MARR with DATE (DOM) and PLAC (M_WHERE), NOTE
//                 (M_NOTES), _MORDER (M_ORDER, only where the order of FAMS does not give it back); a couple
//                 (or a single parent) with children and no row gets a FAM without MARR
//   children      CHIL of their parents' FAM in ORD order; those without parents and with an ORD in one FAM
//                 of CHIL lines only
//   FAMGROUPS     _GROUP n on each member
//   CENSUS        CENS of every member of the group: DATE ("C_DATE C_YEAR", as a date or the year
//                 interpreted from the text; _CENSDAY holds C_DATE where C_YEAR is no year), PLAC (COUNTY),
//                 NOTE (INFO1..INFO14, one line each, up to the last one used)
//   NOTES         shared notes @H<FAM_NUM>@ (HISTNOTES) and @M<FAM_NUM>@ (MISCNOTES), pointed to by every
//                 member of the group (5.5.1 NOTE, 7.0 SNOTE)
//
// Dates become GEDCOM dates where they read as one, else date phrases (gedcom_date.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "data/database.h"
#include "data/status.h"
#include "gedcom/progress.h"

namespace wrenlow {
class FileSystem;
}

namespace wrenlow::gedcom {

struct ExportOptions {
  int major_version = 5;  // 5: GEDCOM 5.5.1; 7: GEDCOM 7.0
  int threads = 0;        // text built on this many threads; 0: as many as the machine has, at most 8
  // What ExportGedcomFile writes through; nullptr: the real file system.
  FileSystem* files = nullptr;
  // Told how far the export has come; stops it when it answers false (progress.h).
  Progress progress;
};

struct ExportStats {
  int64_t persons = 0, families = 0, couples_without_marriage = 0, census_events = 0, numbers = 0;
  int64_t lost_group_notes = 0;  // NOTES rows of groups without a live member (nowhere to put them)
  size_t bytes = 0;
};

// The file's text. Fails only when a memo cannot be read (the store's Status), or with Cancelled when
// opt.progress stops it.
Status ExportGedcom(const Database& db, const ExportOptions& opt, std::string* out,
                    ExportStats* stats = nullptr);

// Writes the file to a new name beside `file`, syncs it and renames it over `file`; on failure `file` is
// unchanged and the new file removed. opt.progress is last asked before the rename, so a stopped export
// leaves `file` as it was too.
Status ExportGedcomFile(const Database& db, const std::filesystem::path& file, const ExportOptions& opt,
                        ExportStats* stats = nullptr);

// The tag URIs of the extension tags, for the 7.0 header's SCHMA: {"_DIRECT", "https://..."}, ...
struct ExtensionTag {
  const char* tag;
  const char* uri;
};
extern const ExtensionTag kExtensionTags[10];

}  // namespace wrenlow::gedcom
