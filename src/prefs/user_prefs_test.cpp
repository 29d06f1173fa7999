// The preference row as the preferences dialog leaves it: what the pickers and Default Values write at
// once, what OK writes, and what Cancel keeps, each read back after the tables are closed and reopened.
#include "prefs/user_prefs.h"

#include <gtest/gtest.h>

#include "testing/tree_fixture.h"

namespace wrenlow::prefs {
namespace {

// Each test changes the row through the functions under test, calls Reopen, and only then reads
// the row back, so a value still held in memory cannot pass for a stored one. Unusual edits the
// Prefs it is given and leaves recno alone, so the row written back keeps its identity.
class UserPrefsTest : public testing::TreeTest {
 protected:
  // A row where every field differs from the defaults.
  static Prefs Unusual(Prefs p) {
    // Besides differing from the defaults, the five sizes differ from one another, as do the five
    // font names, so two columns swapped on the way to or from the table would show up.
    p.formcolor = 255;
    p.pgfcolor = 65280;
    p.edbcolor = 12345;
    p.textcolor = 777;
    p.textfont = "Liberation Mono";
    p.textsize = 14;
    p.textfont2 = "Liberation Serif";
    p.textsize2 = 11;
    p.showfind = 0;
    p.showconfrm = 0;
    p.showsplash = 0;
    p.startmax = 1;
    p.a_flagpref = false;
    p.disp_marr = 2;
    p.disp_child = 1;
    p.disp_cens = 2;
    p.prnhist = 1;
    p.prnmisc = 1;
    p.prn_marr = 3;
    p.prn_child = 2;
    p.prn_cens = 3;
    p.usespacer = 3;
    p.prnlevel = 9;
    p.prncousin = 0;
    p.prnspouse = 0;
    p.priv_rules = false;
    p.defaultprn = 0;
    p.rptfont = "Liberation Sans";
    p.rptsize = 12;
    p.rptfont2 = "DejaVu Sans";
    p.rptsize2 = 13;
    p.rptfont3 = "DejaVu Serif";
    p.rptsize3 = 15;
    p.rptcolor = 5;
    p.rptcolor2 = 6;
    return p;
  }
  // The current row is read first and only then altered, which carries its recno into UpdatePrefs.
  // ASSERT_TRUE leaves just this helper when it fails; the calling test runs on, already marked as
  // failed.
  void StoreUnusual() {
    Status s = db().UpdatePrefs(Unusual(db().GetPrefs()));
    ASSERT_TRUE(s.ok()) << s.ToString();
  }
  // Drops trailing blanks only: for "Arial  " the last other character is at 4, so five characters
  // are kept. A string that is empty or all blanks gives npos and becomes empty.
  static std::string Trim(const std::string& s) {
    const size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
  }
};

TEST_F(UserPrefsTest, AColourPickedIsKeptWhenTheDialogIsCancelled) {
  // The picker writes at once; Cancel writes nothing more.
  ASSERT_TRUE(WriteColour(db(), ColourField::kFormColor, 255).ok());
  ASSERT_TRUE(WriteColour(db(), ColourField::kTextColor, 65535).ok());
  Reopen();
  EXPECT_EQ(db().GetPrefs().formcolor, 255);
  EXPECT_EQ(db().GetPrefs().textcolor, 65535);
  // The colour that was not picked must still hold its default, which shows that a pick changes
  // its own field and no other colour.
  EXPECT_EQ(db().GetPrefs().edbcolor, 16777215);
}

// Starting from the unusual row makes a field that WriteDefaults skips visible, since it would
// still hold its unusual value.
TEST_F(UserPrefsTest, DefaultValuesThenCancelLeavesEveryDefaultButTheSizes) {
  StoreUnusual();
  ASSERT_TRUE(WriteDefaults(db()).ok());
  Reopen();
  const Prefs p = db().GetPrefs();
  Prefs want;  // a new tree's row
  want.recno = p.recno;
  // These are the sizes StoreUnusual wrote. WriteDefaults resets the font names but leaves the
  // sizes beside them, so the old numbers are expected here.
  want.textsize = 14;
  want.textsize2 = 11;
  want.rptsize = 12;
  want.rptsize2 = 13;
  want.rptsize3 = 15;
  EXPECT_EQ(p.formcolor, want.formcolor);
  // The literals pin the default values themselves. Taken from `want`, they would follow a change
  // to the initial values of Prefs unnoticed.
  EXPECT_EQ(p.edbcolor, 16777215);
  EXPECT_EQ(p.pgfcolor, 46080);
  EXPECT_EQ(p.textcolor, 0);
  EXPECT_EQ(Trim(p.textfont), "Courier New");
  EXPECT_EQ(Trim(p.textfont2), "Arial");
  EXPECT_EQ(Trim(p.rptfont), "Courier New");
  EXPECT_EQ(Trim(p.rptfont2), "Arial");
  EXPECT_EQ(Trim(p.rptfont3), "MS Sans Serif");
  EXPECT_EQ(p.rptcolor, 0);
  EXPECT_EQ(p.rptcolor2, 0);
  EXPECT_EQ(p.showfind, 1);
  EXPECT_EQ(p.showconfrm, 1);
  EXPECT_EQ(p.showsplash, 1);
  EXPECT_EQ(p.startmax, 0);
  EXPECT_TRUE(p.a_flagpref);
  EXPECT_EQ(p.disp_marr, 1);
  EXPECT_EQ(p.disp_child, 3);
  EXPECT_EQ(p.disp_cens, 1);
  EXPECT_EQ(p.prnhist, 0);
  EXPECT_EQ(p.prnmisc, 0);
  EXPECT_EQ(p.prn_marr, 1);
  EXPECT_EQ(p.prn_child, 3);
  EXPECT_EQ(p.prn_cens, 1);
  EXPECT_EQ(p.usespacer, 1);
  EXPECT_EQ(p.prnlevel, 7);
  EXPECT_EQ(p.prncousin, 1);
  EXPECT_EQ(p.prnspouse, 1);
  EXPECT_TRUE(p.priv_rules);
  EXPECT_EQ(p.defaultprn, 1);
  EXPECT_EQ(p.textsize, want.textsize);
  EXPECT_EQ(p.textsize2, want.textsize2);
  EXPECT_EQ(p.rptsize, want.rptsize);
  EXPECT_EQ(p.rptsize2, want.rptsize2);
  EXPECT_EQ(p.rptsize3, want.rptsize3);
}

TEST_F(UserPrefsTest, DefaultValuesThenOkWritesBackTheChoicesStillShown) {
  StoreUnusual();
  // The controls must be loaded before WriteDefaults runs, because the test depends on them still
  // holding the unusual values while the row already holds the defaults.
  PrefsControls shown = LoadControls(db().GetPrefs());  // the dialog opened on the unusual row
  ASSERT_TRUE(WriteDefaults(db()).ok());
  ResetControlsToDefaults(&shown);
  std::vector<std::string> written;
  // WriteOk writes the controls that differ from the row. SHOWCONFRM is shown as 0 while the row
  // now holds 1, so 0 is written back; DISP_MARR was reset to 1 on the page and matches the row,
  // so it is left out.
  ASSERT_TRUE(WriteOk(db(), shown, &written).ok());
  Reopen();
  const Prefs p = db().GetPrefs();
  // Defaults kept: colours, fonts and the controls Default Values set on the pages.
  EXPECT_EQ(p.formcolor, 46080);
  EXPECT_EQ(p.textcolor, 0);
  EXPECT_EQ(Trim(p.textfont), "Courier New");
  EXPECT_EQ(Trim(p.rptfont3), "MS Sans Serif");
  EXPECT_EQ(p.showfind, 1);
  EXPECT_TRUE(p.a_flagpref);
  EXPECT_EQ(p.disp_cens, 1);
  EXPECT_EQ(p.disp_marr, 1);
  EXPECT_EQ(p.disp_child, 3);
  EXPECT_EQ(p.prn_marr, 1);
  EXPECT_EQ(p.prn_child, 3);
  EXPECT_EQ(p.prn_cens, 1);
  // The earlier values, still shown by the other controls, written back over the defaults.
  EXPECT_EQ(p.showconfrm, 0);
  EXPECT_EQ(p.showsplash, 0);
  EXPECT_EQ(p.startmax, 1);
  EXPECT_EQ(p.prnhist, 1);
  EXPECT_EQ(p.prnmisc, 1);
  EXPECT_EQ(p.usespacer, 3);
  EXPECT_EQ(p.prnlevel, 9);
  EXPECT_EQ(p.prncousin, 0);
  EXPECT_EQ(p.prnspouse, 0);
  EXPECT_FALSE(p.priv_rules);
  EXPECT_EQ(p.defaultprn, 0);
  // The list checks the order of the writes as well as their number, so a new preference has to be
  // added here at its own place.
  EXPECT_EQ(written, (std::vector<std::string>{"SHOWCONFRM", "SHOWSPLASH", "STARTMAX", "PRNHIST", "PRNMISC",
                                               "USESPACER", "PRNLEVEL", "PRNCOUSIN", "PRNSPOUSE",
                                               "PRIV_RULES", "DEFAULTPRN"}));
}

TEST_F(UserPrefsTest, OkWithoutAChangeWritesOnlyTheSpacer) {
  // The first pass uses the row of a new tree, the second the unusual row on the same tree, so the
  // result cannot depend on the controls happening to show defaults.
  for (bool unusual : {false, true}) {
    if (unusual) StoreUnusual();
    const Prefs before = db().GetPrefs();
    std::vector<std::string> written;
    ASSERT_TRUE(WriteOk(db(), LoadControls(before), &written).ok());
    // USESPACER is reported although its value is the same before and after, so `written` is a
    // list of writes and not of changes.
    EXPECT_EQ(written, std::vector<std::string>{"USESPACER"});
    Reopen();
    const Prefs after = db().GetPrefs();
    EXPECT_EQ(after.usespacer, before.usespacer);
    // The Display page's census choice is neither loaded nor written: the stored 2 stays although the
    // options show the first.
    EXPECT_EQ(after.disp_cens, before.disp_cens);
    EXPECT_EQ(LoadControls(after).disp_cens, 1);
    EXPECT_EQ(LoadControls(after), LoadControls(before));
  }
}

TEST_F(UserPrefsTest, TheDisabledControlsShowTheStoredValues) {
  StoreUnusual();
  // StoreUnusual gave each field checked here a value other than its default, so a control filled
  // with a default instead of the stored value would fail.
  const PrefsControls c = LoadControls(db().GetPrefs());
  EXPECT_EQ(c.showfind, 0);
  EXPECT_EQ(c.usespacer, 3);
  EXPECT_EQ(c.prnlevel, 9);
  EXPECT_EQ(c.prncousin, 0);
  EXPECT_EQ(c.prnspouse, 0);
  EXPECT_EQ(c.defaultprn, 0);
  EXPECT_FALSE(c.priv_rules);
}

TEST_F(UserPrefsTest, OkWritesEachChangedChoiceInItsOrder) {
  // `field` is the column name expected in the list of writes, `change` makes one choice on the
  // controls, and `stored` checks the row after the tables are reopened.
  struct Case {
    const char* field;
    void (*change)(PrefsControls*);
    bool (*stored)(const Prefs&);
  };
  // Each choice must differ from the default, or WriteOk would find nothing to write: disp_child
  // becomes 2 where the default is 3, and prn_child becomes 1 where it is 3.
  const Case cases[] = {
      {"SHOWCONFRM", [](PrefsControls* c) { c->showconfrm = 0; },
       [](const Prefs& p) { return p.showconfrm == 0; }},
      {"SHOWSPLASH", [](PrefsControls* c) { c->showsplash = 0; },
       [](const Prefs& p) { return p.showsplash == 0; }},
      {"STARTMAX", [](PrefsControls* c) { c->startmax = 1; }, [](const Prefs& p) { return p.startmax == 1; }},
      {"A_FLAGPREF", [](PrefsControls* c) { c->a_flagpref = false; },
       [](const Prefs& p) { return !p.a_flagpref; }},
      {"DISP_MARR", [](PrefsControls* c) { c->disp_marr = 3; },
       [](const Prefs& p) { return p.disp_marr == 3; }},
      {"DISP_CHILD", [](PrefsControls* c) { c->disp_child = 2; },
       [](const Prefs& p) { return p.disp_child == 2; }},
      {"PRNHIST", [](PrefsControls* c) { c->prnhist = 1; }, [](const Prefs& p) { return p.prnhist == 1; }},
      {"PRNMISC", [](PrefsControls* c) { c->prnmisc = 1; }, [](const Prefs& p) { return p.prnmisc == 1; }},
      {"PRN_MARR", [](PrefsControls* c) { c->prn_marr = 2; }, [](const Prefs& p) { return p.prn_marr == 2; }},
      {"PRN_CHILD", [](PrefsControls* c) { c->prn_child = 1; },
       [](const Prefs& p) { return p.prn_child == 1; }},
      {"PRN_CENS", [](PrefsControls* c) { c->prn_cens = 3; }, [](const Prefs& p) { return p.prn_cens == 3; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.field);
    // The cases share one tree, so the row is reset before the controls are loaded. In the
    // opposite order the controls would still show the previous case's choice, and OK would write
    // that one as well.
    ASSERT_TRUE(WriteDefaults(db()).ok());
    PrefsControls shown = LoadControls(db().GetPrefs());
    k.change(&shown);
    std::vector<std::string> written;
    ASSERT_TRUE(WriteOk(db(), shown, &written).ok());
    EXPECT_EQ(written, (std::vector<std::string>{k.field, "USESPACER"}));
    Reopen();
    EXPECT_TRUE(k.stored(db().GetPrefs()));
  }
}

TEST_F(UserPrefsTest, AFontKeepsItsNameAndSizeAndACancelledPickerOnlyTheSize) {
  // The blanks around the name are deliberate: the name is expected back without them.
  ASSERT_TRUE(WriteFont(db(), FontField::kTextFont, " Liberation Mono ", 16).ok());
  ASSERT_TRUE(WriteFont(db(), FontField::kRptFont3, "DejaVu Sans", 9).ok());
  // Only a size is passed here, so the font name must remain the default Arial while the size
  // becomes 18.
  ASSERT_TRUE(WriteFontSize(db(), FontField::kTextFont2, 18).ok());
  Reopen();
  const Prefs p = db().GetPrefs();
  EXPECT_EQ(FontNameOf(p, FontField::kTextFont), "Liberation Mono");
  EXPECT_EQ(p.textsize, 16);
  EXPECT_EQ(FontNameOf(p, FontField::kRptFont3), "DejaVu Sans");
  EXPECT_EQ(p.rptsize3, 9);
  EXPECT_EQ(FontNameOf(p, FontField::kTextFont2), "Arial");
  EXPECT_EQ(p.textsize2, 18);
}

TEST_F(UserPrefsTest, AFontNameTheRowCannotHoldIsRefusedAndNothingWritten) {
  for (const std::string& name : {std::string("\xE5\xAE\x8B\xE4\xBD\x93"), std::string(41, 'x')}) {
    // The size 30 is passed along to catch a partial write: had the size been stored before the
    // name was refused, the last check would find 30 instead of the default.
    const Status s = WriteFont(db(), FontField::kTextFont, name, 30);
    EXPECT_TRUE(s.IsInvalidArgument()) << s.ToString();
  }
  Reopen();
  EXPECT_EQ(FontNameOf(db().GetPrefs(), FontField::kTextFont), "Courier New");
  EXPECT_EQ(db().GetPrefs().textsize, Prefs().textsize);
}

}  // namespace
}  // namespace wrenlow::prefs
