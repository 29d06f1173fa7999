// frmUserPrefs, "User Preferences": a modeless dialog over the main window that edits the preference row
// on four pages (General, Display, Main Report, Other Reports). The colour and font pickers (through the
// CommonDialog) and Default Values write the row at once; OK writes the tick boxes, option groups and the
// spinner where they differ from the row; Cancel closes without writing. Each time the dialog becomes
// active it shows the row again. The values each control writes come from the prefs rules.
#pragma once

#include <utility>

#include <QDialog>

#include <map>
#include <string>

#include "data/records.h"
#include "prefs/user_prefs.h"

class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace wrenlow {

struct AppState;

class UserPrefsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit UserPrefsDialog(AppState& app, QWidget* parent = nullptr);

  // What the controls show now (the values OK would write).
  prefs::PrefsControls shown() const;

  // ---- the buttons ----
  void Ok();
  void CancelPressed();
  void DefaultValues();
  void ChangeColour(prefs::ColourField f);
  void ChangeFont(prefs::FontField f);

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // Loads every sample, tick box, option group and the spinner from the stored row.
  void LoadFromRow();
  void ShowControls(const prefs::PrefsControls& c);
  void PaintDialog(int64_t formcolor);
  void PaintEditBoxSamples(int64_t edbcolor);
  void PaintTabSample(int64_t pgfcolor);
  void PaintTextColourSample(int64_t textcolor, int64_t edbcolor);
  void ShowFontSample(prefs::FontField f, const std::string& name_utf8);
  // Reports a write the store refused; true when `s` is OK.
  bool Written(const Status& s);

  QWidget* GeneralPage();
  QWidget* DisplayPage();
  QWidget* MainReportPage();
  QWidget* OtherReportsPage();
  QCheckBox* Check(QWidget* parent, const char* name, const QString& caption);
  // An option group `title` with the options `captions` named `prefix`1, 2, ...; ids count from 1.
  QWidget* Options(QWidget* parent, const char* name, const QString& title, const char* prefix,
                   const QStringList& captions, QButtonGroup** group);
  QPushButton* Button(QWidget* parent, const char* name, const QString& caption);
  // A caption named `label_name` and its button on row `row` of `grid`.
  std::pair<QLabel*, QPushButton*> CaptionedButton(QWidget* page, QGridLayout* grid, int row,
                                                   const char* label_name, const QString& caption,
                                                   const char* button, const QString& button_caption);
  // The Marriages and Children option groups side by side, and below them the Census group with the
  // options `census`, named after `kind` ("Disp": grpDispMarr, optDispMarr1, ...). `*census_box` is the
  // census group.
  QLayout* MarriageChildCensusOptions(QWidget* page, const char* kind, const QStringList& census,
                                      QButtonGroup** marr, QButtonGroup** child, QButtonGroup** cens,
                                      QWidget** census_box);

  AppState& app_;
  QTabWidget* pages_ = nullptr;
  // General
  QLabel* lbl_edb_ = nullptr;
  QLineEdit* sample_box_ = nullptr;
  QTabWidget* sample_tabs_ = nullptr;
  QCheckBox *showfind_ = nullptr, *showconfrm_ = nullptr, *showsplash_ = nullptr, *startmax_ = nullptr,
            *a_flagpref_ = nullptr;
  // Display
  QLabel *lbl_textcolor_ = nullptr, *lbl_textfont_ = nullptr, *lbl_textfont2_ = nullptr;
  QButtonGroup *disp_marr_ = nullptr, *disp_child_ = nullptr, *disp_cens_ = nullptr;
  // Main Report
  QLabel *lbl_rptfont_ = nullptr, *lbl_rptfont2_ = nullptr;
  QCheckBox *prnhist_ = nullptr, *prnmisc_ = nullptr;
  QButtonGroup *prn_marr_ = nullptr, *prn_child_ = nullptr, *prn_cens_ = nullptr;
  // Other Reports
  QLabel* lbl_rptfont3_ = nullptr;
  QButtonGroup* spacer_ = nullptr;
  QSpinBox* prnlevel_ = nullptr;
  QCheckBox *prncousin_ = nullptr, *prnspouse_ = nullptr, *defaultprn_ = nullptr, *priv_rules_ = nullptr;

  // What the controls were loaded with: a control that shows none of its values (a stored option
  // outside 1..3, a level outside the spinner's range) writes back what was loaded.
  prefs::PrefsControls loaded_;
  int64_t text_sample_colour_ = 0;  // the text colour the "Main Window Font Color" sample shows
};

}  // namespace wrenlow
