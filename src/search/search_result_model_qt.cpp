#include "search/search_result_model_qt.h"

#include "data/database.h"
#include "data/format/code_page.h"

namespace wrenlow {

SearchResultModel::SearchResultModel(QObject* parent) : QAbstractTableModel(parent) {}

void SearchResultModel::SetResult(const Database* db, std::vector<int64_t> ids) {
  beginResetModel();
  db_ = db;
  ids_ = std::move(ids);
  for (CachedRow& c : cache_) c.row = -1;
  endResetModel();
}

int64_t SearchResultModel::IdAt(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= ids_.size()) return 0;
  return ids_[static_cast<size_t>(row)];
}

int SearchResultModel::rowCount(const QModelIndex& parent) const {
  // A table has no child rows, so a valid parent gets 0.
  return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

int SearchResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

const SearchResultModel::CachedRow& SearchResultModel::Row(int row) const {
  // Rows 256 apart share a slot: row 300 displaces row 44. The returned reference is therefore
  // good only until the next call.
  CachedRow& c = cache_[static_cast<size_t>(row) % cache_.size()];
  if (c.row == row) return c;
  c.row = row;
  const SearchRow r = db_ ? SearchRowOf(db_->PersonById(IdAt(row))) : SearchRow();
  // The order must match kCaptions and the column numbers used in SearchWindow::ApplyResize.
  const std::string* cells[kColumns] = {&r.id_num, &r.f_name, &r.l_name, &r.dob, &r.dod, &r.fulltitle};
  for (int i = 0; i < kColumns; ++i)
    c.cells[static_cast<size_t>(i)] = QString::fromStdString(Cp1252ToUtf8(*cells[i]));
  return c;
}

QVariant SearchResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns) return {};
  if (role == Qt::DisplayRole) return Row(index.row()).cells[static_cast<size_t>(index.column())];
  if (role == Qt::TextAlignmentRole && index.column() == 0)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  return {};
}

QVariant SearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const kCaptions[kColumns] = {"Record Number", "First Name", "Last Name",
                                                  "Born",          "Died",       "Full Title"};
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
    return QString::fromLatin1(kCaptions[section]);
  return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace wrenlow
