// The printed reports of the current person as plain text for the report layout "rptPrint": the family
// sheet (`PrintMain`), the history (`Printhist`) and the miscellany (`Printmisc`). Texts are code page 1252
// bytes in fixed columns, lines ended by a single "\r"; they resemble the main window's pages but follow the
// printed report's own preferences (PRN_MARR, PRN_CHILD, PRN_CENS, PRNHIST, PRNMISC).
#pragma once

#include <cstdint>
#include <string>

#include "data/database.h"
#include "data/records.h"

namespace wrenlow {

// The family sheet of person `id`, shown under the current number `number` (printed beside the name
// when the person is on the direct line). The census returns and notes are those of the person's family
// group. Empty when id is 0. A missing record prints with blank fields; a flagged spouse without a
// stored number prints 0. PRN_MARR / PRN_CHILD / PRN_CENS outside 1..3 are read as their defaults 1, 3, 1.
std::string FamilySheetText(const Database& db, const Prefs& prefs, int64_t id, uint64_t number);

// The history (`Printhist`) and miscellany (`Printmisc`) texts of person `id`: the main window's
// History / Miscellaneous page text without trailing blanks (the page's "not found" text when the group has
// no notes). Empty when id is 0.
std::string HistoryPrintText(const Database& db, int64_t id);
std::string MiscPrintText(const Database& db, int64_t id);

// A whole number right-aligned in 10 characters (wider numbers are written in full).
std::string Number10(uint64_t n);

}  // namespace wrenlow
