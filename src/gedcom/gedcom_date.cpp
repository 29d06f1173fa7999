#include "gedcom/gedcom_date.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace wrenlow::gedcom {
namespace {

constexpr std::array<const char*, 12> kMon = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::array<const char*, 12> kMonth = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                                "MAY",       "JUNE",     "JULY",     "AUGUST",
                                                "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};

std::string Upper(std::string_view s) {
  std::string u(s);
  // The cast is needed because toupper is undefined for negative values, which bytes above 0x7F
  // give where char is signed.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Upper(w) == upper, without making the upper-case copy.
bool IsUpper(std::string_view w, std::string_view upper) {
  // The lengths must match, so "MARCH" is not taken for "MAR". Only w is raised here; the caller
  // passes upper already in capitals.
  if (w.size() != upper.size()) return false;
  for (size_t i = 0; i < w.size(); ++i) {
    if (static_cast<char>(std::toupper(static_cast<unsigned char>(w[i]))) != upper[i]) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The words of a text (split at blanks and tabs), as views into it. Dates have few words: the first ones
// are kept inline, so that splitting a date allocates nothing.
class Words {
 public:
  explicit Words(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
      size_t j = i;
      while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
      // j equals i only when blanks run to the end, so no empty word is added: "12  Mar 1850"
      // gives three words.
      if (j > i) Add(s.substr(i, j - i));
      i = j;
    }
  }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  std::string_view operator[](size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }

 private:
  void Add(std::string_view w) {
    if (n_ < kInline)
      inline_[n_] = w;
    else
      more_.push_back(w);
    ++n_;
  }
  // The ninth word is the first to go to more_, at index 0. The views point into the text given to
  // the constructor, which must outlive them.
  static constexpr size_t kInline = 8;
  std::string_view inline_[kInline];
  std::vector<std::string_view> more_;
  size_t n_ = 0;
};

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The value of a short run of digits.
int DigitsValue(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// 1..12 for a month name or abbreviation (any case, an optional trailing dot, "Sept"); 0 otherwise.
int MonthOf(std::string_view w) {
  if (!w.empty() && w.back() == '.') w.remove_suffix(1);
  if (w.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    if (IsUpper(w, kMon[m]) || IsUpper(w, kMonth[m])) return m + 1;
  }
  if (IsUpper(w, "SEPT")) return 9;
  return 0;
}

// A simple date: [day] [month] year, as words (the year a view into the text parsed).
struct Simple {
  int day = 0, month = 0;
  std::string_view year;
};

// Reads the words from `from` up to but not including `to`, starting with the year at the end. On
// false *d may be partly filled, so it is used only after true.
bool ParseSimple(const Words& w, size_t from, size_t to, Simple* d) {
  const size_t n = to - from;
  // n is 0 when nothing follows a qualifier, as in a bare "abt"; this must be ruled out before
  // w[to - 1] is read.
  if (n < 1 || n > 3) return false;
  const std::string_view y = w[to - 1];
  // The length is tested before the value is worked out, so DigitsValue gets at most four digits
  // here and cannot overflow. "0000" is refused, "0850" passes.
  if (!AllDigits(y) || y.size() > 4 || DigitsValue(y) == 0) return false;
  // The year stays as typed, so "0850" keeps its zero, while the day becomes a number and "02" is
  // later written as 2.
  d->year = y;
  d->month = d->day = 0;
  if (n >= 2) {
    d->month = MonthOf(w[to - 2]);
    if (d->month == 0) return false;
  }
  if (n == 3) {
    const std::string_view dd = w[from];
    if (!AllDigits(dd) || dd.size() > 2) return false;
    d->day = DigitsValue(dd);
    if (d->day < 1 || d->day > 31) return false;
  }
  return true;
}

// Writes no leading zero, and a blank after the number: 5 gives "5 " and 31 gives "31 ". Two
// digits are enough, as ParseSimple admits 1 to 31.
void AppendDay(int day, std::string* s) {
  if (day >= 10) s->push_back(static_cast<char>('0' + day / 10));
  s->push_back(static_cast<char>('0' + day % 10));
  s->push_back(' ');
}

std::string GedcomSimple(const Simple& d) {
  std::string s;
  // 0 means the part is absent and is left out. ParseSimple sets a day only together with a month.
  if (d.day) AppendDay(d.day, &s);
  if (d.month) {
    s += kMon[d.month - 1];
    s += ' ';
  }
  s += d.year;
  return s;
}

// A date in Wrenlow's own words: "12 Mar 1850".
std::string TextSimple(const Simple& d) {
  static constexpr std::array<const char*, 12> kTitle = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string s;
  if (d.day) AppendDay(d.day, &s);
  if (d.month) {
    s += kTitle[d.month - 1];
    s += ' ';
  }
  s += d.year;
  return s;
}

bool ParseSimpleText(std::string_view text, Simple* d) {
  // The year set in *d is a view into text, not into w, so it stays valid when w is gone.
  Words w(text);
  return ParseSimple(w, 0, w.size(), d);
}

// The GEDCOM payload a free text names, or empty. *exact_simple: the payload is a plain date (no
// qualifier), which 5.5.1 can give as an interpreted date.
std::string Interpret(std::string_view text, bool* plain) {
  *plain = false;
  const std::string_view t = Trim(text);
  if (t.empty()) return "";
  Simple a, b;
  // "<1850", ">1850", "1850<1860"
  if (t[0] == '<' || t[0] == '>') {
    if (!ParseSimpleText(t.substr(1), &a)) return "";
    return (t[0] == '<' ? "BEF " : "AFT ") + GedcomSimple(a);
  }
  if (size_t lt = t.find('<'); lt != std::string_view::npos) {
    if (!ParseSimpleText(t.substr(0, lt), &a) || !ParseSimpleText(t.substr(lt + 1), &b)) return "";
    return "BET " + GedcomSimple(a) + " AND " + GedcomSimple(b);
  }
  Words w(t);
  std::string first = Upper(w[0]);
  if (!first.empty() && first.back() == '.') first.pop_back();
  auto rest = [&](const char* q) -> std::string {
    if (!ParseSimple(w, 1, w.size(), &a)) return "";
    return std::string(q) + " " + GedcomSimple(a);
  };
  if (first == "ABT" || first == "ABOUT" || first == "CA" || first == "C" || first == "CIRCA")
    return rest("ABT");
  if (first == "CAL" || first == "CALC" || first == "CALCULATED") return rest("CAL");
  if (first == "EST" || first == "ESTIMATED") return rest("EST");
  if (first == "INT") return rest("INT");
  if (first == "BEF" || first == "BEFORE") return rest("BEF");
  if (first == "AFT" || first == "AFTER") return rest("AFT");
  if (first == "BET" || first == "BETWEEN" || first == "FROM") {
    size_t sep = 0;
    for (size_t i = 1; i < w.size(); ++i) {
      if ((first != "FROM" && (IsUpper(w[i], "AND") || IsUpper(w[i], "-"))) ||
          (first == "FROM" && IsUpper(w[i], "TO")))
        sep = i;
    }
    if (sep == 0) return first == "FROM" ? rest("FROM") : "";
    if (!ParseSimple(w, 1, sep, &a) || !ParseSimple(w, sep + 1, w.size(), &b)) return "";
    return (first == "FROM" ? "FROM " + GedcomSimple(a) + " TO " : "BET " + GedcomSimple(a) + " AND ") +
           GedcomSimple(b);
  }
  if (first == "TO") return rest("TO");
  if (ParseSimple(w, 0, w.size(), &a)) {
    *plain = true;
    return GedcomSimple(a);
  }
  return "";
}

bool StartsWithInt(std::string_view p) { return p.size() > 4 && IsUpper(p.substr(0, 4), "INT "); }

// A payload without a phrase in Wrenlow's words: the forms of the header give their text ("ABT 1850" →
// "abt 1850", "INT 1850" → "int 1850"); a 5.5.1 phrase "(text)" gives the text; anything else is kept as
// written.
std::string PayloadText(std::string_view payload) {
  std::string_view p = Trim(payload);
  if (p.size() >= 2 && p.front() == '(' && p.back() == ')')
    return std::string(Trim(p.substr(1, p.size() - 2)));
  Words w(p);
  if (w.empty()) return "";
  Simple a, b;
  const std::string first = Upper(w[0]);
  auto simple_rest = [&](const char* prefix) -> std::string {
    if (!ParseSimple(w, 1, w.size(), &a)) return std::string(p);
    return prefix + TextSimple(a);
  };
  if (first == "ABT") return simple_rest("abt ");
  if (first == "CAL") return simple_rest("cal ");
  if (first == "EST") return simple_rest("est ");
  if (first == "INT") return simple_rest("int ");
  if (first == "BEF") return simple_rest("<");
  if (first == "AFT") return simple_rest(">");
  if (first == "TO") return simple_rest("to ");
  if (first == "BET" || first == "FROM") {
    size_t sep = 0;
    for (size_t i = 1; i < w.size(); ++i) {
      if ((first == "BET" && IsUpper(w[i], "AND")) || (first == "FROM" && IsUpper(w[i], "TO"))) sep = i;
    }
    if (sep == 0) return first == "FROM" ? simple_rest("from ") : std::string(p);
    if (!ParseSimple(w, 1, sep, &a) || !ParseSimple(w, sep + 1, w.size(), &b)) return std::string(p);
    return first == "BET" ? TextSimple(a) + "<" + TextSimple(b)
                          : "from " + TextSimple(a) + " to " + TextSimple(b);
  }
  if (ParseSimple(w, 0, w.size(), &a) && MonthOf(w.size() >= 2 ? w[w.size() - 2] : "") == a.month) {
    // Only the GEDCOM month abbreviations are a date; anything else is kept as written.
    bool gedcom_month = w.size() < 2 || w[w.size() - 2].size() == 3;
    if (gedcom_month) return TextSimple(a);
  }
  return std::string(p);
}

// The GEDCOM date a text names, without the "INT " an interpreted date begins with; empty for none.
std::string NamedDate(std::string_view text) {
  bool plain = false;
  std::string d = Interpret(text, &plain);
  return StartsWithInt(d) ? d.substr(4) : d;
}

// True when a phrase already says all its date does, so that the phrase alone is the text: it names the
// same date (Wrenlow's own "INT 12 MAR 1850 (12 March 1850)", 7.0 "ABT 1850" with "about 1850"), or the
// date is a year that ends the phrase ("INT 1851 (2/4 1851)", "INT 1850 (Easter 1850)").
bool PhraseHoldsDate(std::string_view phrase, std::string_view payload) {
  const std::string named = NamedDate(phrase);
  if (!named.empty() && named == NamedDate(PayloadText(payload))) return true;
  if (!AllDigits(payload) || payload.size() > 4) return false;
  Words w(phrase);
  return !w.empty() && w[w.size() - 1] == payload;
}

// "date (phrase)", where the date is in one of Wrenlow's forms: the date with the phrase (7.0: the date and
// a PHRASE; 5.5.1: "INT date (phrase)" for a plain date). False where the text is no such date or the
// date written would not read back as the text.
bool DateWithPhrase(std::string_view t, int major_version, GedcomDate* d) {
  if (t.empty() || t.back() != ')') return false;
  const size_t open = t.find(" (");
  if (open == std::string_view::npos || open == 0) return false;
  const std::string_view date = t.substr(0, open), phrase = t.substr(open + 2, t.size() - open - 3);
  if (Trim(phrase).empty()) return false;
  bool plain = false;
  const std::string payload = Interpret(date, &plain);
  if (payload.empty() || PayloadText(payload) != date || StartsWithInt(payload)) return false;
  GedcomDate g;
  if (major_version >= 7) {
    g.value = payload;
    g.phrase = std::string(phrase);
  } else {
    if (!plain) return false;
    g.value = "INT " + payload + " (" + std::string(phrase) + ")";
  }
  if (ReadGedcomDate(g.value, g.phrase).text != t) return false;
  *d = std::move(g);
  return true;
}

// Words without digits and then a year ("Easter 1850", "Spring 1851"): the year interpreted from the text
// (5.5.1 "INT 1850 (Easter 1850)", 7.0 1850 with the text as its PHRASE), so that other programs know the
// year. False for any other text, or where the date would not read back as the text.
bool YearOfPhrase(std::string_view t, int major_version, GedcomDate* d) {
  Words w(t);
  if (w.size() < 2) return false;
  const std::string_view year = w[w.size() - 1];
  if (!AllDigits(year) || year.size() > 4 || DigitsValue(year) == 0) return false;
  for (size_t i = 0; i + 1 < w.size(); ++i) {
    if (std::any_of(w[i].begin(), w[i].end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  }
  GedcomDate g;
  if (major_version >= 7) {
    g.value = std::string(year);
    g.phrase = std::string(t);
  } else {
    g.value = "INT " + std::string(year) + " (" + std::string(t) + ")";
  }
  if (ReadGedcomDate(g.value, g.phrase).text != t) return false;
  *d = std::move(g);
  return true;
}

}  // namespace

GedcomDate ToGedcomDate(std::string_view text, int major_version) {
  GedcomDate d;
  std::string_view t = text;
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (Trim(t).empty()) return d;
  bool plain = false;
  std::string payload = Interpret(t, &plain);
  if (!payload.empty() && FromGedcomDate(payload, "") == t) {
    if (major_version >= 7 && StartsWithInt(payload)) {
      // 7.0 has no INT: the date, with the text as its phrase.
      d.value = payload.substr(4);
      d.phrase = std::string(t);
      return d;
    }
    d.value = payload;
    return d;
  }
  if (DateWithPhrase(t, major_version, &d)) return d;
  if (payload.empty() && YearOfPhrase(t, major_version, &d)) return d;
  if (major_version >= 7) {
    d.value = payload;
    d.phrase = std::string(t);
    return d;
  }
  std::string phrase(t);
  if (!payload.empty() && plain) {
    d.value = "INT " + payload + " (" + phrase + ")";
  } else {
    d.value = "(" + phrase + ")";
  }
  return d;
}

DateText ReadGedcomDate(std::string_view payload, std::string_view phrase) {
  std::string_view p = Trim(payload), ph = Trim(phrase);
  // 5.5.1 "INT date (phrase)": the same as a 7.0 date with its PHRASE.
  if (ph.empty() && StartsWithInt(p) && p.back() == ')') {
    if (size_t open = p.find('('); open != std::string_view::npos) {
      ph = Trim(p.substr(open + 1, p.size() - open - 2));
      p = Trim(p.substr(4, open - 4));
    }
  }
  DateText d;
  if (ph.empty()) {
    d.text = PayloadText(p);
  } else if (p.empty() || PhraseHoldsDate(ph, p)) {
    d.text = std::string(ph);
  } else {
    d.date = PayloadText(p);
    d.phrase = std::string(ph);
    d.text = d.date + " (" + d.phrase + ")";
  }
  return d;
}

std::string FromGedcomDate(std::string_view payload, std::string_view phrase) {
  return ReadGedcomDate(payload, phrase).text;
}

}  // namespace wrenlow::gedcom
