// frmMain, the main window: the current person's four read-only pages, the tool row with the moves, the
// visit history and the openers of the other windows, and the menu bar.
//
// The window owns no data of its own beyond its properties (navstate, activetab, famnum, the history and
// the four texts): every rebuild recomputes the pages from the tables (mainscreen/page_texts.h) and reads
// and sets the current values in the AppState.
#pragma once

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <optional>

#include "data/ahnentafel.h"
#include "family/nav_lists_qt.h"
#include "family/spouses_and_children.h"
#include "family/visit_history.h"
#include "mainscreen/main_layout.h"
#include "mainscreen/page_texts.h"

class QFrame;
class QIcon;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;

namespace wrenlow {

struct AppState;
class MainMenu;

class MainWindow : public QMainWindow, public NavTarget {
  Q_OBJECT
 public:
  // Builds the window (hidden) and its menu bar, maximised when USERPREFS.STARTMAX is 1 once shown.
  // While it exists it offers the registry procedure "ShowMain": bring the window to the front and run
  // Activate (for windows that set current.id and hand back to it); and "RefreshMain": Activate only (the
  // registry runs it when the user closes one of its windows).
  explicit MainWindow(AppState& app, QWidget* parent = nullptr);
  ~MainWindow() override;

  // What every activation does: colours and fonts from the preference row, the rebuild when current.id > 0,
  // then the resize rule. Runs on each activation; callers may also run it after a modal window closes.
  void Activate();
  // genptrload: the rebuild (records the visit, the four texts, the values the buttons use next).
  void Rebuild();

  // The tool row's actions (the buttons call these).
  void FatherClicked();
  void ChildClicked();
  void SpouseParentsClicked();
  void SwapClicked();
  void BackClicked();
  void ForwardClicked();
  void EditClicked();  // the record editor for current.id, Individual page
  void AddParentsClicked();
  void QuickFindClicked();  // the procedure "QuickFind" (frmLookUp, modal); its result becomes current.id
  void FullSearchClicked();
  void PedigreeClicked();
  void ExpandedPedigreeClicked();
  void DescendantClicked();
  // The pop-up lists at `global_pos` (returned for tests; nullptr when no list is shown).
  NavPopup* ShowChildList(const QPoint& global_pos);
  NavPopup* ShowSpouseList(const QPoint& global_pos);
  NavPopup* ShowHistoryList(const QPoint& global_pos);
  // Opens the record editor for current.id with page `tab` (1 Family .. 4 Miscellaneous) matched to its
  // page; nothing when current.id is 0.
  void OpenEditorForTab(int tab);

  // NavTarget
  void NavGoto(int64_t id) override;
  VisitHistory& NavHistory() override { return history_; }
  void NavHistoryGoto(int64_t id) override;

  // Properties, for the other windows and tests.
  ahnen::NavHint navstate() const { return navstate_; }
  int activetab() const { return activetab_; }
  int64_t famnum() const { return famnum_; }
  const PageTexts& genptr() const { return genptr_; }
  const VisitHistory& history() const { return history_; }
  const MainLayout& layout_sizes() const { return layout_; }

 protected:
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QToolButton* AddButton(const char* name, const QIcon& picture, const QString& tip, bool enabled);
  void BuildToolRow(QWidget* strip);
  void ApplyPreferences();
  void ApplyResize();
  void FitText(int i);  // text area i (0 Family .. 3 Miscellaneous) in its page
  void ShowTexts();
  // Makes a tool-row move (nothing when there is none): the target becomes current.id, the move's hint
  // navstate, and the window rebuilds.
  void MoveTo(const std::optional<Move>& m);

  AppState& app_;
  VisitHistory history_;
  ahnen::NavHint navstate_ = ahnen::NavHint::kNone;
  int activetab_ = 1;
  int64_t famnum_ = 0;
  PageTexts genptr_;
  MainLayout layout_;
  bool in_rebuild_ = false;

  QFrame* strip_ = nullptr;  // o_shapeToolbar
  QTabWidget* pages_ = nullptr;
  std::array<QPlainTextEdit*, 4> texts_{};
  QToolButton *father_ = nullptr, *child_ = nullptr, *mother_ = nullptr, *swap_ = nullptr;
  QToolButton *nav_child_ = nullptr, *nav_spouse_ = nullptr, *back_ = nullptr, *forward_ = nullptr;
  QToolButton *history_button_ = nullptr, *edit_ = nullptr, *add_parents_ = nullptr, *pedigree_ = nullptr;
  QToolButton *pedigree_lg_ = nullptr, *descendant_ = nullptr, *search_ = nullptr, *find_ = nullptr;
  MainMenu* menu_ = nullptr;
};

}  // namespace wrenlow
