// frmAddEdit, the record editor: one top-level, modeless window editing one person (edited_id()) on six pages
// (Individual, Marriages/Unions, Children, Census, History, Misc), each with its own Save, Cancel, change
// flag and save light, plus one Close button for the whole window.
//
// The working data (the editor's cursors) is read by the editor rules (LoadEditorData) in `loadcursors`;
// each page's Save is a rule the page calls. Every message goes through AppState::prompter.
//
// Single instance: the registry's factory opens it (RegisterEditorWindows); a new opening takes the old
// window's place and closes the old one without asking.
#pragma once

#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include <array>
#include <cstdint>

#include "editor/editor_data.h"
#include "shell/prompter.h"

class QPushButton;

namespace wrenlow {

struct AppState;
class Database;
class EditorPageWidget;
class IndividualPageWidget;
class MarriagePageWidget;
class ChildrenPageWidget;
class CensusPageWidget;
class NotesPageWidget;

class AddEditWindow : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qlonglong nEditnum READ edited_id)
  Q_PROPERTY(int currentpage READ currentpage)
  Q_PROPERTY(bool changes1 READ changes1)
  Q_PROPERTY(bool changes2 READ changes2)
  Q_PROPERTY(bool changes3 READ changes3)
  Q_PROPERTY(bool changes4 READ changes4)
  Q_PROPERTY(bool changes5 READ changes5)
  Q_PROPERTY(bool changes6 READ changes6)
  Q_PROPERTY(bool bAddMarr READ bAddMarr)
  Q_PROPERTY(bool bAddChild READ bAddChild)
  Q_PROPERTY(bool bAddCensus READ bAddCensus)

 public:
  // Stores `edit_id` as edited_id(), closes the splash and runs `loadcursors`. `first_page` (1..6) is the
  // page brought to the front. Shows nothing; the opener shows it (the first activation fills the pages).
  AddEditWindow(AppState& app, int64_t edit_id, int first_page = 1, QWidget* parent = nullptr);
  ~AddEditWindow() override;

  // ---- the window's procedures ----
  // Rebuilds the working data for edited_id() and returns every page to its clean state.
  void loadcursors();
  // Fills every page from the working data (runs on every activation of the window). With edited_id() below 1
  // it shows "Warning: Need Number" and closes the window.
  void Activate();
  // Offers to save or discard the current page's unsaved changes. Returns true when the current page has
  // no unsaved changes afterwards.
  bool checksave();
  // Marks page `page` changed: sets its flag and turns its light on.
  void intchange(int page);
  // Switches the edited person (the Swap buttons): refused while another page has unsaved changes;
  // checksave first; only while current.id > 0 and `id` > 0.
  void SwitchPerson(int64_t id);
  // The Close button: asks when a page has unsaved changes (Yes saves every changed page in page order,
  // No cancels them all, Cancel stays open).
  void CloseForm();

  // ---- state the pages and tests read ----
  int64_t edited_id() const { return edit_id_; }  // nEditnum
  int currentpage() const { return current_page_; }
  bool changes(int page) const { return changes_[page - 1]; }
  bool changes1() const { return changes_[0]; }
  bool changes2() const { return changes_[1]; }
  bool changes3() const { return changes_[2]; }
  bool changes4() const { return changes_[3]; }
  bool changes5() const { return changes_[4]; }
  bool changes6() const { return changes_[5]; }
  // The blank-record flag of page 2 (bAddMarr), 3 (bAddChild) or 4 (bAddCensus); false for other pages.
  bool blank(int page) const { return page >= 2 && page <= 4 && blank_[page - 2]; }
  bool bAddMarr() const { return blank_[0]; }
  bool bAddChild() const { return blank_[1]; }
  bool bAddCensus() const { return blank_[2]; }

  // ---- used by the pages ----
  // Returns a page to its clean state: change flag and blank-record flag off, light off.
  void MarkClean(int page);
  // Sets or clears a page's blank-record flag (the light is the page's to turn on when it prepares the
  // blank).
  void SetBlank(int page, bool on);
  // Brings page `page` (1..6) to the front and makes it the current page.
  void ShowPage(int page);
  EditorPageWidget* page(int page) const;

  AppState& app() const { return app_; }
  Database& db() const;
  editor::EditorData& data() { return data_; }
  const editor::EditorData& data() const { return data_; }
  // The partner shown on the Marriage page (nullptr when the person has none), and its index.
  const editor::PartnerRow* shownPartner() const;
  size_t shownPartnerIndex() const { return shown_partner_; }
  void SetShownPartner(size_t i) { shown_partner_ = i; }
  size_t shownChildIndex() const { return shown_child_; }
  void SetShownChild(size_t i) { shown_child_ = i; }
  size_t shownCensusIndex() const { return shown_census_; }
  void SetShownCensus(size_t i) { shown_census_ = i; }

  // Shows a prompt through the Prompter (and keeps the window from refilling its pages when it becomes
  // active again afterwards).
  Answer Ask(const Prompt& p);
  // The confirmation after a successful Save, when USERPREFS.SHOWCONFRM is 1.
  void ConfirmSaved(int page);
  // Opens the order dialog for the edited person's partners ('S') or children ('C'), closing an existing
  // one first.
  void OpenSort(char kind);
  // After the Individual page saved the person: the caption and the Marriage page's "Individual" box take
  // the new name line.
  void PersonRenamed();
  // After the Marriage page saved or showed another partner: the Individual page's sex choice and the
  // Children page's couple (shown while the person has no child) follow the partners.
  void PartnersChanged();
  // When the order dialog closes: loadcursors, and the pages show the new order at once.
  void ReloadAfterSort();
  // Runs the Add Parents gate for edited_id().
  void AddParents();
  // Opens the help window on `topic` (nothing while no help window is registered).
  void OpenHelp(int topic);
  // The pictures of the save light.
  QString lightOnPicture() const;
  QString lightOffPicture() const;
  // True once the window has begun to close (the order dialog then does not reload it).
  bool closing() const { return closing_; }

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void ApplyColours();
  void NoteFocusWindowChanged();

  AppState& app_;
  int64_t edit_id_ = 0;
  int current_page_ = 1;
  std::array<bool, 6> changes_{};
  std::array<bool, 3> blank_{};
  editor::EditorData data_;
  size_t shown_partner_ = 0, shown_child_ = 0, shown_census_ = 0;

  QTabWidget* tabs_ = nullptr;
  IndividualPageWidget* individual_ = nullptr;
  MarriagePageWidget* marriage_ = nullptr;
  ChildrenPageWidget* children_ = nullptr;
  CensusPageWidget* census_ = nullptr;
  NotesPageWidget* history_ = nullptr;
  NotesPageWidget* misc_ = nullptr;
  QPushButton* close_button_ = nullptr;

  int prompting_ = 0;               // > 0 while one of our prompts is open
  bool refill_on_activate_ = true;  // another window of the program was active since the last refill
  bool closing_ = false;
  bool accept_close_ = false;  // Close decided; the close event passes
};

}  // namespace wrenlow
