// For the store's tests: the live contents of a family tree as text, record by record in table order,
// without record numbers (so that a packed tree dumps the same as before packing).
#pragma once

#include <string>

#include "data/database.h"
#include "data/table.h"

namespace wrenlow::testing {

inline std::string DumpTable(const Table& t) {
  std::string out;
  for (RecNo r = 1; r <= t.record_count(); ++r) {
    if (t.IsDeleted(r)) continue;
    for (size_t f = 0; f < t.fields().size(); ++f) {
      std::string v;
      Status s = t.Value(r, static_cast<int>(f), &v);
      out += s.ok() ? v : "<" + s.ToString() + ">";
      out += '|';
    }
    out += '\n';
  }
  return out;
}

inline std::string DumpTree(const Database& db) {
  std::string out;
  for (TableId t : kAllTables) {
    out += std::string("== ") + TableBaseName(t) + "\n";
    out += DumpTable(db.GetTable(t));
  }
  return out;
}

}  // namespace wrenlow::testing
