/*
 * Moves preference values between the stored row, the dialog's controls and the database. Three
 * selector helpers turn a colour or font enumerator into a pointer into a row, and the getters,
 * setters and database writers go through them. WriteOnOk and DefaultValues build a new row
 * without touching the store. Each Write function fetches the current row, changes its part and
 * hands the whole row to UpdatePrefs, so fields changed elsewhere since the dialog loaded are
 * carried along, except where WriteOk finds that a control differs.
 */
#include "prefs/user_prefs.h"

#include "data/format/code_page.h"

namespace wrenlow::prefs {

namespace {

// The result points into `row`, so it is valid only as long as that row. A new enumerator needs a
// case here and in FontSize; without one, the return after the switch would silently pick the text
// font.
std::string* FontName(Prefs* row, FontField f) {
  switch (f) {
    case FontField::kTextFont:
      return &row->textfont;
    case FontField::kTextFont2:
      return &row->textfont2;
    case FontField::kRptFont:
      return &row->rptfont;
    case FontField::kRptFont2:
      return &row->rptfont2;
    case FontField::kRptFont3:
      return &row->rptfont3;
  }
  return &row->textfont;
}

int64_t* FontSize(Prefs* row, FontField f) {
  switch (f) {
    case FontField::kTextFont:
      return &row->textsize;
    case FontField::kTextFont2:
      return &row->textsize2;
    case FontField::kRptFont:
      return &row->rptsize;
    case FontField::kRptFont2:
      return &row->rptsize2;
    case FontField::kRptFont3:
      return &row->rptsize3;
  }
  return &row->textsize;
}

int64_t* Colour(Prefs* row, ColourField f) {
  switch (f) {
    case ColourField::kFormColor:
      return &row->formcolor;
    case ColourField::kEdbColor:
      return &row->edbcolor;
    case ColourField::kPgfColor:
      return &row->pgfcolor;
    case ColourField::kTextColor:
      return &row->textcolor;
  }
  return &row->formcolor;
}

}  // namespace

PrefsControls LoadControls(const Prefs& row) {
  PrefsControls c;
  c.showfind = row.showfind;
  c.showconfrm = row.showconfrm;
  c.showsplash = row.showsplash;
  c.startmax = row.startmax;
  c.a_flagpref = row.a_flagpref;
  c.disp_marr = row.disp_marr;
  c.disp_child = row.disp_child;
  c.disp_cens = 1;
  c.prnhist = row.prnhist;
  c.prnmisc = row.prnmisc;
  c.prn_marr = row.prn_marr;
  c.prn_child = row.prn_child;
  c.prn_cens = row.prn_cens;
  c.usespacer = row.usespacer;
  c.prnlevel = row.prnlevel;
  c.prncousin = row.prncousin;
  c.prnspouse = row.prnspouse;
  c.priv_rules = row.priv_rules;
  c.defaultprn = row.defaultprn;
  return c;
}

OkWrite WriteOnOk(const Prefs& stored, const PrefsControls& shown) {
  OkWrite w{stored, {}};
  // Compares with the copy in `w.row`, which still holds the stored value because each field is
  // put once. With `always`, the name is listed even when the value is equal.
  auto put = [&w](const char* name, auto* field, auto value, bool always = false) {
    if (always || *field != value) {
      *field = value;
      w.fields.push_back(name);
    }
  };
  Prefs& r = w.row;
  put("SHOWFIND", &r.showfind, shown.showfind);
  put("SHOWCONFRM", &r.showconfrm, shown.showconfrm);
  put("SHOWSPLASH", &r.showsplash, shown.showsplash);
  put("STARTMAX", &r.startmax, shown.startmax);
  put("A_FLAGPREF", &r.a_flagpref, shown.a_flagpref);
  put("DISP_MARR", &r.disp_marr, shown.disp_marr);
  put("DISP_CHILD", &r.disp_child, shown.disp_child);
  put("PRNHIST", &r.prnhist, shown.prnhist);
  put("PRNMISC", &r.prnmisc, shown.prnmisc);
  put("PRN_MARR", &r.prn_marr, shown.prn_marr);
  put("PRN_CHILD", &r.prn_child, shown.prn_child);
  put("PRN_CENS", &r.prn_cens, shown.prn_cens);
  // If no control differs from the row, the field list is therefore exactly {"USESPACER"}, not
  // empty.
  put("USESPACER", &r.usespacer, shown.usespacer, true);
  put("PRNLEVEL", &r.prnlevel, shown.prnlevel);
  put("PRNCOUSIN", &r.prncousin, shown.prncousin);
  put("PRNSPOUSE", &r.prnspouse, shown.prnspouse);
  put("PRIV_RULES", &r.priv_rules, shown.priv_rules);
  put("DEFAULTPRN", &r.defaultprn, shown.defaultprn);
  return w;
}

// `recno` is carried over together with the sizes, so the result still bears the stored row's
// number and not that of a fresh Prefs.
Prefs DefaultValues(const Prefs& stored) {
  const Prefs d;  // a new tree's row
  Prefs r = d;
  r.recno = stored.recno;
  r.textsize = stored.textsize;
  r.textsize2 = stored.textsize2;
  r.rptsize = stored.rptsize;
  r.rptsize2 = stored.rptsize2;
  r.rptsize3 = stored.rptsize3;
  return r;
}

void ResetControlsToDefaults(PrefsControls* c) {
  c->showfind = 1;
  c->a_flagpref = true;
  c->disp_marr = 1;
  c->prn_marr = 1;
  c->disp_child = 3;
  c->prn_child = 3;
  c->prn_cens = 1;
}

// Works on a copy because the selector needs a mutable row; the caller's row stays untouched.
int64_t ColourOf(const Prefs& row, ColourField f) {
  Prefs copy = row;
  return *Colour(&copy, f);
}

void SetColour(Prefs* row, ColourField f, int64_t colour) { *Colour(row, f) = colour; }

std::string FontNameOf(const Prefs& row, FontField f) {
  Prefs copy = row;
  return Trim(*FontName(&copy, f));
}

int64_t FontSizeOf(const Prefs& row, FontField f) {
  Prefs copy = row;
  return *FontSize(&copy, f);
}

void SetFont(Prefs* row, FontField f, const std::string& name_cp1252, int64_t size) {
  *FontName(row, f) = name_cp1252;
  *FontSize(row, f) = size;
}

Status WriteColour(Database& db, ColourField f, int64_t colour) {
  Prefs row = db.GetPrefs();
  SetColour(&row, f, colour);
  return db.UpdatePrefs(row);
}

Status WriteFont(Database& db, FontField f, const std::string& name_utf8, int64_t size) {
  std::string name;
  // Converting before measuring makes the limit count stored bytes: an "é" takes two bytes in
  // UTF-8 but one in code page 1252, so it counts once. Both checks come before the row is
  // fetched, so a refused name changes nothing.
  Status s = Utf8ToCp1252(Trim(name_utf8), &name);
  if (!s.ok()) return s;
  if (name.size() > static_cast<size_t>(width::kFontName)) {
    return Status::InvalidArgument("the font name \"" + Trim(name_utf8) + "\" is longer than " +
                                   std::to_string(width::kFontName) + " characters");
  }
  Prefs row = db.GetPrefs();
  SetFont(&row, f, name, size);
  return db.UpdatePrefs(row);
}

Status WriteFontSize(Database& db, FontField f, int64_t size) {
  Prefs row = db.GetPrefs();
  *FontSize(&row, f) = size;
  return db.UpdatePrefs(row);
}

Status WriteDefaults(Database& db) { return db.UpdatePrefs(DefaultValues(db.GetPrefs())); }

// `*fields` is filled before the update, so it holds the names even when the returned status is a
// failure.
Status WriteOk(Database& db, const PrefsControls& shown, std::vector<std::string>* fields) {
  OkWrite w = WriteOnOk(db.GetPrefs(), shown);
  if (fields) *fields = w.fields;
  return db.UpdatePrefs(w.row);
}

}  // namespace wrenlow::prefs
