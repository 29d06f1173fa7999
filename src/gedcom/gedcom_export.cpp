#include "gedcom/gedcom_export.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "data/durable/durable_writer.h"
#include "data/durable/file_system.h"
#include "data/records.h"
#include "data/table.h"
#include "data/util/task_group.h"
#include "gedcom/gedcom_date.h"
#include "gedcom/gedcom_writer.h"

namespace wrenlow::gedcom {

const ExtensionTag kExtensionTags[10] = {
    {"_DIRECT", "urn:x-wrenlow:gedcom:_DIRECT"},     {"_DNA", "urn:x-wrenlow:gedcom:_DNA"},
    {"_NOTABLE", "urn:x-wrenlow:gedcom:_NOTABLE"},   {"_VETERAN", "urn:x-wrenlow:gedcom:_VETERAN"},
    {"_VERIFIED", "urn:x-wrenlow:gedcom:_VERIFIED"}, {"_PRIVACY", "urn:x-wrenlow:gedcom:_PRIVACY"},
    {"_GROUP", "urn:x-wrenlow:gedcom:_GROUP"},       {"_CENSDAY", "urn:x-wrenlow:gedcom:_CENSDAY"},
    {"_ORD", "urn:x-wrenlow:gedcom:_ORD"},           {"_MORDER", "urn:x-wrenlow:gedcom:_MORDER"},
};

namespace {

std::string_view TrimRightView(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Field positions of one table, by name.
struct Fields {
  const Table* t;
  explicit Fields(const Table& table) : t(&table) {}
  int operator()(const char* name) const { return t->FieldIndex(name); }
};

// Lists of values per key, built by appending pairs and then grouping (counting sort).
template <typename V>
class Lists {
 public:
  void Add(uint32_t key, V v) { pairs_.emplace_back(key, std::move(v)); }
  void Build(size_t keys) {
    offsets_.assign(keys + 1, 0);
    for (const auto& p : pairs_) ++offsets_[p.first + 1];
    for (size_t i = 0; i < keys; ++i) offsets_[i + 1] += offsets_[i];
    values_.resize(pairs_.size());
    std::vector<uint32_t> at(offsets_.begin(), offsets_.end() - 1);
    for (auto& p : pairs_) values_[at[p.first]++] = std::move(p.second);
    pairs_.clear();
    pairs_.shrink_to_fit();
  }
  // The values of `key` in the order they were added.
  std::pair<const V*, const V*> Of(uint32_t key) const {
    if (key + 1 >= offsets_.size()) return {nullptr, nullptr};
    return {values_.data() + offsets_[key], values_.data() + offsets_[key + 1]};
  }
  // Sorts each key's values, keeping the order of equal ones. Most lists are short: those are sorted by
  // insertion, which gives the same order as a stable sort without its buffer.
  template <typename Less>
  void SortEach(Less less) {
    for (size_t k = 0; k + 1 < offsets_.size(); ++k) {
      V* b = values_.data() + offsets_[k];
      V* e = values_.data() + offsets_[k + 1];
      if (e - b < 2) continue;
      if (e - b > 16) {
        std::stable_sort(b, e, less);
        continue;
      }
      for (V* i = b + 1; i != e; ++i) {
        V v = std::move(*i);
        V* j = i;
        for (; j != b && less(v, *(j - 1)); --j) *j = std::move(*(j - 1));
        *j = std::move(v);
      }
    }
  }

 private:
  std::vector<std::pair<uint32_t, V>> pairs_;
  std::vector<uint32_t> offsets_;
  std::vector<V> values_;
};

constexpr uint32_t kNone = 0xFFFFFFFFu;

// (husband index, wife index) -> the first family of that couple: a table of open addressing, as the many
// lookups of the children would spend most of their time in the nodes of a node-based map.
class PairMap {
 public:
  static uint64_t Key(uint32_t a, uint32_t b) { return (uint64_t{a} << 32) | b; }
  void Reserve(size_t n) {
    size_t cap = 16;
    while (cap < 2 * n) cap <<= 1;
    slots_.assign(cap, Slot());
    size_ = 0;
  }
  uint32_t Find(uint64_t key) const {
    if (slots_.empty()) return kNone;
    for (size_t i = Hash(key);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.value == kNone) return kNone;
      if (s.key == key) return s.value;
    }
  }
  // Keeps the value already there.
  void Emplace(uint64_t key, uint32_t value) {
    if (2 * (size_ + 1) > slots_.size()) Grow();
    for (size_t i = Hash(key);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (s.value == kNone) {
        s = {key, value};
        ++size_;
        return;
      }
      if (s.key == key) return;
    }
  }

 private:
  struct Slot {
    uint64_t key = 0;
    uint32_t value = kNone;  // kNone: empty
  };
  size_t Hash(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1);
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    Reserve(std::max<size_t>(16, old.size()));
    for (const Slot& s : old) {
      if (s.value != kNone) Emplace(s.key, s.value);
    }
  }
  std::vector<Slot> slots_;
  size_t size_ = 0;
};

struct Family {
  RecNo marriage = 0;                   // MARRIAGES record; 0 for a couple without one
  uint32_t husb = kNone, wife = kNone;  // person indices
};

struct Plan {
  const Database* db;
  const Table* ind;
  int major = 5;
  // persons
  std::vector<RecNo> person_rec;  // live INDIVIDUALS records, physical order
  std::vector<int64_t> person_id;
  // Identifier -> person index: a table by identifier when the identifiers are dense (as the store makes
  // them), else a hash map.
  std::vector<uint32_t> index_by_id;
  std::unordered_map<int64_t, uint32_t> index_of;
  std::vector<uint32_t> famc;  // family index or kNone
  Lists<uint64_t> numbers;
  Lists<uint32_t> fams;        // family indices in M_ORDER order
  std::vector<int64_t> group;  // FAM_NUM, 0 for none
  // Groups with notes: FAM_NUM -> (has a history, has a miscellany) and the NOTES record.
  struct GroupNotes {
    RecNo record = 0;
    bool history = false, miscellany = false;
  };
  std::unordered_map<int64_t, GroupNotes> notes_of;
  // families
  std::vector<Family> families;
  Lists<uint32_t> children;  // per family, person indices in ORD order
  // ORD and M_ORDER where they differ from what the families' order gives back (kept in _ORD, _MORDER).
  std::unordered_map<uint32_t, int64_t> ord_kept;      // person index -> ORD
  std::unordered_map<uint32_t, int64_t> m_order_kept;  // family index -> M_ORDER
  // groups
  std::unordered_map<int64_t, std::vector<RecNo>> census_of;  // FAM_NUM -> CENSUS records, C_YEAR order
  // The CENS structure of each census record listed in census_of (by record number), the same on every
  // member of the group, so made once.
  std::vector<std::string> census_text;
  int64_t lost_group_notes = 0;
  // field positions
  int f_title, f_fname, f_lname, f_sjn, f_fulltitle, f_sex, f_dob, f_bwhere, f_dod, f_dwhere, f_buried,
      f_aflag, f_priv, f_dna, f_notable, f_veteran, f_verif, f_notes;
  int m_dom, m_where, m_notes;               // MARRIAGES
  int c_year, c_date, c_county, c_info[14];  // CENSUS
  int n_hist, n_misc;                        // NOTES

  uint32_t Index(int64_t id) const {
    if (id < 1) return kNone;
    if (!index_by_id.empty()) return static_cast<uint64_t>(id) < index_by_id.size() ? index_by_id[id] : kNone;
    auto it = index_of.find(id);
    return it == index_of.end() ? kNone : it->second;
  }
};

// "@I<n>@" and the like, made in a buffer of their own (no allocation per pointer written).
class Xref {
 public:
  Xref(char letter, int64_t n) {
    buf_[0] = '@';
    buf_[1] = letter;
    char* end = std::to_chars(buf_ + 2, buf_ + sizeof buf_ - 1, n).ptr;
    *end++ = '@';
    size_ = static_cast<size_t>(end - buf_);
  }
  std::string_view view() const { return {buf_, size_}; }
  operator std::string_view() const { return view(); }

 private:
  char buf_[24];
  size_t size_ = 0;
};

Xref PersonXref(int64_t id) { return Xref('I', id); }
Xref FamilyXref(size_t k) { return Xref('F', static_cast<int64_t>(k + 1)); }

// A whole number as text, in a buffer of its own.
class Number {
 public:
  template <typename T>
  explicit Number(T n) : size_(static_cast<size_t>(std::to_chars(buf_, buf_ + sizeof buf_, n).ptr - buf_)) {}
  operator std::string_view() const { return {buf_, size_}; }

 private:
  char buf_[24];
  size_t size_;
};

// ---- the plan, step by step ----

// The field positions of INDIVIDUALS that the records' writer reads.
void FindPersonFields(const Table& ind, Plan* p) {
  Fields fi(ind);
  p->f_title = fi("TITLE");
  p->f_fname = fi("F_NAME");
  p->f_lname = fi("L_NAME");
  p->f_sjn = fi("SJN");
  p->f_fulltitle = fi("FULLTITLE");
  p->f_sex = fi("SEX");
  p->f_dob = fi("DOB");
  p->f_bwhere = fi("B_WHERE");
  p->f_dod = fi("DOD");
  p->f_dwhere = fi("D_WHERE");
  p->f_buried = fi("BURIED");
  p->f_aflag = fi("A_FLAG");
  p->f_priv = fi("PRIV_LVL");
  p->f_dna = fi("DNAMATCH");
  p->f_notable = fi("NOTABLE");
  p->f_veteran = fi("VETERAN");
  p->f_verif = fi("VERIFSTAT");
  p->f_notes = fi("IND_NOTES");
}

// The live persons with an identifier of 1 or more, in physical order, the first record of an identifier
// only; and the way from an identifier to its person.
void ListPersons(const Table& ind, Plan* p) {
  const int f_id = ind.FieldIndex("ID_NUM");
  std::vector<std::pair<RecNo, int64_t>> live;
  live.reserve(ind.record_count());
  int64_t highest = 0;
  for (RecNo r = 1; r <= ind.record_count(); ++r) {
    if (ind.IsDeleted(r)) continue;
    const int64_t id = ind.Integer(r, f_id);
    if (id < 1) continue;
    live.emplace_back(r, id);
    highest = std::max(highest, id);
  }
  const bool dense = static_cast<uint64_t>(highest) <= 4 * static_cast<uint64_t>(live.size()) + 1024;
  if (dense) p->index_by_id.assign(static_cast<size_t>(highest) + 1, kNone);
  p->person_rec.reserve(live.size());
  p->person_id.reserve(live.size());
  for (const auto& [r, id] : live) {
    const uint32_t k = static_cast<uint32_t>(p->person_rec.size());
    if (dense) {
      if (p->index_by_id[static_cast<size_t>(id)] != kNone) continue;  // the first record of an identifier
      p->index_by_id[static_cast<size_t>(id)] = k;
    } else if (!p->index_of.emplace(id, k).second) {
      continue;
    }
    p->person_rec.push_back(r);
    p->person_id.push_back(id);
  }
}

// Ahnentafel numbers in stored order.
void ReadNumbers(const Database& db, Plan* p) {
  const Table& ah = db.GetTable(TableId::kAhnentafel);
  const int a_id = ah.FieldIndex("ID_NUM"), a_n = ah.FieldIndex("AHNEN");
  for (RecNo r = 1; r <= ah.record_count(); ++r) {
    if (ah.IsDeleted(r)) continue;
    uint32_t k = p->Index(ah.Integer(r, a_id));
    if (k != kNone) p->numbers.Add(k, ah.Unsigned(r, a_n));
  }
  p->numbers.Build(p->person_rec.size());
}

// What the steps that make the families hand on to each other.
struct FamilyLinks {
  struct FamsEntry {
    int64_t order;  // M_ORDER; couples without a row come after every marriage
    uint32_t family;
  };
  Lists<FamsEntry> fams;   // each person's families, in the order they are made
  PairMap family_of_pair;  // couples of the marriage rows
  // Each person's parents, ORD and the marriage of the parents (kNone: none).
  struct Parents {
    uint32_t father, mother, family;
    int64_t ord;
  };
  std::vector<Parents> parents;
};

// Runs read(from, to) over [first, first + count) in parts on up to eight threads when there are enough
// to gain by it, else at once.
template <typename Index, typename Read>
void ReadInParts(Index first, Index count, const Read& read) {
  const Index parts =
      count < 20000 ? 1 : std::min<Index>(8, std::max(1u, std::thread::hardware_concurrency()));
  if (parts == 1) {
    read(first, first + count);
    return;
  }
  TaskGroup group;
  for (Index t = 0; t < parts; ++t) {
    const Index from = first + static_cast<Index>(uint64_t{count} * t / parts);
    const Index to = first + static_cast<Index>(uint64_t{count} * (t + 1) / parts);
    group.Run([&read, from, to] { read(from, to); });
  }
  group.Wait();
}

// One family per marriage row, in physical order. The rows' partners and orders are read on several
// threads first.
void MakeMarriageFamilies(const Database& db, Plan* p, FamilyLinks* links) {
  const Table& mar = db.GetTable(TableId::kMarriages);
  const int m_g = mar.FieldIndex("G_NUM"), m_b = mar.FieldIndex("B_NUM"), m_o = mar.FieldIndex("M_ORDER");
  p->m_dom = mar.FieldIndex("DOM");
  p->m_where = mar.FieldIndex("M_WHERE");
  p->m_notes = mar.FieldIndex("M_NOTES");
  links->family_of_pair.Reserve(mar.record_count());
  struct MarriageRow {
    bool live;
    uint32_t husb, wife;
    int64_t order;
  };
  std::vector<MarriageRow> rows(mar.record_count() + 1);
  ReadInParts<RecNo>(1, mar.record_count(), [&](RecNo from, RecNo to) {
    for (RecNo r = from; r < to; ++r) {
      MarriageRow& m = rows[r];
      m.live = !mar.IsDeleted(r);
      if (!m.live) continue;
      m.husb = p->Index(mar.Integer(r, m_g));
      m.wife = p->Index(mar.Integer(r, m_b));
      m.order = mar.Integer(r, m_o);
    }
  });
  for (RecNo r = 1; r <= mar.record_count(); ++r) {
    if (!rows[r].live) continue;
    Family f;
    f.marriage = r;
    f.husb = rows[r].husb;
    f.wife = rows[r].wife;
    const uint32_t k = static_cast<uint32_t>(p->families.size());
    p->families.push_back(f);
    const int64_t order = rows[r].order;
    if (f.husb != kNone) links->fams.Add(f.husb, {order, k});
    if (f.wife != kNone && f.wife != f.husb) links->fams.Add(f.wife, {order, k});
    links->family_of_pair.Emplace(PairMap::Key(f.husb, f.wife), k);
  }
}

// On several threads, each person's parents, ORD and the marriage of the parents (looked up both ways
// round).
void ReadParents(const Table& ind, const Plan& p, FamilyLinks* links) {
  const int f_f = ind.FieldIndex("F_NUM"), f_m = ind.FieldIndex("M_NUM"), f_ord = ind.FieldIndex("ORD");
  const size_t n = p.person_rec.size();
  links->parents.resize(n);
  ReadInParts<size_t>(0, n, [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      const RecNo r = p.person_rec[k];
      FamilyLinks::Parents& q = links->parents[k];
      q.father = p.Index(ind.Integer(r, f_f));
      q.mother = p.Index(ind.Integer(r, f_m));
      q.ord = ind.Integer(r, f_ord);
      q.family = kNone;
      if (q.father == kNone && q.mother == kNone) continue;
      q.family = links->family_of_pair.Find(PairMap::Key(q.father, q.mother));
      if (q.family == kNone) q.family = links->family_of_pair.Find(PairMap::Key(q.mother, q.father));
    }
  });
}

// Children: each child goes to its parents' family, made (in order) when the couple has no marriage row.
// A couple whose marriage row exists never gets such a family, so the marriages need no second look.
// Children without parents but with an ORD (siblings whose parents are unknown; the tables keep nothing
// else of them) are the children of the unknown couple, as the children of any couple are those with its
// F_NUM and M_NUM: one family of CHIL lines only, so that a reader gives the order back. Each family's
// children end in ORD order.
void MakeChildFamilies(Plan* p, FamilyLinks* links) {
  struct ChildEntry {
    int64_t ord;
    uint32_t person;
  };
  Lists<ChildEntry> kids;
  PairMap made;              // couples without a marriage row -> the family made for them
  uint32_t orphans = kNone;  // the family of the children without parents, made at the first
  const size_t n = p->person_rec.size();
  for (uint32_t k = 0; k < n; ++k) {
    const FamilyLinks::Parents& q = links->parents[k];
    const uint32_t f = q.father, m = q.mother;
    if (f == kNone && m == kNone) {
      if (q.ord == 0) continue;
      if (orphans == kNone) {
        orphans = static_cast<uint32_t>(p->families.size());
        p->families.push_back(Family());
      }
      p->famc[k] = orphans;
      kids.Add(orphans, {q.ord, k});
      continue;
    }
    uint32_t fam = q.family;
    if (fam == kNone) fam = made.Find(PairMap::Key(f, m));
    if (fam == kNone) fam = made.Find(PairMap::Key(m, f));
    if (fam == kNone) {
      fam = static_cast<uint32_t>(p->families.size());
      Family fm;
      fm.husb = f;
      fm.wife = m;
      p->families.push_back(fm);
      made.Emplace(PairMap::Key(f, m), fam);
      if (f != kNone) links->fams.Add(f, {INT64_MAX, fam});
      if (m != kNone && m != f) links->fams.Add(m, {INT64_MAX, fam});
    }
    p->famc[k] = fam;
    kids.Add(fam, {q.ord, k});
  }
  kids.Build(p->families.size());
  kids.SortEach([](const ChildEntry& a, const ChildEntry& b) { return a.ord < b.ord; });
  for (uint32_t fam = 0; fam < p->families.size(); ++fam) {
    auto [b, e] = kids.Of(fam);
    for (auto* c = b; c != e; ++c) p->children.Add(fam, c->person);
  }
  p->children.Build(p->families.size());
}

// Each person's families in M_ORDER order, the couples without a marriage row last.
void ListFamiliesOfPersons(Plan* p, FamilyLinks* links) {
  const size_t n = p->person_rec.size();
  links->fams.Build(n);
  links->fams.SortEach(
      [](const FamilyLinks::FamsEntry& a, const FamilyLinks::FamsEntry& b) { return a.order < b.order; });
  for (uint32_t k = 0; k < n; ++k) {
    auto [b, e] = links->fams.Of(k);
    for (auto* c = b; c != e; ++c) p->fams.Add(k, c->family);
  }
  p->fams.Build(n);
}

size_t FamilyCount(const Plan& p, uint32_t k) {
  auto [b, e] = p.fams.Of(k);
  return static_cast<size_t>(e - b);
}

// The number of marriages of person k.
int64_t MarriageCount(const Plan& p, uint32_t k) {
  auto [b, e] = p.fams.Of(k);
  int64_t m = 0;
  for (auto* f = b; f != e; ++f) m += p.families[*f].marriage != 0;
  return m;
}

// The place of family `fam` among the marriages of person k (1-based; one past the last when it is none
// of them).
int64_t MarriagePlace(const Plan& p, uint32_t k, uint32_t fam) {
  auto [b, e] = p.fams.Of(k);
  int64_t m = 0;
  for (auto* f = b; f != e; ++f) {
    if (p.families[*f].marriage == 0) continue;
    if (*f == fam) break;
    ++m;
  }
  return m + 1;
}

// A reader gives back ORD as the child's place among all the children of the parent with more families
// (the father on a tie), family by family in FAMS order, and M_ORDER as the marriage's place among the
// marriages of the partner with more of them (the groom on a tie). Where the tables hold something else,
// the value goes in an extension tag.
void KeepOrdersReadersLose(const Database& db, const FamilyLinks& links, Plan* p) {
  const Table& mar = db.GetTable(TableId::kMarriages);
  const int m_o = mar.FieldIndex("M_ORDER");
  for (uint32_t fam = 0; fam < p->families.size(); ++fam) {
    const Family& fm = p->families[fam];
    if (fm.marriage != 0) {
      uint32_t who = fm.husb;
      if (who == kNone || (fm.wife != kNone && MarriageCount(*p, fm.wife) > MarriageCount(*p, who)))
        who = fm.wife;
      const int64_t given = MarriagePlace(*p, who, fam);
      const int64_t stored = mar.Integer(fm.marriage, m_o);
      if (given != stored) p->m_order_kept.emplace(fam, stored);
    }
    uint32_t parent = fm.husb;
    if (parent == kNone || (fm.wife != kNone && FamilyCount(*p, fm.wife) > FamilyCount(*p, parent)))
      parent = fm.wife;
    auto [cb, ce] = p->children.Of(fam);
    int64_t before = 0;  // children of the parent's earlier families
    if (parent != kNone) {
      auto [fb, fe] = p->fams.Of(parent);
      for (auto* f = fb; f != fe && *f != fam; ++f) {
        auto [b2, e2] = p->children.Of(*f);
        before += e2 - b2;
      }
    }
    for (auto* c = cb; c != ce; ++c) {
      const int64_t given = before + (c - cb) + 1;
      const int64_t stored = links.parents[*c].ord;  // read above, not from the record again
      if (given != stored) p->ord_kept.emplace(*c, stored);
    }
  }
}

// Family groups: a person's group is its first row. Returns each group's first live member (by FAM_NUM).
std::unordered_map<int64_t, uint32_t> ReadGroups(const Database& db, Plan* p) {
  p->group.assign(p->person_rec.size(), 0);
  const Table& fg = db.GetTable(TableId::kFamGroups);
  const int g_f = fg.FieldIndex("FAM_NUM"), g_i = fg.FieldIndex("ID_NUM");
  std::unordered_map<int64_t, uint32_t> first_member;
  for (RecNo r = 1; r <= fg.record_count(); ++r) {
    if (fg.IsDeleted(r)) continue;
    const uint32_t k = p->Index(fg.Integer(r, g_i));
    if (k == kNone || p->group[k] != 0) continue;
    const int64_t fam = fg.Integer(r, g_f);
    if (fam < 1) continue;
    p->group[k] = fam;
    first_member.emplace(fam, k);
  }
  return first_member;
}

// Each group's census records, in C_YEAR order.
void ReadCensus(const Database& db, Plan* p) {
  const Table& ce = db.GetTable(TableId::kCensus);
  const int c_f = ce.FieldIndex("FAM_NUM");
  static const char* const kInfo[14] = {"INFO1", "INFO2", "INFO3",  "INFO4",  "INFO5",  "INFO6",  "INFO7",
                                        "INFO8", "INFO9", "INFO10", "INFO11", "INFO12", "INFO13", "INFO14"};
  p->c_year = ce.FieldIndex("C_YEAR");
  p->c_date = ce.FieldIndex("C_DATE");
  p->c_county = ce.FieldIndex("COUNTY");
  for (int i = 0; i < 14; ++i) p->c_info[i] = ce.FieldIndex(kInfo[i]);
  for (RecNo r = 1; r <= ce.record_count(); ++r) {
    if (!ce.IsDeleted(r)) p->census_of[ce.Integer(r, c_f)].push_back(r);
  }
  const int c_y = ce.FieldIndex("C_YEAR");
  for (auto& [fam, recs] : p->census_of) {
    std::stable_sort(recs.begin(), recs.end(), [&](RecNo a, RecNo b) {
      return TrimRightView(ce.Raw(a, c_y)) < TrimRightView(ce.Raw(b, c_y));
    });
  }
}

// Each group's notes: its first NOTES row, when the group has a live member (else counted as lost) and
// the row holds a history or a miscellany.
void ReadGroupNotes(const Database& db, const std::unordered_map<int64_t, uint32_t>& first_member, Plan* p) {
  const Table& no = db.GetTable(TableId::kNotes);
  const int n_f = no.FieldIndex("FAM_NUM"), n_h = no.FieldIndex("HISTNOTES"),
            n_m = no.FieldIndex("MISCNOTES");
  p->n_hist = n_h;
  p->n_misc = n_m;
  for (RecNo r = 1; r <= no.record_count(); ++r) {
    if (no.IsDeleted(r)) continue;
    const int64_t fam = no.Integer(r, n_f);
    if (p->notes_of.count(fam)) continue;  // the group's first row is its notes
    if (first_member.find(fam) == first_member.end()) {
      ++p->lost_group_notes;
      continue;
    }
    Plan::GroupNotes g;
    g.record = r;
    g.history = no.MemoBlock(r, n_h) != 0;
    g.miscellany = no.MemoBlock(r, n_m) != 0;
    if (g.history || g.miscellany) p->notes_of.emplace(fam, g);
  }
}

// Everything the records' writer needs of the tables, read once: the persons, their numbers, the
// families (the marriage rows, then a family for each couple with children and no row), each family's
// children and each person's families in order, the orders a reader would not give back, and the groups
// with their census records and notes.
void BuildPlan(const Database& db, Plan* p) {
  p->db = &db;
  const Table& ind = db.GetTable(TableId::kIndividuals);
  p->ind = &ind;
  FindPersonFields(ind, p);
  ListPersons(ind, p);
  p->famc.assign(p->person_rec.size(), kNone);
  ReadNumbers(db, p);
  FamilyLinks links;
  MakeMarriageFamilies(db, p, &links);
  ReadParents(ind, *p, &links);
  MakeChildFamilies(p, &links);
  ListFamiliesOfPersons(p, &links);
  KeepOrdersReadersLose(db, links, p);
  const std::unordered_map<int64_t, uint32_t> first_member = ReadGroups(db, p);
  ReadCensus(db, p);
  ReadGroupNotes(db, first_member, p);
}

// The shared notes holding a group's history and miscellany: @H<FAM_NUM>@ and @M<FAM_NUM>@.
Xref HistoryXref(int64_t fam) { return Xref('H', fam); }
Xref MiscellanyXref(int64_t fam) { return Xref('M', fam); }

class RecordWriter {
 public:
  RecordWriter(const Plan& p, std::string* out) : p_(p), w_(out, p.major), out_(out) {}

  Status Person(uint32_t k, int64_t* census_events) {
    const Table& t = *p_.ind;
    const RecNo r = p_.person_rec[k];
    auto text = [&](int f) { return TrimRightView(t.Raw(r, f)); };
    w_.Raw(0, PersonXref(p_.person_id[k]), "INDI");
    const std::string_view title = text(p_.f_title), given = text(p_.f_fname), surname = text(p_.f_lname),
                           sjn = text(p_.f_sjn);
    name_.assign(given);
    if (!given.empty()) name_ += ' ';
    name_ += '/';
    name_ += surname;
    name_ += '/';
    w_.Line1252(1, "NAME", name_);
    if (!title.empty()) w_.Line1252(2, "NPFX", title);
    if (!given.empty()) w_.Line1252(2, "GIVN", given);
    if (!surname.empty()) w_.Line1252(2, "SURN", surname);
    if (!sjn.empty()) w_.Line1252(2, "NSFX", sjn);
    if (auto ft = text(p_.f_fulltitle); !ft.empty()) w_.Line1252(1, "TITL", ft);
    if (auto sex = text(p_.f_sex); !sex.empty()) {
      const char c = sex[0];
      if (c == 'M' || c == 'F' || (c == 'X' && p_.major >= 7))
        w_.Raw(1, {}, "SEX", sex);
      else
        w_.Raw(1, {}, "SEX", "U");
    }
    Event("BIRT", text(p_.f_dob), text(p_.f_bwhere));
    Event("DEAT", text(p_.f_dod), text(p_.f_dwhere));
    Event("BURI", {}, text(p_.f_buried));
    auto [nb, ne] = p_.numbers.Of(k);
    for (auto* n = nb; n != ne; ++n) {
      w_.Raw(1, {}, "REFN", Number(*n));
      w_.Raw(2, {}, "TYPE", "Ahnentafel");
    }
    if (t.Logical(r, p_.f_aflag)) w_.Raw(1, {}, "_DIRECT", "Y");
    if (t.Logical(r, p_.f_dna)) w_.Raw(1, {}, "_DNA", "Y");
    if (t.Logical(r, p_.f_notable)) w_.Raw(1, {}, "_NOTABLE", "Y");
    if (t.Logical(r, p_.f_veteran)) w_.Raw(1, {}, "_VETERAN", "Y");
    if (auto v = text(p_.f_verif); !v.empty()) w_.Line1252(1, "_VERIFIED", v);
    if (int64_t priv = t.Integer(r, p_.f_priv); priv != 0) w_.Raw(1, {}, "_PRIVACY", Number(priv));
    WRENLOW_RETURN_IF_ERROR(t.Memo(r, p_.f_notes, &memo_));
    if (!memo_.empty()) w_.Line1252(1, "NOTE", memo_);
    if (const int64_t g = p_.group[k]; g != 0) {
      w_.Raw(1, {}, "_GROUP", Number(g));
      auto it = p_.census_of.find(g);
      if (it != p_.census_of.end()) {
        for (RecNo c : it->second) out_->append(p_.census_text[c]);
        *census_events += static_cast<int64_t>(it->second.size());
      }
      if (auto it = p_.notes_of.find(g); it != p_.notes_of.end()) {
        const char* tag = p_.major >= 7 ? "SNOTE" : "NOTE";
        if (it->second.history) w_.Raw(1, {}, tag, HistoryXref(g));
        if (it->second.miscellany) w_.Raw(1, {}, tag, MiscellanyXref(g));
      }
    }
    if (auto it = p_.ord_kept.find(k); it != p_.ord_kept.end()) w_.Raw(1, {}, "_ORD", Number(it->second));
    if (p_.famc[k] != kNone) w_.Raw(1, {}, "FAMC", FamilyXref(p_.famc[k]));
    auto [fb, fe] = p_.fams.Of(k);
    for (auto* f = fb; f != fe; ++f) w_.Raw(1, {}, "FAMS", FamilyXref(*f));
    return Status::OK();
  }

  // The CENS structure of census record r (the same for every member of its group).
  void CensusOf(RecNo r) { Census(r); }

  Status Fam(uint32_t k) {
    const Family& f = p_.families[k];
    w_.Raw(0, FamilyXref(k), "FAM");
    if (f.husb != kNone) w_.Raw(1, {}, "HUSB", PersonXref(p_.person_id[f.husb]));
    if (f.wife != kNone) w_.Raw(1, {}, "WIFE", PersonXref(p_.person_id[f.wife]));
    auto [cb, ce] = p_.children.Of(k);
    for (auto* c = cb; c != ce; ++c) w_.Raw(1, {}, "CHIL", PersonXref(p_.person_id[*c]));
    if (f.marriage != 0) {
      const Table& m = p_.db->GetTable(TableId::kMarriages);
      const std::string_view dom = TrimRightView(m.Raw(f.marriage, p_.m_dom));
      const std::string_view where = TrimRightView(m.Raw(f.marriage, p_.m_where));
      if (dom.empty() && where.empty()) {
        w_.Raw(1, {}, "MARR", "Y");
      } else {
        Event("MARR", dom, where);
      }
      if (auto it = p_.m_order_kept.find(k); it != p_.m_order_kept.end())
        w_.Raw(1, {}, "_MORDER", Number(it->second));
      WRENLOW_RETURN_IF_ERROR(m.Memo(f.marriage, p_.m_notes, &memo_));
      if (!memo_.empty()) w_.Line1252(1, "NOTE", memo_);
    }
    return Status::OK();
  }

 private:
  void Date(int level, std::string_view text) {
    if (text.empty()) return;
    std::string u;
    bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    GedcomDate d = ToGedcomDate(text, p_.major);
    if (ascii) {
      w_.Line(level, "DATE", d.value);
      if (!d.phrase.empty()) w_.Line(level + 1, "PHRASE", d.phrase);
    } else {
      w_.Line1252(level, "DATE", d.value);
      if (!d.phrase.empty()) w_.Line1252(level + 1, "PHRASE", d.phrase);
    }
  }

  void Event(const char* tag, std::string_view date, std::string_view place) {
    if (date.empty() && place.empty()) return;
    w_.Raw(1, {}, tag);
    Date(2, date);
    if (!place.empty()) w_.Line1252(2, "PLAC", place);
  }

  void Census(RecNo r) {
    const Table& t = p_.db->GetTable(TableId::kCensus);
    w_.Raw(1, {}, "CENS");
    // The date is the day and the year as one text ("2/4 1851"): a date where it reads as one, else the
    // year interpreted from that text (5.5.1 "INT 1851 (2/4 1851)"; 7.0 1851 with the text as its PHRASE).
    // A year that is no year keeps the day, when there is one, in _CENSDAY instead.
    const std::string_view year = TrimRightView(t.Raw(r, p_.c_year));
    const std::string_view day = TrimRightView(t.Raw(r, p_.c_date));
    const bool is_year = !year.empty() && year.size() <= 4 &&
                         std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                         year != "0" && year[0] != '0';
    if (!is_year) {
      if (!day.empty() || year.find(' ') == std::string_view::npos) {
        Date(2, year);
      } else {
        // No day, and a year of several words ("c 85"): the date as a phrase alone, which a reader of
        // Wrenlow's files does not split into day and year.
        if (p_.major >= 7) {
          w_.Raw(2, {}, "DATE");
          w_.Line1252(3, "PHRASE", year);
        } else {
          std::string phrase = "(";
          phrase += year;
          phrase += ')';
          w_.Line1252(2, "DATE", phrase);
        }
      }
      if (!day.empty()) w_.Line1252(2, "_CENSDAY", day);
    } else if (day.empty()) {
      Date(2, year);
    } else {
      std::string text(day);
      text += ' ';
      text += year;
      GedcomDate d = ToGedcomDate(text, p_.major);
      if (p_.major >= 7) {
        if (d.value.empty()) d.value = std::string(year);
        w_.Raw(2, {}, "DATE", d.value);
        if (!d.phrase.empty()) w_.Line1252(3, "PHRASE", d.phrase);
      } else {
        if (!d.value.empty() && d.value[0] == '(') d.value = "INT " + std::string(year) + " " + d.value;
        w_.Line1252(2, "DATE", d.value);
      }
    }
    if (auto county = TrimRightView(t.Raw(r, p_.c_county)); !county.empty()) w_.Line1252(2, "PLAC", county);
    int last = -1;
    std::string_view lines[14];
    for (int i = 0; i < 14; ++i) {
      lines[i] = TrimRightView(t.Raw(r, p_.c_info[i]));
      if (!lines[i].empty()) last = i;
    }
    if (last < 0) return;
    memo_.clear();
    for (int i = 0; i <= last; ++i) {
      if (i) memo_ += '\n';
      memo_ += lines[i];
    }
    w_.Line1252(2, "NOTE", memo_);
  }

 public:
  // The shared notes of group `fam` (5.5.1 NOTE records, 7.0 SNOTE records).
  Status GroupNotes(int64_t fam, const Plan::GroupNotes& g) {
    const Table& t = p_.db->GetTable(TableId::kNotes);
    const char* tag = p_.major >= 7 ? "SNOTE" : "NOTE";
    if (g.history) {
      WRENLOW_RETURN_IF_ERROR(t.Memo(g.record, p_.n_hist, &memo_));
      Record(HistoryXref(fam), tag, memo_);
    }
    if (g.miscellany) {
      WRENLOW_RETURN_IF_ERROR(t.Memo(g.record, p_.n_misc, &memo_));
      Record(MiscellanyXref(fam), tag, memo_);
    }
    return Status::OK();
  }

 private:
  // A level-0 line with an identifier and a text value: the text goes through the line writer, so the
  // identifier is put in front of the tag.
  void Record(std::string_view xref, const char* tag, const std::string& text) {
    std::string head(xref);
    head += ' ';
    head += tag;
    w_.Line1252(0, head, text);
  }

  const Plan& p_;
  GedcomWriter w_;
  std::string* out_;
  std::string name_, memo_;
};

void Header(int major, std::string* out) {
  GedcomWriter w(out, major);
  w.Raw(0, {}, "HEAD");
  w.Raw(1, {}, "GEDC");
  w.Raw(2, {}, "VERS", major >= 7 ? "7.0" : "5.5.1");
  if (major < 7) w.Raw(2, {}, "FORM", "LINEAGE-LINKED");
  if (major >= 7) {
    w.Raw(1, {}, "SCHMA");
    for (const ExtensionTag& e : kExtensionTags) w.Raw(2, {}, "TAG", std::string(e.tag) + " " + e.uri);
  }
  w.Raw(1, {}, "SOUR", "WRENLOW");
  w.Raw(2, {}, "VERS", "2.0");
  w.Raw(2, {}, "NAME", "Wrenlow");
  if (major < 7) {
    w.Raw(1, {}, "SUBM", "@U1@");
    w.Raw(1, {}, "CHAR", "UTF-8");
    w.Raw(0, "@U1@", "SUBM");
    w.Raw(1, {}, "NAME", "Wrenlow");
  }
}

}  // namespace

namespace {

// The census structures, once per census record, on `threads` threads for many.
void MakeCensusTexts(const Database& db, int threads, Plan* plan) {
  std::vector<RecNo> census;
  for (const auto& [fam, recs] : plan->census_of) census.insert(census.end(), recs.begin(), recs.end());
  plan->census_text.resize(db.GetTable(TableId::kCensus).record_count() + 1);
  const size_t parts = census.size() < 4096 ? 1 : static_cast<size_t>(threads);
  auto make = [&](size_t part) {
    for (size_t i = census.size() * part / parts; i < census.size() * (part + 1) / parts; ++i) {
      RecordWriter rw(*plan, &plan->census_text[census[i]]);
      rw.CensusOf(census[i]);
    }
  };
  if (parts == 1) {
    make(0);
  } else {
    TaskGroup group;
    for (size_t part = 0; part < parts; ++part) group.Run([&make, part] { make(part); });
    group.Wait();
  }
}

// The records (persons, then families), in slices of a few thousand taken in order by `threads` threads;
// each slice is handed on as soon as it and those before it are done. Adds the CENS structures written
// to *census_events.
template <typename HandOn>
Status WriteRecords(const Plan& plan, int threads, HandOn& hand_on, int64_t* census_events,
                    const Progress& progress) {
  const size_t n = plan.person_rec.size();
  const size_t total = n + plan.families.size();
  const size_t slices = total < 20000 ? 1 : std::max<size_t>(static_cast<size_t>(threads) * 4, total / 4096);
  std::vector<std::string> texts(slices);
  std::vector<Status> statuses(slices);
  std::vector<int64_t> census(slices, 0);
  std::vector<char> done(slices, 0);
  std::mutex mu;
  std::condition_variable ready;
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  auto work = [&] {
    for (size_t s; !stop.load() && (s = next.fetch_add(1)) < slices;) {
      const size_t from = total * s / slices, to = total * (s + 1) / slices;
      // Built in objects of this thread's own and stored when done: the slices' entries lie side by side,
      // and threads writing to neighbouring entries at every line would keep taking their memory from each
      // other.
      std::string text;
      text.reserve((to - from) * 400);
      int64_t events = 0;
      Status st;
      RecordWriter rw(plan, &text);
      for (size_t i = from; i < to && st.ok(); ++i) {
        st = i < n ? rw.Person(static_cast<uint32_t>(i), &events) : rw.Fam(static_cast<uint32_t>(i - n));
      }
      std::lock_guard<std::mutex> lock(mu);
      texts[s] = std::move(text);
      statuses[s] = st;
      census[s] = events;
      done[s] = 1;
      ready.notify_all();
    }
  };
  Status failed;
  {
    TaskGroup group;
    if (slices == 1) {
      work();
    } else {
      for (int t = 0; t < threads; ++t) group.Run(work);
    }
    for (size_t s = 0; s < slices && failed.ok(); ++s) {
      {
        std::unique_lock<std::mutex> lock(mu);
        ready.wait(lock, [&] { return done[s] != 0; });
      }
      failed = statuses[s];
      if (failed.ok()) failed = hand_on(std::move(texts[s]));
      std::string().swap(texts[s]);
      if (failed.ok()) failed = ReportProgress(progress, static_cast<int>(200 + 750 * (s + 1) / slices));
    }
    if (!failed.ok()) stop = true;
    group.Wait();
  }
  WRENLOW_RETURN_IF_ERROR(failed);
  for (int64_t c : census) *census_events += c;
  return Status::OK();
}

// The groups' shared notes, in FAM_NUM order, as one piece.
template <typename HandOn>
Status WriteGroupNotes(const Plan& plan, HandOn& hand_on) {
  std::string shared;
  std::vector<int64_t> fams;
  for (const auto& [fam, g] : plan.notes_of) fams.push_back(fam);
  std::sort(fams.begin(), fams.end());
  RecordWriter rw(plan, &shared);
  for (int64_t fam : fams) WRENLOW_RETURN_IF_ERROR(rw.GroupNotes(fam, plan.notes_of.at(fam)));
  return hand_on(std::move(shared));
}

ExportStats StatsOf(const Plan& plan, int64_t census_events, size_t bytes) {
  ExportStats st;
  const size_t n = plan.person_rec.size();
  st.persons = static_cast<int64_t>(n);
  st.families = static_cast<int64_t>(plan.families.size());
  for (const Family& fm : plan.families) st.couples_without_marriage += fm.marriage == 0;
  st.census_events = census_events;
  for (uint32_t k = 0; k < n; ++k) {
    auto [b, e] = plan.numbers.Of(k);
    st.numbers += e - b;
  }
  st.lost_group_notes = plan.lost_group_notes;
  st.bytes = bytes;
  return st;
}

// Makes the file's text and hands it to `put` piece by piece, in file order: the header, the records in
// slices made on several threads (each handed on as soon as it and those before it are done, so that a
// file is written while the rest is still being made), the shared notes and the trailer. Stops at the
// first failure of `put` or of a memo read.
Status Produce(const Database& db, const ExportOptions& opt, const std::function<Status(std::string&&)>& put,
               ExportStats* stats) {
  Plan plan;
  plan.major = opt.major_version >= 7 ? 7 : 5;
  WRENLOW_RETURN_IF_ERROR(ReportProgress(opt.progress, 0));
  BuildPlan(db, &plan);
  WRENLOW_RETURN_IF_ERROR(ReportProgress(opt.progress, 150));
  const int threads = opt.threads > 0
                          ? opt.threads
                          : static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
  MakeCensusTexts(db, threads, &plan);
  WRENLOW_RETURN_IF_ERROR(ReportProgress(opt.progress, 200));

  size_t bytes = 0;
  auto hand_on = [&](std::string&& piece) {
    bytes += piece.size();
    return put(std::move(piece));
  };
  {
    std::string head;
    Header(plan.major, &head);
    WRENLOW_RETURN_IF_ERROR(hand_on(std::move(head)));
  }
  int64_t census_events = 0;
  WRENLOW_RETURN_IF_ERROR(WriteRecords(plan, threads, hand_on, &census_events, opt.progress));
  WRENLOW_RETURN_IF_ERROR(WriteGroupNotes(plan, hand_on));
  WRENLOW_RETURN_IF_ERROR(hand_on("0 TRLR\n"));
  if (stats) *stats = StatsOf(plan, census_events, bytes);
  return Status::OK();
}

}  // namespace

Status ExportGedcom(const Database& db, const ExportOptions& opt, std::string* out, ExportStats* stats) {
  std::vector<std::string> pieces;
  WRENLOW_RETURN_IF_ERROR(Produce(
      db, opt,
      [&](std::string&& piece) {
        pieces.push_back(std::move(piece));
        return Status::OK();
      },
      stats));
  size_t size = 0;
  for (const std::string& p : pieces) size += p.size();
  out->clear();
  out->reserve(size);
  for (std::string& p : pieces) {
    *out += p;
    std::string().swap(p);
  }
  return Status::OK();
}

Status ExportGedcomFile(const Database& db, const std::filesystem::path& file, const ExportOptions& opt,
                        ExportStats* stats) {
  // Written to a new name beside the file while it is made, synced, then renamed over the file.
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  const std::string name = file.filename().string();
  if (!durable::IsPlainFileName(name))
    return Status::InvalidArgument("\"" + name + "\" is not a plain file name");
  FileSystem* fs = opt.files ? opt.files : FileSystem::Default();
  const std::filesystem::path temp = dir / (name + std::string(durable::kNewSuffix));
  std::unique_ptr<File> out;
  WRENLOW_RETURN_IF_ERROR(fs->Open(temp, FileSystem::OpenMode::kCreateTruncate, &out));
  uint64_t at = 0, handed = 0;  // bytes written; bytes the system was asked to start writing out
  Status s = Produce(
      db, opt,
      [&](std::string&& piece) {
        Status w = out->WriteAt(at, piece.data(), piece.size());
        at += piece.size();
        // The disk is kept busy while the rest is made, rather than all of it waiting for the sync.
        if (at - handed >= (8u << 20)) {
          out->StartWriteback(handed, at - handed);
          handed = at;
        }
        return w;
      },
      stats);
  if (s.ok()) s = out->Sync();
  out.reset();
  if (s.ok()) s = ReportProgress(opt.progress, 1000);  // the last moment a stop leaves nothing
  if (s.ok()) s = fs->Rename(temp, dir / name);
  if (!s.ok()) {
    (void)fs->Remove(temp);  // the failure returned is what counts
    return s;
  }
  return fs->SyncDir(dir);
}

}  // namespace wrenlow::gedcom
