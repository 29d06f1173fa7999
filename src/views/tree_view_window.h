// frmTreeView, the descendancy tree: every recorded descendant of one person in a tree control, and at the
// right the details of the node clicked last; a double-click on the details opens that person in the record
// editor. Single-instance (the registry's rule). The tree and the details are views/descendancy_tree.h.
#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;
class QPushButton;
class QTreeView;

namespace wrenlow {

struct AppState;
class DescendancyTreeModel;

class TreeViewWindow : public QWidget {
  Q_OBJECT
 public:
  // `base_id` is the root person (nBasenode); below 1 the window asks for a number when it becomes active
  // and closes.
  TreeViewWindow(AppState& app, int64_t base_id, QWidget* parent = nullptr);

  // cmdRefresh: builds the tree again from the tables, clears the details, then checks the root person.
  void Refresh();
  // The details of node `node` (an index of the node list), remembered as the current node.
  void ShowNode(int node);
  // A double-click on the details: the record editor on the current node's person, Individual page.
  void EditCurrent();

  DescendancyTreeModel* model() const { return model_; }
  int currentNode() const { return current_node_; }

 protected:
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Build();
  void ClearDetails();
  // The check made at every activation: the background colour, and without a root person the message
  // "Warning: Need Number" and the window closes.
  void Activated();
  void ApplyResize();

  AppState& app_;
  int64_t base_id_;       // nBasenode
  int current_node_ = 0;  // nCurrNode, as an index of the node list (the root is 0)
  bool closing_ = false;
  bool shown_once_ = false;
  // Null until the constructor makes them: the event filter compares against them while it does.
  QTreeView* tree_ = nullptr;  // oTree
  DescendancyTreeModel* model_ = nullptr;
  QLabel *lblKey_ = nullptr, *lblName_ = nullptr, *lblQView_ = nullptr, *lblMiscInfo_ = nullptr,
         *lblLabel2_ = nullptr, *imgHelp_ = nullptr;
  QWidget* panel_ = nullptr;
  QPushButton *cmdRefresh_ = nullptr, *cmdPrint_ = nullptr, *cmdExpand_ = nullptr;
};

}  // namespace wrenlow
