/*
 * Answers lookups on seven tables from orders held in memory and applies changes to those tables
 * on disk. A lookup turns a key into record numbers through an order in the shared impl_ and
 * decodes just those records; record number 0 stands for "nothing found" throughout. Single-record
 * writes check that writing is allowed, encode a full record, store its memo texts and then append
 * or rewrite it. Change sets go through Apply: PlanChanges works out the final bytes without
 * touching a table, then WriteImages journals them where needed, writes them and moves the order
 * entries. The journal slots and the unsynced flags are shared by these later steps, and a slot
 * may be reused or emptied only once the files its set wrote are synced.
 */
#include "data/database.h"

#include "data/database_impl.h"

namespace wrenlow {

// ---- persons ----
Person Database::PersonById(int64_t id) const {
  // Record numbers start at 1, so 0 is free to mean that no record was found and works directly as
  // the condition.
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
  // The order is ascending, so its last entry carries the highest key. The key is held in a form
  // that sorts as unsigned, and OrderKeyToSigned turns it back into the identifier.
  const OrderEntry* e = impl_->ind_id.Last();
  return e ? OrderKeyToSigned(e->k1) : 0;
}
size_t Database::PersonCount() const { return impl_->ind_id.size(); }

std::vector<Person> Database::ChildrenOfFather(int64_t father_id) const {
  // 0 is what failed lookups such as PersonWithNumber return, so a caller that passes one on gets
  // an empty list instead of whatever records are keyed 0.
  if (father_id == 0) return {};
  // RunOf may place record numbers in spill and return a run that points into it, so spill has to
  // outlive the reading of the run.
  std::vector<RecNo> spill;
  return impl_->ReadPersons(Impl::RunOf(impl_->father_lists, impl_->ind_father, father_id, &spill));
}
std::vector<Person> Database::ChildrenOfMother(int64_t mother_id) const {
  if (mother_id == 0) return {};
  std::vector<RecNo> spill;
  return impl_->ReadPersons(Impl::RunOf(impl_->mother_lists, impl_->ind_mother, mother_id, &spill));
}
std::vector<Person> Database::ChildrenOf(const Person& p) const {
  return p.is_male() ? ChildrenOfFather(p.id_num) : ChildrenOfMother(p.id_num);
}
void Database::ChildrenInto(const Person& p, PersonList* out) const {
  if (p.id_num == 0) {
    // Setting the size alone empties the list; the Person slots and the storage of their texts
    // stay for the next call.
    out->size_ = 0;
    return;
  }
  const bool man = p.is_male();
  std::vector<RecNo> spill;
  // The list index and the order handed to RunOf must belong to the same parent side, so both are
  // picked by the same flag.
  impl_->ReadPersonsInto(Impl::RunOf(man ? impl_->father_lists : impl_->mother_lists,
                                     man ? impl_->ind_father : impl_->ind_mother, p.id_num, &spill),
                         out);
}
void Database::PersonRecords(const int64_t* ids, size_t n, RecNo* out) const {
  for (size_t i = 0; i < n; ++i) {
    out[i] = impl_->PersonRecNo(ids[i]);
    // The cache hint goes out while the remaining identifiers are still being looked up. Record 0
    // is no record and gets none.
    if (out[i]) impl_->Prefetch(TableId::kIndividuals, out[i]);
  }
}
std::vector<RecNo> Database::ChildRecordsOfFather(int64_t father_id) const {
  if (father_id == 0) return {};
  std::vector<RecNo> spill;
  ListIndex::Run run = Impl::RunOf(impl_->father_lists, impl_->ind_father, father_id, &spill);
  // The run is a view of spill or of the index itself, so the numbers are copied out before spill
  // goes out of scope and before a later write can change the index.
  return std::vector<RecNo>(run.begin(), run.end());
}
std::vector<RecNo> Database::ChildRecordsOfMother(int64_t mother_id) const {
  if (mother_id == 0) return {};
  std::vector<RecNo> spill;
  ListIndex::Run run = Impl::RunOf(impl_->mother_lists, impl_->ind_mother, mother_id, &spill);
  return std::vector<RecNo>(run.begin(), run.end());
}
std::vector<RecNo> Database::ChildRecordsOf(const Person& p) const {
  return p.is_male() ? ChildRecordsOfFather(p.id_num) : ChildRecordsOfMother(p.id_num);
}

// ---- Ahnentafel numbers ----
std::vector<AhnenRow> Database::NumbersOf(int64_t id) const {
  std::vector<AhnenRow> out;
  if (id == 0) return out;
  impl_->ahn_id.ForEach(S(id), [&](const OrderEntry& e) {
    out.push_back(impl_->ReadAhnen(e.recno));
    // Returning true asks ForEach to carry on, so all entries with this key are collected and not
    // just the first.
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
  // Ahnentafel numbers are unsigned and serve as order keys as they are, while signed identifiers
  // are first converted with S.
  const OrderEntry* e = n == 0 ? nullptr : impl_->ahn_num.First(n);
  return e ? impl_->ReadAhnen(e->recno) : AhnenRow();
}
int64_t Database::PersonWithNumber(uint64_t n) const { return RowWithNumber(n).id_num; }

// ---- marriages ----
std::vector<Marriage> Database::MarriagesAsGroom(int64_t g_num) const {
  if (g_num == 0) return {};
  std::vector<RecNo> spill;
  return impl_->ReadMarriages(Impl::RunOf(impl_->groom_lists, impl_->mar_groom, g_num, &spill));
}
std::vector<Marriage> Database::MarriagesAsBride(int64_t b_num) const {
  if (b_num == 0) return {};
  std::vector<RecNo> spill;
  return impl_->ReadMarriages(Impl::RunOf(impl_->bride_lists, impl_->mar_bride, b_num, &spill));
}
std::vector<Marriage> Database::MarriagesOf(const Person& p) const {
  return p.is_male() ? MarriagesAsGroom(p.id_num) : MarriagesAsBride(p.id_num);
}
std::vector<RecNo> Database::MarriageRecordsAsGroom(int64_t g_num) const {
  if (g_num == 0) return {};
  std::vector<RecNo> spill;
  ListIndex::Run run = Impl::RunOf(impl_->groom_lists, impl_->mar_groom, g_num, &spill);
  return std::vector<RecNo>(run.begin(), run.end());
}
std::vector<RecNo> Database::MarriageRecordsAsBride(int64_t b_num) const {
  if (b_num == 0) return {};
  std::vector<RecNo> spill;
  ListIndex::Run run = Impl::RunOf(impl_->bride_lists, impl_->mar_bride, b_num, &spill);
  return std::vector<RecNo>(run.begin(), run.end());
}
std::vector<RecNo> Database::MarriageRecordsOf(const Person& p) const {
  return p.is_male() ? MarriageRecordsAsGroom(p.id_num) : MarriageRecordsAsBride(p.id_num);
}
// The choice rests on p's sex alone; whether p takes part in m is not checked, so the caller must
// pass a marriage of p.
int64_t Database::PartnerIn(const Marriage& m, const Person& p) { return p.is_male() ? m.b_num : m.g_num; }
Marriage Database::MarriageAt(RecNo r) const {
  // Live comes first because r is the caller's number and may lie outside the table or name a
  // deleted record; both give the blank row.
  return impl_->Live(TableId::kMarriages, r) ? impl_->ReadMarriage(r) : Marriage::Blank();
}

// ---- family groups, census, notes, preferences ----
int64_t Database::FamilyOf(int64_t id) const {
  if (id == 0) return 0;
  const OrderEntry* e = impl_->fam_id.First(S(id));
  // Takes the one field from the stored record without decoding the rest of the row.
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
  // This table is read directly, without an order: the first record that is not marked deleted
  // wins. The default Prefs returned when there is none has recno 0, which UpdatePrefs relies on
  // to decide that a row must be appended.
  const Table& t = impl_->T(TableId::kUserPrefs);
  for (RecNo r = 1; r <= t.record_count(); ++r) {
    if (!t.IsDeleted(r)) return impl_->ReadPrefs(r);
  }
  return Prefs();
}

// ---- writes ----
Status Database::AppendPerson(const Person& p, RecNo* recno) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable(Impl::JournalSync::kOnDemand));
  const TableId t = TableId::kIndividuals;
  std::string rec = im.T(t).BlankRecord();
  WRENLOW_RETURN_IF_ERROR(im.EncodePerson(p, &rec));
  // The memo is stored before the record because the record holds the memo's block number. Passing
  // 0 as the record number says there is no earlier memo to compare with.
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, 0, ind::IND_NOTES, p.ind_notes));
  return im.AppendRecord(t, rec, recno);
}

Status Database::UpdatePerson(const Person& p) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable(Impl::JournalSync::kOnDemand));
  const TableId t = TableId::kIndividuals;
  WRENLOW_RETURN_IF_ERROR(im.CheckRecord(t, p.recno));
  // Encoding starts from a copy of the stored bytes, so whatever EncodePerson does not set is
  // carried over, including the memo's block number when the text has not changed. CheckRecord has
  // to come first, since it refuses a number that cannot be read or changed.
  std::string rec(im.T(t).Record(p.recno));
  WRENLOW_RETURN_IF_ERROR(im.EncodePerson(p, &rec));
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, p.recno, ind::IND_NOTES, p.ind_notes));
  return im.RewriteRecord(t, p.recno, rec);
}

Status Database::AppendNumber(int64_t id, uint64_t ahnen, RecNo* recno) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable(Impl::JournalSync::kOnDemand));
  const TableId t = TableId::kAhnentafel;
  std::string rec = im.T(t).BlankRecord();
  WRENLOW_RETURN_IF_ERROR(im.EncodeAhnen(id, ahnen, &rec));
  return im.AppendRecord(t, rec, recno);
}

Status Database::AppendMarriage(const Marriage& m, RecNo* recno) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable(Impl::JournalSync::kOnDemand));
  const TableId t = TableId::kMarriages;
  std::string rec = im.T(t).BlankRecord();
  WRENLOW_RETURN_IF_ERROR(im.EncodeMarriage(m, &rec));
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, 0, mar::M_NOTES, m.m_notes));
  return im.AppendRecord(t, rec, recno);
}

Status Database::UpdateMarriage(const Marriage& m) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable(Impl::JournalSync::kOnDemand));
  const TableId t = TableId::kMarriages;
  WRENLOW_RETURN_IF_ERROR(im.CheckRecord(t, m.recno));
  std::string rec(im.T(t).Record(m.recno));
  WRENLOW_RETURN_IF_ERROR(im.EncodeMarriage(m, &rec));
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, m.recno, mar::M_NOTES, m.m_notes));
  return im.RewriteRecord(t, m.recno, rec);
}

Status Database::AppendFamilyMember(int64_t fam, int64_t id, RecNo* recno) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable(Impl::JournalSync::kOnDemand));
  const TableId t = TableId::kFamGroups;
  std::string rec = im.T(t).BlankRecord();
  WRENLOW_RETURN_IF_ERROR(im.EncodeFamilyMember(fam, id, &rec));
  return im.AppendRecord(t, rec, recno);
}

Status Database::AppendCensus(const CensusReturn& c, RecNo* recno) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable(Impl::JournalSync::kOnDemand));
  const TableId t = TableId::kCensus;
  std::string rec = im.T(t).BlankRecord();
  WRENLOW_RETURN_IF_ERROR(im.EncodeCensus(c, &rec));
  return im.AppendRecord(t, rec, recno);
}

Status Database::UpdateCensus(const CensusReturn& c) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable(Impl::JournalSync::kOnDemand));
  const TableId t = TableId::kCensus;
  WRENLOW_RETURN_IF_ERROR(im.CheckRecord(t, c.recno));
  std::string rec(im.T(t).Record(c.recno));
  WRENLOW_RETURN_IF_ERROR(im.EncodeCensus(c, &rec));
  return im.RewriteRecord(t, c.recno, rec);
}

Status Database::AppendNotes(const Notes& n, RecNo* recno) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable(Impl::JournalSync::kOnDemand));
  const TableId t = TableId::kNotes;
  std::string rec = im.T(t).BlankRecord();
  WRENLOW_RETURN_IF_ERROR(im.EncodeNotes(n, &rec));
  // Both memo calls work on the same rec, each putting its block number in its own field, so the
  // record is appended after both have succeeded.
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, 0, nts::HISTNOTES, n.histnotes));
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, 0, nts::MISCNOTES, n.miscnotes));
  return im.AppendRecord(t, rec, recno);
}

Status Database::UpdateNotes(const Notes& n) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable(Impl::JournalSync::kOnDemand));
  const TableId t = TableId::kNotes;
  WRENLOW_RETURN_IF_ERROR(im.CheckRecord(t, n.recno));
  std::string rec(im.T(t).Record(n.recno));
  WRENLOW_RETURN_IF_ERROR(im.EncodeNotes(n, &rec));
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, n.recno, nts::HISTNOTES, n.histnotes));
  WRENLOW_RETURN_IF_ERROR(im.PutMemo(t, &rec, n.recno, nts::MISCNOTES, n.miscnotes));
  return im.RewriteRecord(t, n.recno, rec);
}

Status Database::UpdatePrefs(const Prefs& p) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable(Impl::JournalSync::kOnDemand));
  const TableId t = TableId::kUserPrefs;
  RecNo r = p.recno;
  // A caller without a record number gets the first live row. With row 1 deleted and row 2 live,
  // recno 0 leads to a rewrite of row 2; with both deleted, r stays 0 and a new row 3 is appended.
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
  WRENLOW_RETURN_IF_ERROR(im.Writable(Impl::JournalSync::kOnDemand));
  WRENLOW_RETURN_IF_ERROR(im.CheckRecord(t, r));
  // A mark that already has the wanted value is a success without any write, journal work or
  // change to the orders.
  if (im.T(t).IsDeleted(r) == deleted) return Status::OK();
  // Rule 12: the mark is written in place; a journal on disk that writes its byte would undo it.
  if (im.JournalsWrite(im.T(t).paths().dbf.filename().string(), im.T(t).header().RecordOffset(r), 1))
    WRENLOW_RETURN_IF_ERROR(im.SettleJournals());
  im.BuildStaleOrders();
  const bool editable = im.CdxEditable(t);
  // The entries are taken before and after the mark changes, because a deleted record has no place
  // in the query orders. Reindex uses the difference to drop the entries on deletion and to put
  // them back when the mark is cleared. The orders must be up to date by now, which
  // BuildStaleOrders above sees to.
  Impl::Entries old = im.EntriesOf(t, r);
  WRENLOW_RETURN_IF_ERROR(im.T(t).SetDeleted(r, deleted));
  im.Reindex(t, old, im.EntriesOf(t, r));
  if (editable) im.KeepCdxCurrent(t);  // the .cdx lists deleted records with their keys: none changed
  return Status::OK();
}

Status Database::BeginBulk(bool defer_orders) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  im.bulk = true;
  im.defer_orders = defer_orders;
  for (auto& t : im.tables) {
    if (t) t->set_sync(false);
  }
  return Status::OK();
}

Status Database::EndBulk() {
  Impl& im = *impl_;
  if (!im.bulk) return Status::OK();
  // Records appended while the orders were put off are brought into them here, before the bulk
  // flags are cleared and lookups are expected to see them.
  im.BuildStaleOrders();
  im.bulk = false;
  im.defer_orders = false;
  // The loop goes on after a failure so that syncing is switched back on for all tables and the
  // others still reach the disk; the first error is the one reported.
  Status first;
  for (auto& t : im.tables) {
    if (!t) continue;
    t->set_sync(true);
    Status st = t->Sync();
    if (first.ok() && !st.ok()) first = st;
  }
  // The folder is synced after the files, so that the names of files created during the load are
  // durable along with their contents.
  Status st = im.fs->SyncDir(im.folder);
  if (first.ok() && !st.ok()) first = st;
  return first;
}

void Database::LeaveViews() {
  Impl& im = *impl_;
  if (!im.closed) return;
  for (auto& t : im.tables) {
    if (t) t->LeaveViews();
  }
}

const Table& Database::GetTable(TableId t) const { return impl_->T(t); }

RecNo Database::PersonRecord(int64_t id) const { return impl_->PersonRecNo(id); }

void Database::ForEachOrderEntry(TableId t, size_t which,
                                 const std::function<void(const OrderEntry&)>& f) const {
  std::vector<KeyOrder*> orders = impl_->OrdersOf(t);
  // A number past the table's last order calls f for nothing and reports no error.
  if (which < orders.size()) orders[which]->ForAll(f);
}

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
  // Remembered even when empty, so that a later change of the same record in this set compares
  // with this text and not with the one on disk.
  plan->memo_texts[{r, f}] = text;
  return Status::OK();
}

// Encodes one change into rec according to its table. The change holds one of several record
// types, and get_if gives null when that type does not belong to the table, so a mismatch is
// refused before any byte of rec is touched.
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
      return EncodeAhnen(a->id_num, a->ahnen, rec);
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
      return EncodeFamilyMember(fm->fam_num, fm->id_num, rec);
    }
    case TableId::kNotes: {
      const Notes* n = std::get_if<Notes>(&c.record);
      if (!n) return wrong();
      WRENLOW_RETURN_IF_ERROR(EncodeNotes(*n, rec));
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

// Works through the set in order and keeps just the last image of each record, leaving the tables
// untouched, so that any error can refuse the whole set. In a table of 10 records, an append
// becomes record 11; a later update and deletion mark of record 11 in the same set build on the
// planned bytes, and a single image of record 11 is left to write.
Status Database::Impl::PlanChanges(const ChangeSet& set, Plans* plans, std::vector<RecNo>* appended) const {
  for (TableId t : kAllTables) {
    TablePlan& p = (*plans)[Slot(t)];
    // Counts and free blocks start from the table as it is and then advance in the plan alone, so
    // that several appends in one set get numbers and blocks that follow on from one another.
    p.count = T(t).record_count();
    p.next_free = T(t).next_memo_block();
  }
  for (const ChangeSet::Change& c : set.changes()) {
    const TableId t = c.table;
    // Slot is used as an array index from here on, so a table value outside 1 to 7 must be turned
    // away first.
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
        // The first byte of a record is its deleted mark. Going through image lets marks set
        // earlier in this set count: if the only row was marked by a previous change, no live row
        // is found and the update becomes an append.
        if (image(q)[0] != '*') r = q;
      }
      if (r == 0) kind = ChangeSet::Kind::kAppend;
    }
    std::string rec;
    if (kind == ChangeSet::Kind::kAppend) {
      // Record numbers are 32 bits wide; at 4294967295 records, count + 1 would wrap to 0, which
      // means "no record".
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
        // Changes the mark byte alone; the fields and memo block numbers stay, so clearing the
        // mark later brings the record back as it was.
        rec[0] = c.deleted ? '*' : ' ';
      } else {
        // The test uses the planned image, so order within a set matters: clearing the mark and
        // then updating works, while marking and then updating refuses the set.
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

// Reads the tables again after a write that may have been half done, which also replays the
// journals. The caller's original failure is returned unless `journaled` says the set was already
// durable in its journal and the reload succeeded, in which case the set is complete and the
// result is OK.
Status Database::Impl::ReloadAfterFailure(const Status& failure, bool journaled) {
  for (uint64_t& c : changes) ++c;  // the tables are read again
  std::unique_ptr<Table> kept[8];
  std::vector<int> kept_maps[8];
  for (TableId t : kAllTables) {
    // The old tables are set aside before loading, with a copy of their field maps, because
    // LoadTables fills the same members and may stop part way.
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
      // The orders are built again from the tables put back, since the failed load may have left
      // them matching something else.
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

// Lists the files that earlier journaled sets wrote and that are not yet synced. The flags are
// left set: callers clear them after the sync succeeds, so a failed sync does not make a file look
// finished.
std::vector<File*> Database::Impl::UnsyncedFiles() const {
  std::vector<File*> files;
  for (TableId t : kAllTables) {
    const Unsynced& u = unsynced[Slot(t)];
    if (!tables[Slot(t)] || (!u.dbf && !u.fpt && !u.cdx)) continue;
    Table::Pieces which;  // FilesOf names a file by whether the pieces write to it
    if (u.dbf) which.dbf.emplace_back();
    if (u.fpt) which.fpt.emplace_back();
    T(t).FilesOf(which, &files);
    if (u.cdx && cdx_file[Slot(t)]) files.push_back(cdx_file[Slot(t)].get());
  }
  return files;
}

// Brings all journaled sets to rest: first their files are synced, then the slots are emptied,
// then the journal file is synced. Emptying a slot earlier would throw away the one durable copy
// of changes whose files might still lose them in a crash.
Status Database::Impl::SettleJournals() {
  const std::vector<File*> files = UnsyncedFiles();
  if (!files.empty()) {
    Status st = durable::SyncFiles(files);
    // The files may have lost what the set wrote; its journal has not: reading the tables again replays it.
    if (!st.ok()) return ReloadAfterFailure(st, /*journaled=*/false);
    for (Unsynced& u : unsynced) u = Unsynced();
  }
  for (JournalSlot& slot : journal_slots) slot.files_synced = true;
  // A newest_slot of -1 means the ring is empty. The next set then gets slot (-1 + 1) % kSlots,
  // which is 0.
  if (newest_slot < 0) return Status::OK();
  // Every set of the journals is in the tables, durably: the slots are emptied, and that made durable,
  // before anything the journals would undo is written. A failure leaves them to be emptied again.
  for (int slot = 0; slot < journal::kSlots; ++slot) {
    // The slots are emptied without a sync of their own, because the single Sync after the loop
    // covers them together.
    if (journal_slots[slot].holds)
      WRENLOW_RETURN_IF_ERROR(durable::EmptyJournal(journal_file.get(), journal::SlotOffset(slot),
                                                    /*sync=*/false, /*settled=*/true));
  }
  WRENLOW_RETURN_IF_ERROR(journal_file->Sync());
  for (JournalSlot& s : journal_slots) s = JournalSlot();
  newest_slot = -1;
  return Status::OK();
}

// Does the same settling, then removes the journal file instead of emptying its slots. With
// folder_owed null the removal is made durable here through DropJournal; otherwise the file is
// just removed and *folder_owed is set, telling the caller that the folder must still be synced
// before anything else is written.
Status Database::Impl::SettleAndRemoveJournal(bool* folder_owed) {
  if (folder_owed) *folder_owed = false;
  const std::vector<File*> files = UnsyncedFiles();
  if (!files.empty()) {
    Status st = durable::SyncFiles(files);
    if (!st.ok()) return ReloadAfterFailure(st, /*journaled=*/false);
    for (Unsynced& u : unsynced) u = Unsynced();
  }
  if (!journal_file) return Status::OK();
  // Every set is in the tables, durably: until the removal is durable a replay only writes again what the
  // files hold, and nothing else is written before it is.
  ForgetJournals();
  const std::filesystem::path path = folder / std::string(journal::kFileName);
  if (!folder_owed) return durable::DropJournal(fs, folder, path);
  WRENLOW_RETURN_IF_ERROR(fs->Remove(path));
  *folder_owed = true;
  return Status::OK();
}

// Tells whether a replay of the journals would write any of the n bytes at offset. Slots whose
// files are already synced count too, since their sets would still be replayed.
bool Database::Impl::JournalsWrite(const std::string& name, uint64_t offset, uint64_t n) const {
  for (const JournalSlot& slot : journal_slots) {
    if (!slot.holds) continue;
    for (const journal::FileWrites& f : slot.files) {
      if (!SameFileName(f.name, name)) continue;
      for (const durable::Piece& p : f.pieces) {
        // Overlap of two half-open ranges. A piece of 32 bytes at 100 covers 100 to 131: one byte
        // at 131 overlaps it (100 < 132 and 131 < 132), one byte at 132 does not.
        if (p.offset < offset + n && offset < p.offset + p.bytes.size()) return true;
      }
    }
  }
  return false;
}

bool Database::Impl::JournalsName(const std::string& name) const {
  for (const JournalSlot& slot : journal_slots) {
    if (!slot.holds) continue;
    for (const journal::FileWrites& f : slot.files) {
      if (SameFileName(f.name, name)) return true;
    }
  }
  return false;
}

// Makes one set durable in the journal before its images are written to the tables. On OK with
// *finished false the caller still has to write the images; with *finished true a reload has
// already dealt with the set and the returned status is final.
Status Database::Impl::JournalSet(const std::vector<journal::FileWrites>& files, bool* finished) {
  *finished = false;
  // The number is kept in journal_sequence only after the round succeeds, so a failed set's number
  // is used again.
  const uint64_t sequence = journal_sequence + 1;
  const std::string bytes = journal::Encode(files, sequence);
  // Rule 10: the next slot of the ring, which holds no set whose files are not synced (see below).
  int slot = (newest_slot + 1) % journal::kSlots;
  // No slot follows the last one, so only there can a set run past kSlotSize without covering its
  // neighbour.
  if (slot + 1 < journal::kSlots && bytes.size() > journal::kSlotSize) {
    // Too long for its slot: the sets' files are synced and the slots emptied, and it goes into the last.
    WRENLOW_RETURN_IF_ERROR(SettleJournals());
    slot = journal::kSlots - 1;
  } else if (journal_slots[slot].holds && !journal_slots[slot].files_synced) {
    // The round before syncs these files when it sees this slot next (below); should it not have, they are
    // synced now, before their journal is written over.
    WRENLOW_RETURN_IF_ERROR(SettleJournals());
    slot = 0;
  }
  if (!journal_file) {
    const std::filesystem::path journal_path = folder / std::string(journal::kFileName);
    const bool exists = fs->Exists(journal_path);
    WRENLOW_RETURN_IF_ERROR(fs->Open(
        journal_path, exists ? FileSystem::OpenMode::kReadWrite : FileSystem::OpenMode::kCreateTruncate,
        &journal_file));
    journal_name_durable = false;
  }
  const uint64_t offset = journal::SlotOffset(slot);
  // From the first byte written the slot no longer holds the set it held (whose files are synced).
  journal_slots[slot] = JournalSlot();
  Status js = durable::WriteJournalSlot(journal_file.get(), offset, bytes);
  // Rule 11: the files of the sets before are synced in this round when the slot the next set takes holds
  // a set whose files are not; else they wait for a later round (each file synced once for several sets).
  const JournalSlot& next = journal_slots[(slot + 1) % journal::kSlots];
  const bool sync_earlier = next.holds && !next.files_synced;
  Status earlier;
  // Collected before this set's images are written, so the list holds files of earlier sets alone.
  const std::vector<File*> earlier_files = sync_earlier ? UnsyncedFiles() : std::vector<File*>();
  if (js.ok())
    js = durable::SyncJournalRound(fs, journal_file.get(), folder, !journal_name_durable, earlier_files,
                                   &earlier);
  if (!js.ok()) {
    // Rule 10: the set did not happen; its journal must not survive to be replayed over later writes.
    if (!durable::EmptyJournal(journal_file.get(), offset, /*sync=*/true, /*settled=*/false).ok())
      broken = true;
    // The sets before are still whole: their journals are in their slots, their files reread if their
    // sync failed.
    if (!earlier.ok()) return ReloadAfterFailure(js, /*journaled=*/false);
    return js;
  }
  journal_name_durable = true;
  journal_sequence = sequence;
  journal_slots[slot].holds = true;
  // The written ranges stay in memory because JournalsWrite and JournalsName consult them before
  // bytes are changed in place.
  journal_slots[slot].files = files;
  newest_slot = slot;
  if (!earlier.ok()) {
    // This set's journal is durable, the files of the sets before may not be: reading the tables again
    // replays every journal, which finishes this set too.
    *finished = true;
    return ReloadAfterFailure(earlier, /*journaled=*/true);
  }
  if (sync_earlier) {
    // All flags can be cleared at this point because WriteImages sets those of the current set
    // later, after its images are written.
    for (Unsynced& u : unsynced) u = Unsynced();
    for (JournalSlot& s : journal_slots) s.files_synced = s.holds;
  }
  journal_slots[slot].files_synced = false;  // its images are written after this round
  return Status::OK();
}

// Carries a planned set to disk: work out the index pages, decide on a journal, write the journal,
// then the tables, and finally move the entries in memory. The journal has to be durable before
// the first table byte changes, since it is what completes the set if the writes stop half way.
Status Database::Impl::WriteImages(Table::Images images[8], Table::Pieces pieces[8], const bool touched[8]) {
  BuildStaleOrders();
  // Rule 15: the .cdx pages the set changes are worked out with its records, before anything is written.
  CdxPlan cdx[8];
  size_t cdx_pieces = 0;
  for (TableId t : kAllTables) {
    if (!touched[Slot(t)]) continue;
    PlanCdxPages(t, images[Slot(t)], &cdx[Slot(t)]);
    cdx_pieces += cdx[Slot(t)].pieces.size();
  }
  size_t piece_count = 0;
  // Keeps the first piece of the last non-empty list, which is the sole piece when piece_count is
  // 1. In other cases `single` is false, and the tests below are cut short before `only` is
  // followed, so it may stay null.
  const durable::Piece* only = nullptr;
  const std::filesystem::path* only_file = nullptr;
  for (TableId t : kAllTables) {
    if (!touched[Slot(t)]) continue;
    const Table::Paths& paths = T(t).paths();
    for (const auto& [list, path] :
         {std::pair{&pieces[Slot(t)].dbf, &paths.dbf}, {&pieces[Slot(t)].fpt, &paths.fpt}}) {
      piece_count += list->size();
      if (!list->empty()) {
        only = &list->front();
        only_file = path;
      }
    }
  }
  // Rule 9: one write inside one sector (a deleted mark, a short record) cannot be torn and needs no journal,
  // unless a journal on disk writes its bytes (rule 12: replayed, it would undo the write in place).
  const bool single = piece_count == 1 && durable::InOneSector(only->offset, only->bytes.size());
  // Bulk loading does without a journal altogether. Otherwise one short piece inside a sector,
  // with no index pages to change and no journal covering its bytes, goes straight into the table;
  // two pieces, or a single index page, are enough to need the journal.
  const bool journaled =
      !bulk && (cdx_pieces > 0 || !single ||
                JournalsWrite(only_file->filename().string(), only->offset, only->bytes.size()));
  if (journaled) {
    std::vector<journal::FileWrites> files;
    for (TableId t : kAllTables) {
      if (!touched[Slot(t)]) continue;
      const Table& tab = T(t);
      if (!pieces[Slot(t)].fpt.empty())
        files.push_back({tab.paths().fpt.filename().string(), pieces[Slot(t)].fpt});
      if (!pieces[Slot(t)].dbf.empty())
        files.push_back({tab.paths().dbf.filename().string(), pieces[Slot(t)].dbf});
      if (!cdx[Slot(t)].pieces.empty())
        files.push_back({tab.paths().cdx.filename().string(), cdx[Slot(t)].pieces});
    }
    bool finished = false;
    Status js = JournalSet(files, &finished);
    // When finished is set, the reload has already replayed this set, so writing the pieces again
    // would act on tables that have moved on.
    if (finished || !js.ok()) return js;
  }
  Status st;
  for (TableId t : kAllTables) {
    if (!touched[Slot(t)]) continue;
    Table& tab = T(t);
    // Read before WritePieces raises it. With 10 records before, record 11 is new and gets an
    // empty list of old entries, while record 4 has its present entries saved for removal.
    const RecNo old_count = tab.record_count();
    std::vector<Entries> old;
    for (const auto& [r, rec] : images[Slot(t)].records) {
      old.push_back(r <= old_count ? EntriesOf(t, r) : Entries());
    }
    st = tab.WritePieces(images[Slot(t)], pieces[Slot(t)]);
    if (st.ok()) st = WriteCdxPages(t, cdx[Slot(t)]);
    if (!st.ok()) break;
    size_t i = 0;
    // `old` was filled by the same walk over the records, so i pairs each record with its own
    // earlier entries.
    for (const auto& [r, rec] : images[Slot(t)].records) Reindex(t, old[i++], EntriesOf(t, r));
  }
  if (st.ok() && !bulk && !journaled) {
    // The single write in place is synced now; a journaled set's files are synced by the next round
    // (rule 11).
    std::vector<File*> files;
    for (TableId t : kAllTables) {
      if (touched[Slot(t)]) T(t).FilesOf(pieces[Slot(t)], &files);
    }
    st = durable::SyncFiles(files);
  }
  if (!st.ok()) {
    // After the journal is durable the set has happened: reading the tables again replays it.
    return ReloadAfterFailure(st, /*journaled=*/journaled);
  }
  if (journaled) {
    for (TableId t : kAllTables) {
      if (!touched[Slot(t)]) continue;
      Unsynced& u = unsynced[Slot(t)];
      // The flags are combined with the present ones because files of earlier sets may still be
      // waiting for their sync.
      u.dbf = u.dbf || !pieces[Slot(t)].dbf.empty();
      u.fpt = u.fpt || !pieces[Slot(t)].fpt.empty();
      u.cdx = u.cdx || !cdx[Slot(t)].pieces.empty();
    }
  }
  for (TableId t : kAllTables) {
    // The in-memory picture of the .cdx takes on the planned pages after all writes have
    // succeeded; a table whose pages could not be changed in place is passed over.
    if (touched[Slot(t)] && cdx[Slot(t)].in_place) TakeCdxPlan(t, cdx[Slot(t)]);
  }
  return Status::OK();
}

RecNo Database::NextRecNo(TableId t) const { return impl_->T(t).record_count() + 1; }

// Runs a set in three stages: plan, turn the plan into byte ranges, write. `appended` is filled
// just before an OK return, so after a failure the caller's vector is as it was.
Status Database::Apply(const ChangeSet& set, std::vector<RecNo>* appended) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable(Impl::JournalSync::kOnDemand));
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
    // The pieces are worked out from the finished image against the table as it still stands, so
    // this has to follow the filling of img and come before WriteImages.
    pieces[Slot(t)] = im.T(t).PiecesOf(img);
    touched[Slot(t)] = any = true;
  }
  // With nothing planned for any table the call succeeds without touching the disk, and `appended`
  // is replaced by an empty list.
  if (!any) {
    if (appended) *appended = std::move(app);
    return Status::OK();
  }
  WRENLOW_RETURN_IF_ERROR(im.WriteImages(images, pieces, touched));
  if (appended) *appended = std::move(app);
  return Status::OK();
}

}  // namespace wrenlow
