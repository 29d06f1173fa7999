#include "tool/check.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/code_page.h"
#include "data/database.h"
#include "data/folder_lock.h"
#include "data/records.h"
#include "data/table.h"

namespace wrenlow::tool {
namespace {

template <typename T>
std::string Num(T v) {
  return std::to_string(v);
}

// A note that repeats for many records is given once, with its count and the first example.
class Tally {
 public:
  void Add(const std::string& kind, const std::string& example) {
    auto [it, fresh] = items_.try_emplace(kind, 0, example);
    (void)fresh;
    ++it->second.first;
  }
  void AppendTo(std::vector<std::string>* out) const {
    for (const auto& [kind, v] : items_) {
      out->push_back(kind + ": " + Num(static_cast<int64_t>(v.first)) + (v.first == 1 ? " time" : " times") +
                     ", first " + v.second);
    }
  }

 private:
  std::map<std::string, std::pair<size_t, std::string>> items_;
};

class Checker {
 public:
  Checker(const Database& db, CheckResult* r) : db_(db), r_(*r) {}

  void Run() {
    for (TableId t : kAllTables) Summarize(t);
    if (!Fields()) return;
    CheckPersons();
    CheckNumbers();
    CheckMarriages();
    CheckGroups();
    CheckCensus();
    CheckNotes();
    CheckPrefs();
    notes_.AppendTo(&r_.notes);
  }

 private:
  struct Ref {  // one live person as the records hold it
    RecNo recno;
    bool male;
  };

  const Table& T(TableId t) const { return db_.GetTable(t); }

  void Fault(std::string s) { r_.faults.push_back(std::move(s)); }

  void Summarize(TableId t) {
    const Table& tab = T(t);
    uint32_t deleted = 0;
    for (RecNo r = 1; r <= tab.record_count(); ++r) deleted += tab.IsDeleted(r) ? 1 : 0;
    r_.tables.push_back(tab.file_name() + ": " + Num(tab.record_count()) +
                        (tab.record_count() == 1 ? " record, " : " records, ") + Num(deleted) +
                        " marked deleted");
    CheckNumberFields(tab);
    CheckSharedMemos(tab);
    if (tab.code_page() != 0 && tab.code_page() != 1252) {
      r_.notes.push_back(tab.file_name() + " is marked with code page " + Num(tab.code_page()) +
                         ", not 1252: other tools read its texts in that code page");
    }
    // Every memo the records point to must be readable.
    for (int f = 0; f < static_cast<int>(tab.fields().size()); ++f) {
      if (tab.fields()[f].type != 'M') continue;
      for (RecNo r = 1; r <= tab.record_count(); ++r) {
        if (tab.IsDeleted(r)) continue;
        std::string memo;
        Status s = tab.Memo(r, f, &memo);
        if (!s.ok()) Fault(tab.file_name() + " record " + Num(r) + ": " + s.message());
      }
    }
  }

  // Every number field holds digits, blanks, a sign and a decimal point only: anything else reads as 0,
  // which for an identifier or a link silently changes who is who.
  void CheckNumberFields(const Table& tab) {
    for (int f = 0; f < static_cast<int>(tab.fields().size()); ++f) {
      const char type = tab.fields()[f].type;
      if (type != 'N' && type != 'F') continue;
      for (RecNo r = 1; r <= tab.record_count(); ++r) {
        const std::string_view raw = tab.Raw(r, f);
        bool ok = true;
        for (char c : raw) {
          if (!(c == ' ' || c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9'))) ok = false;
        }
        if (!ok) {
          Fault(tab.file_name() + " record " + Num(r) + " field " + tab.fields()[f].name + ": \"" +
                std::string(raw) + "\" is not a number");
        }
      }
    }
  }

  // Two records pointing at one memo block read the same text: a save of either would seem to change the
  // other's. (Two programs appending to one memo file leave this behind.)
  void CheckSharedMemos(const Table& tab) {
    std::map<uint64_t, std::pair<RecNo, int>> owner;
    for (int f = 0; f < static_cast<int>(tab.fields().size()); ++f) {
      if (tab.fields()[f].type != 'M') continue;
      for (RecNo r = 1; r <= tab.record_count(); ++r) {
        const uint64_t block = tab.MemoBlock(r, f);
        if (block == 0) continue;
        auto [it, fresh] = owner.emplace(block, std::make_pair(r, f));
        if (!fresh) {
          Fault(tab.file_name() + " records " + Num(it->second.first) + " (" +
                tab.fields()[it->second.second].name + ") and " + Num(r) + " (" + tab.fields()[f].name +
                ") point at the same memo block " + Num(block));
        }
      }
    }
  }

  // The field positions the checks read; the store refuses a table without them, so a miss here is a
  // fault of the store itself.
  bool Fields() {
    struct Want {
      TableId t;
      const char* name;
      int* index;
    };
    Want wants[] = {
        {TableId::kIndividuals, "ID_NUM", &i_id_},    {TableId::kIndividuals, "F_NUM", &i_f_},
        {TableId::kIndividuals, "M_NUM", &i_m_},      {TableId::kIndividuals, "SEX", &i_sex_},
        {TableId::kIndividuals, "ORD", &i_ord_},      {TableId::kIndividuals, "A_FLAG", &i_aflag_},
        {TableId::kIndividuals, "F_NAME", &i_fname_}, {TableId::kIndividuals, "L_NAME", &i_lname_},
        {TableId::kAhnentafel, "ID_NUM", &a_id_},     {TableId::kAhnentafel, "AHNEN", &a_n_},
        {TableId::kMarriages, "G_NUM", &m_g_},        {TableId::kMarriages, "B_NUM", &m_b_},
        {TableId::kMarriages, "M_ORDER", &m_order_},  {TableId::kFamGroups, "FAM_NUM", &g_fam_},
        {TableId::kFamGroups, "ID_NUM", &g_id_},      {TableId::kCensus, "FAM_NUM", &c_fam_},
        {TableId::kCensus, "C_YEAR", &c_year_},       {TableId::kNotes, "FAM_NUM", &n_fam_},
    };
    bool ok = true;
    for (const Want& w : wants) {
      *w.index = T(w.t).FieldIndex(w.name);
      if (*w.index < 0) {
        Fault(T(w.t).file_name() + ": the field " + w.name + " is missing");
        ok = false;
      }
    }
    return ok;
  }

  std::string Who(RecNo r) const {
    const Table& t = T(TableId::kIndividuals);
    std::string name = Trim(std::string(t.Raw(r, i_fname_))) + " " + Trim(std::string(t.Raw(r, i_lname_)));
    return Cp1252ToUtf8(Trim(name));
  }

  std::string PersonRef(RecNo r) const {
    const Table& t = T(TableId::kIndividuals);
    std::string who = Who(r);
    return "individuals.dbf record " + Num(r) + " (identifier " + Num(t.Integer(r, i_id_)) +
           (who.empty() ? "" : ", " + who) + ")";
  }

  const Ref* FindPerson(int64_t id) const {
    auto it = persons_.find(id);
    return it == persons_.end() ? nullptr : &it->second;
  }

  template <typename Rows>
  static std::vector<RecNo> Recnos(const Rows& rows) {
    std::vector<RecNo> v;
    v.reserve(rows.size());
    for (const auto& x : rows) v.push_back(x.recno);
    return v;
  }

  void OrderFault(const std::string& what, const std::vector<RecNo>& store, const std::vector<RecNo>& scan) {
    auto list = [](const std::vector<RecNo>& v) {
      std::string s;
      for (size_t i = 0; i < v.size() && i < 8; ++i) s += (i ? " " : "") + Num(v[i]);
      if (v.size() > 8) s += " ...";
      return s.empty() ? std::string("none") : s;
    };
    Fault("order check: " + what + ": the store finds records " + list(store) + ", the records hold " +
          list(scan));
  }

  void CheckPersons() {
    const Table& t = T(TableId::kIndividuals);
    std::unordered_map<int64_t, std::vector<std::pair<int64_t, RecNo>>> by_father, by_mother;
    int64_t highest = 0;
    size_t live = 0;
    for (RecNo r = 1; r <= t.record_count(); ++r) {
      if (t.IsDeleted(r)) continue;
      ++live;
      int64_t id = t.Integer(r, i_id_);
      highest = std::max(highest, id);
      if (id <= 0) Fault(PersonRef(r) + ": the identifier must be 1 or more");
      bool male = !t.Raw(r, i_sex_).empty() && t.Raw(r, i_sex_)[0] == 'M';
      auto [it, fresh] = persons_.try_emplace(id, Ref{r, male});
      if (!fresh)
        Fault("identifier " + Num(id) + " is held by two persons: records " + Num(it->second.recno) +
              " and " + Num(r));
      int64_t ord = t.Integer(r, i_ord_);
      if (int64_t f = t.Integer(r, i_f_); f != 0) by_father[f].push_back({ord, r});
      if (int64_t m = t.Integer(r, i_m_); m != 0) by_mother[m].push_back({ord, r});
    }
    if (db_.PersonCount() != live) {
      Fault("order check: the store counts " + Num(static_cast<uint64_t>(db_.PersonCount())) +
            " persons, the records hold " + Num(static_cast<uint64_t>(live)));
    }
    if (db_.HighestPersonId() != highest) {
      Fault("order check: the store's highest identifier is " + Num(db_.HighestPersonId()) +
            ", the records hold " + Num(highest));
    }
    for (const auto& [id, ref] : persons_) {
      Person p = db_.PersonById(id);
      if (p.recno != ref.recno) OrderFault("person " + Num(id), {p.recno}, {ref.recno});
    }
    // Parents: each names a live person, and the store's child lists match the records.
    for (RecNo r = 1; r <= t.record_count(); ++r) {
      if (t.IsDeleted(r)) continue;
      int64_t f = t.Integer(r, i_f_), m = t.Integer(r, i_m_);
      if (f != 0) {
        const Ref* p = FindPerson(f);
        if (!p)
          Fault(PersonRef(r) + ": the father " + Num(f) + " (F_NUM) names no live person");
        else if (!p->male)
          notes_.Add("a father (F_NUM) whose SEX is not \"M\"", PersonRef(r));
      }
      if (m != 0) {
        const Ref* p = FindPerson(m);
        if (!p)
          Fault(PersonRef(r) + ": the mother " + Num(m) + " (M_NUM) names no live person");
        else if (p->male)
          notes_.Add("a mother (M_NUM) whose SEX is \"M\"", PersonRef(r));
      }
    }
    auto compare_children = [&](auto& groups, bool father) {
      for (auto& [parent, kids] : groups) {
        std::stable_sort(kids.begin(), kids.end());
        std::vector<RecNo> scan;
        for (const auto& k : kids) scan.push_back(k.second);
        std::vector<RecNo> store =
            father ? db_.ChildRecordsOfFather(parent) : db_.ChildRecordsOfMother(parent);
        if (store != scan)
          OrderFault((father ? "children of father " : "children of mother ") + Num(parent), store, scan);
      }
    };
    compare_children(by_father, true);
    compare_children(by_mother, false);
  }

  void CheckNumbers() {
    const Table& t = T(TableId::kAhnentafel);
    std::unordered_map<uint64_t, std::pair<RecNo, int64_t>> holder;  // number -> first row, person
    std::unordered_map<int64_t, std::vector<RecNo>> rows_of;
    for (RecNo r = 1; r <= t.record_count(); ++r) {
      if (t.IsDeleted(r)) continue;
      int64_t id = t.Integer(r, a_id_);
      uint64_t n = t.Unsigned(r, a_n_);
      std::string where = "ahnentafel.dbf record " + Num(r);
      if (n == 0) Fault(where + ": the number must be 1 or more");
      const Ref* p = FindPerson(id);
      if (!p) {
        Fault(where + ": number " + Num(n) + " is held by identifier " + Num(id) +
              ", which names no live person");
      } else if (!T(TableId::kIndividuals).Logical(p->recno, i_aflag_)) {
        notes_.Add("a person holding a number without the direct-line flag", PersonRef(p->recno));
      }
      rows_of[id].push_back(r);
      auto [it, fresh] = holder.try_emplace(n, r, id);
      if (!fresh) {
        if (it->second.second == id) {
          Fault(where + ": number " + Num(n) + " is stored twice for identifier " + Num(id) +
                " (also record " + Num(it->second.first) + ")");
        } else {
          Fault("number " + Num(n) + " is held by two persons: identifiers " + Num(it->second.second) +
                " and " + Num(id) + " (ahnentafel.dbf records " + Num(it->second.first) + " and " + Num(r) +
                ")");
        }
      }
    }
    if (holder.find(1) == holder.end()) r_.notes.push_back("nobody holds number 1 (the root person)");
    for (const auto& [n, first] : holder) {
      if (db_.PersonWithNumber(n) != first.second) {
        OrderFault("number " + Num(n), {db_.RowWithNumber(n).recno}, {first.first});
      }
    }
    for (const auto& [id, rows] : rows_of) {
      std::vector<RecNo> store = Recnos(db_.NumbersOf(id));
      if (store != rows) OrderFault("numbers of " + Num(id), store, rows);
    }
  }

  void CheckMarriages() {
    const Table& t = T(TableId::kMarriages);
    std::unordered_map<int64_t, std::vector<std::pair<int64_t, RecNo>>> as_groom, as_bride;
    for (RecNo r = 1; r <= t.record_count(); ++r) {
      if (t.IsDeleted(r)) continue;
      int64_t g = t.Integer(r, m_g_), b = t.Integer(r, m_b_), order = t.Integer(r, m_order_);
      std::string where = "marriages.dbf record " + Num(r);
      if (g != 0) {
        const Ref* p = FindPerson(g);
        if (!p)
          Fault(where + ": the groom " + Num(g) + " (G_NUM) names no live person");
        else if (!p->male)
          notes_.Add("a groom (G_NUM) whose SEX is not \"M\"", where);
      }
      if (b != 0) {
        const Ref* p = FindPerson(b);
        if (!p)
          Fault(where + ": the bride " + Num(b) + " (B_NUM) names no live person");
        else if (p->male)
          notes_.Add("a bride (B_NUM) whose SEX is \"M\"", where);
      }
      as_groom[g].push_back({order, r});
      as_bride[b].push_back({order, r});
    }
    auto compare = [&](auto& groups, bool groom) {
      for (auto& [id, rows] : groups) {
        std::stable_sort(rows.begin(), rows.end());
        std::vector<RecNo> scan;
        for (const auto& x : rows) scan.push_back(x.second);
        std::vector<RecNo> store = groom ? db_.MarriageRecordsAsGroom(id) : db_.MarriageRecordsAsBride(id);
        if (store != scan)
          OrderFault((groom ? "marriages of groom " : "marriages of bride ") + Num(id), store, scan);
      }
    };
    compare(as_groom, true);
    compare(as_bride, false);
  }

  void CheckGroups() {
    const Table& t = T(TableId::kFamGroups);
    std::unordered_map<int64_t, std::pair<RecNo, int64_t>> group_of;  // person -> first row, group
    std::unordered_map<int64_t, std::vector<int64_t>> members;
    for (RecNo r = 1; r <= t.record_count(); ++r) {
      if (t.IsDeleted(r)) continue;
      int64_t fam = t.Integer(r, g_fam_), id = t.Integer(r, g_id_);
      std::string where = "famgroups.dbf record " + Num(r);
      if (fam <= 0) Fault(where + ": the group number must be 1 or more");
      if (!FindPerson(id))
        Fault(where + ": group " + Num(fam) + " names identifier " + Num(id) + ", no live person");
      members[fam].push_back(id);
      auto [it, fresh] = group_of.try_emplace(id, r, fam);
      if (!fresh) {
        Fault("identifier " + Num(id) + " is in two family groups: " + Num(it->second.second) + " and " +
              Num(fam) + " (famgroups.dbf records " + Num(it->second.first) + " and " + Num(r) + ")");
      }
    }
    groups_ = members;
    for (const auto& [id, first] : group_of) {
      if (db_.FamilyOf(id) != first.second) {
        Fault("order check: the group of " + Num(id) + ": the store finds " + Num(db_.FamilyOf(id)) +
              ", the records hold " + Num(first.second));
      }
    }
    int64_t highest = 0;
    for (const auto& [fam, ids] : members) {
      highest = std::max(highest, fam);
      if (db_.FamilyMembers(fam) != ids) Fault("order check: the members of group " + Num(fam) + " differ");
    }
    if (db_.HighestFamNum() != highest) {
      Fault("order check: the store's highest group is " + Num(db_.HighestFamNum()) + ", the records hold " +
            Num(highest));
    }
  }

  void CheckCensus() {
    const Table& t = T(TableId::kCensus);
    std::unordered_map<int64_t, std::vector<std::pair<std::string, RecNo>>> of;
    for (RecNo r = 1; r <= t.record_count(); ++r) {
      if (t.IsDeleted(r)) continue;
      int64_t fam = t.Integer(r, c_fam_);
      of[fam].push_back({std::string(t.Raw(r, c_year_)), r});
      if (groups_.find(fam) == groups_.end()) {
        notes_.Add("a census return of a group with no members", "census.dbf record " + Num(r));
      }
    }
    for (auto& [fam, rows] : of) {
      std::stable_sort(rows.begin(), rows.end());
      std::vector<RecNo> scan;
      for (const auto& x : rows) scan.push_back(x.second);
      std::vector<RecNo> store = Recnos(db_.CensusOf(fam));
      if (store != scan) OrderFault("census returns of group " + Num(fam), store, scan);
    }
  }

  void CheckNotes() {
    const Table& t = T(TableId::kNotes);
    std::unordered_map<int64_t, RecNo> first;
    for (RecNo r = 1; r <= t.record_count(); ++r) {
      if (t.IsDeleted(r)) continue;
      int64_t fam = t.Integer(r, n_fam_);
      auto [it, fresh] = first.try_emplace(fam, r);
      if (!fresh) {
        Fault("group " + Num(fam) + " has two notes rows: notes.dbf records " + Num(it->second) + " and " +
              Num(r));
      }
      if (groups_.find(fam) == groups_.end())
        notes_.Add("notes of a group with no members", "notes.dbf record " + Num(r));
    }
    for (const auto& [fam, r] : first) {
      if (db_.NotesOf(fam).recno != r)
        OrderFault("notes of group " + Num(fam), {db_.NotesOf(fam).recno}, {r});
    }
  }

  void CheckPrefs() {
    const Table& t = T(TableId::kUserPrefs);
    uint32_t live = 0;
    for (RecNo r = 1; r <= t.record_count(); ++r) live += t.IsDeleted(r) ? 0 : 1;
    if (live == 0) Fault("userprefs.dbf: there is no live preference row");
    if (live > 1) r_.notes.push_back("userprefs.dbf holds " + Num(live) + " live rows; the first is used");
  }

  const Database& db_;
  CheckResult& r_;
  Tally notes_;
  std::unordered_map<int64_t, Ref> persons_;
  std::unordered_map<int64_t, std::vector<int64_t>> groups_;
  int i_id_ = -1, i_f_ = -1, i_m_ = -1, i_sex_ = -1, i_ord_ = -1, i_aflag_ = -1, i_fname_ = -1, i_lname_ = -1;
  int a_id_ = -1, a_n_ = -1, m_g_ = -1, m_b_ = -1, m_order_ = -1, g_fam_ = -1, g_id_ = -1, c_fam_ = -1,
      c_year_ = -1, n_fam_ = -1;
};

}  // namespace

CheckResult CheckTree(const std::filesystem::path& folder) {
  CheckResult r;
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
  Status s = Database::Open(folder, Database::Mode::kReadOnly, &db, &report);
  if (!s.ok()) {
    r.faults.push_back(s.IsNotFound() ? s.message() : s.ToString());
    return r;
  }
  r.opened = true;
  r.repairs = report.notes;
  Checker(*db, &r).Run();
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

std::string CheckReport(const std::filesystem::path& folder, bool* sound, size_t max_lines) {
  CheckResult r = CheckTree(folder);
  if (sound) *sound = r.sound();
  return FormatCheckReport(folder, r, max_lines);
}

}  // namespace wrenlow::tool
