#include "tool/check.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/database.h"
#include "data/durable/file_system.h"
#include "data/durable/folder_lock.h"
#include "data/format/code_page.h"
#include "data/format/decimal_text.h"
#include "data/format/fpt_format.h"
#include "data/index/key_order.h"
#include "data/records.h"
#include "data/schema.h"
#include "data/table.h"
#include "data/util/byte_order.h"
#include "data/util/task_group.h"
#include "tool/dry_run_file_system.h"

namespace wrenlow::tool {
namespace {

template <typename T>
std::string Num(T v) {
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
uint64_t TextImage(std::string_view s) {
  uint64_t k = 0;
  for (size_t i = 0; i < 8; ++i) k = (k << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0x20);
  return k;
}

// A memo block the memo file holds whole: its header and the bytes its length says.
bool MemoFits(std::string_view fpt, uint32_t block_size, uint64_t block) {
  if (block_size == 0 || block > fpt.size() / block_size) return false;
  const uint64_t at = block * block_size;
  if (fpt.size() - at < fpt::kBlockHeaderSize) return false;
  return Be32(fpt.data() + at + fpt::kBlockLengthOffset) <= fpt.size() - at - fpt::kBlockHeaderSize;
}

// Whether each of the 8 bytes of x is a blank or a digit, all bytes looked at together.
bool BlanksAndDigits(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x80 * kOnes;
  const uint64_t a = x ^ (0x30 * kOnes);                                   // digits 0..9, a blank 0x10
  const uint64_t not_digit = (((a & ~kHigh) + 0x76 * kOnes) | a) & kHigh;  // a byte of 10 or more
  const uint64_t z = a ^ (0x10 * kOnes);                                   // 0 where a blank was
  const uint64_t blank = ~(((z & ~kHigh) + ~kHigh) | z) & kHigh;
  return (not_digit & ~blank) == 0;
}

bool IsNumberText(std::string_view raw) {
  // Numbers are stored as blanks and digits: those fields are passed 8 bytes at a time, the rest (a sign,
  // a decimal point, anything else) byte by byte.
  size_t i = 0;
  uint64_t word;
  for (; i + 8 <= raw.size(); i += 8) {
    std::memcpy(&word, raw.data() + i, 8);
    if (!BlanksAndDigits(word)) break;
  }
  if (i + 8 > raw.size()) {
    word = 0x2020202020202020ULL;
    std::memcpy(&word, raw.data() + i, raw.size() - i);
    if (BlanksAndDigits(word)) return true;
  }
  for (char c : raw.substr(i)) {
    if (!(c == ' ' || c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9'))) return false;
  }
  return true;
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
constexpr RecNo kPart = 125000;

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

class Checker {
 public:
  Checker(const Database& db, CheckResult* r)
      : db_(db), r_(*r), persons_(db.GetTable(TableId::kIndividuals).record_count()) {
    uint64_t records = 0;
    for (TableId t : kAllTables) records += db.GetTable(t).record_count();
    side_by_side_ = records >= 20000;
  }

  void Run() {
    Findings fields;
    const bool fields_ok = Fields(&fields);
    if (fields_ok) {
      // The first pass over the persons also takes the fields the later ones read.
      const size_t n = T(TableId::kIndividuals).record_count();
      cols_.id.Reset(n);
      cols_.father.Reset(n);
      cols_.mother.Reset(n);
      cols_.ord.Reset(n);
      cols_.marks.Reset(n);
      columns_ = true;
    }
    // What is found through the store's orders alone (the lists of children and marriages by identifier,
    // numbers, group members and notes rows held twice, the groups with members) needs nothing of the
    // passes over the records, so it is found beside them, through the orders as the store holds them.
    // Each is kept only where the order's own check later finds the order sound; else it is found again
    // from the records' keys, as it would have been had it waited.
    Findings twice_numbers, twice_members, twice_notes, couples;
    Findings lists[4];
    // Each table's files, side by side.
    Findings summary[8];
    std::string lines[8];
    {
      TaskGroup workers;
      if (fields_ok) {
        // The lists of children and marriages by identifier have maps of their own beside the orders.
        Start(workers, [&] {
          CheckLists(
              TableId::kIndividuals, 1, "children of father ",
              [this](int64_t id) { return db_.ChildRecordsOfFather(id); }, &lists[0]);
        });
        Start(workers, [&] {
          CheckLists(
              TableId::kIndividuals, 2, "children of mother ",
              [this](int64_t id) { return db_.ChildRecordsOfMother(id); }, &lists[1]);
        });
        Start(workers, [&] {
          CheckLists(
              TableId::kMarriages, 0, "marriages of groom ",
              [this](int64_t id) { return db_.MarriageRecordsAsGroom(id); }, &lists[2]);
        });
        Start(workers, [&] {
          CheckLists(
              TableId::kMarriages, 1, "marriages of bride ",
              [this](int64_t id) { return db_.MarriageRecordsAsBride(id); }, &lists[3]);
        });
        Start(workers, [&] { NumbersHeldTwice(true, &twice_numbers); });
        Start(workers, [&] { MembersInTwoGroups(true, &twice_members); });
        Start(workers, [&] {
          NotesRowsHeldTwice(true, &twice_notes);
          GroupsWithMembers(true);
        });
        Start(workers, [&] { CheckCoupleGroups(&couples); });
      }
      for (TableId t : kAllTables) {
        Start(workers, [this, t, &summary, &lines] { lines[Slot(t)] = Summarize(t, &summary[Slot(t)]); });
      }
    }
    for (TableId t : kAllTables) {
      r_.tables.push_back(lines[Slot(t)]);
      Take(&summary[Slot(t)]);
    }
    Take(&fields);
    if (!fields_ok) return;
    // The persons by identifier, which every other reference is checked against, beside every order of
    // the store; then the references of each table.
    Findings persons;
    Findings parents, ancestry, numbers, marriages, groups, census, notes;
    std::vector<RecNo> parent_records;
    Findings orders[8][4];
    bool sound[8][4] = {};
    {
      TaskGroup workers;
      for (TableId t : kAllTables) {
        for (size_t which = 0; which < MemoryTags(t).size() && which < 4; ++which) {
          Start(workers, [this, t, which, &orders, &sound] {
            sound[Slot(t)][which] = CheckOrder(t, which, &orders[Slot(t)][which]);
          });
        }
      }
      IndexPersons(&persons);
      Start(workers, [this, &parents, &ancestry, &parent_records] {
        CheckParents(&parents, &parent_records);
        CheckAncestry(parent_records, &ancestry);
      });
      Start(workers, [this, &numbers] { CheckNumbers(&numbers); });
      Start(workers, [this, &marriages] { CheckMarriages(&marriages); });
      Start(workers, [this, &groups] { CheckGroups(&groups); });
      // The census returns and notes that name a group, against the groups with members.
      Start(workers, [&] { CheckCensus(&census); });
      Start(workers, [&] { CheckNotes(&notes); });
    }
    cols_ = PersonColumns();
    columns_ = false;
    // What was found through an order the check found unsound: the order's own faults say what is wrong
    // with the lists; the rest is found again from the records' keys.
    if (!sound[Slot(TableId::kIndividuals)][1]) lists[0] = Findings();
    if (!sound[Slot(TableId::kIndividuals)][2]) lists[1] = Findings();
    if (!sound[Slot(TableId::kMarriages)][0]) lists[2] = Findings();
    if (!sound[Slot(TableId::kMarriages)][1]) lists[3] = Findings();
    if (!sound[Slot(TableId::kAhnentafel)][0]) {
      twice_numbers = Findings();
      NumbersHeldTwice(false, &twice_numbers);
    }
    if (!sound[Slot(TableId::kFamGroups)][1]) {
      twice_members = Findings();
      MembersInTwoGroups(false, &twice_members);
    }
    if (!sound[Slot(TableId::kNotes)][0]) {
      twice_notes = Findings();
      NotesRowsHeldTwice(false, &twice_notes);
    }
    if (!sound[Slot(TableId::kFamGroups)][0]) {
      groups_.clear();
      GroupsWithMembers(false);
      census = Findings();
      notes = Findings();
      CheckCensus(&census);
      CheckNotes(&notes);
    }
    // The couples' groups were read through the orders; where one of those is unsound, its own faults say
    // what is wrong.
    if (!sound[Slot(TableId::kFamGroups)][0] || !sound[Slot(TableId::kFamGroups)][1] ||
        !sound[Slot(TableId::kCensus)][0] || !sound[Slot(TableId::kNotes)][0]) {
      couples = Findings();
    }
    auto take_orders = [&](TableId t) {
      for (size_t which = 0; which < 4; ++which) Take(&orders[Slot(t)][which]);
    };
    Take(&persons);
    Take(&parents);
    Take(&ancestry);
    take_orders(TableId::kIndividuals);
    Take(&lists[0]);
    Take(&lists[1]);
    Take(&numbers);
    take_orders(TableId::kAhnentafel);
    Take(&twice_numbers);
    Take(&marriages);
    take_orders(TableId::kMarriages);
    Take(&lists[2]);
    Take(&lists[3]);
    Take(&groups);
    take_orders(TableId::kFamGroups);
    Take(&twice_members);
    Take(&couples);
    Take(&census);
    take_orders(TableId::kCensus);
    Take(&notes);
    take_orders(TableId::kNotes);
    Take(&twice_notes);
    CheckPrefs();
    tally_.AppendTo(&r_.notes);
  }

 private:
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

  // One pass over the records of t: the deleted marks, the number fields, and the memo pointers. Returns
  // the table's line of the report.
  std::string Summarize(TableId t, Findings* out) {
    const Table& tab = T(t);
    std::vector<int> numbers, memos;
    for (int f = 0; f < static_cast<int>(tab.fields().size()); ++f) {
      const char type = tab.fields()[f].type;
      if (type == 'N' || type == 'F') numbers.push_back(f);
      if (type == 'M') memos.push_back(f);
    }
    const std::string_view fpt = tab.FptBytes();
    const uint32_t block_size = tab.memo_block_size();
    const RecNo n = tab.record_count();
    std::vector<std::vector<MemoUse>> uses(n / kPart + 1);  // per part of InParts
    std::atomic<uint32_t> deleted{0};
    InParts(n, out, [&](RecNo from, RecNo to, Findings* part) {
      std::vector<MemoUse>& mine = uses[(from - 1) / kPart];
      uint32_t gone_here = 0;
      const bool take = t == TableId::kIndividuals && columns_;
      for (RecNo r = from; r <= to; ++r) {
        const bool gone = tab.IsDeleted(r);
        gone_here += gone ? 1 : 0;
        if (take) TakeColumns(tab, r, gone);
        // Every number field holds digits, blanks, a sign and a decimal point only: anything else reads as
        // 0, which for an identifier or a link silently changes who is who.
        for (int f : numbers) {
          const std::string_view raw = tab.Raw(r, f);
          if (!IsNumberText(raw)) {
            part->Fault(tab.file_name() + " record " + Num(r) + " field " + tab.fields()[f].name + ": \"" +
                        std::string(raw) + "\" is not a number");
          }
        }
        for (int f : memos) {
          const uint64_t block = tab.MemoBlock(r, f);
          if (block == 0) continue;
          mine.push_back({block, r, f});
          // Every memo a live record points to must be readable.
          if (!gone && !MemoFits(fpt, block_size, block)) {
            std::string memo;
            Status s = tab.Memo(r, f, &memo);
            if (!s.ok()) part->Fault(tab.file_name() + " record " + Num(r) + ": " + s.message());
          }
        }
      }
      deleted += gone_here;
    });
    live_[Slot(t)] = n - deleted;
    std::vector<MemoUse> all;
    if (uses.size() == 1) {
      all = std::move(uses[0]);
    } else {
      size_t total = 0;
      for (const auto& u : uses) total += u.size();
      all.reserve(total);
      for (auto& u : uses) {
        all.insert(all.end(), u.begin(), u.end());
        std::vector<MemoUse>().swap(u);
      }
    }
    CheckSharedMemos(tab, &all, out);
    if (tab.code_page() != 0 && tab.code_page() != 1252) {
      out->notes.push_back(tab.file_name() + " is marked with code page " + Num(tab.code_page()) +
                           ", not 1252: other tools read its texts in that code page");
    }
    return tab.file_name() + ": " + Num(n) + (n == 1 ? " record, " : " records, ") + Num(deleted.load()) +
           " marked deleted";
  }

  struct MemoUse {
    uint64_t block;
    RecNo recno;
    int field;
  };

  // Two records pointing at one memo block read the same text: a save of either would seem to change the
  // other's. (Two programs appending to one memo file leave this behind.) The pointers come in record order;
  // memos written one after another already stand in block order, so the sort is mostly skipped.
  static void CheckSharedMemos(const Table& tab, std::vector<MemoUse>* uses, Findings* out) {
    auto by_block = [](const MemoUse& a, const MemoUse& b) { return a.block < b.block; };
    if (!std::is_sorted(uses->begin(), uses->end(), by_block))
      std::stable_sort(uses->begin(), uses->end(), by_block);
    size_t first = 0;
    for (size_t i = 1; i < uses->size(); ++i) {
      const MemoUse& a = (*uses)[first];
      const MemoUse& b = (*uses)[i];
      if (b.block != a.block) {
        first = i;
        continue;
      }
      out->Fault(tab.file_name() + " records " + Num(a.recno) + " (" + tab.fields()[a.field].name + ") and " +
                 Num(b.recno) + " (" + tab.fields()[b.field].name + ") point at the same memo block " +
                 Num(b.block));
    }
  }

  // The field positions the checks read; the store refuses a table without them, so a miss here is a
  // fault of the store itself.
  bool Fields(Findings* out) {
    struct Want {
      TableId t;
      const char* name;
      Spot* spot;
    };
    Want wants[] = {
        {TableId::kIndividuals, "ID_NUM", &i_id_},    {TableId::kIndividuals, "F_NUM", &i_f_},
        {TableId::kIndividuals, "M_NUM", &i_m_},      {TableId::kIndividuals, "SEX", &i_sex_},
        {TableId::kIndividuals, "ORD", &i_ord_},      {TableId::kIndividuals, "A_FLAG", &i_aflag_},
        {TableId::kIndividuals, "F_NAME", &i_fname_}, {TableId::kIndividuals, "L_NAME", &i_lname_},
        {TableId::kAhnentafel, "ID_NUM", &a_id_},     {TableId::kAhnentafel, "AHNEN", &a_n_},
        {TableId::kMarriages, "G_NUM", &m_g_},        {TableId::kMarriages, "B_NUM", &m_b_},
        {TableId::kFamGroups, "FAM_NUM", &g_fam_},    {TableId::kFamGroups, "ID_NUM", &g_id_},
        {TableId::kCensus, "FAM_NUM", &c_fam_},       {TableId::kNotes, "FAM_NUM", &n_fam_},
    };
    bool ok = true;
    for (const Want& w : wants) {
      const Table& tab = T(w.t);
      const int index = tab.FieldIndex(w.name);
      if (index < 0) {
        out->Fault(tab.file_name() + ": the field " + w.name + " is missing");
        ok = false;
        continue;
      }
      *w.spot = SpotOf(tab, index);
    }
    for (TableId t : kAllTables) {
      std::vector<int> map;
      if (Status s = BindFields(SchemaOf(t), T(t), &map); !s.ok()) {
        out->Fault(s.message());
        ok = false;
        continue;
      }
      for (int index : map) spots_[Slot(t)].push_back(SpotOf(T(t), index));
    }
    return ok;
  }

  static Spot SpotOf(const Table& tab, int index) {
    const DbfField& f = tab.fields()[static_cast<size_t>(index)];
    return {static_cast<uint32_t>(f.offset), static_cast<uint32_t>(f.length), f.type, index};
  }

  std::string Who(RecNo r) const {
    const Table& t = T(TableId::kIndividuals);
    std::string name =
        Trim(std::string(Bytes(t, r, i_fname_))) + " " + Trim(std::string(Bytes(t, r, i_lname_)));
    return Cp1252ToUtf8(Trim(name));
  }

  std::string PersonRef(RecNo r) const {
    const Table& t = T(TableId::kIndividuals);
    std::string who = Who(r);
    return "individuals.dbf record " + Num(r) + " (identifier " + Num(Number(t, r, i_id_)) +
           (who.empty() ? "" : ", " + who) + ")";
  }

  static std::string List(const std::vector<RecNo>& v) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < 8; ++i) s += (i ? " " : "") + Num(v[i]);
    if (v.size() > 8) s += " ...";
    return s.empty() ? std::string("none") : s;
  }

  // ---- the store's orders against the records ----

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

  // A key as its fields' values, for a fault line: "F_NUM 3, ORD 2".
  std::string KeyText(TableId t, const SchemaTag& tag, const OrderEntry& e) const {
    const TableSchema& s = SchemaOf(t);
    std::string out = std::string(s.fields[static_cast<size_t>(tag.field1)].name) + " ";
    out += tag.kind == KeyKind::kUnsigned ? Num(e.k1) : Num(OrderKeyToSigned(e.k1));
    if (tag.kind == KeyKind::kStrStr || tag.kind == KeyKind::kStrText) {
      out += ", " + std::string(s.fields[static_cast<size_t>(tag.field2)].name) + " ";
      if (tag.kind == KeyKind::kStrStr) {
        out += Num(OrderKeyToSigned(e.k2));
      } else {
        std::string text(8, ' ');
        for (int i = 0; i < 8; ++i) text[static_cast<size_t>(i)] = static_cast<char>(e.k2 >> (56 - 8 * i));
        out += "\"" + Cp1252ToUtf8(TrimRight(text)) + "\"";
      }
    }
    return out;
  }

  // Compares the in-memory order `which` of t with the records in one pass over the order: its entries
  // must stand in strictly ascending order, each must name a live record and carry that record's key, and
  // there must be one per live record. Then the order is exactly the sorted keys of the live records, and
  // every lookup through it finds what the records hold. Returns whether it is so.
  bool CheckOrder(TableId t, size_t which, Findings* out) const {
    const Table& tab = T(t);
    const SchemaTag& tag = *MemoryTags(t)[which];
    const std::string what = "order check: " + tab.file_name() + " by " + tag.name;
    constexpr int kMostLines = 20;  // fault lines per order; the rest are counted
    int lines = 0;
    uint64_t more = 0, entries = 0;
    auto fault = [&](std::string s) {
      if (lines < kMostLines) {
        out->Fault(what + ": " + s);
        ++lines;
      } else {
        ++more;
      }
    };
    bool have_prev = false;
    OrderEntry prev;
    auto verify = [&](const OrderEntry& e) {
      if (have_prev && !(prev < e)) {
        fault("the entry of record " + Num(e.recno) + " (" + KeyText(t, tag, e) +
              ") does not follow the one of record " + Num(prev.recno) + " (" + KeyText(t, tag, prev) + ")");
      }
      have_prev = true;
      prev = e;
      if (!Live(t, tab, e.recno)) {
        fault("the store lists record " + Num(e.recno) + " (" + KeyText(t, tag, e) +
              "), which is not a live record");
        return;
      }
      const OrderEntry want = KeyOf(t, tab, tag, e.recno);
      if (want.k1 != e.k1 || want.k2 != e.k2) {
        fault("the store files record " + Num(e.recno) + " under " + KeyText(t, tag, e) +
              ", the record holds " + KeyText(t, tag, want));
      }
    };
    // The records an order lists are scattered over the table: the bytes each is read at (its deleted mark
    // and its key fields) are asked into the cache a few entries before they are read, so that the misses
    // overlap.
    uint32_t at[3] = {0, spots_[Slot(t)][static_cast<size_t>(tag.field1)].offset, 0};
    at[2] = tag.field2 >= 0 ? spots_[Slot(t)][static_cast<size_t>(tag.field2)].offset : at[1];
    const bool columns = t == TableId::kIndividuals && columns_;  // read from the columns, not the records
    constexpr size_t kAhead = 16;
    OrderEntry pending[kAhead];
    db_.ForEachOrderEntry(t, which, [&](const OrderEntry& e) {
      if (!columns && e.recno >= 1 && e.recno <= tab.record_count()) Prefetch(tab.Record(e.recno).data(), at);
      if (entries >= kAhead) verify(pending[entries % kAhead]);
      pending[entries % kAhead] = e;
      ++entries;
    });
    for (uint64_t i = entries > kAhead ? entries - kAhead : 0; i < entries; ++i) verify(pending[i % kAhead]);
    if (entries != live_[Slot(t)]) {
      fault("the store lists " + Num(entries) + " records, the table holds " + Num(live_[Slot(t)]) +
            " live ones");
    }
    if (more > 0) out->Fault(what + ": and " + Num(more) + " more faults");
    return lines == 0;
  }

  static void Prefetch(const char* rec, const uint32_t (&at)[3]) {
#if defined(__GNUC__) || defined(__clang__)
    for (uint32_t a : at) __builtin_prefetch(rec + a);
#else
    (void)rec;
    (void)at;
#endif
  }

  // Compares the list the store gives for each identifier (`lookup`, e.g. the children of a father) with the
  // records the order `which` of t files under that identifier, in one pass over the order. What it finds
  // counts only where the order itself is found sound.
  template <typename Lookup>
  void CheckLists(TableId t, size_t which, const char* what, Lookup lookup, Findings* out) const {
    constexpr int kMostLines = 20;
    int lines = 0;
    uint64_t more = 0;
    bool have = false;
    int64_t id = 0;
    std::vector<RecNo> run;
    auto finish = [&] {
      if (!have || id == 0) return;  // 0 names nobody: no list is kept for it
      std::vector<RecNo> store = lookup(id);
      if (store == run) return;
      if (lines++ < kMostLines) {
        out->Fault("order check: " + std::string(what) + Num(id) + ": the store finds records " +
                   List(store) + ", the records hold " + List(run));
      } else {
        ++more;
      }
    };
    db_.ForEachOrderEntry(t, which, [&](const OrderEntry& e) {
      const int64_t k = OrderKeyToSigned(e.k1);
      if (!have || k != id) {
        finish();
        have = true;
        id = k;
        run.clear();
      }
      run.push_back(e.recno);
    });
    finish();
    if (more > 0) out->Fault("order check: " + std::string(what) + "...: and " + Num(more) + " more faults");
  }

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

  // ---- the tables ----

  void IndexPersons(Findings* out) {
    const Table& t = T(TableId::kIndividuals);
    const RecNo n = t.record_count();
    const Column<int64_t>& ids = cols_.id;
    const Column<uint8_t>& marks = cols_.marks;
    int64_t highest = 0;
    for (RecNo r = 1; r <= n; ++r) {
      if (!marks[r - 1]) continue;
      const int64_t id = ids[r - 1];
      highest = std::max(highest, id);
      if (id <= 0) out->Fault(PersonRef(r) + ": the identifier must be 1 or more");
      if (RecNo first = persons_.Add(id, r, marks[r - 1] & 2); first != 0) {
        out->Fault("identifier " + Num(id) + " is held by two persons: records " + Num(first) + " and " +
                   Num(r));
      }
    }
    persons_.Finish([&](int64_t id, RecNo first, RecNo r) {
      out->Fault("identifier " + Num(id) + " is held by two persons: records " + Num(first) + " and " +
                 Num(r));
    });
    const uint32_t live = live_[Slot(TableId::kIndividuals)];
    if (db_.PersonCount() != live) {
      out->Fault("order check: the store counts " + Num(static_cast<uint64_t>(db_.PersonCount())) +
                 " persons, the records hold " + Num(static_cast<uint64_t>(live)));
    }
    if (db_.HighestPersonId() != highest) {
      out->Fault("order check: the store's highest identifier is " + Num(db_.HighestPersonId()) +
                 ", the records hold " + Num(highest));
    }
  }

  // Also gives each live person's parents' records, two a person (father, mother; 0 for none), for the
  // ancestry walk.
  void CheckParents(Findings* out, std::vector<RecNo>* parent_records) const {
    // The lookup by identifier has a direct map of its own beside the order.
    persons_.ForEach([&](int64_t id, RecNo r) {
      if (RecNo found = db_.PersonRecord(id); found != r) {
        out->Fault("order check: person " + Num(id) + ": the store finds records " + List({found}) +
                   ", the records hold " + List({r}));
      }
    });
    // Parents: each names a live person.
    const Table& t = T(TableId::kIndividuals);
    parent_records->assign(2 * static_cast<size_t>(t.record_count()), 0);
    RecNo* parents_of = parent_records->data();
    InParts(t.record_count(), out, [&](RecNo from, RecNo to, Findings* part) {
      for (RecNo r = from; r <= to; ++r) {
        if (!(cols_.marks[r - 1] & 1)) continue;
        const int64_t f = cols_.father[r - 1], m = cols_.mother[r - 1];
        if (f != 0) {
          const PersonIndex::Ref p = persons_.Find(f);
          parents_of[2 * (r - 1)] = p.recno;
          if (!p.recno)
            part->Fault(PersonRef(r) + ": the father " + Num(f) + " (F_NUM) names no live person");
          else if (!p.male)
            part->tally.Add("a father (F_NUM) whose SEX is not \"M\"", [&] { return PersonRef(r); });
        }
        if (m != 0) {
          const PersonIndex::Ref p = persons_.Find(m);
          parents_of[2 * (r - 1) + 1] = p.recno;
          if (!p.recno)
            part->Fault(PersonRef(r) + ": the mother " + Num(m) + " (M_NUM) names no live person");
          else if (p.male)
            part->tally.Add("a mother (M_NUM) whose SEX is \"M\"", [&] { return PersonRef(r); });
        }
      }
    });
  }

  // Nobody is their own ancestor: following F_NUM and M_NUM up from anyone ends, and never comes back to
  // a person already on the way. A depth-first walk over the parent links, each person visited once.
  void CheckAncestry(const std::vector<RecNo>& parent_records, Findings* out) const {
    const RecNo n = T(TableId::kIndividuals).record_count();
    enum : uint8_t { kNotSeen, kOnPath, kDone };
    std::vector<uint8_t> state(static_cast<size_t>(n) + 1, kNotSeen);
    struct Step {
      RecNo r;
      uint8_t next;  // 0: the father is next, 1: the mother, 2: both followed
    };
    std::vector<Step> path;
    constexpr int kMostLines = 20;
    int lines = 0, more = 0;
    auto parent = [&parent_records](RecNo r, int which) { return parent_records[2 * (r - 1) + which]; };
    for (RecNo start = 1; start <= n; ++start) {
      if (state[start] != kNotSeen) continue;
      // Most people lead nowhere new: no parents, or parents already walked.
      const RecNo f = parent(start, 0), m = parent(start, 1);
      if ((f == 0 || state[f] == kDone) && (m == 0 || state[m] == kDone)) {
        state[start] = kDone;
        continue;
      }
      state[start] = kOnPath;
      path.push_back({start, 0});
      while (!path.empty()) {
        const RecNo r = path.back().r;
        const int which = path.back().next;
        if (which == 2) {
          state[r] = kDone;
          path.pop_back();
          continue;
        }
        ++path.back().next;
        const RecNo p = parent(r, which);
        if (p == 0 || state[p] == kDone) continue;
        if (state[p] == kNotSeen) {
          state[p] = kOnPath;
          path.push_back({p, 0});
          continue;
        }
        // p is on the path: the path from p down to r, then p again, is a loop.
        if (lines == kMostLines) {
          ++more;
          continue;
        }
        ++lines;
        size_t from = path.size();
        while (from > 0 && path[from - 1].r != p) --from;
        std::string loop;
        for (size_t i = from - 1; i < path.size(); ++i) loop += Num(cols_.id[path[i].r - 1]) + " -> ";
        loop += Num(cols_.id[p - 1]);
        out->Fault(PersonRef(p) + " is their own ancestor: following F_NUM and M_NUM, " + loop);
      }
    }
    if (more > 0) out->Fault("and " + Num(more) + " more persons who are their own ancestors");
  }

  void CheckNumbers(Findings* out) const {
    const Table& t = T(TableId::kAhnentafel);
    const Table& persons = T(TableId::kIndividuals);
    bool root = false;
    for (RecNo r = 1; r <= t.record_count(); ++r) {
      if (t.IsDeleted(r)) continue;
      const int64_t id = Number(t, r, a_id_);
      const uint64_t n = t.Unsigned(r, a_n_.index);
      root = root || n == 1;
      if (n == 0) out->Fault("ahnentafel.dbf record " + Num(r) + ": the number must be 1 or more");
      const PersonIndex::Ref p = persons_.Find(id);
      if (!p.recno) {
        out->Fault("ahnentafel.dbf record " + Num(r) + ": number " + Num(n) + " is held by identifier " +
                   Num(id) + ", which names no live person");
      } else if (!persons.Logical(p.recno, i_aflag_.index)) {
        out->tally.Add("a person holding a number without the direct-line flag",
                       [&] { return PersonRef(p.recno); });
      }
    }
    if (!root) out->notes.push_back("nobody holds number 1 (the root person)");
  }

  void NumbersHeldTwice(bool sound, Findings* out) const {
    const Table& t = T(TableId::kAhnentafel);
    ForEachRepeat(TableId::kAhnentafel, 0, sound, [&](const OrderEntry& first, const OrderEntry& e) {
      const uint64_t n = e.k1;
      const int64_t first_id = Number(t, first.recno, a_id_), id = Number(t, e.recno, a_id_);
      if (first_id == id) {
        out->Fault("ahnentafel.dbf record " + Num(e.recno) + ": number " + Num(n) +
                   " is stored twice for identifier " + Num(id) + " (also record " + Num(first.recno) + ")");
      } else {
        out->Fault("number " + Num(n) + " is held by two persons: identifiers " + Num(first_id) + " and " +
                   Num(id) + " (ahnentafel.dbf records " + Num(first.recno) + " and " + Num(e.recno) + ")");
      }
    });
  }

  void CheckMarriages(Findings* out) const {
    const Table& t = T(TableId::kMarriages);
    for (RecNo r = 1; r <= t.record_count(); ++r) {
      if (t.IsDeleted(r)) continue;
      const int64_t g = Number(t, r, m_g_), b = Number(t, r, m_b_);
      if (g != 0) {
        const PersonIndex::Ref p = persons_.Find(g);
        if (!p.recno)
          out->Fault("marriages.dbf record " + Num(r) + ": the groom " + Num(g) +
                     " (G_NUM) names no live person");
        else if (!p.male)
          out->tally.Add("a groom (G_NUM) whose SEX is not \"M\"",
                         [&] { return "marriages.dbf record " + Num(r); });
      }
      if (b != 0) {
        const PersonIndex::Ref p = persons_.Find(b);
        if (!p.recno)
          out->Fault("marriages.dbf record " + Num(r) + ": the bride " + Num(b) +
                     " (B_NUM) names no live person");
        else if (p.male)
          out->tally.Add("a bride (B_NUM) whose SEX is \"M\"",
                         [&] { return "marriages.dbf record " + Num(r); });
      }
    }
  }

  void CheckGroups(Findings* out) const {
    const Table& t = T(TableId::kFamGroups);
    int64_t highest = 0;
    for (RecNo r = 1; r <= t.record_count(); ++r) {
      if (t.IsDeleted(r)) continue;
      const int64_t fam = Number(t, r, g_fam_), id = Number(t, r, g_id_);
      highest = std::max(highest, fam);
      if (fam <= 0) out->Fault("famgroups.dbf record " + Num(r) + ": the group number must be 1 or more");
      if (!persons_.Find(id).recno) {
        out->Fault("famgroups.dbf record " + Num(r) + ": group " + Num(fam) + " names identifier " + Num(id) +
                   ", no live person");
      }
    }
    if (db_.HighestFamNum() != highest) {
      out->Fault("order check: the store's highest group is " + Num(db_.HighestFamNum()) +
                 ", the records hold " + Num(highest));
    }
  }

  // The two parents of a numbered person (numbers 2n and 2n + 1) are made one family group. One of them
  // alone in a group of their own that holds no census return and no notes, while the other is in another
  // group, is what is left when a group lost a member: a group of one is made only with its first return
  // or notes. Read through the store's orders as it holds them, beside the order checks, and kept only
  // where those find the orders sound.
  void CheckCoupleGroups(Findings* out) const {
    const Table& t = T(TableId::kAhnentafel);
    std::vector<std::pair<uint64_t, int64_t>> held;  // (number, identifier), ascending
    for (RecNo r = 1; r <= t.record_count(); ++r) {
      if (!t.IsDeleted(r)) held.emplace_back(t.Unsigned(r, a_n_.index), Number(t, r, a_id_));
    }
    std::sort(held.begin(), held.end());
    auto holder = [&held](uint64_t n) -> int64_t {
      auto it = std::lower_bound(held.begin(), held.end(),
                                 std::pair<uint64_t, int64_t>{n, std::numeric_limits<int64_t>::min()});
      return it != held.end() && it->first == n ? it->second : 0;
    };
    auto left_half = [this](int64_t fam) {
      return db_.FamilyMembers(fam).size() == 1 && db_.CensusOf(fam).empty() && !db_.NotesOf(fam).found();
    };
    for (const auto& [n, mother] : held) {
      if (n < 3 || n % 2 == 0) continue;
      const int64_t father = holder(n - 1);
      if (father == 0 || father == mother) continue;
      const int64_t father_fam = db_.FamilyOf(father), mother_fam = db_.FamilyOf(mother);
      if (father_fam == 0 || mother_fam == 0 || father_fam == mother_fam) continue;
      auto say = [&](int64_t alone, uint64_t alone_n, int64_t fam, int64_t other, uint64_t other_n,
                     int64_t other_fam) {
        out->Fault("family group " + Num(fam) + " is left half: identifier " + Num(alone) + " (number " +
                   Num(alone_n) + ") is its only member and it holds no census return or notes, while " +
                   "identifier " + Num(other) + " (number " + Num(other_n) + ") is in group " +
                   Num(other_fam));
      };
      if (left_half(mother_fam)) say(mother, n, mother_fam, father, n - 1, father_fam);
      if (left_half(father_fam)) say(father, n - 1, father_fam, mother, n, mother_fam);
    }
  }

  void MembersInTwoGroups(bool sound, Findings* out) const {
    const Table& t = T(TableId::kFamGroups);
    ForEachRepeat(TableId::kFamGroups, 1, sound, [&](const OrderEntry& first, const OrderEntry& e) {
      out->Fault("identifier " + Num(OrderKeyToSigned(e.k1)) + " is in two family groups: " +
                 Num(Number(t, first.recno, g_fam_)) + " and " + Num(Number(t, e.recno, g_fam_)) +
                 " (famgroups.dbf records " + Num(first.recno) + " and " + Num(e.recno) + ")");
    });
  }

  // The groups that have members, ascending, for the census returns and notes.
  void GroupsWithMembers(bool sound) {
    InKeyOrder(TableId::kFamGroups, 0, sound, [&](const OrderEntry& e) {
      const int64_t fam = OrderKeyToSigned(e.k1);
      if (groups_.empty() || groups_.back() != fam) groups_.push_back(fam);
    });
  }

  bool HasMembers(int64_t fam) const { return std::binary_search(groups_.begin(), groups_.end(), fam); }

  void CheckCensus(Findings* out) const {
    const Table& t = T(TableId::kCensus);
    for (RecNo r = 1; r <= t.record_count(); ++r) {
      if (t.IsDeleted(r)) continue;
      if (!HasMembers(Number(t, r, c_fam_))) {
        out->tally.Add("a census return of a group with no members",
                       [&] { return "census.dbf record " + Num(r); });
      }
    }
  }

  void CheckNotes(Findings* out) const {
    const Table& t = T(TableId::kNotes);
    for (RecNo r = 1; r <= t.record_count(); ++r) {
      if (t.IsDeleted(r)) continue;
      if (!HasMembers(Number(t, r, n_fam_)))
        out->tally.Add("notes of a group with no members", [&] { return "notes.dbf record " + Num(r); });
    }
  }

  void NotesRowsHeldTwice(bool sound, Findings* out) const {
    ForEachRepeat(TableId::kNotes, 0, sound, [&](const OrderEntry& first, const OrderEntry& e) {
      out->Fault("group " + Num(OrderKeyToSigned(e.k1)) + " has two notes rows: notes.dbf records " +
                 Num(first.recno) + " and " + Num(e.recno));
    });
  }

  void CheckPrefs() {
    uint32_t live = live_[Slot(TableId::kUserPrefs)];
    if (live == 0) r_.faults.push_back("userprefs.dbf: there is no live preference row");
    if (live > 1) r_.notes.push_back("userprefs.dbf holds " + Num(live) + " live rows; the first is used");
  }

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

struct HiddenTail {
  TableId table;
  uint32_t count;        // the header's record count
  std::string dbf, cdx;  // file names
};

// What a read-write open does with records a lowered header count hides, which a read-only open cannot
// tell: the tree is opened once more, read-write, through a file system that keeps every change in memory.
// Where that open counts records in, the note on the table's tail says so instead of "would be cut off",
// and an index that matches the table once they are counted in is no longer said to be rebuilt.
void AmendHiddenRecordRepairs(const std::filesystem::path& folder, const std::vector<HiddenTail>& tails,
                              Database::IndexCheck index_check, std::vector<std::string>* repairs) {
  DryRunFileSystem dry(FileSystem::Default());
  std::unique_ptr<Database> db;
  Database::OpenReport report;
  if (!Database::Open(folder, Database::Mode::kReadWrite, &db, &report, &dry, index_check).ok()) return;
  const std::vector<DryRunFileSystem::Change> changes = dry.Changes();
  for (const HiddenTail& tail : tails) {
    const uint32_t now = db->GetTable(tail.table).record_count();
    if (now <= tail.count) continue;
    uint64_t cut = 0;  // the bytes beyond the records kept, cut off into a side file
    bool cdx_rebuilt = false;
    for (const DryRunFileSystem::Change& c : changes) {
      const std::string name = c.path.filename().string();
      if (c.created && name.size() > tail.dbf.size() + 4 &&
          name.compare(0, tail.dbf.size() + 1, tail.dbf + ".") == 0 &&
          name.compare(name.size() - 4, 4, ".cut") == 0) {
        cut += c.size;
      }
      if (name == tail.cdx) cdx_rebuilt = true;
    }
    std::vector<std::string> amended;
    for (const std::string& line : *repairs) {
      if (line.compare(0, tail.dbf.size() + 2, tail.dbf + ": ") == 0 &&
          line.find(" of an unfinished append ") != std::string::npos) {
        amended.push_back(tail.dbf + ": the record count says " + Num(tail.count) + "; " +
                          Num(now - tail.count) +
                          " saved records beyond it would be kept and the count corrected");
        if (cut > 0) {
          amended.push_back(
              tail.dbf + ": " + Num(cut) +
              " bytes of an unfinished append beyond them would be cut off and kept in a side file");
        }
      } else if (!cdx_rebuilt && line.compare(0, tail.cdx.size() + 1, tail.cdx + " ") == 0 &&
                 line.find(" does not match the table") != std::string::npos) {
        continue;  // the index lists the records counted in: it matches once they are
      } else {
        amended.push_back(line);
      }
    }
    *repairs = std::move(amended);
  }
}

}  // namespace

void CheckOpenTree(const Database& db, CheckResult* r) { Checker(db, r).Run(); }

CheckResult CheckTree(const std::filesystem::path& folder, bool full_index_check) {
  CheckResult r;
  const Database::IndexCheck index_check =
      full_index_check ? Database::IndexCheck::kFull : Database::IndexCheck::kTrustStamp;
  // A program writing the tree could be caught between two writes: check only a tree nobody writes.
  std::unique_ptr<FolderLock> lock;
  if (Status held = FolderLock::Acquire(folder, FolderLock::Kind::kShared, &lock); !held.ok()) {
    r.faults.push_back(held.IsBusy() ? held.message() + " Close it, or check a copy of the folder."
                                     : held.ToString());
    return r;
  }
  // A folder where a table's file belongs cannot be replaced by a file: the first write to that file, or
  // the rebuild of an index, would fail.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (!e.is_directory(ec)) continue;
    std::string name = e.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (TableId t : kAllTables) {
      for (const char* ext : {".dbf", ".fpt", ".cdx"}) {
        if (name == std::string(TableBaseName(t)) + ext) {
          r.faults.push_back(
              e.path().filename().string() +
              " is a folder where the table's file belongs: the tree cannot be opened for writing");
        }
      }
    }
  }
  std::unique_ptr<Database> db;
  Database::OpenReport report;
  Status s = Database::Open(folder, Database::Mode::kReadOnly, &db, &report, nullptr, index_check);
  if (!s.ok()) {
    r.faults.push_back(s.IsNotFound() ? s.message() : s.ToString());
    return r;
  }
  r.opened = true;
  r.repairs = report.notes;
  CheckOpenTree(*db, &r);
  // Tables whose .dbf goes on past the record count by a whole record or more: a read-write open counts
  // such records in when the .cdx shows them saved, which the read-only open only notes as a tail.
  std::vector<HiddenTail> tails;
  for (TableId t : kAllTables) {
    const Table& tab = db->GetTable(t);
    const uint64_t end =
        tab.header().header_length + static_cast<uint64_t>(tab.record_count()) * tab.header().record_length;
    const uint64_t size = std::filesystem::file_size(tab.paths().dbf, ec);
    if (!ec && tab.header().record_length > 0 && size >= end + tab.header().record_length) {
      tails.push_back({t, tab.record_count(), tab.file_name(), tab.paths().cdx.filename().string()});
    }
  }
  if (!tails.empty()) {
    db.reset();  // one tree in memory at a time
    AmendHiddenRecordRepairs(folder, tails, index_check, &r.repairs);
  }
  return r;
}

std::string FormatCheckReport(const std::filesystem::path& folder, const CheckResult& r, size_t max_lines) {
  std::string out = "Family tree in " + folder.string() + "\n";
  for (const std::string& t : r.tables) out += "  " + t + "\n";
  if (!r.repairs.empty()) {
    out += "Repairs the next start would make:\n";
    for (const std::string& n : r.repairs) out += "  " + n + "\n";
  }
  if (!r.notes.empty()) {
    out += "Notes:\n";
    for (const std::string& n : r.notes) out += "  " + n + "\n";
  }
  if (!r.faults.empty()) {
    out += "Faults:\n";
    for (size_t i = 0; i < r.faults.size() && i < max_lines; ++i) out += "  " + r.faults[i] + "\n";
    if (r.faults.size() > max_lines)
      out += "  ... and " + Num(static_cast<uint64_t>(r.faults.size() - max_lines)) + " more\n";
  }
  if (r.sound()) {
    out += "Sound.\n";
  } else if (r.opened && r.faults.empty()) {
    size_t n = r.repairs.size();
    out += "Not sound: opening the tree would make " + Num(static_cast<uint64_t>(n)) +
           (n == 1 ? " repair.\n" : " repairs.\n");
  } else {
    size_t n = r.faults.size();
    out += Num(static_cast<uint64_t>(n)) + (n == 1 ? " fault found.\n" : " faults found.\n");
  }
  return out;
}

std::string CheckReport(const std::filesystem::path& folder, bool* sound, size_t max_lines,
                        bool full_index_check) {
  CheckResult r = CheckTree(folder, full_index_check);
  if (sound) *sound = r.sound();
  return FormatCheckReport(folder, r, max_lines);
}

}  // namespace wrenlow::tool
