// The checks of `wrenlow-tool check` on an open tree, shared by the files that hold them: check.cpp runs
// them (Checker::Run) and holds the texts that name persons and records; check_files.cpp the per-table
// passes over the records (deleted marks, number fields, memo pointers, field positions);
// check_orders.cpp the store's in-memory orders and lists against the records; check_references.cpp
// the references between the tables (persons, parents, ancestry, numbers, marriages, groups, census
// returns and notes). Private to src/tool.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/database.h"
#include "data/format/decimal_text.h"
#include "data/index/key_order.h"
#include "data/schema.h"
#include "data/table.h"
#include "data/util/task_group.h"
#include "tool/check.h"

namespace wrenlow::tool::internal {

template <typename T>
inline std::string Num(T v) {
  return std::to_string(v);
}

// A note that repeats for many records is given once, with its count and the first example.
class Tally {
 public:
  // `example` (called only for the first of its kind) gives the example's text.
  template <typename Example>
  void Add(std::string_view kind, Example example) {
    auto it = items_.find(kind);
    if (it == items_.end()) {
      items_.emplace(std::string(kind), std::make_pair(size_t{1}, example()));
    } else {
      ++it->second.first;
    }
  }
  // Adds the counts of `other`; the first example stays the one of this tally where both have one.
  void Merge(const Tally& other) {
    for (const auto& [kind, v] : other.items_) {
      auto [it, fresh] = items_.try_emplace(kind, v);
      if (!fresh) it->second.first += v.first;
    }
  }
  void AppendTo(std::vector<std::string>* out) const {
    for (const auto& [kind, v] : items_) {
      out->push_back(kind + ": " + Num(static_cast<int64_t>(v.first)) + (v.first == 1 ? " time" : " times") +
                     ", first " + v.second);
    }
  }

 private:
  std::map<std::string, std::pair<size_t, std::string>, std::less<>> items_;
};

// The live persons by identifier, as the records hold them, for the checks of every reference to a person.
// Identifiers handed out as "highest + 1" are looked up directly in a table with one slot per identifier;
// others (0, negative, or far beyond the number of records) in a sorted list.
class PersonIndex {
 public:
  struct Ref {
    RecNo recno = 0;  // 0: no live person holds the identifier
    bool male = false;
  };

  explicit PersonIndex(uint32_t records) : dense_bound_(4 * static_cast<int64_t>(records) + 1024) {
    slots_.reserve(static_cast<size_t>(records) + 1);
    male_.reserve(static_cast<size_t>(records) + 1);
  }

  // Adds the person of record r; returns the record that already holds `id`, or 0.
  RecNo Add(int64_t id, RecNo r, bool male) {
    if (id <= 0 || id >= dense_bound_) {
      others_.push_back({id, r, male});
      return 0;
    }
    const size_t at = static_cast<size_t>(id);
    if (at >= slots_.size()) {
      const size_t size = std::max(at + 1, std::min(static_cast<size_t>(dense_bound_), 2 * slots_.size()));
      slots_.resize(size, 0);
      male_.resize(size, 0);
    }
    if (slots_[at] != 0) return slots_[at];
    slots_[at] = r;
    male_[at] = male ? 1 : 0;
    return 0;
  }

  // Sorts the identifiers outside the table and calls dup(id, first record, other record) for each further
  // record holding one of them.
  template <typename Dup>
  void Finish(Dup dup) {
    std::stable_sort(others_.begin(), others_.end(),
                     [](const Other& a, const Other& b) { return a.id < b.id; });
    size_t first = 0;
    for (size_t i = 1; i < others_.size(); ++i) {
      if (others_[i].id != others_[first].id) {
        first = i;
      } else {
        dup(others_[i].id, others_[first].recno, others_[i].recno);
      }
    }
    others_.erase(std::unique(others_.begin(), others_.end(),
                              [](const Other& a, const Other& b) { return a.id == b.id; }),
                  others_.end());
  }

  Ref Find(int64_t id) const {
    if (id > 0 && id < dense_bound_) {
      const size_t at = static_cast<size_t>(id);
      if (at >= slots_.size()) return {};
      return {slots_[at], slots_[at] != 0 && male_[at] != 0};
    }
    auto it = std::lower_bound(others_.begin(), others_.end(), id,
                               [](const Other& o, int64_t v) { return o.id < v; });
    if (it == others_.end() || it->id != id) return {};
    return {it->recno, it->male};
  }

  // Calls f(id, first record) for every identifier a live person holds.
  template <typename F>
  void ForEach(F f) const {
    for (const Other& o : others_) {
      if (o.id <= 0) f(o.id, o.recno);
    }
    for (size_t id = 1; id < slots_.size(); ++id) {
      if (slots_[id] != 0) f(static_cast<int64_t>(id), slots_[id]);
    }
    for (const Other& o : others_) {
      if (o.id > 0) f(o.id, o.recno);
    }
  }

 private:
  struct Other {
    int64_t id;
    RecNo recno;
    bool male;
  };
  int64_t dense_bound_;
  std::vector<RecNo> slots_;  // by identifier; 0: none
  std::vector<uint8_t> male_;
  std::vector<Other> others_;
};

// The key image of a text in an in-memory order: its first 8 bytes, padded with blanks, as one number that
// sorts like the bytes.
inline uint64_t TextImage(std::string_view s) {
  uint64_t k = 0;
  for (size_t i = 0; i < 8; ++i) k = (k << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0x20);
  return k;
}

// A column of a table, one value per record, left unset until the first pass over the records sets every
// one: its pages are then first touched (and cleared by the system) by the threads of that pass, side by
// side, rather than all by one thread beforehand.
template <typename V>
class Column {
 public:
  void Reset(size_t n) { values_.reset(new V[n]); }
  V& operator[](size_t i) { return values_[i]; }
  const V& operator[](size_t i) const { return values_[i]; }

 private:
  std::unique_ptr<V[]> values_;
};

// Where a field lies in the records of its table, looked up once rather than per read.
struct Spot {
  uint32_t offset = 0, length = 0;
  char type = 'C';
  int index = -1;
};

// What one piece of the check found; the pieces run side by side and are put together in a fixed order,
// so that the report does not depend on which finished first.
struct Findings {
  std::vector<std::string> faults;
  std::vector<std::string> notes;  // said once each
  Tally tally;                     // said once per kind, with a count
  void Fault(std::string s) { faults.push_back(std::move(s)); }
};

// The records of a large table are checked in parts of this many, side by side.
inline constexpr RecNo kPart = 125000;

// Runs f(from, to, part) over the parts of the records 1..n side by side, each part with findings of its
// own, and adds those to *out in record order.
template <typename F>
void InParts(RecNo n, Findings* out, F f) {
  const RecNo parts = n / kPart + 1;
  std::vector<Findings> found(parts);
  {
    TaskGroup workers;
    for (RecNo p = 0; p < parts; ++p) {
      const RecNo from = p * kPart + 1, to = std::min<RecNo>(n, (p + 1) * kPart);
      if (parts == 1) {
        f(from, to, &found[p]);
      } else {
        workers.Run([&f, &found, from, to, p] { f(from, to, &found[p]); });
      }
    }
  }
  for (Findings& part : found) {
    out->faults.insert(out->faults.end(), std::make_move_iterator(part.faults.begin()),
                       std::make_move_iterator(part.faults.end()));
    out->notes.insert(out->notes.end(), part.notes.begin(), part.notes.end());
    out->tally.Merge(part.tally);
  }
}

// Checks an open tree and adds what it finds to a CheckResult. Not copyable: it holds references to the
// tree and the result.
class Checker {
 public:
  Checker(const Database& db, CheckResult* r)
      : db_(db), r_(*r), persons_(db.GetTable(TableId::kIndividuals).record_count()) {
    uint64_t records = 0;
    for (TableId t : kAllTables) records += db.GetTable(t).record_count();
    side_by_side_ = records >= 20000;
  }
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  // Runs every check and puts the findings into the result in a fixed order (check.cpp).
  void Run();

 private:
  struct Pieces;  // what the pieces of Run find, until they are put into the result

  const Table& T(TableId t) const { return db_.GetTable(t); }
  // Runs `task` on a thread of its own when the tree is large enough to gain by it, else at once.
  template <typename F>
  void Start(TaskGroup& workers, F task) const {
    if (side_by_side_) {
      workers.Run(task);
    } else {
      task();
    }
  }
  static int Slot(TableId t) { return static_cast<int>(t); }
  void Take(Findings* f) {
    r_.faults.insert(r_.faults.end(), std::make_move_iterator(f->faults.begin()),
                     std::make_move_iterator(f->faults.end()));
    r_.notes.insert(r_.notes.end(), f->notes.begin(), f->notes.end());
    tally_.Merge(f->tally);
    *f = Findings();
  }
  // A field's whole number, read as Table::Integer reads it.
  int64_t Number(const Table& tab, RecNo r, const Spot& f) const {
    if (f.type == 'I' || f.type == 'Y' || f.type == 'B') return tab.Integer(r, f.index);
    return ParseWhole(std::string_view(tab.Record(r).data() + f.offset, f.length));
  }
  std::string_view Bytes(const Table& tab, RecNo r, const Spot& f) const {
    return std::string_view(tab.Record(r).data() + f.offset, f.length);
  }

  // ---- Run's steps (check.cpp) ----
  void PrepareColumns();
  void CheckTablesBesideOrders(bool fields_ok, Pieces* p);
  void CheckReferencesAndOrders(Pieces* p);
  void FindAgainWhereUnsound(Pieces* p);
  void TakeInReportOrder(Pieces* p);

  // ---- the texts of fault lines (check.cpp) ----
  std::string Who(RecNo r) const;
  std::string PersonRef(RecNo r) const;
  static std::string List(const std::vector<RecNo>& v);

  // ---- each table's records and fields (check_files.cpp) ----
  struct MemoUse {
    uint64_t block;
    RecNo recno;
    int field;
  };
  std::string Summarize(TableId t, Findings* out);
  static void CheckSharedMemos(const Table& tab, std::vector<MemoUse>* uses, Findings* out);
  bool Fields(Findings* out);
  static Spot SpotOf(const Table& tab, int index);
  // Called per record by Summarize, so defined here, inline.
  void TakeColumns(const Table& tab, RecNo r, bool gone) {
    const size_t i = r - 1;
    if (gone) {
      cols_.id[i] = cols_.father[i] = cols_.mother[i] = cols_.ord[i] = 0;
      cols_.marks[i] = 0;
      return;
    }
    cols_.id[i] = Number(tab, r, i_id_);
    cols_.father[i] = Number(tab, r, i_f_);
    cols_.mother[i] = Number(tab, r, i_m_);
    cols_.ord[i] = Number(tab, r, i_ord_);
    const std::string_view sex = Bytes(tab, r, i_sex_);
    cols_.marks[i] = static_cast<uint8_t>(1 | (!sex.empty() && sex[0] == 'M' ? 2 : 0));
  }
  void CheckPrefs();

  // ---- the store's orders against the records (check_orders.cpp; KeyOf, ColumnOf and Live, which
  // CheckOrder calls per entry, here) ----

  // The entry record r has in an order kept by `tag`, made from the record as the store makes it.
  // (tab is T(t), looked up once by the callers, which call this per entry.)
  OrderEntry KeyOf(TableId t, const Table& tab, const SchemaTag& tag, RecNo r) const {
    const std::vector<Spot>& spots = spots_[Slot(t)];
    auto number = [&](int field) {
      const Spot& f = spots[static_cast<size_t>(field)];
      if (const Column<int64_t>* c = ColumnOf(t, f)) return (*c)[r - 1];
      return Number(tab, r, f);
    };
    switch (tag.kind) {
      case KeyKind::kNumber:
        return {OrderKeySigned(number(tag.field1)), 0, r};
      case KeyKind::kUnsigned:
        return {tab.Unsigned(r, spots[static_cast<size_t>(tag.field1)].index), 0, r};
      case KeyKind::kStrStr:
        return {OrderKeySigned(number(tag.field1)), OrderKeySigned(number(tag.field2)), r};
      case KeyKind::kStrText:
        return {OrderKeySigned(number(tag.field1)),
                TextImage(Bytes(tab, r, spots[static_cast<size_t>(tag.field2)])), r};
      case KeyKind::kUpperText2:
        break;  // not kept in memory
    }
    return {0, 0, r};
  }

  // The column taken of field f of t, or null.
  const Column<int64_t>* ColumnOf(TableId t, const Spot& f) const {
    if (t != TableId::kIndividuals || !columns_) return nullptr;
    if (f.index == i_id_.index) return &cols_.id;
    if (f.index == i_f_.index) return &cols_.father;
    if (f.index == i_m_.index) return &cols_.mother;
    if (f.index == i_ord_.index) return &cols_.ord;
    return nullptr;
  }

  bool Live(TableId t, const Table& tab, RecNo r) const {
    if (r < 1 || r > tab.record_count()) return false;
    if (t == TableId::kIndividuals && columns_) return cols_.marks[r - 1] & 1;
    return !tab.IsDeleted(r);
  }

  std::string KeyText(TableId t, const SchemaTag& tag, const OrderEntry& e) const;
  bool CheckOrder(TableId t, size_t which, Findings* out) const;
  template <typename Lookup>
  void CheckLists(TableId t, size_t which, const char* what, Lookup lookup, Findings* out) const;
  // Starts the comparisons of the lists of children (of father, of mother) and marriages (as groom, as
  // bride) by identifier with the orders, into lists[0..3].
  void StartListChecks(TaskGroup& workers, Findings* lists);

  // Calls f(entry) for the live records of t in the order of its in-memory order `which`: the store's own
  // order when it was found sound, else the records' keys sorted here.
  template <typename F>
  void InKeyOrder(TableId t, size_t which, bool store_sound, F f) const {
    if (store_sound) {
      db_.ForEachOrderEntry(t, which, f);
      return;
    }
    const Table& tab = T(t);
    const SchemaTag& tag = *MemoryTags(t)[which];
    std::vector<OrderEntry> all;
    all.reserve(live_[Slot(t)]);
    for (RecNo r = 1; r <= tab.record_count(); ++r) {
      if (!tab.IsDeleted(r)) all.push_back(KeyOf(t, tab, tag, r));
    }
    std::sort(all.begin(), all.end());
    for (const OrderEntry& e : all) f(e);
  }

  // Calls f(first, e) for each entry e whose k1 equals that of an earlier entry `first` (the first of its
  // key), in key order.
  template <typename F>
  void ForEachRepeat(TableId t, size_t which, bool store_sound, F f) const {
    bool have = false;
    OrderEntry first;
    InKeyOrder(t, which, store_sound, [&](const OrderEntry& e) {
      if (have && e.k1 == first.k1) {
        f(first, e);
      } else {
        first = e;
        have = true;
      }
    });
  }

  // ---- the references (check_references.cpp) ----
  void IndexPersons(Findings* out);
  void CheckParents(Findings* out, std::vector<RecNo>* parent_records) const;
  void CheckAncestry(const std::vector<RecNo>& parent_records, Findings* out) const;
  void CheckNumbers(Findings* out) const;
  void NumbersHeldTwice(bool sound, Findings* out) const;
  void CheckMarriages(Findings* out) const;
  void CheckGroups(Findings* out) const;
  void CheckCoupleGroups(Findings* out) const;
  void MembersInTwoGroups(bool sound, Findings* out) const;
  void GroupsWithMembers(bool sound);
  void CheckCensus(Findings* out) const;
  void CheckNotes(Findings* out) const;
  void NotesRowsHeldTwice(bool sound, Findings* out) const;
  bool HasMembers(int64_t fam) const { return std::binary_search(groups_.begin(), groups_.end(), fam); }

  const Database& db_;
  CheckResult& r_;
  Tally tally_;
  PersonIndex persons_;
  std::vector<int64_t> groups_;  // the groups with members, ascending
  uint32_t live_[8] = {};        // live records per table
  std::vector<Spot> spots_[8];   // per table, where each schema field lies
  // The persons' fields that the references and the orders read, taken in the first pass over the records
  // so that the later passes read these compact arrays instead of the records (by record, 0-based).
  struct PersonColumns {
    Column<int64_t> id, father, mother, ord;
    Column<uint8_t> marks;  // 1: live, 2: male
  };
  PersonColumns cols_;
  bool columns_ = false;
  bool side_by_side_ = false;  // the pieces run on threads of their own
  Spot i_id_, i_f_, i_m_, i_sex_, i_ord_, i_aflag_, i_fname_, i_lname_;
  Spot a_id_, a_n_, m_g_, m_b_, g_fam_, g_id_, c_fam_, n_fam_;
};

}  // namespace wrenlow::tool::internal
