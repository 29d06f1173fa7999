// The search window's grid model: the matches' identifiers only, each row read from the person table and
// formatted when the grid asks for it, so that a result of a million persons costs eight bytes a row.
#pragma once

#include <QAbstractTableModel>

#include <array>
#include <cstdint>
#include <vector>

#include "search/full_search.h"

namespace wrenlow {

class Database;

class SearchResultModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Columns: "Record Number", "First Name", "Last Name", "Born", "Died", "Full Title".
  static constexpr int kColumns = 6;

  explicit SearchResultModel(const Database* db, QObject* parent = nullptr);

  // Shows `ids` (in this order) in place of the previous result.
  void SetResult(std::vector<int64_t> ids);
  // The identifier of a row; 0 outside the result.
  int64_t IdAt(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  // The rows formatted last, by row number modulo the cache size: a screenful of rows is read once.
  struct CachedRow {
    int row = -1;
    std::array<QString, kColumns> cells;
  };
  const CachedRow& Row(int row) const;

  const Database* db_;
  std::vector<int64_t> ids_;
  mutable std::array<CachedRow, 256> cache_;
};

}  // namespace wrenlow
