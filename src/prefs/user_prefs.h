// What the preferences dialog (frmUserPrefs) shows and writes: the values of its tick boxes, option groups
// and spinner loaded from the preference row, the fields OK writes, the colours and fonts the pickers write
// at once, and Default Values. The row itself is the dialog's only state; every write goes to the store at
// once and the other windows read the row when they next need it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/records.h"
#include "data/status.h"

namespace wrenlow::prefs {

// The values the dialog's tick boxes, option groups and spinner show. Switches are 0/1 as stored
// (A_FLAGPREF and PRIV_RULES true/false); options count from 1.
struct PrefsControls {
  int64_t showfind = 0, showconfrm = 0, showsplash = 0, startmax = 0;
  bool a_flagpref = false;
  int64_t disp_marr = 1, disp_child = 1;
  int64_t disp_cens = 1;  // shown only: the dialog neither loads nor writes it
  int64_t prnhist = 0, prnmisc = 0, prn_marr = 1, prn_child = 1, prn_cens = 1;
  int64_t usespacer = 1, prnlevel = 2, prncousin = 0, prnspouse = 0;
  bool priv_rules = false;
  int64_t defaultprn = 0;
  bool operator==(const PrefsControls&) const = default;
};

// The controls as loaded from `row` each time the dialog becomes active. The Display page's census
// options are not loaded: they show their first option.
PrefsControls LoadControls(const Prefs& row);

// What OK writes: for SHOWFIND, SHOWCONFRM, SHOWSPLASH, STARTMAX, A_FLAGPREF, DISP_MARR, DISP_CHILD,
// PRNHIST, PRNMISC, PRN_MARR, PRN_CHILD, PRN_CENS, USESPACER, PRNLEVEL, PRNCOUSIN, PRNSPOUSE, PRIV_RULES and
// DEFAULTPRN in that order, the control's value where it differs from `stored`; USESPACER always.
struct OkWrite {
  Prefs row;                        // `stored` with those fields
  std::vector<std::string> fields;  // the names of the fields written, in order
};
OkWrite WriteOnOk(const Prefs& stored, const PrefsControls& shown);

// Default Values: `stored` with every default but the five font sizes, which stay.
Prefs DefaultValues(const Prefs& stored);
// The controls Default Values sets on the pages (the other controls keep what they show): the
// "Click here to start" and "Default to Ancestors" ticks, both marriage options to the first, both
// children options to the third, the Main Report census option to the first.
void ResetControlsToDefaults(PrefsControls* shown);

// The colours the dialog's colour buttons change.
enum class ColourField { kFormColor, kEdbColor, kPgfColor, kTextColor };
int64_t ColourOf(const Prefs& row, ColourField f);
void SetColour(Prefs* row, ColourField f, int64_t colour);

// The fonts of the dialog's font buttons, each with its size field.
enum class FontField { kTextFont, kTextFont2, kRptFont, kRptFont2, kRptFont3 };
// The stored font name, blanks trimmed (code page 1252).
std::string FontNameOf(const Prefs& row, FontField f);
int64_t FontSizeOf(const Prefs& row, FontField f);
void SetFont(Prefs* row, FontField f, const std::string& name_cp1252, int64_t size);

// The writes of the dialog, each on the row as stored now and written at once. On failure nothing is
// written and the status says why (a font name the field cannot hold, a store error).
Status WriteColour(Database& db, ColourField f, int64_t colour);
// `name_utf8` as the font picker gave it; stored in code page 1252 (a name it cannot hold is refused).
Status WriteFont(Database& db, FontField f, const std::string& name_utf8, int64_t size);
// The size alone (a cancelled font picker writes the size it opened with).
Status WriteFontSize(Database& db, FontField f, int64_t size);
Status WriteDefaults(Database& db);
// OK: the fields of WriteOnOk; `*fields` (when given) receives their names.
Status WriteOk(Database& db, const PrefsControls& shown, std::vector<std::string>* fields = nullptr);

}  // namespace wrenlow::prefs
