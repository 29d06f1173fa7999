// Free-text dates as Wrenlow stores them, and GEDCOM dates.
//
// A text that reads as a date in one of the forms below becomes that GEDCOM date; anything else becomes a
// date phrase, so nothing typed is lost and no reader rejects it:
//
//   "12 Mar 1850", "Mar 1850", "1850"      12 MAR 1850, MAR 1850, 1850
//   "abt 1850", "cal 1850", "est 1850"     ABT 1850, CAL 1850, EST 1850
//   "<1850", ">1850"                       BEF 1850, AFT 1850
//   "1850<1860"                            BET 1850 AND 1860
//   "from 1850 to 1860", "from 1850", "to 1860"   FROM 1850 TO 1860, FROM 1850, TO 1860
//
// Those are the forms a GEDCOM date reads back as (FromGedcomDate), so a date written and read again is the
// text it was. A text that names a date in another way ("about 1850", "12 MARCH 1850", "Bef. 1850") is
// written as the date it names together with the text as typed (7.0: the date and a PHRASE; 5.5.1: an
// interpreted date "INT 12 MAR 1850 (12 March 1850)" where the date is exact, else the phrase alone), and
// reads back as the text typed.
#pragma once

#include <string>
#include <string_view>

namespace wrenlow::gedcom {

struct GedcomDate {
  std::string value;   // the DATE payload; 7.0: empty when only the phrase is written
  std::string phrase;  // 7.0: the PHRASE substructure, empty for none; 5.5.1: always empty
};

// The DATE of a free text (trailing blanks ignored; an empty text gives an empty value and phrase).
GedcomDate ToGedcomDate(std::string_view text, int major_version);

// The free text of a DATE payload and its PHRASE (7.0; empty for none). A phrase wins; a 5.5.1 phrase
// "(text)" or interpreted date "INT date (text)" gives the text; a payload in the forms above gives their
// Wrenlow form; any other payload (calendar escapes, dual years, B.C.) is kept as written.
std::string FromGedcomDate(std::string_view payload, std::string_view phrase);

}  // namespace wrenlow::gedcom
