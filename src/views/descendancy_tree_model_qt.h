// The tree view's model over the node list of a descendancy tree (views/descendancy_tree.h): every node
// is one row under its parent node, shown by its text; nothing is built per node beyond two numbers.
#pragma once

#include <QAbstractItemModel>

#include <vector>

#include "views/descendancy_tree.h"

namespace wrenlow {

class DescendancyTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  static constexpr int kKeyRole = Qt::UserRole;       // the node's key ("R12", "C        13")
  static constexpr int kIdRole = Qt::UserRole + 1;    // the person's identifier
  static constexpr int kNodeRole = Qt::UserRole + 2;  // the node's index in the node list

  explicit DescendancyTreeModel(QObject* parent = nullptr);

  // Shows `nodes` (the root first, each node after its parent) in place of the previous tree.
  void SetNodes(std::vector<TreeNode> nodes);
  const std::vector<TreeNode>& nodes() const { return nodes_; }
  // The model index of node `node`; invalid outside the list.
  QModelIndex IndexOfNode(int node) const;
  // The node of a model index; -1 for an invalid one.
  static int NodeOf(const QModelIndex& index);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  std::vector<TreeNode> nodes_;
  std::vector<int> row_;                    // each node's row under its parent
  std::vector<std::vector<int>> children_;  // each node's child nodes, in order
};

}  // namespace wrenlow
