#include "gedcom/gedcom_date.h"

#include <gtest/gtest.h>

#include <string>

namespace wrenlow::gedcom {
namespace {

TEST(ToGedcomDate, DatesAndPhrasesInBothVersions) {
  // An empty phrase means the 7.0 payload alone gives the text back. An empty v70 means no date
  // was recognised, and the phrase alone carries the text.
  struct Case {
    const char* text;
    const char* v551;    // the 5.5.1 payload
    const char* v70;     // the 7.0 payload
    const char* phrase;  // the 7.0 PHRASE
  };
  const Case cases[] = {
      {"12 Mar 1850", "12 MAR 1850", "12 MAR 1850", ""},
      {"Mar 1850", "MAR 1850", "MAR 1850", ""},
      {"1850", "1850", "1850", ""},
      {"abt 1850", "ABT 1850", "ABT 1850", ""},
      {"est 3 Jun 1850", "EST 3 JUN 1850", "EST 3 JUN 1850", ""},
      {"<1850", "BEF 1850", "BEF 1850", ""},
      {">1850", "AFT 1850", "AFT 1850", ""},
      {"1850<1860", "BET 1850 AND 1860", "BET 1850 AND 1860", ""},
      {"from 1850 to 1860", "FROM 1850 TO 1860", "FROM 1850 TO 1860", ""},
      // Named another way: the date it names, and the text as typed.
      {"12 MARCH 1850", "INT 12 MAR 1850 (12 MARCH 1850)", "12 MAR 1850", "12 MARCH 1850"},
      {"02 Mar 1850", "INT 2 MAR 1850 (02 Mar 1850)", "2 MAR 1850", "02 Mar 1850"},
      {"about 1850", "(about 1850)", "ABT 1850", "about 1850"},
      {"Bef. 1850", "(Bef. 1850)", "BEF 1850", "Bef. 1850"},
      // Not a date: the phrase alone.
      {"3/12/1850", "(3/12/1850)", "", "3/12/1850"},
      {"12/Mar/1850", "(12/Mar/1850)", "", "12/Mar/1850"},
      {"32 Mar 1850", "(32 Mar 1850)", "", "32 Mar 1850"},
      {"(in the war)", "((in the war))", "", "(in the war)"},
      {"unknown", "(unknown)", "", "unknown"},
  };
  for (const Case& c : cases) {
    // ToGedcomDate takes 7 and above as 7.0 and anything lower as 5.5.1.
    GedcomDate d5 = ToGedcomDate(c.text, 5), d7 = ToGedcomDate(c.text, 7);
    EXPECT_EQ(d5.value, c.v551) << c.text;
    // For 5.5.1 the typed text goes inside the value, in parentheses, and never into the phrase
    // field.
    EXPECT_EQ(d5.phrase, "") << c.text;
    EXPECT_EQ(d7.value, c.v70) << c.text;
    EXPECT_EQ(d7.phrase, c.phrase) << c.text;
    // Read back, each gives the text typed.
    EXPECT_EQ(FromGedcomDate(d5.value, d5.phrase), c.text) << c.text;
    // In rows with a phrase the phrase wins; in the others the payload itself must turn back into
    // the typed text.
    EXPECT_EQ(FromGedcomDate(d7.value, d7.phrase), c.text) << c.text;
  }
  // Blanks alone give neither a date nor a phrase, so the value is not "()".
  EXPECT_EQ(ToGedcomDate("   ", 5).value, "");
}

// Texts at the edges of the forms: leading zeros, extra or leading blanks, other cases, dotted month
// names, and texts of more words than any date has.
TEST(ToGedcomDate, SpacingCaseAndLongTexts) {
  struct Case {
    const char* text;
    const char* v551;
    const char* v70;
    const char* phrase;
  };
  const Case cases[] = {
      {"05 Mar 1850", "INT 5 MAR 1850 (05 Mar 1850)", "5 MAR 1850", "05 Mar 1850"},
      {" 12 Mar 1850", "INT 12 MAR 1850 ( 12 Mar 1850)", "12 MAR 1850", " 12 Mar 1850"},
      {"12  Mar 1850", "INT 12 MAR 1850 (12  Mar 1850)", "12 MAR 1850", "12  Mar 1850"},
      {"12 mar 1850", "INT 12 MAR 1850 (12 mar 1850)", "12 MAR 1850", "12 mar 1850"},
      {"MAY 1850", "INT MAY 1850 (MAY 1850)", "MAY 1850", "MAY 1850"},
      {"0850", "0850", "0850", ""},
      {"0000", "(0000)", "", "0000"},
      {"Sept. 1850", "INT SEP 1850 (Sept. 1850)", "SEP 1850", "Sept. 1850"},
      {"c. 1850", "(c. 1850)", "ABT 1850", "c. 1850"},
      {"between 1850 - 1860", "(between 1850 - 1860)", "BET 1850 AND 1860", "between 1850 - 1860"},
      {"from 1 Jan 1850 to Dec 1860", "FROM 1 JAN 1850 TO DEC 1860", "FROM 1 JAN 1850 TO DEC 1860", ""},
      {"to 31 Dec 1899", "TO 31 DEC 1899", "TO 31 DEC 1899", ""},
      {"abt 1 2 3 4 5 6 7 8 9 1850", "(abt 1 2 3 4 5 6 7 8 9 1850)", "", "abt 1 2 3 4 5 6 7 8 9 1850"},
      {"bet 1 2 3 4 5 6 7 8 and 1850", "(bet 1 2 3 4 5 6 7 8 and 1850)", "", "bet 1 2 3 4 5 6 7 8 and 1850"},
      {"1 2 3 4 5 6 7 8 9 10 11", "(1 2 3 4 5 6 7 8 9 10 11)", "", "1 2 3 4 5 6 7 8 9 10 11"},
  };
  for (const Case& c : cases) {
    GedcomDate d5 = ToGedcomDate(c.text, 5), d7 = ToGedcomDate(c.text, 7);
    EXPECT_EQ(d5.value, c.v551) << c.text;
    EXPECT_EQ(d7.value, c.v70) << c.text;
    EXPECT_EQ(d7.phrase, c.phrase) << c.text;
  }
  EXPECT_EQ(FromGedcomDate("int 5 mar 1850", ""), "int 5 Mar 1850");  // an interpreted date keeps its INT
  EXPECT_EQ(FromGedcomDate("12 MARCH 1850", ""), "12 MARCH 1850");    // not a GEDCOM month: kept
  EXPECT_EQ(FromGedcomDate("FROM 1 2 3 4 5 6 7 8 9 TO 1860", ""), "FROM 1 2 3 4 5 6 7 8 9 TO 1860");
}

TEST(FromGedcomDate, OtherProgramsDates) {
  struct Case {
    const char* payload;
    const char* text;
  };
  const Case cases[] = {
      {"12 MAR 1850", "12 Mar 1850"},
      {"ABT 1850", "abt 1850"},
      {"CAL JUN 1850", "cal Jun 1850"},
      {"BEF 1850", "<1850"},
      {"AFT 2 JAN 1850", ">2 Jan 1850"},
      {"BET 1850 AND 1860", "1850<1860"},
      {"FROM 1850", "from 1850"},
      {"TO 1860", "to 1860"},
      {"INT 1850 (Easter 1850)", "Easter 1850"},
      {"(Easter)", "Easter"},
      {"@#DJULIAN@ 12 MAR 1750/51", "@#DJULIAN@ 12 MAR 1750/51"},  // kept as written
      {"12 MAR 44 BCE", "12 MAR 44 BCE"},
  };
  for (const Case& c : cases) EXPECT_EQ(FromGedcomDate(c.payload, ""), c.text) << c.payload;
  EXPECT_EQ(FromGedcomDate("", "Afternoon tea"), "Afternoon tea");
  EXPECT_EQ(FromGedcomDate("1850", " the phrase "), "1850 (the phrase)");  // the date is kept with it
}

// An interpreted date, or a date with a phrase, keeps both: the date in Wrenlow's words and the phrase in
// brackets after it, unless the phrase already says all the date does. Written again, each gives back the
// payload and phrase read (or the same text in the other version).
TEST(ReadGedcomDate, InterpretedDatesKeepTheDateAndThePhrase) {
  struct Case {
    const char* payload;
    const char* phrase;  // 7.0 PHRASE
    const char* text;
    const char* date;         // the parts of the text when it is a date with a phrase, else ""
    const char* date_phrase;  //
    const char* v551;         // the text written again
    const char* v70;
    const char* phrase70;
  };
  const Case cases[] = {
      {"INT 1912 (Phrase)", "", "1912 (Phrase)", "1912", "Phrase", "INT 1912 (Phrase)", "1912", "Phrase"},
      {"INT FEB 1913 (Phrase)", "", "Feb 1913 (Phrase)", "Feb 1913", "Phrase", "INT FEB 1913 (Phrase)",
       "FEB 1913", "Phrase"},
      {"INT 3 MAR 1914 (Phrase)", "", "3 Mar 1914 (Phrase)", "3 Mar 1914", "Phrase",
       "INT 3 MAR 1914 (Phrase)", "3 MAR 1914", "Phrase"},
      {"27 MAR 2022", "Afternoon", "27 Mar 2022 (Afternoon)", "27 Mar 2022", "Afternoon",
       "INT 27 MAR 2022 (Afternoon)", "27 MAR 2022", "Afternoon"},
      {"INT 1911", "", "int 1911", "", "", "INT 1911", "1911", "int 1911"},
      {"ABT 1850", "in the spring", "abt 1850 (in the spring)", "abt 1850", "in the spring",
       "(abt 1850 (in the spring))", "ABT 1850", "in the spring"},
      // The phrase already says all the date does: the phrase alone, as Wrenlow writes its own texts.
      {"INT 12 MAR 1850 (12 March 1850)", "", "12 March 1850", "", "", "INT 12 MAR 1850 (12 March 1850)",
       "12 MAR 1850", "12 March 1850"},
      {"INT 1851 (2/4 1851)", "", "2/4 1851", "", "", "(2/4 1851)", "", "2/4 1851"},
      {"INT 1850 (Easter 1850)", "", "Easter 1850", "", "", "INT 1850 (Easter 1850)", "1850", "Easter 1850"},
      {"ABT 1850", "about 1850", "about 1850", "", "", "(about 1850)", "ABT 1850", "about 1850"},
      {"", "Afternoon", "Afternoon", "", "", "(Afternoon)", "", "Afternoon"},
      // A text that looks like a date with a phrase but would not read back as one stays a phrase.
      {"(1850 (1850))", "", "1850 (1850)", "", "", "(1850 (1850))", "", "1850 (1850)"},
  };
  for (const Case& c : cases) {
    const DateText d = ReadGedcomDate(c.payload, c.phrase);
    EXPECT_EQ(d.text, c.text) << c.payload << " / " << c.phrase;
    EXPECT_EQ(d.date, c.date) << c.payload;
    EXPECT_EQ(d.phrase, c.date_phrase) << c.payload;
    const GedcomDate d5 = ToGedcomDate(d.text, 5), d7 = ToGedcomDate(d.text, 7);
    EXPECT_EQ(d5.value, c.v551) << c.text;
    EXPECT_EQ(d5.phrase, "") << c.text;
    EXPECT_EQ(d7.value, c.v70) << c.text;
    EXPECT_EQ(d7.phrase, c.phrase70) << c.text;
    EXPECT_EQ(FromGedcomDate(d5.value, d5.phrase), c.text) << c.text;
    EXPECT_EQ(FromGedcomDate(d7.value, d7.phrase), c.text) << c.text;
  }
}

}  // namespace
}  // namespace wrenlow::gedcom
