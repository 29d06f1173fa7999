#include "data/database.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <limits>
#include <map>
#include <system_error>

#include "data/cdx_file.h"
#include "data/change_set.h"
#include "data/dense_index.h"
#include "data/durable_writer.h"
#include "data/file_names.h"
#include "data/file_system.h"
#include "data/journal.h"
#include "data/key_order.h"
#include "data/schema.h"
#include "data/table.h"
#include "data/task_group.h"

namespace wrenlow {
namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

int Slot(TableId t) { return static_cast<int>(t); }

uint64_t S(int64_t v) { return OrderKeySigned(v); }

// Where a schema field lies in the records of its table, looked up once per table rather than per read.
struct FieldSpot {
  uint32_t offset = 0, length = 0;
  char type = 'C';
  int index = 0;  // the field's number in the table
};

// The whole number of a blank-padded N field of up to 18 bytes (which cannot overflow): leading blanks, a
// sign, digits up to the first non-digit; the same value Table::Integer gives.
int64_t ShortWhole(const char* p, size_t n) {
  size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  bool neg = false;
  if (i < n && (p[i] == '-' || p[i] == '+')) neg = p[i++] == '-';
  int64_t v = 0;
  for (; i < n; ++i) {
    unsigned d = static_cast<unsigned>(p[i] - '0');
    if (d >= 10) break;
    v = v * 10 + d;
  }
  return neg ? -v : v;
}

// Asks the processor to start loading `len` bytes at `p` into the cache, so that the misses of a record
// that spans several cache lines overlap instead of coming one after another.
inline void PrefetchBytes(const char* p, size_t len) {
#if defined(__GNUC__) || defined(__clang__)
  for (size_t at = 0; at < len; at += 64) __builtin_prefetch(p + at);
  if (len) __builtin_prefetch(p + len - 1);
#else
  (void)p;
  (void)len;
#endif
}

// The 4 bytes of a short text as one number that sorts like the bytes.
uint64_t TextKey(std::string_view s) {
  uint64_t k = 0;
  for (size_t i = 0; i < 8; ++i) k = (k << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0x20);
  return k;
}

// A text for a field: trailing blanks beyond the width are cut; anything longer is refused by PutText.
Status PutText(const Table& t, std::string* rec, int field, const std::string& s) {
  std::string_view v = s;
  size_t w = static_cast<size_t>(t.fields()[field].length);
  if (v.size() > w) {
    size_t end = v.find_last_not_of(' ');
    size_t keep = end == std::string_view::npos ? 0 : end + 1;
    if (keep <= w) v = v.substr(0, keep);
  }
  return t.PutText(rec, field, v);
}

}  // namespace

const char* TableBaseName(TableId t) { return SchemaOf(t).base; }

struct Database::Impl {
  FileSystem* fs = nullptr;
  std::filesystem::path folder;
  Mode mode = Mode::kReadWrite;
  bool closed = false;
  bool broken = false;  // a switch of files went wrong half-way: writes are refused until reopened
  bool bulk = false;
  // The journal file, open once the first change set made it; written over by each set (rules 10 to 12).
  std::unique_ptr<File> journal_file;
  bool journal_name_durable = false;              // its folder entry has been synced
  mutable bool journal_emptying_unsynced = false;  // emptied after its set, not yet synced
  std::unique_ptr<Table> tables[8];
  std::vector<int> maps[8];
  std::vector<FieldSpot> spots[8];  // per schema field, from maps[] and the table's header
  // The .cdx files as decoded at open, until they have been checked.
  CdxFile cdx_files[8];
  Status cdx_status[8];

  // Per table, a number that changes with every change of its records (see ChangeCount); each Database
  // starts from a number of its own, so that two trees opened one after the other never share a value.
  uint64_t changes[8] = {};

  KeyOrder ind_id, ind_father, ind_mother;
  DenseIndex ind_by_id;  // ID_NUM -> record, beside ind_id
  KeyOrder ahn_num, ahn_id;
  KeyOrder mar_groom, mar_bride;
  KeyOrder cen_fam;
  KeyOrder fam_fam, fam_id;
  KeyOrder notes_fam;

  Table& T(TableId t) const { return *tables[Slot(t)]; }
  int F(TableId t, int field) const { return maps[Slot(t)][field]; }
  int64_t Int(TableId t, RecNo r, int field) const {
    const std::vector<FieldSpot>& sp = spots[Slot(t)];
    if (sp.empty()) return T(t).Integer(r, F(t, field));
    const FieldSpot& f = sp[static_cast<size_t>(field)];
    if (f.type == 'N' && f.length <= 18) return ShortWhole(T(t).Record(r).data() + f.offset, f.length);
    return T(t).Integer(r, f.index);
  }
  std::string Text(TableId t, RecNo r, int field) const {
    const std::vector<FieldSpot>& sp = spots[Slot(t)];
    if (sp.empty()) return std::string(T(t).Raw(r, F(t, field)));
    const FieldSpot& f = sp[static_cast<size_t>(field)];
    return std::string(T(t).Record(r).data() + f.offset, f.length);
  }
  // Text() into an existing string, which keeps the one allocation a wide field needs.
  void TextInto(TableId t, RecNo r, int field, std::string* out) const {
    const std::vector<FieldSpot>& sp = spots[Slot(t)];
    if (sp.empty()) {
      out->assign(T(t).Raw(r, F(t, field)));
      return;
    }
    const FieldSpot& f = sp[static_cast<size_t>(field)];
    out->assign(T(t).Record(r).data() + f.offset, f.length);
  }
  bool Bool(TableId t, RecNo r, int field) const {
    const std::vector<FieldSpot>& sp = spots[Slot(t)];
    if (sp.empty()) return T(t).Logical(r, F(t, field));
    char c = T(t).Record(r)[sp[static_cast<size_t>(field)].offset];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
  }
  // Looks up where each schema field of t lies; called whenever the table object is replaced.
  void BindSpots(TableId t) {
    std::vector<FieldSpot>& sp = spots[Slot(t)];
    sp.clear();
    const Table& tab = T(t);
    for (int index : maps[Slot(t)]) {
      const DbfField& d = tab.fields()[static_cast<size_t>(index)];
      sp.push_back({static_cast<uint32_t>(d.offset), static_cast<uint32_t>(d.length), d.type, index});
    }
  }
  // Starts loading record r of t into the cache.
  void Prefetch(TableId t, RecNo r) const {
    std::string_view rec = T(t).Record(r);
    PrefetchBytes(rec.data(), rec.size());
  }
  // Starts loading the head of the memo of field `field` of record r (when it has one) into the cache.
  void PrefetchMemo(TableId t, RecNo r, int field) const {
    const Table& tab = T(t);
    uint64_t block = tab.MemoBlock(r, F(t, field));
    std::string_view fpt = tab.FptBytes();
    uint64_t at = block * tab.memo_block_size();
    if (block != 0 && at < fpt.size())
      PrefetchBytes(fpt.data() + at, std::min<uint64_t>(128, fpt.size() - at));
  }
  std::string MemoText(TableId t, RecNo r, int field) const {
    std::string out;
    if (!T(t).Memo(r, F(t, field), &out).ok()) out.clear();
    return out;
  }
  bool Live(TableId t, RecNo r) const { return r >= 1 && r <= T(t).record_count() && !T(t).IsDeleted(r); }

  using Entries = std::vector<std::pair<KeyOrder*, OrderEntry>>;
  // The entry of record r in the table's order number `which` (0-based, as OrdersOf lists them).
  OrderEntry KeyOf(TableId t, size_t which, RecNo r) const {
    switch (t) {
      case TableId::kIndividuals:
        if (which == 0) return {S(Int(t, r, ind::ID_NUM)), 0, r};
        return {S(Int(t, r, which == 1 ? ind::F_NUM : ind::M_NUM)), S(Int(t, r, ind::ORD)), r};
      case TableId::kAhnentafel:
        if (which == 0) return {T(t).Unsigned(r, F(t, ahn::AHNEN)), 0, r};
        return {S(Int(t, r, ahn::ID_NUM)), 0, r};
      case TableId::kMarriages:
        return {S(Int(t, r, which == 0 ? mar::G_NUM : mar::B_NUM)), S(Int(t, r, mar::M_ORDER)), r};
      case TableId::kCensus:
        return {S(Int(t, r, cen::FAM_NUM)), TextKey(T(t).Raw(r, F(t, cen::C_YEAR))), r};
      case TableId::kFamGroups:
        return {S(Int(t, r, which == 0 ? fgr::FAM_NUM : fgr::ID_NUM)), 0, r};
      case TableId::kNotes:
        return {S(Int(t, r, nts::FAM_NUM)), 0, r};
      case TableId::kUserPrefs:
        break;
    }
    return {};
  }
  // The order entries of record r (none when it is deleted).
  Entries EntriesOf(TableId t, RecNo r) {
    Entries e;
    if (!Live(t, r)) return e;
    std::vector<KeyOrder*> orders = OrdersOf(t);
    for (size_t i = 0; i < orders.size(); ++i) e.push_back({orders[i], KeyOf(t, i, r)});
    return e;
  }
  static void Apply(const Entries& e, bool insert) {
    for (const auto& [order, entry] : e) {
      if (insert) {
        order->Insert(entry);
      } else {
        order->Erase(entry);
      }
    }
  }
  // Moves a record's entries from `old` to `now` in every order of t.
  void Reindex(TableId t, const Entries& old, const Entries& now) {
    ++changes[Slot(t)];
    Apply(old, false);
    Apply(now, true);
    if (t != TableId::kIndividuals) return;
    for (const Entries* e : {&old, &now}) {
      if (!e->empty()) ind_by_id.Refresh(ind_id, OrderKeyToSigned(e->front().second.k1));
    }
  }
  // The record of the live person with identifier id (the first one added when several share it), or 0.
  RecNo PersonRecNo(int64_t id) const {
    if (ind_by_id.Covers(id)) return ind_by_id.At(id);
    const OrderEntry* e = ind_id.First(S(id));
    return e ? e->recno : 0;
  }

  // Builds the table's orders from its records. For a large table the records are read in runs, each
  // run of each order on a thread of its own, and the orders are then built side by side.
  void BuildOrdersOf(TableId t) {
    BindSpots(t);
    std::vector<KeyOrder*> orders = OrdersOf(t);
    const Table& tab = T(t);
    const RecNo n = tab.record_count();
    auto gather = [this, t, &tab](size_t which, RecNo from, RecNo to, std::vector<OrderEntry>* out) {
      out->reserve(to - from + 1);
      for (RecNo r = from; r <= to; ++r) {
        if (!tab.IsDeleted(r)) out->push_back(KeyOf(t, which, r));
      }
    };
    if (n < 20000) {
      for (size_t i = 0; i < orders.size(); ++i) {
        std::vector<OrderEntry> all;
        gather(i, 1, n, &all);
        orders[i]->Build(std::move(all));
      }
    } else {
      constexpr RecNo kRuns = 4;
      std::vector<std::vector<OrderEntry>> parts(orders.size() * kRuns);
      {
        TaskGroup workers;
        for (size_t i = 0; i < orders.size(); ++i) {
          for (RecNo run = 0; run < kRuns; ++run) {
            const RecNo from = static_cast<RecNo>(static_cast<uint64_t>(n) * run / kRuns) + 1;
            const RecNo to = static_cast<RecNo>(static_cast<uint64_t>(n) * (run + 1) / kRuns);
            std::vector<OrderEntry>* out = &parts[i * kRuns + run];
            workers.Run([&gather, i, from, to, out] { gather(i, from, to, out); });
          }
        }
        workers.Wait();
      }
      TaskGroup workers;
      for (size_t i = 0; i < orders.size(); ++i) {
        workers.Run([&parts, &orders, i] {
          size_t total = 0;
          for (RecNo run = 0; run < kRuns; ++run) total += parts[i * kRuns + run].size();
          std::vector<OrderEntry> all;
          all.reserve(total);
          for (RecNo run = 0; run < kRuns; ++run) {
            std::vector<OrderEntry>& part = parts[i * kRuns + run];
            all.insert(all.end(), part.begin(), part.end());
            std::vector<OrderEntry>().swap(part);
          }
          orders[i]->Build(std::move(all));
        });
      }
      workers.Wait();
    }
    if (t == TableId::kIndividuals) ind_by_id.Build(ind_id);
  }
  std::vector<KeyOrder*> OrdersOf(TableId t) {
    switch (t) {
      case TableId::kIndividuals:
        return {&ind_id, &ind_father, &ind_mother};
      case TableId::kAhnentafel:
        return {&ahn_num, &ahn_id};
      case TableId::kMarriages:
        return {&mar_groom, &mar_bride};
      case TableId::kCensus:
        return {&cen_fam};
      case TableId::kFamGroups:
        return {&fam_fam, &fam_id};
      case TableId::kNotes:
        return {&notes_fam};
      case TableId::kUserPrefs:
        return {};
    }
    return {};
  }

  // ---- reading records ----
  Person ReadPerson(RecNo r) const {
    Person p;
    ReadPersonInto(r, &p);
    return p;
  }
  // Fills *out with record r, reusing the storage of its texts.
  void ReadPersonInto(RecNo r, Person* out) const {
    const TableId t = TableId::kIndividuals;
    Prefetch(t, r);
    PrefetchMemo(t, r, ind::IND_NOTES);
    Person& p = *out;
    p.recno = r;
    p.id_num = Int(t, r, ind::ID_NUM);
    TextInto(t, r, ind::TITLE, &p.title);
    TextInto(t, r, ind::F_NAME, &p.f_name);
    TextInto(t, r, ind::L_NAME, &p.l_name);
    TextInto(t, r, ind::SJN, &p.sjn);
    TextInto(t, r, ind::FULLTITLE, &p.fulltitle);
    TextInto(t, r, ind::SEX, &p.sex);
    TextInto(t, r, ind::DOB, &p.dob);
    TextInto(t, r, ind::B_WHERE, &p.b_where);
    TextInto(t, r, ind::DOD, &p.dod);
    TextInto(t, r, ind::D_WHERE, &p.d_where);
    TextInto(t, r, ind::BURIED, &p.buried);
    p.f_num = Int(t, r, ind::F_NUM);
    p.m_num = Int(t, r, ind::M_NUM);
    p.ord = Int(t, r, ind::ORD);
    p.a_flag = Bool(t, r, ind::A_FLAG);
    p.priv_lvl = Int(t, r, ind::PRIV_LVL);
    p.dnamatch = Bool(t, r, ind::DNAMATCH);
    p.notable = Bool(t, r, ind::NOTABLE);
    p.veteran = Bool(t, r, ind::VETERAN);
    TextInto(t, r, ind::VERIFSTAT, &p.verifstat);
    if (!T(t).Memo(r, F(t, ind::IND_NOTES), &p.ind_notes).ok()) p.ind_notes.clear();
  }
  // The records of table t of the order's entries with key k1, read by `read`, in order. All of them are
  // asked into the cache before the first is read.
  template <class Row, class Read>
  std::vector<Row> ReadRows(TableId t, const KeyOrder& order, uint64_t k1, Read read) const {
    RecNo found[32];
    size_t n = 0;
    bool more = false;
    order.ForEach(k1, [&](const OrderEntry& e) {
      if (n == std::size(found)) {
        more = true;
        return false;
      }
      found[n++] = e.recno;
      Prefetch(t, e.recno);
      return true;
    });
    std::vector<Row> out;
    if (more) {
      order.ForEach(k1, [&](const OrderEntry& e) {
        out.push_back(read(e.recno));
        return true;
      });
      return out;
    }
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(read(found[i]));
    return out;
  }
  std::vector<Person> ReadPersons(const KeyOrder& order, uint64_t k1) const {
    return ReadRows<Person>(TableId::kIndividuals, order, k1, [this](RecNo r) { return ReadPerson(r); });
  }
  std::vector<Marriage> ReadMarriages(const KeyOrder& order, uint64_t k1) const {
    return ReadRows<Marriage>(TableId::kMarriages, order, k1, [this](RecNo r) { return ReadMarriage(r); });
  }
  AhnenRow ReadAhnen(RecNo r) const {
    AhnenRow a;
    a.recno = r;
    a.id_num = Int(TableId::kAhnentafel, r, ahn::ID_NUM);
    a.ahnen = T(TableId::kAhnentafel).Unsigned(r, F(TableId::kAhnentafel, ahn::AHNEN));
    return a;
  }
  Marriage ReadMarriage(RecNo r) const {
    const TableId t = TableId::kMarriages;
    PrefetchMemo(t, r, mar::M_NOTES);
    Marriage m;
    m.recno = r;
    m.g_num = Int(t, r, mar::G_NUM);
    m.b_num = Int(t, r, mar::B_NUM);
    m.m_order = Int(t, r, mar::M_ORDER);
    TextInto(t, r, mar::DOM, &m.dom);
    TextInto(t, r, mar::M_WHERE, &m.m_where);
    if (!T(t).Memo(r, F(t, mar::M_NOTES), &m.m_notes).ok()) m.m_notes.clear();
    return m;
  }
  CensusReturn ReadCensus(RecNo r) const {
    const TableId t = TableId::kCensus;
    CensusReturn c;
    c.recno = r;
    c.fam_num = Int(t, r, cen::FAM_NUM);
    c.c_year = Text(t, r, cen::C_YEAR);
    c.c_date = Text(t, r, cen::C_DATE);
    c.county = Text(t, r, cen::COUNTY);
    for (int i = 0; i < 14; ++i) c.info[i] = Text(t, r, cen::INFO1 + i);
    return c;
  }
  Notes ReadNotes(RecNo r) const {
    const TableId t = TableId::kNotes;
    Notes n;
    n.recno = r;
    n.fam_num = Int(t, r, nts::FAM_NUM);
    n.histnotes = MemoText(t, r, nts::HISTNOTES);
    n.miscnotes = MemoText(t, r, nts::MISCNOTES);
    return n;
  }
  Prefs ReadPrefs(RecNo r) const {
    const TableId t = TableId::kUserPrefs;
    Prefs p;
    p.recno = r;
    int64_t* nums[] = {&p.formcolor, &p.pgfcolor, &p.edbcolor, &p.textcolor};
    for (int i = 0; i < 4; ++i) *nums[i] = Int(t, r, prf::FORMCOLOR + i);
    p.textfont = Text(t, r, prf::TEXTFONT);
    p.textsize = Int(t, r, prf::TEXTSIZE);
    p.textfont2 = Text(t, r, prf::TEXTFONT2);
    p.textsize2 = Int(t, r, prf::TEXTSIZE2);
    p.showfind = Int(t, r, prf::SHOWFIND);
    p.showconfrm = Int(t, r, prf::SHOWCONFRM);
    p.showsplash = Int(t, r, prf::SHOWSPLASH);
    p.startmax = Int(t, r, prf::STARTMAX);
    p.a_flagpref = Bool(t, r, prf::A_FLAGPREF);
    p.disp_marr = Int(t, r, prf::DISP_MARR);
    p.disp_child = Int(t, r, prf::DISP_CHILD);
    p.disp_cens = Int(t, r, prf::DISP_CENS);
    p.prnhist = Int(t, r, prf::PRNHIST);
    p.prnmisc = Int(t, r, prf::PRNMISC);
    p.prn_marr = Int(t, r, prf::PRN_MARR);
    p.prn_child = Int(t, r, prf::PRN_CHILD);
    p.prn_cens = Int(t, r, prf::PRN_CENS);
    p.usespacer = Int(t, r, prf::USESPACER);
    p.prnlevel = Int(t, r, prf::PRNLEVEL);
    p.prncousin = Int(t, r, prf::PRNCOUSIN);
    p.prnspouse = Int(t, r, prf::PRNSPOUSE);
    p.priv_rules = Bool(t, r, prf::PRIV_RULES);
    p.defaultprn = Int(t, r, prf::DEFAULTPRN);
    p.rptfont = Text(t, r, prf::RPTFONT);
    p.rptsize = Int(t, r, prf::RPTSIZE);
    p.rptfont2 = Text(t, r, prf::RPTFONT2);
    p.rptsize2 = Int(t, r, prf::RPTSIZE2);
    p.rptfont3 = Text(t, r, prf::RPTFONT3);
    p.rptsize3 = Int(t, r, prf::RPTSIZE3);
    p.rptcolor = Int(t, r, prf::RPTCOLOR);
    p.rptcolor2 = Int(t, r, prf::RPTCOLOR2);
    return p;
  }

  // ---- writing ----
  // `for_set`: the write is a change set, whose new journal replaces the emptied one durably itself.
  Status Writable(bool for_set = false) const {
    if (closed) return Status::InvalidArgument(folder.string() + ": the family tree is closed");
    if (mode == Mode::kReadOnly)
      return Status::InvalidArgument(folder.string() + ": the family tree is open read-only");
    if (broken)
      return Status::IOError(folder.string() +
                             ": the tables must be opened again after a failed switch of files");
    if (journal_emptying_unsynced && !for_set) {
      WRENLOW_RETURN_IF_ERROR(journal_file->Sync());  // rule 12
      journal_emptying_unsynced = false;
    }
    return Status::OK();
  }

  // A memo field of `rec`: kept when the text is unchanged, else a new memo block (written first).
  Status PutMemo(TableId t, std::string* rec, RecNo old, int field, const std::string& text) {
    Table& tab = T(t);
    int f = F(t, field);
    if (old != 0) {
      std::string current;
      if (tab.Memo(old, f, &current).ok() && current == text) return Status::OK();
    }
    uint64_t block = 0;
    WRENLOW_RETURN_IF_ERROR(tab.AddMemo(text, &block));
    tab.PutMemoBlock(rec, f, block);
    return Status::OK();
  }

  Status EncodeNumber(TableId t, std::string* rec, int field, int64_t v) const {
    return T(t).PutInteger(rec, F(t, field), v);
  }
  Status EncodeText(TableId t, std::string* rec, int field, const std::string& v) const {
    return PutText(T(t), rec, F(t, field), v);
  }

  // Builds the record of p (on `base`, the old record or a blank one), memos excluded.
  Status EncodePerson(const Person& p, std::string* rec) const {
    const TableId t = TableId::kIndividuals;
    WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, ind::ID_NUM, p.id_num));
    const std::pair<int, const std::string*> texts[] = {
        {ind::TITLE, &p.title},     {ind::F_NAME, &p.f_name},       {ind::L_NAME, &p.l_name},
        {ind::SJN, &p.sjn},         {ind::FULLTITLE, &p.fulltitle}, {ind::SEX, &p.sex},
        {ind::DOB, &p.dob},         {ind::B_WHERE, &p.b_where},     {ind::DOD, &p.dod},
        {ind::D_WHERE, &p.d_where}, {ind::BURIED, &p.buried},       {ind::VERIFSTAT, &p.verifstat}};
    for (const auto& [f, v] : texts) WRENLOW_RETURN_IF_ERROR(EncodeText(t, rec, f, *v));
    WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, ind::F_NUM, p.f_num));
    WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, ind::M_NUM, p.m_num));
    WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, ind::ORD, p.ord));
    WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, ind::PRIV_LVL, p.priv_lvl));
    T(t).PutLogical(rec, F(t, ind::A_FLAG), p.a_flag);
    T(t).PutLogical(rec, F(t, ind::DNAMATCH), p.dnamatch);
    T(t).PutLogical(rec, F(t, ind::NOTABLE), p.notable);
    T(t).PutLogical(rec, F(t, ind::VETERAN), p.veteran);
    return Status::OK();
  }
  Status EncodeMarriage(const Marriage& m, std::string* rec) const {
    const TableId t = TableId::kMarriages;
    WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, mar::G_NUM, m.g_num));
    WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, mar::B_NUM, m.b_num));
    WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, mar::M_ORDER, m.m_order));
    WRENLOW_RETURN_IF_ERROR(EncodeText(t, rec, mar::DOM, m.dom));
    return EncodeText(t, rec, mar::M_WHERE, m.m_where);
  }
  Status EncodeCensus(const CensusReturn& c, std::string* rec) const {
    const TableId t = TableId::kCensus;
    WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, cen::FAM_NUM, c.fam_num));
    WRENLOW_RETURN_IF_ERROR(EncodeText(t, rec, cen::C_YEAR, c.c_year));
    WRENLOW_RETURN_IF_ERROR(EncodeText(t, rec, cen::C_DATE, c.c_date));
    WRENLOW_RETURN_IF_ERROR(EncodeText(t, rec, cen::COUNTY, c.county));
    for (int i = 0; i < 14; ++i) WRENLOW_RETURN_IF_ERROR(EncodeText(t, rec, cen::INFO1 + i, c.info[i]));
    return Status::OK();
  }
  Status EncodePrefs(const Prefs& p, std::string* rec) const {
    const TableId t = TableId::kUserPrefs;
    const std::pair<int, int64_t> nums[] = {
        {prf::FORMCOLOR, p.formcolor}, {prf::PGFCOLOR, p.pgfcolor},     {prf::EDBCOLOR, p.edbcolor},
        {prf::TEXTCOLOR, p.textcolor}, {prf::TEXTSIZE, p.textsize},     {prf::TEXTSIZE2, p.textsize2},
        {prf::SHOWFIND, p.showfind},   {prf::SHOWCONFRM, p.showconfrm}, {prf::SHOWSPLASH, p.showsplash},
        {prf::STARTMAX, p.startmax},   {prf::DISP_MARR, p.disp_marr},   {prf::DISP_CHILD, p.disp_child},
        {prf::DISP_CENS, p.disp_cens}, {prf::PRNHIST, p.prnhist},       {prf::PRNMISC, p.prnmisc},
        {prf::PRN_MARR, p.prn_marr},   {prf::PRN_CHILD, p.prn_child},   {prf::PRN_CENS, p.prn_cens},
        {prf::USESPACER, p.usespacer}, {prf::PRNLEVEL, p.prnlevel},     {prf::PRNCOUSIN, p.prncousin},
        {prf::PRNSPOUSE, p.prnspouse}, {prf::DEFAULTPRN, p.defaultprn}, {prf::RPTSIZE, p.rptsize},
        {prf::RPTSIZE2, p.rptsize2},   {prf::RPTSIZE3, p.rptsize3},     {prf::RPTCOLOR, p.rptcolor},
        {prf::RPTCOLOR2, p.rptcolor2}};
    for (const auto& [f, v] : nums) WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, f, v));
    const std::pair<int, const std::string*> texts[] = {{prf::TEXTFONT, &p.textfont},
                                                        {prf::TEXTFONT2, &p.textfont2},
                                                        {prf::RPTFONT, &p.rptfont},
                                                        {prf::RPTFONT2, &p.rptfont2},
                                                        {prf::RPTFONT3, &p.rptfont3}};
    for (const auto& [f, v] : texts) WRENLOW_RETURN_IF_ERROR(EncodeText(t, rec, f, *v));
    T(t).PutLogical(rec, F(t, prf::A_FLAGPREF), p.a_flagpref);
    T(t).PutLogical(rec, F(t, prf::PRIV_RULES), p.priv_rules);
    return Status::OK();
  }

  // Appends `rec` to t and indexes it.
  Status AppendRecord(TableId t, const std::string& rec, RecNo* out) {
    RecNo r = 0;
    WRENLOW_RETURN_IF_ERROR(T(t).Append(rec, &r));
    Reindex(t, {}, EntriesOf(t, r));
    if (out) *out = r;
    return Status::OK();
  }
  // Rewrites record r of t and re-indexes it.
  Status RewriteRecord(TableId t, RecNo r, const std::string& rec) {
    if (!bulk && !durable::InOneSector(T(t).header().RecordOffset(r), rec.size())) {
      // Rule 3: a record across a sector boundary could be torn by a power cut; it goes through a journal.
      Table::Images images[8];
      Table::Pieces pieces[8];
      bool touched[8] = {};
      Table::Images& img = images[Slot(t)];
      img.records.emplace_back(r, rec);
      img.count = T(t).record_count();
      img.next_free = T(t).next_memo_block();
      pieces[Slot(t)] = T(t).PiecesOf(img);
      touched[Slot(t)] = true;
      return WriteImages(images, pieces, touched);
    }
    Entries old = EntriesOf(t, r);
    WRENLOW_RETURN_IF_ERROR(T(t).Rewrite(r, rec));
    Reindex(t, old, EntriesOf(t, r));
    return Status::OK();
  }
  Status CheckRecord(TableId t, RecNo r) const {
    if (r < 1 || r > T(t).record_count()) {
      return Status::InvalidArgument(T(t).file_name() + ": there is no record " + std::to_string(r));
    }
    return Status::OK();
  }

  // ---- files ----
  // Final names of the table's files in `names` (actual case), or the plain lower-case names.
  struct FileNames {
    std::string dbf, fpt, cdx;
    bool has_fpt = false, has_cdx = false;
  };
  static FileNames NamesIn(const std::map<std::string, std::string>& files, const std::string& base) {
    FileNames n;
    auto find = [&files](const std::string& lower, std::string* out) {
      auto it = files.find(lower);
      if (it == files.end()) {
        *out = lower;
        return false;
      }
      *out = it->second;
      return true;
    };
    find(base + ".dbf", &n.dbf);
    n.has_fpt = find(base + ".fpt", &n.fpt);
    n.has_cdx = find(base + ".cdx", &n.cdx);
    return n;
  }
  // Lower-case name -> actual name of the files in dir, with the pending switches of a read-only open.
  static Status ListFiles(FileSystem* fs, const std::filesystem::path& dir,
                          const std::map<std::string, std::string>& pending,
                          std::map<std::string, std::string>* out) {
    std::vector<std::string> names;
    WRENLOW_RETURN_IF_ERROR(fs->List(dir, &names));
    std::erase_if(names, [](const std::string& n) {
      return EndsWith(n, durable::kNewSuffix) || EndsWith(n, durable::kMarkerSuffix);
    });
    *out = NamesByFoldedCase(std::move(names));
    for (const auto& [final_name, tmp] : pending) {
      if (tmp.empty()) {
        out->erase(final_name);
      } else {
        (*out)[final_name] = tmp;
      }
    }
    return Status::OK();
  }

  // ---- change sets ----
  // What a change set does to one table, worked out before anything is written.
  struct TablePlan {
    uint32_t count = 0;      // the record count afterwards
    uint64_t next_free = 0;  // the memo file's next free block afterwards
    std::map<RecNo, std::string> records;                  // final images of the records changed
    std::vector<std::pair<uint64_t, std::string>> memos;   // new memo blocks (block, bytes)
    std::map<std::pair<RecNo, int>, std::string> memo_texts;  // memo texts set by the plan so far
  };
  using Plans = std::array<TablePlan, 8>;
  Status PlanChanges(const ChangeSet& set, Plans* plans, std::vector<RecNo>* appended) const;
  Status PlanRecord(const ChangeSet::Change& c, TablePlan* plan, RecNo r, bool existing, std::string* rec) const;
  Status PlanMemoField(TableId t, TablePlan* plan, RecNo r, bool existing, int field, const std::string& text,
                       std::string* rec) const;
  // Writes the images of a change set (rules 9 to 12) and takes them into memory and the orders.
  Status WriteImages(Table::Images images[8], Table::Pieces pieces[8], const bool touched[8]);
  // Reads the tables again from the files after a change set failed half-way.
  Status ReloadAfterFailure(const Status& failure, bool journaled);

  Status CreateNewTree(std::vector<std::string>* notes);
  // `check_indexes` false: the .cdx files were just written from these very files (after a pack).
  Status LoadTables(OpenReport* report, bool check_indexes = true);
  Status CheckIndexes(std::vector<std::string>* notes);
  Status WriteIndex(TableId t);
};

Status Database::Impl::CreateNewTree(std::vector<std::string>* notes) {
  durable::FileSwitch sw;
  std::vector<std::filesystem::path> written;
  auto cleanup = [&]() { durable::DiscardNewFiles(fs, written); };
  std::string suffix(durable::kNewSuffix);
  for (TableId t : kAllTables) {
    const TableSchema& s = SchemaOf(t);
    std::string dbf, fpt;
    Table::NewTableBytes(NewTableFields(s), &dbf, &fpt);
    std::string base = s.base;
    std::vector<std::pair<std::string, std::string*>> files = {{base + ".dbf", &dbf}};
    if (!fpt.empty()) files.push_back({base + ".fpt", &fpt});
    for (const auto& [name, bytes] : files) {
      written.push_back(folder / (name + suffix));
      Status st = durable::WriteNewFile(fs, written.back(), *bytes);
      if (!st.ok()) {
        cleanup();
        return st;
      }
      sw.renames.push_back({name + suffix, name});
    }
  }
  // The first rows go into the new files before they are switched in, so a tree never lacks them.
  Status st;
  for (TableId t : {TableId::kIndividuals, TableId::kAhnentafel, TableId::kUserPrefs}) {
    const TableSchema& s = SchemaOf(t);
    Table::Paths p;
    p.dbf = folder / (std::string(s.base) + ".dbf" + suffix);
    if (s.has_memo()) p.fpt = folder / (std::string(s.base) + ".fpt" + suffix);
    p.cdx = folder / (std::string(s.base) + ".cdx");
    st = Table::Open(fs, p, Table::Mode::kReadWrite, &tables[Slot(t)]);
    if (st.ok()) st = BindFields(s, T(t), &maps[Slot(t)]);
    if (!st.ok()) break;
    std::string rec = T(t).BlankRecord();
    if (t == TableId::kIndividuals) {
      Person root = Person::Blank();
      root.id_num = 1;
      root.a_flag = true;
      st = EncodePerson(root, &rec);
    } else if (t == TableId::kAhnentafel) {
      st = EncodeNumber(t, &rec, ahn::ID_NUM, 1);
      if (st.ok()) st = T(t).PutUnsigned(&rec, F(t, ahn::AHNEN), 1);
    } else {
      st = EncodePrefs(Prefs(), &rec);
    }
    if (st.ok()) st = T(t).Append(rec, nullptr);
    tables[Slot(t)].reset();
    if (!st.ok()) break;
  }
  if (st.ok()) st = durable::SwitchFiles(fs, folder, "newtree", sw);
  if (!st.ok()) {
    cleanup();
    return st;
  }
  if (notes) notes->push_back(folder.string() + ": a new family tree was created");
  return Status::OK();
}

Status Database::Impl::LoadTables(OpenReport* report, bool check_indexes) {
  // Recovery below finishes or removes the journal file; a new one is made by the next change set.
  journal_file.reset();
  journal_name_durable = false;
  journal_emptying_unsynced = false;
  for (auto& sp : spots) sp.clear();  // the tables are about to be replaced
  const bool ro = mode == Mode::kReadOnly;
  std::map<std::string, std::string> pending, files;
  WRENLOW_RETURN_IF_ERROR(durable::RecoverFileSets(fs, folder, ro, &pending, &report->notes));
  // A change set's journal is finished (or, read-only, laid over the files in memory) before any table is read.
  std::vector<journal::FileWrites> overlay;
  WRENLOW_RETURN_IF_ERROR(journal::Recover(fs, folder, ro, &overlay, &report->notes));
  WRENLOW_RETURN_IF_ERROR(ListFiles(fs, folder, pending, &files));
  std::vector<std::string> missing;
  for (TableId t : kAllTables) {
    if (!files.count(std::string(TableBaseName(t)) + ".dbf"))
      missing.push_back(std::string(TableBaseName(t)) + ".dbf");
  }
  if (missing.size() == 7) {
    if (ro) return Status::NotFound(folder.string() + ": the folder holds no family tree");
    WRENLOW_RETURN_IF_ERROR(CreateNewTree(&report->notes));
    report->created = true;
    WRENLOW_RETURN_IF_ERROR(ListFiles(fs, folder, pending, &files));
    missing.clear();
  }
  if (!missing.empty()) {
    std::string list;
    for (const auto& m : missing) list += (list.empty() ? "" : ", ") + m;
    return Status::NotFound(list + (missing.size() == 1 ? " is" : " are") +
                            " missing: the folder holds only some of the family tree's tables");
  }
  // Each .cdx is read and decoded on a thread of its own while the tables load.
  Table::Paths paths[8];
  for (TableId t : kAllTables) {
    FileNames n = NamesIn(files, TableBaseName(t));
    Table::Paths& p = paths[Slot(t)];
    p.dbf = folder / n.dbf;
    if (n.has_fpt) p.fpt = folder / n.fpt;
    p.cdx = folder / n.cdx;
    cdx_status[Slot(t)] = Status::OK();
    cdx_files[Slot(t)] = CdxFile();
  }
  TaskGroup readers;
  for (TableId t : kAllTables) {
    if (SchemaOf(t).tags.empty() || !check_indexes) continue;
    readers.Run([this, t, &paths] {
      const Table::Paths& p = paths[Slot(t)];
      if (!fs->Exists(p.cdx)) {
        cdx_status[Slot(t)] = Status::NotFound("it was missing");
        return;
      }
      std::string bytes;
      Status st = fs->ReadAll(p.cdx, &bytes);
      if (st.ok()) st = DecodeSchemaCdx(SchemaOf(t), bytes, p.cdx.filename().string(), &cdx_files[Slot(t)]);
      cdx_status[Slot(t)] = st;
    });
  }
  // The tables load side by side too; the first failure in table order is the one reported.
  Status loads[8];
  TaskGroup loaders;
  for (TableId t : kAllTables) {
    loaders.Run([this, t, ro, &paths, &loads, &overlay] {
      const Table::Paths& p = paths[Slot(t)];
      Status st;
      const std::string dbf_name = p.dbf.filename().string();
      const std::string fpt_name = p.fpt.empty() ? std::string() : p.fpt.filename().string();
      if (!overlay.empty() &&
          (journal::Names(overlay, dbf_name) || (!fpt_name.empty() && journal::Names(overlay, fpt_name)))) {
        std::string dbf, fpt;
        st = fs->ReadAll(p.dbf, &dbf);
        if (st.ok() && !p.fpt.empty()) st = fs->ReadAll(p.fpt, &fpt);
        if (st.ok()) {
          journal::Overlay(overlay, dbf_name, &dbf);
          if (!fpt_name.empty()) journal::Overlay(overlay, fpt_name, &fpt);
          st = Table::FromFileBytes(fs, p, dbf, fpt, &tables[Slot(t)]);
        }
      } else {
        st = Table::Open(fs, p, ro ? Table::Mode::kReadOnly : Table::Mode::kReadWrite, &tables[Slot(t)], nullptr,
                         /*defer_repairs=*/true);
      }
      if (st.ok()) st = BindFields(SchemaOf(t), T(t), &maps[Slot(t)]);
      loads[Slot(t)] = st;
    });
  }
  loaders.Wait();
  readers.Wait();
  for (TableId t : kAllTables) WRENLOW_RETURN_IF_ERROR(loads[Slot(t)]);
  // Every table is sound: only now are torn tails cut off.
  for (TableId t : kAllTables) WRENLOW_RETURN_IF_ERROR(T(t).FinishRepairs(&report->notes));
  // The orders are built while the indexes are checked, each table on its own thread when it is large.
  TaskGroup workers;
  for (TableId t : kAllTables) {
    if (T(t).record_count() >= 20000) {
      workers.Run([this, t] { BuildOrdersOf(t); });
    } else {
      BuildOrdersOf(t);
    }
  }
  Status st = check_indexes ? CheckIndexes(&report->notes) : Status::OK();
  workers.Wait();
  return st;
}

Status Database::Impl::CheckIndexes(std::vector<std::string>* notes) {
  // Why each table's .cdx must be rebuilt ("" when it matches), found side by side for the large tables.
  std::string reasons[8];
  auto check = [this, &reasons](TableId t) {
    Status st = cdx_status[Slot(t)];
    if (st.ok()) st = CheckCdx(SchemaOf(t), T(t), maps[Slot(t)], cdx_files[Slot(t)]);
    if (!st.ok()) reasons[Slot(t)] = st.message();
    cdx_files[Slot(t)] = CdxFile();  // the decoded index is not kept
  };
  TaskGroup workers;
  for (TableId t : kAllTables) {
    if (SchemaOf(t).tags.empty()) continue;
    if (T(t).record_count() >= 20000) {
      workers.Run([&check, t] { check(t); });
    } else {
      check(t);
    }
  }
  workers.Wait();
  for (TableId t : kAllTables) {
    const std::string& reason = reasons[Slot(t)];
    if (reason.empty()) continue;
    std::string name = T(t).paths().cdx.filename().string();
    if (mode == Mode::kReadOnly) {
      notes->push_back(name + " does not match the table (" + reason + "); it was not rebuilt (read-only)");
      continue;
    }
    WRENLOW_RETURN_IF_ERROR(WriteIndex(t));
    notes->push_back(name + " rebuilt: " + reason);
  }
  return Status::OK();
}

Status Database::Impl::WriteIndex(TableId t) {
  Table& tab = T(t);
  std::string bytes;
  WRENLOW_RETURN_IF_ERROR(BuildCdxBytes(SchemaOf(t), tab, maps[Slot(t)], &bytes));
  WRENLOW_RETURN_IF_ERROR(durable::ReplaceFile(fs, folder, tab.paths().cdx.filename().string(), bytes));
  return tab.SetCdxFlag(true);
}

Database::Database() : impl_(std::make_unique<Impl>()) {
  static std::atomic<uint64_t> opened{0};
  const uint64_t base = (opened.fetch_add(1) + 1) << 40;
  for (uint64_t& c : impl_->changes) c = base;
}

uint64_t Database::ChangeCount(TableId t) const { return impl_->changes[Slot(t)]; }

Database::~Database() {
  // No caller is left to hear of a failure here; one that cares calls Close itself. A .cdx not written
  // is rebuilt at the next open.
  if (impl_ && !impl_->closed) (void)Close();
}

Status Database::Open(const std::filesystem::path& folder, Mode mode, std::unique_ptr<Database>* db,
                      OpenReport* report, FileSystem* fs) {
  if (!fs) fs = FileSystem::Default();
  std::unique_ptr<Database> d(new Database());
  Impl& im = *d->impl_;
  im.fs = fs;
  im.folder = folder;
  im.mode = mode;
  if (!fs->Exists(folder)) {
    if (mode == Mode::kReadOnly) return Status::NotFound(folder.string() + ": no such folder");
    WRENLOW_RETURN_IF_ERROR(fs->CreateDirs(folder));
  }
  OpenReport rep;
  Status st = im.LoadTables(&rep);
  if (!st.ok()) {
    im.closed = true;
    return st;
  }
  if (report) *report = std::move(rep);
  *db = std::move(d);
  return Status::OK();
}

Status Database::Close() {
  Impl& im = *impl_;
  if (im.closed) return Status::OK();
  Status first;
  if (im.mode == Mode::kReadWrite && !im.broken) {
    if (im.bulk) first = EndBulk();
    // Each table's index is written on a thread of its own when the table is large.
    Status results[8];
    TaskGroup workers;
    for (TableId t : kAllTables) {
      if (SchemaOf(t).tags.empty() || !im.tables[Slot(t)]) continue;
      if (im.T(t).record_count() >= 20000) {
        workers.Run([&im, &results, t] { results[Slot(t)] = im.WriteIndex(t); });
      } else {
        results[Slot(t)] = im.WriteIndex(t);
      }
    }
    workers.Wait();
    for (TableId t : kAllTables) {
      if (first.ok() && !results[Slot(t)].ok()) first = results[Slot(t)];
    }
    if (im.journal_file) {
      // Every set is in the tables: the emptied journal goes.
      im.journal_file.reset();
      Status st = durable::DropJournal(im.fs, im.folder, im.folder / std::string(journal::kFileName));
      if (first.ok() && !st.ok()) first = st;
    }
  }
  for (TableId t : kAllTables) {
    if (im.tables[Slot(t)]) im.tables[Slot(t)]->CloseFiles();
  }
  im.closed = true;
  return first;
}

const std::filesystem::path& Database::folder() const { return impl_->folder; }
bool Database::read_only() const { return impl_->mode == Mode::kReadOnly; }

// ---- persons ----
Person Database::PersonById(int64_t id) const {
  RecNo r = impl_->PersonRecNo(id);
  return r ? impl_->ReadPerson(r) : Person::Blank();
}
bool Database::PersonInto(int64_t id, Person* out) const {
  RecNo r = impl_->PersonRecNo(id);
  if (r) {
    impl_->ReadPersonInto(r, out);
  } else {
    *out = Person::Blank();
  }
  return r != 0;
}
bool Database::HasPerson(int64_t id) const { return impl_->PersonRecNo(id) != 0; }
int64_t Database::HighestPersonId() const {
  const OrderEntry* e = impl_->ind_id.Last();
  return e ? OrderKeyToSigned(e->k1) : 0;
}
size_t Database::PersonCount() const { return impl_->ind_id.size(); }

std::vector<Person> Database::ChildrenOfFather(int64_t father_id) const {
  if (father_id == 0) return {};
  return impl_->ReadPersons(impl_->ind_father, S(father_id));
}
std::vector<Person> Database::ChildrenOfMother(int64_t mother_id) const {
  if (mother_id == 0) return {};
  return impl_->ReadPersons(impl_->ind_mother, S(mother_id));
}
std::vector<Person> Database::ChildrenOf(const Person& p) const {
  return p.is_male() ? ChildrenOfFather(p.id_num) : ChildrenOfMother(p.id_num);
}
std::vector<RecNo> Database::ChildRecordsOfFather(int64_t father_id) const {
  std::vector<RecNo> out;
  if (father_id != 0) impl_->ind_father.ForEach(S(father_id), [&](const OrderEntry& e) {
    out.push_back(e.recno);
    return true;
  });
  return out;
}
std::vector<RecNo> Database::ChildRecordsOfMother(int64_t mother_id) const {
  std::vector<RecNo> out;
  if (mother_id != 0) impl_->ind_mother.ForEach(S(mother_id), [&](const OrderEntry& e) {
    out.push_back(e.recno);
    return true;
  });
  return out;
}

// ---- Ahnentafel numbers ----
std::vector<AhnenRow> Database::NumbersOf(int64_t id) const {
  std::vector<AhnenRow> out;
  if (id == 0) return out;
  impl_->ahn_id.ForEach(S(id), [&](const OrderEntry& e) {
    out.push_back(impl_->ReadAhnen(e.recno));
    return true;
  });
  return out;
}
std::vector<uint64_t> Database::NumberValuesOf(int64_t id) const {
  std::vector<uint64_t> out;
  for (const auto& row : NumbersOf(id)) out.push_back(row.ahnen);
  return out;
}
uint64_t Database::FirstNumberOf(int64_t id) const {
  if (id == 0) return 0;
  const OrderEntry* e = impl_->ahn_id.First(S(id));
  return e ? impl_->ReadAhnen(e->recno).ahnen : 0;
}
AhnenRow Database::RowWithNumber(uint64_t n) const {
  const OrderEntry* e = n == 0 ? nullptr : impl_->ahn_num.First(n);
  return e ? impl_->ReadAhnen(e->recno) : AhnenRow();
}
int64_t Database::PersonWithNumber(uint64_t n) const { return RowWithNumber(n).id_num; }

// ---- marriages ----
std::vector<Marriage> Database::MarriagesAsGroom(int64_t g_num) const {
  if (g_num == 0) return {};
  return impl_->ReadMarriages(impl_->mar_groom, S(g_num));
}
std::vector<Marriage> Database::MarriagesAsBride(int64_t b_num) const {
  if (b_num == 0) return {};
  return impl_->ReadMarriages(impl_->mar_bride, S(b_num));
}
std::vector<Marriage> Database::MarriagesOf(const Person& p) const {
  return p.is_male() ? MarriagesAsGroom(p.id_num) : MarriagesAsBride(p.id_num);
}
int64_t Database::PartnerIn(const Marriage& m, const Person& p) { return p.is_male() ? m.b_num : m.g_num; }
Marriage Database::MarriageAt(RecNo r) const {
  return impl_->Live(TableId::kMarriages, r) ? impl_->ReadMarriage(r) : Marriage::Blank();
}

// ---- family groups, census, notes, preferences ----
int64_t Database::FamilyOf(int64_t id) const {
  if (id == 0) return 0;
  const OrderEntry* e = impl_->fam_id.First(S(id));
  return e ? impl_->Int(TableId::kFamGroups, e->recno, fgr::FAM_NUM) : 0;
}
std::vector<int64_t> Database::FamilyMembers(int64_t fam) const {
  std::vector<int64_t> out;
  if (fam == 0) return out;
  impl_->fam_fam.ForEach(S(fam), [&](const OrderEntry& e) {
    out.push_back(impl_->Int(TableId::kFamGroups, e.recno, fgr::ID_NUM));
    return true;
  });
  return out;
}
int64_t Database::HighestFamNum() const {
  const OrderEntry* e = impl_->fam_fam.Last();
  return e ? OrderKeyToSigned(e->k1) : 0;
}
std::vector<CensusReturn> Database::CensusOf(int64_t fam) const {
  std::vector<CensusReturn> out;
  if (fam == 0) return out;
  impl_->cen_fam.ForEach(S(fam), [&](const OrderEntry& e) {
    out.push_back(impl_->ReadCensus(e.recno));
    return true;
  });
  return out;
}
CensusReturn Database::CensusAt(RecNo r) const {
  return impl_->Live(TableId::kCensus, r) ? impl_->ReadCensus(r) : CensusReturn::Blank();
}
Notes Database::NotesOf(int64_t fam) const {
  const OrderEntry* e = fam == 0 ? nullptr : impl_->notes_fam.First(S(fam));
  return e ? impl_->ReadNotes(e->recno) : Notes();
}
Prefs Database::GetPrefs() const {
  const Table& t = impl_->T(TableId::kUserPrefs);
  for (RecNo r = 1; r <= t.record_count(); ++r) {
    if (!t.IsDeleted(r)) return impl_->ReadPrefs(r);
  }
  return Prefs();
}

// ---- writes ----
Status Database::AppendPerson(const Person& p, RecNo* recno) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  const TableId t = TableId::kIndividuals;
  std::string rec = im.T(t).BlankRecord();
  WRENLOW_RETURN_IF_ERROR(im.EncodePerson(p, &rec));
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, 0, ind::IND_NOTES, p.ind_notes));
  return im.AppendRecord(t, rec, recno);
}

Status Database::UpdatePerson(const Person& p) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  const TableId t = TableId::kIndividuals;
  WRENLOW_RETURN_IF_ERROR(im.CheckRecord(t, p.recno));
  std::string rec(im.T(t).Record(p.recno));
  WRENLOW_RETURN_IF_ERROR(im.EncodePerson(p, &rec));
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, p.recno, ind::IND_NOTES, p.ind_notes));
  return im.RewriteRecord(t, p.recno, rec);
}

Status Database::AppendNumber(int64_t id, uint64_t ahnen, RecNo* recno) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  const TableId t = TableId::kAhnentafel;
  std::string rec = im.T(t).BlankRecord();
  WRENLOW_RETURN_IF_ERROR(im.EncodeNumber(t, &rec, ahn::ID_NUM, id));
  WRENLOW_RETURN_IF_ERROR(im.T(t).PutUnsigned(&rec, im.F(t, ahn::AHNEN), ahnen));
  return im.AppendRecord(t, rec, recno);
}

Status Database::AppendMarriage(const Marriage& m, RecNo* recno) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  const TableId t = TableId::kMarriages;
  std::string rec = im.T(t).BlankRecord();
  WRENLOW_RETURN_IF_ERROR(im.EncodeMarriage(m, &rec));
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, 0, mar::M_NOTES, m.m_notes));
  return im.AppendRecord(t, rec, recno);
}

Status Database::UpdateMarriage(const Marriage& m) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  const TableId t = TableId::kMarriages;
  WRENLOW_RETURN_IF_ERROR(im.CheckRecord(t, m.recno));
  std::string rec(im.T(t).Record(m.recno));
  WRENLOW_RETURN_IF_ERROR(im.EncodeMarriage(m, &rec));
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, m.recno, mar::M_NOTES, m.m_notes));
  return im.RewriteRecord(t, m.recno, rec);
}

Status Database::AppendFamilyMember(int64_t fam, int64_t id, RecNo* recno) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  const TableId t = TableId::kFamGroups;
  std::string rec = im.T(t).BlankRecord();
  WRENLOW_RETURN_IF_ERROR(im.EncodeNumber(t, &rec, fgr::FAM_NUM, fam));
  WRENLOW_RETURN_IF_ERROR(im.EncodeNumber(t, &rec, fgr::ID_NUM, id));
  return im.AppendRecord(t, rec, recno);
}

Status Database::AppendCensus(const CensusReturn& c, RecNo* recno) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  const TableId t = TableId::kCensus;
  std::string rec = im.T(t).BlankRecord();
  WRENLOW_RETURN_IF_ERROR(im.EncodeCensus(c, &rec));
  return im.AppendRecord(t, rec, recno);
}

Status Database::UpdateCensus(const CensusReturn& c) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  const TableId t = TableId::kCensus;
  WRENLOW_RETURN_IF_ERROR(im.CheckRecord(t, c.recno));
  std::string rec(im.T(t).Record(c.recno));
  WRENLOW_RETURN_IF_ERROR(im.EncodeCensus(c, &rec));
  return im.RewriteRecord(t, c.recno, rec);
}

Status Database::AppendNotes(const Notes& n, RecNo* recno) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  const TableId t = TableId::kNotes;
  std::string rec = im.T(t).BlankRecord();
  WRENLOW_RETURN_IF_ERROR(im.EncodeNumber(t, &rec, nts::FAM_NUM, n.fam_num));
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, 0, nts::HISTNOTES, n.histnotes));
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, 0, nts::MISCNOTES, n.miscnotes));
  return im.AppendRecord(t, rec, recno);
}

Status Database::UpdateNotes(const Notes& n) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  const TableId t = TableId::kNotes;
  WRENLOW_RETURN_IF_ERROR(im.CheckRecord(t, n.recno));
  std::string rec(im.T(t).Record(n.recno));
  WRENLOW_RETURN_IF_ERROR(im.EncodeNumber(t, &rec, nts::FAM_NUM, n.fam_num));
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, n.recno, nts::HISTNOTES, n.histnotes));
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, n.recno, nts::MISCNOTES, n.miscnotes));
  return im.RewriteRecord(t, n.recno, rec);
}

Status Database::UpdatePrefs(const Prefs& p) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  const TableId t = TableId::kUserPrefs;
  RecNo r = p.recno;
  if (r == 0) r = GetPrefs().recno;
  if (r == 0) {
    std::string rec = im.T(t).BlankRecord();
    WRENLOW_RETURN_IF_ERROR(im.EncodePrefs(p, &rec));
    return im.AppendRecord(t, rec, nullptr);
  }
  WRENLOW_RETURN_IF_ERROR(im.CheckRecord(t, r));
  std::string rec(im.T(t).Record(r));
  WRENLOW_RETURN_IF_ERROR(im.EncodePrefs(p, &rec));
  return im.RewriteRecord(t, r, rec);
}

Status Database::SetDeleted(TableId t, RecNo r, bool deleted) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  WRENLOW_RETURN_IF_ERROR(im.CheckRecord(t, r));
  if (im.T(t).IsDeleted(r) == deleted) return Status::OK();
  Impl::Entries old = im.EntriesOf(t, r);
  WRENLOW_RETURN_IF_ERROR(im.T(t).SetDeleted(r, deleted));
  im.Reindex(t, old, im.EntriesOf(t, r));
  return Status::OK();
}

Status Database::Pack() {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  if (im.bulk) WRENLOW_RETURN_IF_ERROR(EndBulk());
  if (im.journal_file) {
    // A pack leaves the folder holding the tables alone: the emptied journal goes (a later set makes a new one).
    im.journal_file.reset();
    im.journal_name_durable = false;
    WRENLOW_RETURN_IF_ERROR(durable::DropJournal(im.fs, im.folder, im.folder / std::string(journal::kFileName)));
  }
  const std::string suffix(durable::kNewSuffix);
  durable::FileSwitch sw;
  std::vector<std::filesystem::path> written;
  Status st;
  // Each table is packed on a thread of its own: its new files are written (and synced) while the new
  // index is built from the very bytes being written, so the index describes exactly what is on disk.
  struct Job {
    bool memo = false;
    std::string dbf_name, fpt_name, cdx_name;
    std::unique_ptr<Table> packed;  // after the switch it becomes the open table
    std::vector<int> map;
    Status st;
    std::string dbf, fpt, cdx;  // the new files' bytes, freed once the pack no longer waits on them
  };
  Job jobs[8];
  auto pack_one = [&im, &suffix](TableId t, Job* job) {
    const Table& tab = im.T(t);
    std::string &dbf = job->dbf, &fpt = job->fpt, &cdx = job->cdx;
    tab.PackedBytes(true, &dbf, &fpt);
    const std::filesystem::path dbf_new = im.folder / (job->dbf_name + suffix);
    const std::filesystem::path fpt_new =
        job->memo ? im.folder / (job->fpt_name + suffix) : std::filesystem::path();
    Status dbf_st, fpt_st, cdx_st;
    {
      TaskGroup writers;
      writers.Run([&] { dbf_st = durable::WriteNewFile(im.fs, dbf_new, dbf); });
      if (job->memo) writers.Run([&] { fpt_st = durable::WriteNewFile(im.fs, fpt_new, fpt); });
      Table::Paths p;
      p.dbf = dbf_new;
      p.fpt = fpt_new;
      Status st = Table::FromFileBytes(im.fs, p, dbf, job->memo ? std::string_view(fpt) : std::string_view(),
                                       &job->packed);
      if (st.ok()) st = BindFields(SchemaOf(t), *job->packed, &job->map);
      if (st.ok()) st = BuildCdxBytes(SchemaOf(t), *job->packed, job->map, &cdx);
      if (st.ok()) cdx_st = durable::WriteNewFile(im.fs, im.folder / (job->cdx_name + suffix), cdx);
      writers.Wait();
      job->st = !dbf_st.ok() ? dbf_st : !fpt_st.ok() ? fpt_st : !st.ok() ? st : cdx_st;
    }
    if (!job->st.ok()) job->packed.reset();
  };
  {
    TaskGroup workers;
    for (TableId t : kAllTables) {
      if (t == TableId::kUserPrefs) continue;
      const Table& tab = im.T(t);
      Job& job = jobs[Slot(t)];
      job.dbf_name = tab.paths().dbf.filename().string();
      job.cdx_name = tab.paths().cdx.filename().string();
      job.fpt_name = tab.paths().fpt.empty() ? std::string() : tab.paths().fpt.filename().string();
      job.memo = !job.fpt_name.empty() && tab.header().has_memo_fields();
      workers.Run([&pack_one, t, &job] { pack_one(t, &job); });
    }
    workers.Wait();
  }
  std::unique_ptr<Table> packed_tables[8];
  std::vector<int> packed_maps[8];
  Table::Paths finals[8];
  // Every new file any job may have begun, so that a failed pack leaves none behind.
  for (TableId t : kAllTables) {
    if (t == TableId::kUserPrefs) continue;
    const Job& job = jobs[Slot(t)];
    written.push_back(im.folder / (job.dbf_name + suffix));
    if (job.memo) written.push_back(im.folder / (job.fpt_name + suffix));
    written.push_back(im.folder / (job.cdx_name + suffix));
  }
  for (TableId t : kAllTables) {
    if (t == TableId::kUserPrefs) continue;
    Job& job = jobs[Slot(t)];
    st = job.st;
    if (!st.ok()) break;
    if (job.memo) sw.renames.push_back({job.fpt_name + suffix, job.fpt_name});
    sw.renames.push_back({job.dbf_name + suffix, job.dbf_name});
    sw.renames.push_back({job.cdx_name + suffix, job.cdx_name});
    finals[Slot(t)].dbf = im.folder / job.dbf_name;
    if (job.memo) finals[Slot(t)].fpt = im.folder / job.fpt_name;
    finals[Slot(t)].cdx = im.folder / job.cdx_name;
    packed_tables[Slot(t)] = std::move(job.packed);
    packed_maps[Slot(t)] = std::move(job.map);
  }
  if (st.ok()) st = durable::SwitchFiles(im.fs, im.folder, "pack", sw);
  if (!st.ok()) {
    bool committed = im.fs->Exists(im.folder / ("pack" + std::string(durable::kMarkerSuffix)));
    if (!committed) {
      durable::DiscardNewFiles(im.fs, written);
      return st;
    }
  }
  if (st.ok()) {
    // The files in place hold exactly the packed tables' bytes: open them for writing and index them.
    bool adopted = true;
    for (TableId t : kAllTables) {
      if (!packed_tables[Slot(t)]) continue;
      if (adopted && !packed_tables[Slot(t)]->ReopenAt(finals[Slot(t)]).ok()) adopted = false;
    }
    if (adopted) {
      // The old tables are freed (hundreds of megabytes for a large tree) while the orders are built.
      std::unique_ptr<Table> retired[8];
      bool swapped[8] = {};
      for (TableId t : kAllTables) {
        if (!packed_tables[Slot(t)]) continue;
        swapped[Slot(t)] = true;
        ++im.changes[Slot(t)];
        retired[Slot(t)] = std::move(im.tables[Slot(t)]);
        im.tables[Slot(t)] = std::move(packed_tables[Slot(t)]);
      }
      TaskGroup workers;
      workers.Run([&retired, &jobs] {
        for (auto& old : retired) old.reset();
        for (Job& job : jobs) {
          std::string().swap(job.dbf);
          std::string().swap(job.fpt);
          std::string().swap(job.cdx);
        }
      });
      for (TableId t : kAllTables) {
        if (!swapped[Slot(t)]) continue;
        im.maps[Slot(t)] = std::move(packed_maps[Slot(t)]);
        if (im.T(t).record_count() >= 20000) {
          workers.Run([&im, t] { im.BuildOrdersOf(t); });
        } else {
          im.BuildOrdersOf(t);
        }
      }
      workers.Wait();
      return Status::OK();
    }
  }
  // Read the tables back from the files now in place (finishing the switch if it stopped half-way).
  for (auto& tab : im.tables) tab.reset();
  OpenReport rep;
  Status load = im.LoadTables(&rep, /*check_indexes=*/!st.ok());
  if (!load.ok()) {
    im.broken = true;
    return st.ok() ? load : st;
  }
  return st;
}

Status Database::CopyTable(TableId t, const std::filesystem::path& dest_folder,
                           const std::string& dest_base) const {
  Impl& im = *impl_;
  if (im.closed) return Status::InvalidArgument(im.folder.string() + ": the family tree is closed");
  if (!durable::IsPlainFileName(dest_base) || dest_base.find('\t') != std::string::npos) {
    return Status::InvalidArgument("\"" + dest_base + "\" is not a plain file name");
  }
  std::error_code ec;
  if (std::filesystem::equivalent(dest_folder, im.folder, ec)) {
    for (TableId other : kAllTables) {
      if (FoldCase(dest_base) == TableBaseName(other)) {
        return Status::InvalidArgument(dest_base +
                                       ": a table cannot be copied over a table of the open family tree");
      }
    }
  }
  if (!im.fs->Exists(dest_folder)) WRENLOW_RETURN_IF_ERROR(im.fs->CreateDirs(dest_folder));
  const Table& tab = im.T(t);
  const TableSchema& s = SchemaOf(t);
  std::string cdx;
  if (!s.tags.empty()) WRENLOW_RETURN_IF_ERROR(BuildCdxBytes(s, tab, im.maps[Slot(t)], &cdx));
  std::map<std::string, std::string> files;
  WRENLOW_RETURN_IF_ERROR(Impl::ListFiles(im.fs, dest_folder, {}, &files));
  Impl::FileNames n = Impl::NamesIn(files, FoldCase(dest_base));
  if (!files.count(FoldCase(dest_base) + ".dbf")) n.dbf = dest_base + ".dbf";
  if (!n.has_fpt) n.fpt = dest_base + ".fpt";
  if (!n.has_cdx) n.cdx = dest_base + ".cdx";
  const std::string suffix(durable::kNewSuffix);
  durable::FileSwitch sw;
  std::vector<std::pair<std::string, std::string>> out = {{n.dbf, tab.DbfBytes(!cdx.empty())}};
  if (tab.header().has_memo_fields()) {
    out.push_back({n.fpt, std::string(tab.FptBytes())});
  } else if (n.has_fpt) {
    sw.removes.push_back(n.fpt);
  }
  if (!cdx.empty()) {
    out.push_back({n.cdx, cdx});
  } else if (n.has_cdx) {
    sw.removes.push_back(n.cdx);
  }
  for (const auto& [name, bytes] : out) {
    Status st = durable::WriteNewFile(im.fs, dest_folder / (name + suffix), bytes);
    if (!st.ok()) {
      std::vector<std::filesystem::path> temps;
      for (const auto& [done, unused] : out) temps.push_back(dest_folder / (done + suffix));
      durable::DiscardNewFiles(im.fs, temps);
      return st;
    }
    sw.renames.push_back({name + suffix, name});
  }
  Status st = durable::SwitchFiles(im.fs, dest_folder, dest_base, sw);
  if (!st.ok() && im.fs->Exists(dest_folder / (dest_base + std::string(durable::kMarkerSuffix)))) {
    // The switch was committed and stopped half-way: finish it now rather than leave a mixed set.
    if (durable::RecoverFileSets(im.fs, dest_folder, false, nullptr, nullptr).ok()) return Status::OK();
  }
  return st;
}

Status Database::BeginBulk() {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  im.bulk = true;
  for (auto& t : im.tables) {
    if (t) t->set_sync(false);
  }
  return Status::OK();
}

Status Database::EndBulk() {
  Impl& im = *impl_;
  if (!im.bulk) return Status::OK();
  im.bulk = false;
  Status first;
  for (auto& t : im.tables) {
    if (!t) continue;
    t->set_sync(true);
    Status st = t->Sync();
    if (first.ok() && !st.ok()) first = st;
  }
  Status st = im.fs->SyncDir(im.folder);
  if (first.ok() && !st.ok()) first = st;
  return first;
}

const Table& Database::GetTable(TableId t) const { return impl_->T(t); }

// ---- change sets ----
Status Database::Impl::PlanMemoField(TableId t, TablePlan* plan, RecNo r, bool existing, int field,
                                     const std::string& text, std::string* rec) const {
  const Table& tab = T(t);
  const int f = F(t, field);
  if (existing) {
    // An unchanged memo keeps its block, as a single update does.
    auto it = plan->memo_texts.find({r, f});
    std::string current;
    bool known = it != plan->memo_texts.end();
    if (known) {
      current = it->second;
    } else if (r <= tab.record_count()) {
      known = tab.Memo(r, f, &current).ok();
    }
    if (known && current == text) return Status::OK();
  }
  uint64_t block = 0;
  if (!text.empty()) {
    std::string bytes;
    uint64_t next = 0;
    WRENLOW_RETURN_IF_ERROR(tab.PlanMemo(text, plan->next_free, &bytes, &next));
    block = plan->next_free;
    plan->memos.push_back({block, std::move(bytes)});
    plan->next_free = next;
  }
  tab.PutMemoBlock(rec, f, block);
  plan->memo_texts[{r, f}] = text;
  return Status::OK();
}

Status Database::Impl::PlanRecord(const ChangeSet::Change& c, TablePlan* plan, RecNo r, bool existing,
                                  std::string* rec) const {
  const TableId t = c.table;
  auto wrong = [&] {
    return Status::InvalidArgument(T(t).file_name() + ": a change carries a record of another table");
  };
  switch (t) {
    case TableId::kIndividuals: {
      const Person* p = std::get_if<Person>(&c.record);
      if (!p) return wrong();
      WRENLOW_RETURN_IF_ERROR(EncodePerson(*p, rec));
      return PlanMemoField(t, plan, r, existing, ind::IND_NOTES, p->ind_notes, rec);
    }
    case TableId::kAhnentafel: {
      const AhnenRow* a = std::get_if<AhnenRow>(&c.record);
      if (!a) return wrong();
      WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, ahn::ID_NUM, a->id_num));
      return T(t).PutUnsigned(rec, F(t, ahn::AHNEN), a->ahnen);
    }
    case TableId::kMarriages: {
      const Marriage* m = std::get_if<Marriage>(&c.record);
      if (!m) return wrong();
      WRENLOW_RETURN_IF_ERROR(EncodeMarriage(*m, rec));
      return PlanMemoField(t, plan, r, existing, mar::M_NOTES, m->m_notes, rec);
    }
    case TableId::kCensus: {
      const CensusReturn* cr = std::get_if<CensusReturn>(&c.record);
      if (!cr) return wrong();
      return EncodeCensus(*cr, rec);
    }
    case TableId::kFamGroups: {
      const FamilyMember* fm = std::get_if<FamilyMember>(&c.record);
      if (!fm) return wrong();
      WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, fgr::FAM_NUM, fm->fam_num));
      return EncodeNumber(t, rec, fgr::ID_NUM, fm->id_num);
    }
    case TableId::kNotes: {
      const Notes* n = std::get_if<Notes>(&c.record);
      if (!n) return wrong();
      WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, nts::FAM_NUM, n->fam_num));
      WRENLOW_RETURN_IF_ERROR(PlanMemoField(t, plan, r, existing, nts::HISTNOTES, n->histnotes, rec));
      return PlanMemoField(t, plan, r, existing, nts::MISCNOTES, n->miscnotes, rec);
    }
    case TableId::kUserPrefs: {
      const Prefs* p = std::get_if<Prefs>(&c.record);
      if (!p) return wrong();
      return EncodePrefs(*p, rec);
    }
  }
  return wrong();
}

Status Database::Impl::PlanChanges(const ChangeSet& set, Plans* plans, std::vector<RecNo>* appended) const {
  for (TableId t : kAllTables) {
    TablePlan& p = (*plans)[Slot(t)];
    p.count = T(t).record_count();
    p.next_free = T(t).next_memo_block();
  }
  for (const ChangeSet::Change& c : set.changes()) {
    const TableId t = c.table;
    if (Slot(t) < 1 || Slot(t) > 7) return Status::InvalidArgument("a change names no table");
    TablePlan& plan = (*plans)[Slot(t)];
    const Table& tab = T(t);
    // The record as the changes before this one left it.
    auto image = [&](RecNo r) {
      auto it = plan.records.find(r);
      return it != plan.records.end() ? it->second : std::string(tab.Record(r));
    };
    RecNo r = c.recno;
    ChangeSet::Kind kind = c.kind;
    if (t == TableId::kUserPrefs && kind == ChangeSet::Kind::kUpdate && r == 0) {
      for (RecNo q = 1; q <= plan.count && r == 0; ++q) {
        if (image(q)[0] != '*') r = q;
      }
      if (r == 0) kind = ChangeSet::Kind::kAppend;
    }
    std::string rec;
    if (kind == ChangeSet::Kind::kAppend) {
      if (plan.count == std::numeric_limits<uint32_t>::max())
        return Status::InvalidArgument(tab.file_name() + ": the table is full");
      r = plan.count + 1;
      rec = tab.BlankRecord();
      WRENLOW_RETURN_IF_ERROR(PlanRecord(c, &plan, r, false, &rec));
      plan.count = r;
      if (appended) appended->push_back(r);
    } else {
      if (r < 1 || r > plan.count)
        return Status::InvalidArgument(tab.file_name() + ": there is no record " + std::to_string(r));
      rec = image(r);
      if (kind == ChangeSet::Kind::kSetDeleted) {
        rec[0] = c.deleted ? '*' : ' ';
      } else {
        if (rec[0] == '*') {
          return Status::NotFound(tab.file_name() + ": record " + std::to_string(r) +
                                  " has been deleted; it cannot be changed");
        }
        WRENLOW_RETURN_IF_ERROR(PlanRecord(c, &plan, r, true, &rec));
      }
    }
    plan.records[r] = std::move(rec);
  }
  return Status::OK();
}

Status Database::Impl::ReloadAfterFailure(const Status& failure, bool journaled) {
  for (uint64_t& c : changes) ++c;  // the tables are read again
  std::unique_ptr<Table> kept[8];
  std::vector<int> kept_maps[8];
  for (TableId t : kAllTables) {
    kept[Slot(t)] = std::move(tables[Slot(t)]);
    kept_maps[Slot(t)] = maps[Slot(t)];
  }
  OpenReport rep;
  Status load = LoadTables(&rep);
  if (!load.ok()) {
    // The tables stay readable as they were in memory; writes are refused until the tree is opened again.
    broken = true;
    for (TableId t : kAllTables) {
      tables[Slot(t)] = std::move(kept[Slot(t)]);
      maps[Slot(t)] = std::move(kept_maps[Slot(t)]);
      BuildOrdersOf(t);
    }
    return failure;
  }
  if (bulk) {
    for (auto& t : tables) t->set_sync(false);
  }
  // With a journal the reload has finished the set: it is whole and durable.
  return journaled ? Status::OK() : failure;
}

Status Database::Impl::WriteImages(Table::Images images[8], Table::Pieces pieces[8], const bool touched[8]) {
  const std::filesystem::path journal_path = folder / std::string(journal::kFileName);
  size_t piece_count = 0;
  const durable::Piece* only = nullptr;
  for (TableId t : kAllTables) {
    if (!touched[Slot(t)]) continue;
    for (const auto* list : {&pieces[Slot(t)].dbf, &pieces[Slot(t)].fpt}) {
      piece_count += list->size();
      if (!list->empty()) only = &list->front();
    }
  }
  // Rule 9: one write inside one sector (a deleted mark, a short record) cannot be torn and needs no journal.
  const bool journaled = !bulk && !(piece_count == 1 && durable::InOneSector(only->offset, only->bytes.size()));
  if (!bulk && !journaled && journal_emptying_unsynced) {
    WRENLOW_RETURN_IF_ERROR(journal_file->Sync());  // rule 12
    journal_emptying_unsynced = false;
  }
  if (journaled) {
    std::vector<journal::FileWrites> files;
    for (TableId t : kAllTables) {
      if (!touched[Slot(t)]) continue;
      const Table& tab = T(t);
      if (!pieces[Slot(t)].fpt.empty()) files.push_back({tab.paths().fpt.filename().string(), pieces[Slot(t)].fpt});
      if (!pieces[Slot(t)].dbf.empty()) files.push_back({tab.paths().dbf.filename().string(), pieces[Slot(t)].dbf});
    }
    if (!journal_file) {
      const bool exists = fs->Exists(journal_path);
      WRENLOW_RETURN_IF_ERROR(fs->Open(
          journal_path, exists ? FileSystem::OpenMode::kReadWrite : FileSystem::OpenMode::kCreateTruncate,
          &journal_file));
      journal_name_durable = false;
    }
    Status js = durable::WriteJournal(fs, journal_file.get(), folder, !journal_name_durable, journal::Encode(files));
    if (!js.ok()) {
      // Rule 10: the set did not happen; its journal must not survive to be replayed over later writes.
      if (!durable::EmptyJournal(journal_file.get(), /*sync=*/true).ok()) broken = true;
      journal_emptying_unsynced = false;
      return js;
    }
    journal_name_durable = true;
    journal_emptying_unsynced = false;
  }
  Status st;
  for (TableId t : kAllTables) {
    if (!touched[Slot(t)]) continue;
    Table& tab = T(t);
    const RecNo old_count = tab.record_count();
    std::vector<Entries> old;
    for (const auto& [r, rec] : images[Slot(t)].records) {
      old.push_back(r <= old_count ? EntriesOf(t, r) : Entries());
    }
    st = tab.WritePieces(images[Slot(t)], pieces[Slot(t)]);
    if (!st.ok()) break;
    size_t i = 0;
    for (const auto& [r, rec] : images[Slot(t)].records) Reindex(t, old[i++], EntriesOf(t, r));
  }
  if (st.ok() && !bulk) {
    std::vector<File*> files;
    for (TableId t : kAllTables) {
      if (touched[Slot(t)]) T(t).FilesOf(pieces[Slot(t)], &files);
    }
    st = durable::SyncFiles(files);
  }
  if (!st.ok()) {
    // After the journal is durable the set has happened: reading the tables again replays it.
    return ReloadAfterFailure(st, /*journaled=*/journaled);
  } else if (journaled) {
    if (durable::EmptyJournal(journal_file.get(), /*sync=*/false).ok()) {
      journal_emptying_unsynced = true;
    } else {
      broken = true;  // the set is in the tables, but its journal must not outlive later writes
    }
  }
  return Status::OK();
}

RecNo Database::NextRecNo(TableId t) const { return impl_->T(t).record_count() + 1; }

Status Database::Apply(const ChangeSet& set, std::vector<RecNo>* appended) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable(/*for_set=*/true));
  std::vector<RecNo> app;
  Impl::Plans plans;
  WRENLOW_RETURN_IF_ERROR(im.PlanChanges(set, &plans, &app));
  Table::Images images[8];
  Table::Pieces pieces[8];
  bool touched[8] = {};
  bool any = false;
  for (TableId t : kAllTables) {
    Impl::TablePlan& p = plans[Slot(t)];
    if (p.records.empty() && p.memos.empty()) continue;
    Table::Images& img = images[Slot(t)];
    img.count = p.count;
    img.next_free = p.next_free;
    img.memos = std::move(p.memos);
    for (auto& [r, rec] : p.records) img.records.emplace_back(r, std::move(rec));
    pieces[Slot(t)] = im.T(t).PiecesOf(img);
    touched[Slot(t)] = any = true;
  }
  if (!any) {
    if (appended) *appended = std::move(app);
    return Status::OK();
  }
  WRENLOW_RETURN_IF_ERROR(im.WriteImages(images, pieces, touched));
  if (appended) *appended = std::move(app);
  return Status::OK();
}

}  // namespace wrenlow
