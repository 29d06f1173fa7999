// The common frame of one page of the record editor: its number, its save light, its Save and Cancel
// buttons, the watching of its boxes (typing marks the page changed, entering a box runs the page's
// blank-record check, right-click opens the edit menu) and the Add button of the blank-record mechanism.
// Each page fills itself from the editor's working data and saves through the editor's rules.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <string>
#include <vector>

#include "data/records.h"
#include "editor/person_boxes.h"

class QHBoxLayout;
class QGridLayout;

namespace wrenlow {

class AddEditWindow;

// The controls of a person's row that the Individual and Children pages both show.
struct PersonControls {
  QLineEdit *title = nullptr, *f_name = nullptr, *l_name = nullptr, *sjn = nullptr, *dob = nullptr,
            *b_where = nullptr, *dod = nullptr, *d_where = nullptr, *buried = nullptr;
  QPlainTextEdit* notes = nullptr;
  QGroupBox* sex_box = nullptr;
  QButtonGroup* sex = nullptr;
  QRadioButton *male = nullptr, *female = nullptr;
  QSpinBox* privacy = nullptr;
  QCheckBox *a_flag = nullptr, *notable = nullptr, *vet = nullptr;
  QComboBox* status = nullptr;
};

class EditorPageWidget : public QWidget {
  Q_OBJECT
 public:
  // `number` is the page's number 1..6 (also the suffix of its change flag).
  EditorPageWidget(AddEditWindow* frame, int number, QWidget* parent = nullptr);

  int number() const { return number_; }

  // Fills the boxes from the editor's working data (the editor's Activate). Leaves the change flag, the
  // blank-record flag, the light and the buttons that a pending blank disabled as they are.
  virtual void Fill() = 0;
  // The page's Save. Returns true when the page has no unsaved changes afterwards (saved, or nothing to
  // save); false when the Save was refused (the page keeps its typed values and its light).
  virtual bool Save() = 0;
  // The page's Cancel: refills from the working data, light off, change and blank-record flags off.
  virtual void Cancel() = 0;
  // The blank-record check (checkadd2..4); pages without the mechanism do nothing.
  virtual void CheckAdd() {}
  // Called by the editor when `loadcursors` returns every page to its clean state: re-enables what a
  // pending blank disabled.
  virtual void ResetButtons() {}

  // The box that takes the focus when the editor opens on this page: the first of the page's tab chain
  // unless the page names another.
  QWidget* firstBox() const { return first_box_; }

  // Shows the light-on or light-off picture.
  void SetLight(bool on);
  bool lightOn() const { return light_on_; }
  QLabel* light() const { return light_; }

  // The Add button of the blank-record mechanism (pages 2 to 4).
  void AddPressed();

 protected:
  // Boxes of the page. `check` makes entering the box run the blank-record check.
  QLineEdit* MakeBox(const char* name, int max_length, bool check = true, const QString& tip = QString());
  QPlainTextEdit* MakeNotes(const char* name, bool check = true);
  QPushButton* MakeButton(const char* name, const QString& caption, const QString& tip = QString());
  QLabel* MakeLabel(const QString& text);
  QLabel* MakeHelp(int topic);
  // A picture from the images folder (by base name) with `fallback` text when there is none.
  QLabel* MakePicture(const QString& base, const QString& fallback, QSize size = QSize(22, 22));
  // The sex choice `optGroup1` with its options "Male" (optMale) and "Female" (optFemale).
  QGroupBox* MakeSexChoice(QRadioButton** male, QRadioButton** female, QButtonGroup** group);
  // The status list `cboStatus`: "Verified", "Probable", "Possible", no typing.
  QComboBox* MakeStatusList();
  QSpinBox* MakeSpinner(const char* name, int max);
  QCheckBox* MakeCheck(const char* name, const QString& caption, const QString& tip = QString());
  // The "Notable" check box `chkNotable` with its explaining tool tip.
  QCheckBox* MakeNotableCheck();
  // Shows SEX: Male for "M", Female for "F", neither otherwise.
  static void ShowSex(QButtonGroup* group, QRadioButton* male, QRadioButton* female, const std::string& sex);
  // 'M', 'F', or 0 when neither option is chosen.
  static char ChosenSex(const QRadioButton* male, const QRadioButton* female);
  static void ShowStatus(QComboBox* c, const std::string& verifstat);
  // A label above a control, for the grids of the pages.
  QWidget* Labelled(const QString& label, QWidget* control);
  // The Title, First Name, `last_name_label`, Sr./Jr. row of a name grid at `row`, with the grid's four
  // column stretches.
  void AddNameRow(QGridLayout* grid, int row, QWidget* title, QWidget* f_name, const QString& last_name_label,
                  QWidget* l_name, QWidget* sjn);
  // The birth, death and burial rows of a person's grid from `row` (three rows), dates labelled
  // `born_label` and `died_label`.
  void AddLifeRows(QGridLayout* grid, int row, const PersonControls& c, const QString& born_label,
                   const QString& died_label);
  // The row of the sex choice, the privacy level and the status.
  QHBoxLayout* ChoicesRow(const PersonControls& c);
  // The row of the flags: Direct Ancestor, `dna` with its symbol (when given), Notable with its symbol,
  // Veteran.
  QHBoxLayout* FlagsRow(const PersonControls& c, QWidget* dna);
  // The page's Add (add_, runs AddPressed), Save and Cancel (save_, cancel_) and Delete (delete_, kept
  // disabled) buttons, made in the order given by the calls.
  void MakeAddButton();
  void MakeSaveButtons();
  void MakeDeleteButton();
  // The bottom row: `left` (if any), then Delete (if made), Save, Cancel, the light and, for `help_topic`
  // > 0, the help picture.
  QHBoxLayout* ButtonRow(QWidget* left, int help_topic);
  // Previous (-1) and Next (+1) over a list of `count` rows shown at `current`: false when the page's
  // changes were not resolved (checksave) or the list is empty; otherwise true with `*next` the row to show.
  bool Stepped(size_t count, size_t current, int delta, size_t* next);
  // Shows `p` in the shared person controls (every one that is set).
  static void ShowPersonControls(const PersonControls& c, const Person& p);
  // The shared person controls' values as typed.
  static void ReadPersonControls(const PersonControls& c, editor::PersonBoxes* b);
  // Tab moves through `order` one control after the other.
  void ChainTabs(const std::vector<QWidget*>& order);
  // Makes entering `w` run the blank-record check (sex options, privacy spinner) and right-click on a
  // text box open the edit menu.
  void WatchFocus(QWidget* w);
  void WatchContextMenu(QWidget* w);
  // Marks the page changed, unless the page is being filled.
  void Changed();

  // For the blank-record mechanism: whether the page's list is empty, and preparing the blank
  // (addblank2..4).
  virtual bool ListEmpty() const { return false; }
  virtual void PrepareBlank() {}
  // The blank-record check shared by pages 2 to 4 (checkadd2..4), decided by the CheckBlankRecord rule.
  void RunBlankCheck();

  bool eventFilter(QObject* watched, QEvent* e) override;

  // Code page 1252 text as stored, shown in a box: trailing blanks cut, converted to UTF-8.
  static QString Shown(const std::string& cp1252);
  // A memo as stored, shown in a notes box ("\r\n" and "\r" become line breaks).
  static QString ShownMemo(const std::string& cp1252);
  // A notes box's text as it is stored: line breaks as "\r\n", UTF-8.
  static std::string MemoText(const QPlainTextEdit* e);
  static std::string Utf8(const QString& s) { return s.toStdString(); }
  // True when the notes box's text differs from the stored memo, leading and trailing blanks ignored.
  static bool MemoDiffers(const QPlainTextEdit* e, const std::string& stored_cp1252);
  // Makes leaving `notes` run NotesLeft().
  void WatchLeaving(QPlainTextEdit* notes);
  virtual void NotesLeft() {}

  AddEditWindow* frame_;
  int number_;
  QWidget* first_box_ = nullptr;
  QPushButton *add_ = nullptr, *save_ = nullptr, *cancel_ = nullptr, *delete_ = nullptr;
  bool filling_ = false;  // set while the page fills its boxes, so that no change is marked
  QLabel* light_ = nullptr;
  bool light_on_ = false;
  bool in_check_ = false;
  bool checked_since_focus_ = false;  // the blank-record check ran since a box of the page took the focus
};

}  // namespace wrenlow
