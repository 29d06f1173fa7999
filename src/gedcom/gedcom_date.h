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
//   "int 1850"                             INT 1850 (7.0, which has no INT: 1850 with the PHRASE "int 1850")
//   "1850 (text)", "12 Mar 1850 (text)"    INT 1850 (text) (7.0: 1850 with the PHRASE "text")
//   "Easter 1850" (words, then a year)     INT 1850 (Easter 1850) (7.0: 1850 with the PHRASE "Easter 1850")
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

// A DATE read back: the free text to store, and where that text is a date followed by its phrase, the two
// parts (so that a field too short for both can keep the date).
struct DateText {
  std::string text;    // "12 Mar 1850", "1912 (Phrase)", "Easter 1850"
  std::string date;    // "1912" of "1912 (Phrase)"; empty when the text is not a date with a phrase
  std::string phrase;  // "Phrase" of "1912 (Phrase)"
};

// The free text of a DATE payload and its PHRASE (7.0; empty for none); a 5.5.1 interpreted date
// "INT date (phrase)" is the date with that phrase. A payload in the forms above gives their Wrenlow form
// ("INT 1911" without a phrase: "int 1911"), a 5.5.1 phrase "(text)" its text, any other payload (calendar
// escapes, dual years, B.C.) is kept as written. With a phrase: the phrase alone where it already says all
// the date does (it names the same date, as Wrenlow writes it, or ends with the year that is the date:
// "INT 1851 (2/4 1851)"), else the date in Wrenlow's words and the phrase in brackets after it
// ("INT 1912 (Phrase)" → "1912 (Phrase)"; 7.0 "27 MAR 2022" with "Afternoon" → "27 Mar 2022 (Afternoon)").
// A text "date (phrase)" is written back as that date and phrase.
DateText ReadGedcomDate(std::string_view payload, std::string_view phrase);
// ReadGedcomDate(payload, phrase).text.
std::string FromGedcomDate(std::string_view payload, std::string_view phrase);

}  // namespace wrenlow::gedcom
