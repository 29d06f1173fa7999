// Typed records of the seven tables. Text fields hold code page 1252 bytes (one byte per character) padded
// with blanks to the field's full width when read from the store; a record built by a caller may hold shorter
// text, which the store pads on write (a text longer than its width is refused). Memo fields hold their text
// as stored. `recno` is the record's physical position in its table (1-based); 0 marks the blank record that
// a failed lookup returns (0, blanks, false, empty memo).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/format/field_text.h"
#include "data/format/rec_no.h"

namespace wrenlow {

// Widths of the text fields.
namespace width {
// INDIVIDUALS
inline constexpr int kTitle = 5, kFName = 28, kLName = 27, kSjn = 4, kFullTitle = 40, kSex = 1, kDob = 18,
                     kBWhere = 40, kDod = 18, kDWhere = 40, kBuried = 40, kVerifStat = 8;
// MARRIAGES
inline constexpr int kDom = 18, kMWhere = 40;
// CENSUS
inline constexpr int kCYear = 4, kCDate = 5, kCounty = 23, kInfo = 26;
// USERPREFS font names
inline constexpr int kFontName = 40;
}  // namespace width

// Pads `s` with blanks on the right to `w` characters (never cuts).
std::string Pad(std::string s, int w);
// `s` without trailing blanks.
std::string TrimRight(std::string_view s);
// `s` without leading and trailing blanks.
std::string Trim(std::string_view s);

struct Person {  // INDIVIDUALS
  RecNo recno = 0;
  int64_t id_num = 0;
  // The texts are held in the person itself (FieldText): reading a person allocates only for its memo.
  FieldText<width::kTitle> title;
  FieldText<width::kFName> f_name;
  FieldText<width::kLName> l_name;
  FieldText<width::kSjn> sjn;
  FieldText<width::kFullTitle> fulltitle;
  FieldText<width::kSex> sex;
  FieldText<width::kDob> dob;
  FieldText<width::kBWhere> b_where;
  FieldText<width::kDod> dod;
  FieldText<width::kDWhere> d_where;
  FieldText<width::kBuried> buried;
  int64_t f_num = 0, m_num = 0, ord = 0;
  bool a_flag = false;
  int64_t priv_lvl = 0;
  bool dnamatch = false, notable = false, veteran = false;
  FieldText<width::kVerifStat> verifstat;
  std::string ind_notes;  // memo

  bool found() const { return recno != 0; }
  bool is_male() const { return !sex.empty() && sex[0] == 'M'; }
  static Person Blank();  // every text blank-padded to its width
};

struct AhnenRow {  // AHNENTAFEL
  RecNo recno = 0;
  int64_t id_num = 0;
  uint64_t ahnen = 0;
  bool found() const { return recno != 0; }
};

struct Marriage {  // MARRIAGES
  RecNo recno = 0;
  int64_t g_num = 0, b_num = 0, m_order = 0;
  FieldText<width::kDom> dom;
  FieldText<width::kMWhere> m_where;
  std::string m_notes;  // memo
  bool found() const { return recno != 0; }
  static Marriage Blank();
};

struct CensusReturn {  // CENSUS; the fields stand in this order in the table
  RecNo recno = 0;
  int64_t fam_num = 0;
  FieldText<width::kCYear> c_year;
  FieldText<width::kCDate> c_date;
  FieldText<width::kCounty> county;
  std::array<FieldText<width::kInfo>, 14> info;  // INFO1 .. INFO14; info[0] is the head of household
  bool found() const { return recno != 0; }
  static CensusReturn Blank();
};

struct FamilyMember {  // FAMGROUPS
  RecNo recno = 0;
  int64_t fam_num = 0, id_num = 0;
  bool found() const { return recno != 0; }
};

struct Notes {  // NOTES
  RecNo recno = 0;
  int64_t fam_num = 0;
  std::string histnotes, miscnotes;  // memos
  bool found() const { return recno != 0; }
};

struct Prefs {  // USERPREFS, its single record; the values are the defaults a new family tree gets
  RecNo recno = 0;
  int64_t formcolor = 46080, pgfcolor = 46080, edbcolor = 16777215, textcolor = 0;
  std::string textfont = "Courier New";
  int64_t textsize = 10;
  std::string textfont2 = "Arial";
  int64_t textsize2 = 10;
  int64_t showfind = 1, showconfrm = 1, showsplash = 1, startmax = 0;
  bool a_flagpref = true;
  int64_t disp_marr = 1, disp_child = 3, disp_cens = 1;
  int64_t prnhist = 0, prnmisc = 0, prn_marr = 1, prn_child = 3, prn_cens = 1;
  int64_t usespacer = 1, prnlevel = 7, prncousin = 1, prnspouse = 1;
  bool priv_rules = true;
  int64_t defaultprn = 1;
  std::string rptfont = "Courier New";
  int64_t rptsize = 10;
  std::string rptfont2 = "Arial";
  int64_t rptsize2 = 10;
  std::string rptfont3 = "MS Sans Serif";
  int64_t rptsize3 = 10;
  int64_t rptcolor = 0, rptcolor2 = 0;
  bool found() const { return recno != 0; }
};

}  // namespace wrenlow
