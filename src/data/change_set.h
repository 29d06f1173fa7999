// The record changes of one save: appends, updates and deleted marks across any of the seven tables, in
// the order they were added. A rule builds a ChangeSet without touching the disk (so that the rule can be
// tested as a plan) and hands it to Database::Apply, which makes all of it durable as one unit: after a
// crash or a power cut either every change of the set is in the tables or none is.
//
// Appends of one set may refer to each other: the rule picks new ID_NUM and FAM_NUM values itself (from
// HighestPersonId, HighestFamNum), and the k-th append to a table (k = 0, 1, ...) gets record number
// Database::NextRecNo(t) + k, so a later change of the same set may update or mark that record.
//
// A ChangeSet is a plain value: copyable, and it holds no reference to a Database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "data/records.h"
#include "data/table_id.h"

namespace wrenlow {

class ChangeSet {
 public:
  enum class Kind { kAppend, kUpdate, kSetDeleted };
  // The record of an append or update; its type is the one of the change's table.
  using Record =
      std::variant<std::monostate, Person, AhnenRow, Marriage, CensusReturn, FamilyMember, Notes, Prefs>;
  struct Change {
    Kind kind = Kind::kAppend;
    TableId table = TableId::kIndividuals;
    RecNo recno = 0;       // kUpdate, kSetDeleted: the record changed (USERPREFS: 0 means its live row)
    Record record;         // kAppend, kUpdate
    bool deleted = false;  // kSetDeleted: the mark to set
  };

  // Appends take the record's fields (recno is ignored); updates rewrite record `recno` with the fields.
  void AppendPerson(const Person& p) { Add(Kind::kAppend, TableId::kIndividuals, 0, p); }
  void UpdatePerson(const Person& p) { Add(Kind::kUpdate, TableId::kIndividuals, p.recno, p); }
  void AppendNumber(int64_t id, uint64_t ahnen) {
    Add(Kind::kAppend, TableId::kAhnentafel, 0, AhnenRow{0, id, ahnen});
  }
  void AppendMarriage(const Marriage& m) { Add(Kind::kAppend, TableId::kMarriages, 0, m); }
  void UpdateMarriage(const Marriage& m) { Add(Kind::kUpdate, TableId::kMarriages, m.recno, m); }
  void AppendFamilyMember(int64_t fam, int64_t id) {
    Add(Kind::kAppend, TableId::kFamGroups, 0, FamilyMember{0, fam, id});
  }
  void AppendCensus(const CensusReturn& c) { Add(Kind::kAppend, TableId::kCensus, 0, c); }
  void UpdateCensus(const CensusReturn& c) { Add(Kind::kUpdate, TableId::kCensus, c.recno, c); }
  void AppendNotes(const Notes& n) { Add(Kind::kAppend, TableId::kNotes, 0, n); }
  void UpdateNotes(const Notes& n) { Add(Kind::kUpdate, TableId::kNotes, n.recno, n); }
  // The preference row: record p.recno, or the table's live row when p.recno is 0 (appended when none).
  void UpdatePrefs(const Prefs& p) { Add(Kind::kUpdate, TableId::kUserPrefs, p.recno, p); }
  // Sets or clears the deleted mark of record r of t.
  void SetDeleted(TableId t, RecNo r, bool deleted);

  // How many appends to t the set holds so far (the next append to t is number AppendsTo(t)).
  size_t AppendsTo(TableId t) const;
  bool empty() const { return changes_.empty(); }
  size_t size() const { return changes_.size(); }
  const std::vector<Change>& changes() const { return changes_; }
  void Clear() { changes_.clear(); }

 private:
  void Add(Kind kind, TableId t, RecNo r, Record rec);
  std::vector<Change> changes_;
};

}  // namespace wrenlow
