// The two pedigree page views: frmPedPageView (four generations, fifteen boxes) and frmPedPageViewLg (five
// generations, thirty-one boxes, with a history of the base persons visited). Boxes stand in columns, the
// base person at the left, each parent pair joined to its child by lines; a click on an ancestor makes it
// the base person, a right-click offers "Edit". What the boxes hold comes from BuildPedigreePage.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "family/nav_lists_qt.h"
#include "family/visit_history.h"
#include "views/pedigree_boxes.h"

class QLabel;
class QMenu;
class QToolButton;

namespace wrenlow {

struct AppState;

namespace views {
class PedigreeCanvas;
}

class PedPageViewWindow : public QWidget, public NavTarget {
  Q_OBJECT
 public:
  enum class Kind { kPage, kExpanded };  // frmPedPageView, frmPedPageViewLg

  // Opens on `id` (base_id(); below 1 becomes 1). Refreshes once; the history starts with that visit.
  PedPageViewWindow(AppState& app, int64_t id, Kind kind, QWidget* parent = nullptr);
  ~PedPageViewWindow() override;

  int64_t base_id() const { return base_id_; }
  int64_t edited_id() const { return edited_id_; }
  const views::PedigreePage& page() const { return page_; }
  Kind kind() const { return kind_; }

  // Re-reads the tables and redraws (the window's activation); the expanded view then records the visit.
  void Refresh();
  // `goto`: an identifier above 1 becomes the base person; the window refreshes in every case.
  void Goto(int64_t id);
  // `edit` for box `slot` (2 and up): the shortcut menu "Edit" at `global_pos` when the box's person
  // exists, otherwise the missing-ancestor warning. Returns the menu shown (nullptr for the warning).
  QMenu* EditBox(int slot, const QPoint& global_pos);
  // The tool buttons' actions.
  void DownOneGeneration();
  void ShowChildren(const QPoint& global_pos);
  void ReloadMain();
  void Print();
  void Help();
  void Back();
  void Forward();
  void ShowHistory(const QPoint& global_pos);
  void EditBase();

  // NavTarget
  void NavGoto(int64_t id) override { Goto(id); }
  VisitHistory& NavHistory() override { return history_; }
  void NavHistoryGoto(int64_t id) override;

 protected:
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QToolButton* AddButton(const char* name, const QString& picture, const QString& disabled,
                         const QString& tip);
  void OpenEditor(int64_t id);
  void ApplyHistoryButtons();
  void ApplyColours();

  AppState& app_;
  const Kind kind_;
  int64_t base_id_ = 1;    // nPednum
  int64_t edited_id_ = 0;  // nEditnum
  views::PedigreePage page_;
  VisitHistory history_;  // curPedHistory (the expanded view only)
  bool in_refresh_ = false;

  views::PedigreeCanvas* canvas_ = nullptr;
  QWidget* strip_ = nullptr;
  QToolButton* down_ = nullptr;
  QToolButton* navlist_ = nullptr;
  QToolButton* back_ = nullptr;
  QToolButton* history_button_ = nullptr;
  QToolButton* forward_ = nullptr;
  QToolButton* edit_ = nullptr;
  QToolButton* print_ = nullptr;
  QToolButton* reload_ = nullptr;
  QWidget* help_ = nullptr;
  QPointer<QMenu> edit_menu_;
};

}  // namespace wrenlow
