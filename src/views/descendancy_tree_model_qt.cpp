/*
 * Presents a flat node list to Qt's views as a tree. SetNodes turns the parent numbers into child
 * lists and row numbers in one pass, and the other methods look their answers up there without
 * searching. Each model index carries its node's list position as internal id, which NodeOf reads
 * back. The three vectors must stay equally long, so a new list may come in only through SetNodes.
 */
#include "views/descendancy_tree_model_qt.h"

#include "data/format/code_page.h"

namespace wrenlow {

DescendancyTreeModel::DescendancyTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void DescendancyTreeModel::SetNodes(std::vector<TreeNode> nodes) {
  // The reset makes views drop their old indexes, whose ids would otherwise point into the new
  // list.
  beginResetModel();
  nodes_ = std::move(nodes);
  row_.assign(nodes_.size(), 0);
  children_.assign(nodes_.size(), {});
  // Parents -1, 0, 0, 1 give children_[0] = {1, 2}, children_[1] = {3} and the rows 0, 0, 1, 0.
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const int p = nodes_[i].parent;
    if (p < 0 || static_cast<size_t>(p) >= i) continue;  // the root (a parent always comes first)
    row_[i] = static_cast<int>(children_[static_cast<size_t>(p)].size());
    children_[static_cast<size_t>(p)].push_back(static_cast<int>(i));
  }
  endResetModel();
}

QModelIndex DescendancyTreeModel::IndexOfNode(int node) const {
  if (node < 0 || static_cast<size_t>(node) >= nodes_.size()) return {};
  return createIndex(row_[static_cast<size_t>(node)], 0, static_cast<quintptr>(node));
}

int DescendancyTreeModel::NodeOf(const QModelIndex& index) {
  return index.isValid() ? static_cast<int>(index.internalId()) : -1;
}

QModelIndex DescendancyTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (!parent.isValid()) return row == 0 && !nodes_.empty() ? createIndex(0, 0, quintptr{0}) : QModelIndex();
  const std::vector<int>& kids = children_[static_cast<size_t>(NodeOf(parent))];
  if (static_cast<size_t>(row) >= kids.size()) return {};
  return createIndex(row, 0, static_cast<quintptr>(kids[static_cast<size_t>(row)]));
}

QModelIndex DescendancyTreeModel::parent(const QModelIndex& child) const {
  const int node = NodeOf(child);
  // Covers both -1, an invalid index, and 0, the root.
  if (node <= 0) return {};
  return IndexOfNode(nodes_[static_cast<size_t>(node)].parent);
}

int DescendancyTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return nodes_.empty() ? 0 : 1;
  if (parent.column() != 0) return 0;
  return static_cast<int>(children_[static_cast<size_t>(NodeOf(parent))].size());
}

int DescendancyTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant DescendancyTreeModel::data(const QModelIndex& index, int role) const {
  const int node = NodeOf(index);
  if (node < 0 || static_cast<size_t>(node) >= nodes_.size()) return {};
  const TreeNode& n = nodes_[static_cast<size_t>(node)];
  switch (role) {
    case Qt::DisplayRole:
      // The text is in code page 1252, while fromStdString expects UTF-8.
      return QString::fromStdString(Cp1252ToUtf8(n.text));
    case kKeyRole:
      return QString::fromStdString(n.key);
    case kIdRole:
      return QVariant::fromValue<qlonglong>(n.id);
    case kNodeRole:
      return node;
    default:
      return {};
  }
}

}  // namespace wrenlow
