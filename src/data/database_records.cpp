// The record encodings: each table's record read into its value, and a value encoded into a record.
#include <bit>
#include <cstring>

#include "data/database_impl.h"
#include "data/format/field_integer.h"

namespace wrenlow {

// A string with room for n bytes is overwritten in its own buffer, so a value refilled row after
// row needs no new allocation. Otherwise a new string of n bytes takes its place, and the old
// contents are not copied on the way.
void ReplaceBytes(std::string* s, const char* p, size_t n) {
  if (s->capacity() >= n) {
    s->assign(p, n);
  } else {
    *s = std::string(p, n);
  }
}

namespace {

// The fields of one record, found where the table's spots say they lie: each read is a copy or a parse of
// the field's bytes, with no lookup of the field.
class RecordFields {
 public:
  // Only pointers and a reference are kept. The table, the vector of spots and the record's bytes
  // must all outlive this object, so the caller must not pass a temporary vector.
  RecordFields(const Table& tab, const std::vector<FieldSpot>& spots, RecNo r)
      : tab_(tab), spots_(spots.data()), r_(r), rec_(tab.Record(r).data()) {}

  // The bytes come out at the field's full width, padding included: a name of 4 letters in a field
  // of 28 bytes arrives with its 24 trailing blanks.
  template <class Out>
  void Text(int field, Out* out) const {
    const FieldSpot& f = spots_[field];
    SetBytes(out, rec_ + f.offset, f.length);
  }
  // As Database::Impl::Int: N fields by ParseWhole, any other type as Table::Integer reads it.
  int64_t Whole(int field) const {
    // Two numberings meet here. The parameter is the schema's number of the field and picks the
    // spot; f.index is the column's place in the opened table, which differs where another tool
    // wrote the columns in another order.
    const FieldSpot& f = spots_[field];
    const char* p = rec_ + f.offset;
    if (f.type != 'N') return FieldInteger(tab_.fields()[static_cast<size_t>(f.index)], {p, f.length});
    uint64_t ten;
    // This is the short way for a field of exactly ten bytes. When ParseTenDigits declines, the
    // general parse below reads the same bytes. Ten digits are at most 9999999999, so the cast to
    // a signed value loses nothing.
    if (f.length == 10 && ParseTenDigits(p, &ten)) return static_cast<int64_t>(ten);
    // The leading blanks of a number narrower than its field, skipped at once (ParseWhole skips them too).
    const size_t skip = LeadingBlanks(p, f.length);
    // For a field of 12 bytes holding "        3.00", skip is 8 and ParseWhole sees "3.00". With
    // ten blanks before the digits skip is still 8, and ParseWhole passes over the other two
    // itself.
    return ParseWhole(std::string_view(p + skip, f.length - skip));
  }
  // A byte other than these four, a blank included, reads as false.
  bool Logical(int field) const {
    const char c = rec_[spots_[field].offset];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
  }
  // Decoding has no Status to return, so a memo that cannot be read comes out as empty text. The
  // clear also drops what a reused string held from the record before.
  void Memo(int field, std::string* out) const {
    if (!tab_.Memo(r_, spots_[field].index, out).ok()) out->clear();
  }

 private:
  // How many of the first (up to 8) bytes at p are blanks, with one comparison of 8 bytes where n >= 8.
  static size_t LeadingBlanks(const char* p, size_t n) {
    // The word trick counts from the lowest byte, which is the first byte in memory only on a
    // little-endian machine. Other machines take the loop below.
    if constexpr (std::endian::native == std::endian::little) {
      if (n >= 8) {
        uint64_t word;
        // The copy makes the load legal at an address that is not a multiple of 8, as fields lie
        // anywhere in a record.
        std::memcpy(&word, p, 8);
        word ^= 0x2020202020202020u;  // a blank becomes a zero byte
        // For "   12345" the three lowest bytes become zero and '1' (0x31) becomes 0x11. That
        // gives 24 zero bits, and 24 / 8 = 3 blanks. For '4' the byte is 0x14 and the count 26,
        // which the division still brings to 3.
        return word == 0 ? 8 : static_cast<size_t>(std::countr_zero(word)) / 8;
      }
    }
    // A field shorter than 8 bytes must not be loaded as a word, since that would read past its
    // end. The limit of 8 keeps the answer the same as the word's.
    size_t i = 0;
    while (i < n && i < 8 && p[i] == ' ') ++i;
    return i;
  }

  const Table& tab_;
  const FieldSpot* spots_;
  RecNo r_;
  const char* rec_;
};

}  // namespace

// The spots come in the order of the table's map, so that a schema field number indexes them
// directly. Copying offset, length and type here saves the decoders a lookup of the field for each
// record.
std::vector<FieldSpot> Database::Impl::SpotsOf(TableId t) const {
  std::vector<FieldSpot> sp;
  const Table& tab = T(t);
  for (int index : maps[Slot(t)]) {
    const DbfField& d = tab.fields()[static_cast<size_t>(index)];
    sp.push_back({static_cast<uint32_t>(d.offset), static_cast<uint32_t>(d.length), d.type, index});
  }
  return sp;
}

Person Database::Impl::ReadPerson(RecNo r) const {
  Person p;
  ReadPersonInto(r, &p);
  return p;
}

// The record is asked for before its memo, because the place of the memo is written in the record.
void Database::Impl::ReadPersonInto(RecNo r, Person* out) const {
  const TableId t = TableId::kIndividuals;
  Prefetch(t, r);
  PrefetchMemo(t, r, ind::IND_NOTES);
  DecodePerson(r, out);
}

// Fills *out without blanking it first, so that its strings can keep their buffers. A member added
// to Person must therefore be set here too, or a reused Person would show the value of the one
// read before.
void Database::Impl::DecodePerson(RecNo r, Person* out) const {
  const TableId t = TableId::kIndividuals;
  const std::vector<FieldSpot>& bound = spots[Slot(t)];
  // Used when no spots have been stored for the table yet. It is declared at this level because
  // the RecordFields below points into it for the rest of the function.
  std::vector<FieldSpot> unbound;
  if (bound.empty()) unbound = SpotsOf(t);
  // Both arms are lvalues, so the choice yields a reference to one of the vectors and not a
  // temporary copy, which would leave the reader with a dangling pointer.
  const RecordFields in(T(t), bound.empty() ? unbound : bound, r);
  Person& p = *out;
  p.recno = r;
  p.id_num = in.Whole(ind::ID_NUM);
  in.Text(ind::TITLE, &p.title);
  in.Text(ind::F_NAME, &p.f_name);
  in.Text(ind::L_NAME, &p.l_name);
  in.Text(ind::SJN, &p.sjn);
  in.Text(ind::FULLTITLE, &p.fulltitle);
  in.Text(ind::SEX, &p.sex);
  in.Text(ind::DOB, &p.dob);
  in.Text(ind::B_WHERE, &p.b_where);
  in.Text(ind::DOD, &p.dod);
  in.Text(ind::D_WHERE, &p.d_where);
  in.Text(ind::BURIED, &p.buried);
  p.f_num = in.Whole(ind::F_NUM);
  p.m_num = in.Whole(ind::M_NUM);
  p.ord = in.Whole(ind::ORD);
  p.a_flag = in.Logical(ind::A_FLAG);
  p.priv_lvl = in.Whole(ind::PRIV_LVL);
  p.dnamatch = in.Logical(ind::DNAMATCH);
  p.notable = in.Logical(ind::NOTABLE);
  p.veteran = in.Logical(ind::VETERAN);
  in.Text(ind::VERIFSTAT, &p.verifstat);
  in.Memo(ind::IND_NOTES, &p.ind_notes);
}

// Asks for at most the first kReadWindow records; an empty run asks for nothing. ReadRowsInto
// counts on this call having been made.
void Database::Impl::AskForRecords(TableId t, ListIndex::Run run) const {
  const size_t ahead = std::min(run.size(), kReadWindow);
  for (size_t i = 0; i < ahead; ++i) Prefetch(t, run[i]);
}

// The array at rows must already hold run.size() elements. Row i gets the record run[i], so the
// order of the run is kept.
template <class Row, class Read>
void Database::Impl::ReadRowsInto(TableId t, ListIndex::Run run, int memo_field, Read read, Row* rows) const {
  // The first records were asked for (AskForRecords) before the caller made room for the rows, so that
  // their misses overlap it; then the heads of their memos, whose places are in the records. A list longer
  // than the window keeps asking for the record a window ahead of the one it reads.
  constexpr size_t kWindow = kReadWindow;
  const size_t n = run.size();
  const size_t ahead = std::min(n, kWindow);
  for (size_t i = 0; i < ahead; ++i) PrefetchMemo(t, run[i], memo_field);
  for (size_t i = 0; i < n; ++i) {
    // Written as a sum because n - kWindow would wrap round to a huge number for a list shorter
    // than the window.
    if (i + kWindow < n) {
      Prefetch(t, run[i + kWindow]);
      // The memo is asked for half a window after its record was, to give the record time to
      // arrive. The index is in range because i + kWindow is.
      PrefetchMemo(t, run[i + kWindow / 2], memo_field);
    }
    read(run[i], &rows[i]);
  }
}

// The order matters: the records are asked for first, and the allocation and blank construction of
// the rows then fill the time of waiting. An empty run gives an empty vector.
template <class Row, class Read>
std::vector<Row> Database::Impl::ReadRows(TableId t, ListIndex::Run run, int memo_field, Read read) const {
  AskForRecords(t, run);
  std::vector<Row> out(run.size());
  ReadRowsInto(t, run, memo_field, read, out.data());
  return out;
}

std::vector<Person> Database::Impl::ReadPersons(ListIndex::Run run) const {
  return ReadRows<Person>(TableId::kIndividuals, run, ind::IND_NOTES,
                          [this](RecNo r, Person* p) { DecodePerson(r, p); });
}

void Database::Impl::ReadPersonsInto(ListIndex::Run run, PersonList* out) const {
  AskForRecords(TableId::kIndividuals, run);
  // The slots only grow here. After a list of 8 a list of 5 leaves 8 slots and a size_ of 5; the
  // last three keep old persons and their buffers, so size_ alone says how many are valid.
  if (out->slots_.size() < run.size()) out->slots_.resize(run.size());
  out->size_ = run.size();
  ReadRowsInto<Person>(
      TableId::kIndividuals, run, ind::IND_NOTES, [this](RecNo r, Person* p) { DecodePerson(r, p); },
      out->slots_.data());
}

std::vector<Marriage> Database::Impl::ReadMarriages(ListIndex::Run run) const {
  return ReadRows<Marriage>(TableId::kMarriages, run, mar::M_NOTES,
                            [this](RecNo r, Marriage* m) { DecodeMarriage(r, m); });
}

AhnenRow Database::Impl::ReadAhnen(RecNo r) const {
  AhnenRow a;
  a.recno = r;
  a.id_num = Int(TableId::kAhnentafel, r, ahn::ID_NUM);
  // Read as unsigned, unlike the identifier above, to match the unsigned write in EncodeAhnen.
  a.ahnen = T(TableId::kAhnentafel).Unsigned(r, F(TableId::kAhnentafel, ahn::AHNEN));
  return a;
}

Marriage Database::Impl::ReadMarriage(RecNo r) const {
  PrefetchMemo(TableId::kMarriages, r, mar::M_NOTES);
  Marriage m;
  DecodeMarriage(r, &m);
  return m;
}

// Works as DecodePerson does, with the same fallback for a table without stored spots and the same
// duty to set each member of a reused Marriage.
void Database::Impl::DecodeMarriage(RecNo r, Marriage* out) const {
  const TableId t = TableId::kMarriages;
  const std::vector<FieldSpot>& bound = spots[Slot(t)];
  std::vector<FieldSpot> unbound;
  if (bound.empty()) unbound = SpotsOf(t);
  const RecordFields in(T(t), bound.empty() ? unbound : bound, r);
  Marriage& m = *out;
  m.recno = r;
  m.g_num = in.Whole(mar::G_NUM);
  m.b_num = in.Whole(mar::B_NUM);
  m.m_order = in.Whole(mar::M_ORDER);
  in.Text(mar::DOM, &m.dom);
  in.Text(mar::M_WHERE, &m.m_where);
  in.Memo(mar::M_NOTES, &m.m_notes);
}

CensusReturn Database::Impl::ReadCensus(RecNo r) const {
  const TableId t = TableId::kCensus;
  CensusReturn c;
  c.recno = r;
  c.fam_num = Int(t, r, cen::FAM_NUM);
  c.c_year = Text(t, r, cen::C_YEAR);
  c.c_date = Text(t, r, cen::C_DATE);
  c.county = Text(t, r, cen::COUNTY);
  // Relies on the fourteen INFO constants being consecutive from INFO1; EncodeCensus counts on the
  // same.
  for (int i = 0; i < 14; ++i) c.info[i] = Text(t, r, cen::INFO1 + i);
  return c;
}

Notes Database::Impl::ReadNotes(RecNo r) const {
  const TableId t = TableId::kNotes;
  Notes n;
  n.recno = r;
  n.fam_num = Int(t, r, nts::FAM_NUM);
  n.histnotes = MemoText(t, r, nts::HISTNOTES);
  n.miscnotes = MemoText(t, r, nts::MISCNOTES);
  return n;
}

Prefs Database::Impl::ReadPrefs(RecNo r) const {
  const TableId t = TableId::kUserPrefs;
  Prefs p;
  p.recno = r;
  // The order of these pointers must follow the constants from FORMCOLOR on: i = 0 reads FORMCOLOR
  // into formcolor, and i = 3 reads the third constant after it into textcolor.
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

// Takes the record number being replaced in old, or 0 for a new record, and puts the number of the
// text's block into rec. It stands apart from the Encode methods because it writes to the memo
// file at once.
Status Database::Impl::PutMemo(TableId t, std::string* rec, RecNo old, int field, const std::string& text) {
  Table& tab = T(t);
  int f = F(t, field);
  if (old != 0) {
    std::string current;
    // Unchanged text returns with rec untouched, so rec must already carry the block number of the
    // old record. If the old memo cannot be read, the text is written anew.
    if (tab.Memo(old, f, &current).ok() && current == text) return Status::OK();
  }
  // Rule 12: the block and the next-free field are written in place, outside a journal: no journal on disk
  // may write the memo file (each writes its next-free field), or its replay would hide the block.
  if (!bulk && !text.empty() && JournalsName(tab.paths().fpt.filename().string()))
    WRENLOW_RETURN_IF_ERROR(SettleJournals());
  uint64_t block = 0;
  // The block is written before rec names it, so a failure here leaves rec as it was.
  WRENLOW_RETURN_IF_ERROR(tab.AddMemo(text, &block));
  tab.PutMemoBlock(rec, f, block);
  return Status::OK();
}

// A value too wide for its field comes back as an error Status, which the callers pass on at once.
Status Database::Impl::EncodeNumber(TableId t, std::string* rec, int field, int64_t v) const {
  return T(t).PutInteger(rec, F(t, field), v);
}

Status Database::Impl::EncodeText(TableId t, std::string* rec, int field, std::string_view v) const {
  return PutText(T(t), rec, F(t, field), v);
}

// Stops at the first value that does not fit, leaving rec partly filled, so a caller must drop rec
// on an error. The notes are not encoded here but go through PutMemo.
Status Database::Impl::EncodePerson(const Person& p, std::string* rec) const {
  const TableId t = TableId::kIndividuals;
  WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, ind::ID_NUM, p.id_num));
  for (const auto& [f, v] : PersonTexts(p)) WRENLOW_RETURN_IF_ERROR(EncodeText(t, rec, f, v));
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

Status Database::Impl::EncodeMarriage(const Marriage& m, std::string* rec) const {
  const TableId t = TableId::kMarriages;
  WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, mar::G_NUM, m.g_num));
  WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, mar::B_NUM, m.b_num));
  WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, mar::M_ORDER, m.m_order));
  WRENLOW_RETURN_IF_ERROR(EncodeText(t, rec, mar::DOM, m.dom));
  return EncodeText(t, rec, mar::M_WHERE, m.m_where);
}

Status Database::Impl::EncodeAhnen(int64_t id, uint64_t ahnen, std::string* rec) const {
  const TableId t = TableId::kAhnentafel;
  WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, ahn::ID_NUM, id));
  return T(t).PutUnsigned(rec, F(t, ahn::AHNEN), ahnen);
}

Status Database::Impl::EncodeFamilyMember(int64_t fam, int64_t id, std::string* rec) const {
  const TableId t = TableId::kFamGroups;
  WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, fgr::FAM_NUM, fam));
  return EncodeNumber(t, rec, fgr::ID_NUM, id);
}

// Only the family number is put in; both texts of Notes are memos and are left to PutMemo.
Status Database::Impl::EncodeNotes(const Notes& n, std::string* rec) const {
  return EncodeNumber(TableId::kNotes, rec, nts::FAM_NUM, n.fam_num);
}

Status Database::Impl::EncodeCensus(const CensusReturn& c, std::string* rec) const {
  const TableId t = TableId::kCensus;
  WRENLOW_RETURN_IF_ERROR(EncodeNumber(t, rec, cen::FAM_NUM, c.fam_num));
  WRENLOW_RETURN_IF_ERROR(EncodeText(t, rec, cen::C_YEAR, c.c_year));
  WRENLOW_RETURN_IF_ERROR(EncodeText(t, rec, cen::C_DATE, c.c_date));
  WRENLOW_RETURN_IF_ERROR(EncodeText(t, rec, cen::COUNTY, c.county));
  for (int i = 0; i < 14; ++i) WRENLOW_RETURN_IF_ERROR(EncodeText(t, rec, cen::INFO1 + i, c.info[i]));
  return Status::OK();
}

Status Database::Impl::EncodePrefs(const Prefs& p, std::string* rec) const {
  const TableId t = TableId::kUserPrefs;
  // Each number is paired with its field by name, so the order here is free. A preference that
  // ReadPrefs reads but these tables omit would not be put into the record.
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
  // Pointers spare a copy of each string; they point into p, which outlives the loop.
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

}  // namespace wrenlow
