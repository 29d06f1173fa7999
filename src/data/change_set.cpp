/*
 * Collects changes in one list in call order and checks none of them, so a bad record number or
 * text surfaces when the set is applied.
 */
#include "data/change_set.h"

#include <utility>

namespace wrenlow {

void ChangeSet::Add(Kind kind, TableId t, RecNo r, Record rec) {
  Change c;
  c.kind = kind;
  c.table = t;
  c.recno = kind == Kind::kAppend ? 0 : r;
  c.record = std::move(rec);
  changes_.push_back(std::move(c));
}

void ChangeSet::SetDeleted(TableId t, RecNo r, bool deleted) {
  Change c;
  c.kind = Kind::kSetDeleted;
  c.table = t;
  c.recno = r;
  c.deleted = deleted;
  changes_.push_back(std::move(c));
}

size_t ChangeSet::AppendsTo(TableId t) const {
  size_t n = 0;
  // The comparison adds 1 or 0.
  for (const Change& c : changes_) n += c.kind == Kind::kAppend && c.table == t;
  return n;
}

}  // namespace wrenlow
