#include "search/full_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "data/format/code_page.h"
#include "data/index/person_names.h"
#include "data/table.h"
#include "data/util/task_group.h"
#include "search/quick_find.h"

namespace wrenlow {
namespace {

// The upper case of every byte, looked up rather than computed in the scans.
const std::array<char, 256>& UpperTable() {
  static const std::array<char, 256> table = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = UpperCp1252(static_cast<char>(c));
    return t;
  }();
  return table;
}

const char* const kUpper = UpperTable().data();

inline char Up(char c) { return kUpper[static_cast<unsigned char>(c)]; }

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// `s` against `p`, where "%" is any run of characters and "_" any single one.
bool Like(std::string_view s, std::string_view p) {
  size_t si = 0, pi = 0, star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '%') {
      star = pi++;
      mark = si;
    } else if (pi < p.size() && (p[pi] == '_' || p[pi] == s[si])) {
      ++si;
      ++pi;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}

// The part of a name that a title adds: the trimmed title and a blank, or nothing.
std::string TitlePart(const std::string& title) {
  std::string t = TrimRight(title);
  return t.empty() ? t : t + " ";
}

// Where one field lies in the person table's records.
struct FieldAt {
  size_t offset = 0, length = 0;
  std::string_view In(std::string_view record) const { return record.substr(offset, length); }
};

FieldAt Locate(const Table& t, const char* name) {
  FieldAt f;
  const int i = t.FieldIndex(name);
  if (i >= 0) {
    f.offset = static_cast<size_t>(t.fields()[i].offset);
    f.length = static_cast<size_t>(t.fields()[i].length);
  }
  return f;
}

// A match waiting to be sorted: the first 8 bytes of its sort key as one number that sorts like them, and
// where the whole key lies in the shared key buffer.
struct Keyed {
  uint64_t head = 0, head2 = 0;  // bytes 0-7 and 8-15 of the key as numbers that sort like them
  const char* key = nullptr;     // valid while the sort runs only
  uint32_t offset = 0, length = 0;
  int64_t id = 0;
  RecNo recno = 0;
};

// From this many records the scan and the sort run in several parts side by side (the sort's merge is
// written for four).
constexpr uint32_t kParallelRecords = 100000;
constexpr uint32_t kParts = 4;
constexpr uint32_t kScanParts = 8;

}  // namespace

NamePattern::NamePattern(std::string_view input, bool fuzzy) : fuzzy_(fuzzy) {
  std::string_view t = TrimBlanks(input);
  empty_ = t.empty();
  text_.reserve(t.size());
  for (char c : t) text_.push_back(Up(c));
  plain_ = text_.find_first_of("%_") == std::string::npos;
  pattern_ = (fuzzy ? "%" : "") + text_ + "%";
}

bool NamePattern::Matches(std::string_view field) const {
  if (empty_) return true;
  size_t b = 0;
  while (b < field.size() && field[b] == ' ') ++b;
  field.remove_prefix(b);
  const size_t n = text_.size();
  if (plain_) {
    // The input has no blank at either end, so a match never reaches into the field's trailing blanks.
    if (field.size() < n) return false;
    const char* want = text_.data();
    const char first = want[0];
    const size_t last = fuzzy_ ? field.size() - n : 0;
    for (size_t at = 0; at <= last; ++at) {
      if (Up(field[at]) != first) continue;
      size_t i = 1;
      while (i < n && Up(field[at + i]) == want[i]) ++i;
      if (i == n) return true;
    }
    return false;
  }
  char buf[256];
  std::string_view v = TrimBlanks(field);
  if (v.size() > sizeof buf) return Like(UpperCp1252(v), pattern_);
  for (size_t i = 0; i < v.size(); ++i) buf[i] = Up(v[i]);
  return Like(std::string_view(buf, v.size()), pattern_);
}

SearchPlan PlanSearch(const SearchInputs& in) {
  using F = SortField;
  const bool l = !TrimBlanks(in.l_name).empty();
  const bool f = !TrimBlanks(in.f_name).empty();
  const bool t = !TrimBlanks(in.full_title).empty();
  const bool fz = in.fuzzy;
  if (l && f && t)
    return {{F::kLName, F::kFName, F::kFullTitle},
            fz ? std::vector<F>{F::kLName, F::kFName} : std::vector<F>{F::kLName, F::kFName, F::kFullTitle}};
  if (l && f) return {{F::kLName, F::kFName}, {F::kLName, F::kFName}};
  if (l && t) return {{F::kLName, F::kFullTitle}, {F::kFullTitle, F::kLName}};
  if (f && t)
    return {{F::kFName, F::kFullTitle},
            fz ? std::vector<F>{F::kFName, F::kLName} : std::vector<F>{F::kFullTitle, F::kFName}};
  if (l) return {{F::kLName}, {F::kLName, F::kFName}};
  if (t) return {{F::kFullTitle}, {F::kFullTitle, F::kFName, F::kLName}};
  if (f) return {{F::kFName}, {F::kFName, F::kLName}};
  return {};
}

namespace {

// Where the search's fields lie in the person table's records.
struct PersonFields {
  FieldAt at[3];  // by SortField: L_NAME, F_NAME, FULLTITLE
  int id_field;
  explicit PersonFields(const Table& t)
      : at{Locate(t, "L_NAME"), Locate(t, "F_NAME"), Locate(t, "FULLTITLE")},
        id_field(t.FieldIndex("ID_NUM")) {}
  const FieldAt& of(SortField f) const { return at[static_cast<int>(f)]; }
};

// The records of `parts` (taken in turn) sorted by the fields `sort`, each trimmed and upper-cased, then by
// ID_NUM; records whose ID_NUM is below 1 are left out.
std::vector<Keyed> SortRecords(const Table& t, const PersonFields& pf, const std::vector<SortField>& sort,
                               const std::vector<std::vector<RecNo>>& parts) {
  std::vector<RecNo> records;
  for (const auto& part : parts) records.insert(records.end(), part.begin(), part.end());
  std::vector<FieldAt> fields;
  for (SortField f : sort) fields.push_back(pf.of(f));
  auto less = [](const Keyed& a, const Keyed& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.head2 != b.head2) return a.head2 < b.head2;
    if (a.length > 16 || b.length > 16) {
      const uint32_t la = a.length > 16 ? a.length - 16 : 0, lb = b.length > 16 ? b.length - 16 : 0;
      const int c = std::memcmp(a.key + 16, b.key + 16, std::min(la, lb));
      if (c != 0) return c < 0;
      if (la != lb) return la < lb;
    }
    return a.id < b.id;
  };
  // The sort keys: the fields each ended by a zero byte, so that comparing two keys byte by byte compares
  // the fields in turn. A large set is keyed and sorted in four chunks side by side, then merged.
  const uint32_t chunks = records.size() >= kParallelRecords ? kParts : 1;
  std::vector<std::vector<Keyed>> keyed(chunks);
  std::vector<std::string> arenas(chunks);
  auto make = [&](uint32_t c) {
    const size_t from = records.size() * c / chunks, to = records.size() * (c + 1) / chunks;
    std::vector<Keyed>& out = keyed[c];
    std::string& keys = arenas[c];
    out.reserve(to - from);
    keys.reserve((to - from) * 16);
    for (size_t i = from; i < to; ++i) {
      const RecNo r = records[i];
      const int64_t id = t.Integer(r, pf.id_field);
      if (id < 1) continue;
      const std::string_view rec = t.Record(r);
      Keyed k;
      k.id = id;
      k.recno = r;
      k.offset = static_cast<uint32_t>(keys.size());
      for (const FieldAt& f : fields) {
        for (char ch : TrimBlanks(f.In(rec))) keys.push_back(Up(ch));
        keys.push_back('\0');
      }
      k.length = static_cast<uint32_t>(keys.size() - k.offset);
      out.push_back(k);
    }
    for (Keyed& k : out) {  // the buffer no longer moves
      k.key = keys.data() + k.offset;
      for (size_t i = 0; i < 8; ++i)
        k.head = (k.head << 8) | (i < k.length ? static_cast<unsigned char>(k.key[i]) : 0);
      for (size_t i = 8; i < 16; ++i)
        k.head2 = (k.head2 << 8) | (i < k.length ? static_cast<unsigned char>(k.key[i]) : 0);
    }
    std::sort(out.begin(), out.end(), less);
  };
  if (chunks == 1) {
    make(0);
    return std::move(keyed[0]);
  }
  {
    TaskGroup workers;
    for (uint32_t c = 0; c < chunks; ++c) workers.Run([&make, c] { make(c); });
    workers.Wait();
  }
  std::vector<Keyed> low(keyed[0].size() + keyed[1].size()), high(keyed[2].size() + keyed[3].size());
  {
    TaskGroup workers;
    workers.Run([&] {
      std::merge(keyed[0].begin(), keyed[0].end(), keyed[1].begin(), keyed[1].end(), low.begin(), less);
    });
    workers.Run([&] {
      std::merge(keyed[2].begin(), keyed[2].end(), keyed[3].begin(), keyed[3].end(), high.begin(), less);
    });
    workers.Wait();
  }
  std::vector<std::vector<Keyed>>().swap(keyed);
  std::vector<Keyed> all(low.size() + high.size());
  std::merge(low.begin(), low.end(), high.begin(), high.end(), all.begin(), less);
  return all;
}

// The part of an input before its first wildcard, trimmed and upper-cased.
std::string LiteralPrefix(std::string_view input) {
  std::string out;
  for (char c : TrimBlanks(input)) {
    if (c == '%' || c == '_') break;
    out.push_back(Up(c));
  }
  return out;
}

}  // namespace

struct SearchCache::Scratch {
  std::vector<uint8_t> marks[2];            // by SortField kLName, kFName: per distinct name, whether it fits
  std::vector<std::vector<int64_t>> parts;  // the matches of each part of a long walk
};

SearchCache::SearchCache() = default;
SearchCache::~SearchCache() = default;

SearchCache::Scratch& SearchCache::scratch() {
  if (!scratch_) scratch_ = std::make_unique<Scratch>();
  return *scratch_;
}

namespace {

// From this many distinct names the names are tested in several parts side by side.
constexpr uint32_t kParallelTexts = 50000;

// Sets (*marks)[n] to whether text n of `texts` fits `pattern`.
void MarkTexts(const PersonNames::Texts& texts, const NamePattern& pattern, std::vector<uint8_t>* marks) {
  const uint32_t n = texts.size();
  marks->resize(n);
  uint8_t* out = marks->data();
  auto mark = [&](uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) out[i] = pattern.Matches(texts[i]) ? 1 : 0;
  };
  if (n < kParallelTexts) {
    mark(0, n);
    return;
  }
  TaskGroup workers;
  for (uint32_t p = 0; p < kScanParts; ++p) {
    const uint32_t from = static_cast<uint32_t>(uint64_t{n} * p / kScanParts);
    const uint32_t to = static_cast<uint32_t>(uint64_t{n} * (p + 1) / kScanParts);
    workers.Run([&mark, from, to] { mark(from, to); });
  }
}

// A search of the last and first names alone through the store's name orders (the sort of such a search is
// one of them, last name first when a last name is given): the persons of the stretch of the order whose
// leading name starts with what was typed (not fuzzy), or of the whole order, that fit the other patterns,
// in the order's order. A pattern is tested once per distinct name where the stretch holds at least half
// as many persons as there are names, else on each person's names.
void SearchNames(const PersonNames& names, const SearchInputs& in, const NamePattern& l_pat,
                 const NamePattern& f_pat, bool by_last, SearchCache::Scratch* scratch,
                 std::vector<int64_t>* ids) {
  using By = PersonNames::By;
  const By by = by_last ? By::kLastFirst : By::kFirstLast;
  const NamePattern& key_pat = by_last ? l_pat : f_pat;
  size_t begin = 0, end = names.size();
  if (!in.fuzzy) names.StartingWith(by, LiteralPrefix(by_last ? in.l_name : in.f_name), &begin, &end);
  const size_t stretch = end - begin;
  struct NameTest {
    const NamePattern* pattern;
    bool last;
    const PersonNames::Texts* texts;
    const uint8_t* marks;  // null: the pattern is tested on the name itself
  };
  NameTest tests[2];
  size_t count = 0;
  for (const NamePattern* p : {&l_pat, &f_pat}) {
    if (p->empty() || p->MatchesAll()) continue;
    if (p == &key_pat && !in.fuzzy && p->plain()) continue;  // the stretch holds exactly its matches
    NameTest& test = tests[count++];
    test.pattern = p;
    test.last = p == &l_pat;
    test.texts = test.last ? &names.last_names() : &names.first_names();
    test.marks = nullptr;
    if (stretch >= test.texts->size() / 2) {
      std::vector<uint8_t>& marks = scratch->marks[test.last ? 0 : 1];
      MarkTexts(*test.texts, *p, &marks);
      test.marks = marks.data();
    }
  }
  auto walk = [&](size_t from, size_t to, std::vector<int64_t>* out) {
    out->reserve(out->size() + (to - from) / 8);
    names.ForEach(by, from, to, [&](const PersonNames::Entry& e) {
      for (size_t i = 0; i < count; ++i) {
        const NameTest& test = tests[i];
        const uint32_t n = test.last ? e.last : e.first;
        if (test.marks ? test.marks[n] == 0 : !test.pattern->Matches((*test.texts)[n])) return;
      }
      out->push_back(names.IdOf(e));
    });
  };
  // Where nothing is tested the walk only copies identifiers, which one thread does faster than the
  // threads are started.
  if (count == 0) {
    ids->resize(stretch);
    int64_t* out = ids->data();
    names.ForEach(by, begin, end, [&names, &out](const PersonNames::Entry& e) { *out++ = names.IdOf(e); });
    return;
  }
  if (stretch < kParallelRecords) {
    walk(begin, end, ids);
    return;
  }
  std::vector<std::vector<int64_t>>& parts = scratch->parts;
  parts.resize(kScanParts);
  {
    TaskGroup workers;
    for (uint32_t p = 0; p < kScanParts; ++p) {
      std::vector<int64_t>* out = &parts[p];
      out->clear();
      const size_t from = begin + stretch * p / kScanParts, to = begin + stretch * (p + 1) / kScanParts;
      workers.Run([&walk, from, to, out] { walk(from, to, out); });
    }
  }
  size_t total = 0;
  for (const auto& part : parts) total += part.size();
  ids->reserve(total);
  for (const auto& part : parts) ids->insert(ids->end(), part.begin(), part.end());
}

}  // namespace

bool FullSearch(const Database& db, const SearchInputs& in, std::vector<int64_t>* ids, SearchCache* cache) {
  const std::string_view rec_no = TrimBlanks(in.rec_no);
  if (!rec_no.empty()) {
    ids->clear();
    const double v = LeadingNumber(rec_no);
    if (v >= 1 && v < 9.2e18 && v == std::floor(v)) {
      const auto id = static_cast<int64_t>(v);
      if (db.HasPerson(id)) ids->push_back(id);
    }
    return true;
  }
  const SearchPlan plan = PlanSearch(in);
  if (plan.filter.empty()) return false;
  ids->clear();

  const Table& t = db.GetTable(TableId::kIndividuals);
  const PersonFields pf(t);
  const NamePattern l_pat(in.l_name, in.fuzzy), f_pat(in.f_name, in.fuzzy), t_pat(in.full_title, in.fuzzy);
  struct Test {
    const NamePattern* pattern;
    FieldAt field;
  };
  // A search of the names alone runs on the store's name orders (SearchNames). With a full title, a name
  // that must match at its start is looked up in the name order: only the persons whose name starts with
  // the typed text (up to its first wildcard) are read, and their records tested and sorted.
  const bool by_last = !l_pat.empty();
  if (cache &&
      std::find(plan.filter.begin(), plan.filter.end(), SortField::kFullTitle) == plan.filter.end()) {
    SearchNames(db.NameOrders(), in, l_pat, f_pat, by_last, &cache->scratch(), ids);
    return true;
  }
  const bool ordered = cache && !in.fuzzy && (by_last || !f_pat.empty());
  const NamePattern& key_pat = by_last ? l_pat : f_pat;
  std::vector<Test> tests;
  for (SortField s : plan.filter) {
    const int k = static_cast<int>(s);
    const NamePattern* p = k == 0 ? &l_pat : k == 1 ? &f_pat : &t_pat;
    if (p->MatchesAll()) continue;
    if (ordered && p == &key_pat && p->plain()) continue;
    tests.push_back({p, pf.of(s)});
  }
  auto fits = [&tests](std::string_view rec) {
    for (const Test& test : tests) {
      if (!test.pattern->Matches(test.field.In(rec))) return false;
    }
    return true;
  };

  if (ordered) {
    const PersonNames& names = db.NameOrders();
    const PersonNames::By by = by_last ? PersonNames::By::kLastFirst : PersonNames::By::kFirstLast;
    size_t lo = 0, hi = 0;
    names.StartingWith(by, LiteralPrefix(by_last ? in.l_name : in.f_name), &lo, &hi);
    const std::vector<SortField> order_sort =
        by_last ? std::vector<SortField>{SortField::kLName, SortField::kFName}
                : std::vector<SortField>{SortField::kFName, SortField::kLName};
    // Reading the records of a long stretch of the order one by one (scattered over the table) is slower
    // than the scan below; such a search scans instead.
    const size_t stretch = hi - lo;
    if (tests.empty() || stretch <= std::max<size_t>(names.size() / 16, 4096)) {
      if (plan.sort == order_sort) {
        ids->reserve(stretch);
        names.ForEach(by, lo, hi, [&](const PersonNames::Entry& e) {
          if (tests.empty() || fits(t.Record(e.recno))) ids->push_back(names.IdOf(e));
        });
      } else {
        std::vector<std::vector<RecNo>> found(1);
        names.ForEach(by, lo, hi, [&](const PersonNames::Entry& e) {
          if (fits(t.Record(e.recno))) found[0].push_back(e.recno);
        });
        for (const Keyed& k : SortRecords(t, pf, plan.sort, found)) ids->push_back(k.id);
      }
      return true;
    }
    // The scan tests the key field as well.
    tests.clear();
    for (SortField s : plan.filter) {
      const int k = static_cast<int>(s);
      const NamePattern* p = k == 0 ? &l_pat : k == 1 ? &f_pat : &t_pat;
      if (!p->MatchesAll()) tests.push_back({p, pf.of(s)});
    }
  }

  // The scan: the live records whose fields fit every pattern, in record order.
  const uint32_t count = t.record_count();
  const uint32_t parts = count >= kParallelRecords ? kScanParts : 1;
  std::vector<std::vector<RecNo>> found(parts);
  auto scan = [&](uint32_t part) {
    const RecNo from = static_cast<RecNo>(static_cast<uint64_t>(count) * part / parts) + 1;
    const RecNo to = static_cast<RecNo>(static_cast<uint64_t>(count) * (part + 1) / parts);
    std::vector<RecNo>& out = found[part];
    for (RecNo r = from; r <= to; ++r) {
      const std::string_view rec = t.Record(r);
      if (rec[0] != '*' && fits(rec)) out.push_back(r);
    }
  };
  if (parts == 1) {
    scan(0);
  } else {
    TaskGroup workers;
    for (uint32_t p = 0; p < parts; ++p) workers.Run([&scan, p] { scan(p); });
    workers.Wait();
  }
  const std::vector<Keyed> sorted = SortRecords(t, pf, plan.sort, found);
  ids->reserve(sorted.size());
  for (const Keyed& k : sorted) ids->push_back(k.id);
  return true;
}

SearchRow SearchRowOf(const Person& p) {
  SearchRow row;
  if (!p.found()) return row;
  row.id_num = std::to_string(p.id_num);
  row.f_name = TrimRight(p.f_name);
  row.l_name = TrimRight(p.l_name);
  row.dob = TrimRight(p.dob);
  row.dod = TrimRight(p.dod);
  row.fulltitle = TrimRight(p.fulltitle);
  return row;
}

std::string SearchDetails(const Person& p) {
  std::string s;
  s += " Record number: " + std::to_string(p.id_num) + "\r";
  s += " Name: " + TitlePart(p.title) + TrimRight(p.f_name) + " " + TrimRight(p.l_name) + " " +
       TrimRight(p.sjn) + "\r";
  s += " Born: " + TrimRight(p.dob) + "\r";
  s += " Where: " + TrimRight(p.b_where) + "\r";
  s += " Died: " + TrimRight(p.dod) + "\r";
  s += " Buried: " + TrimRight(p.buried) + "\r";
  return s;
}

}  // namespace wrenlow
