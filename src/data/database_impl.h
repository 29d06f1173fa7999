// The inside of Database, shared by the files that implement it (for them only):
//   database.cpp          the public lookups and writes, and change sets
//   database_records.cpp  the record encodings: a record of each table to its value and back
//   database_orders.cpp   the in-memory orders, made from the schema's tags
//   database_open.cpp     opening and creating a family tree, the checks of its .cdx files, closing
//   database_pack.cpp     Pack and CopyTable
//   database_bulk.cpp     appends of many rows at once in a bulk load
//   database_cdx.cpp      the .cdx pages a save changes in place
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "data/cdx_match.h"
#include "data/change_set.h"
#include "data/database.h"
#include "data/durable/content_hash.h"
#include "data/durable/durable_writer.h"
#include "data/durable/file_names.h"
#include "data/durable/file_system.h"
#include "data/durable/index_writer.h"
#include "data/durable/journal.h"
#include "data/format/cdx_file.h"
#include "data/format/decimal_text.h"
#include "data/index/dense_index.h"
#include "data/index/index_stamp.h"
#include "data/index/key_columns.h"
#include "data/index/key_order.h"
#include "data/index/list_index.h"
#include "data/index/person_names.h"
#include "data/schema.h"
#include "data/table.h"
#include "data/tag_numbers.h"
#include "data/util/prefetch.h"
#include "data/util/task_group.h"

namespace wrenlow {

inline bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

inline int Slot(TableId t) { return static_cast<int>(t); }

inline uint64_t S(int64_t v) { return OrderKeySigned(v); }

// Where a schema field lies in the records of its table, looked up once per table rather than per read.
struct FieldSpot {
  uint32_t offset = 0, length = 0;
  char type = 'C';
  int index = 0;  // the field's number in the table
};

// SetBytes for a string of another size than n (out of line: the common case is the inline copy).
void ReplaceBytes(std::string* s, const char* p, size_t n);

// Sets *s to the n bytes at p. A string whose storage holds them keeps it; any other gets storage of exactly
// n bytes (an assignment would grow it to twice the old capacity at least, 30 bytes for an 18-byte date).
inline void SetBytes(std::string* s, const char* p, size_t n) {
  if (s->size() == n) {
    // A field read again into the string that held it before: its width, and so its size, is the same.
    if (n != 0) std::memcpy(s->data(), p, n);
  } else {
    ReplaceBytes(s, p, n);
  }
}

// SetBytes for a text held in its value: a field of the value's width (or narrower) is a copy.
template <size_t N>
inline void SetBytes(FieldText<N>* s, const char* p, size_t n) {
  s->assign(p, n);
}

// The 4 bytes of a short text as one number that sorts like the bytes.
inline uint64_t TextKey(std::string_view s) {
  uint64_t k = 0;
  for (size_t i = 0; i < 8; ++i) k = (k << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0x20);
  return k;
}

// A text for a field: trailing blanks beyond the width are cut; anything longer is refused by PutText.
inline Status PutText(const Table& t, std::string* rec, int field, std::string_view v) {
  size_t w = static_cast<size_t>(t.fields()[field].length);
  if (v.size() > w) {
    size_t end = v.find_last_not_of(' ');
    size_t keep = end == std::string_view::npos ? 0 : end + 1;
    if (keep <= w) v = v.substr(0, keep);
  }
  return t.PutText(rec, field, v);
}

struct Database::Impl {
  FileSystem* fs = nullptr;
  Clock* clock = nullptr;  // the dates of the table headers and of side files
  std::filesystem::path folder;
  Mode mode = Mode::kReadWrite;
  bool closed = false;
  bool broken = false;  // a switch of files went wrong half-way: writes are refused until reopened
  bool bulk = false;
  bool defer_orders = false;  // bulk appends leave the orders to EndBulk
  bool orders_stale[8] = {};  // per table: records appended that the orders do not hold yet
  // Builds the orders of the tables appended to while the orders were put off.
  void BuildStaleOrders() {
    for (TableId t : kAllTables) {
      if (!orders_stale[Slot(t)]) continue;
      orders_stale[Slot(t)] = false;
      BuildOrdersOf(t);
    }
  }
  // Frees the tables a pack replaced, off the pack's thread; waited for by the next pack and the close.
  TaskGroup retiring;
  // The journal file, open once the first change set made it; its ring of slots is written over by the
  // sets in turn (rules 10 to 13).
  std::unique_ptr<File> journal_file;
  bool journal_name_durable = false;  // its folder entry has been synced
  // What each slot of the journal file holds on disk: the writes of a set's journal (complete, and so
  // replayed by the next open), or nothing (never written, or emptied with its magic zeroed); and whether
  // the table files of that set are synced, without which the slot must not be written over.
  struct JournalSlot {
    bool holds = false;
    bool files_synced = false;
    std::vector<journal::FileWrites> files;
  };
  JournalSlot journal_slots[journal::kSlots];
  int newest_slot = -1;           // the slot of the newest set, -1 when every slot is empty
  uint64_t journal_sequence = 0;  // the sequence number of the newest set written
  // Per table, the files the journaled sets wrote and did not sync: a later set's round of syncs syncs them,
  // side by side with its journal, or a settle does (rule 11).
  struct Unsynced {
    bool dbf = false, fpt = false, cdx = false;
  };
  Unsynced unsynced[8];
  void ForgetJournals() {
    journal_file.reset();
    journal_name_durable = false;
    for (JournalSlot& s : journal_slots) s = JournalSlot();
    newest_slot = -1;
    for (Unsynced& u : unsynced) u = Unsynced();
  }
  std::unique_ptr<Table> tables[8];
  std::vector<int> maps[8];
  std::vector<FieldSpot> spots[8];  // per schema field, from maps[] and the table's header
  // The .cdx files as found at open (viewed in memory, or read into cdx_copies), until they have been
  // checked; cdx_status says why one cannot be (missing, unreadable).
  std::unique_ptr<FileView> cdx_views[8];
  std::string cdx_copies[8];
  std::string_view cdx_bytes[8];
  Status cdx_status[8];
  void DropCdxBytes(TableId t) {
    cdx_bytes[Slot(t)] = {};
    cdx_views[Slot(t)].reset();
    std::string().swap(cdx_copies[Slot(t)]);
  }
  // How the .cdx files are checked at open (Open's index_check).
  IndexCheck index_check = IndexCheck::kTrustStamp;
  // Per table, the index stamp's entry its .dbf and .cdx were found to be at the last load (then its .cdx
  // was not checked), and the value of changes[] then: while it still is, the entry still names the files.
  StampEntry on_stamp[8];
  uint64_t on_stamp_changes[8] = {};
  // Finds the tables whose .dbf and .cdx (the loaded ones, in `paths`) are exactly what the folder's index
  // stamp names, and sets on_stamp[] and the report's cdx_on_stamp for them.
  void MatchStamp(const Table::Paths* paths, const std::vector<journal::FileWrites>& overlay,
                  OpenReport* report);
  // At close: writes the index stamp naming the files of every table whose .cdx is current, unless the
  // file on disk already says exactly that. *folder_synced: a new stamp was renamed into place and the
  // folder synced.
  Status WriteStamp(bool* folder_synced);
  // Per table, the .cdx bytes this store last put on disk or found to match its records (their size and the
  // hash of each page, stamp::CdxPageHashes), and the value of changes[] they describe. The stamp names a
  // .cdx only by these, never by what the file holds at close: another program may have written it since.
  // A change in place (database_cdx.cpp) hashes the pages it writes into `pages`.
  struct CdxNamed {
    uint64_t made_at = 0;
    bool known = false;  // set once the bytes are made (a background write sets it on the writer's thread)
    uint64_t size = 0;
    std::vector<uint64_t> pages;
    uint64_t Hash() const { return HashOfPieces(pages, size); }
  };
  std::shared_ptr<CdxNamed> cdx_named[8];
  // The name of .cdx bytes of the given size and page hashes, made from the records at change count made_at.
  static std::shared_ptr<CdxNamed> NameCdx(uint64_t made_at, uint64_t size, std::vector<uint64_t> pages) {
    auto named = std::make_shared<CdxNamed>();
    named->made_at = made_at;
    named->known = true;
    named->size = size;
    named->pages = std::move(pages);
    return named;
  }
  static std::shared_ptr<CdxNamed> NameCdx(uint64_t made_at, std::string_view bytes) {
    return NameCdx(made_at, bytes.size(), stamp::CdxPageHashes(bytes));
  }
  // Per table, the page hashes of the .cdx MatchStamp found on the stamp (to name it by, see CheckIndexes).
  std::vector<uint64_t> stamped_cdx_pages[8];
  // The tags' numeric fields of every record, read once at open for the orders and the .cdx checks.
  TagNumbers columns[8];

  // Per table, a number that changes with every change of its records (see ChangeCount); each Database
  // starts from a number of its own, so that two trees opened one after the other never share a value.
  uint64_t changes[8] = {};
  // Per table, the value of changes[] its .cdx on disk was made from (or found to match at open): the
  // .cdx is stale exactly while the two differ.
  uint64_t cdx_written_at[8] = {};
  bool CdxStale(TableId t) const {
    return tables[Slot(t)] && !SchemaOf(t).tags.empty() && cdx_written_at[Slot(t)] != changes[Slot(t)];
  }
  // Notes that every table's .cdx now matches its records.
  void MarkAllCdxCurrent() {
    for (TableId t : kAllTables) cdx_written_at[Slot(t)] = changes[Slot(t)];
  }
  // The .cdx files FlushIndexes handed over, being put on disk off the caller's thread (made with the
  // first flush). cdx_written_at[] counts them as written; a failure makes its table stale again.
  std::unique_ptr<IndexWriter> index_writer;
  bool index_writes_unsettled = false;  // a .cdx was handed over since the writes were last waited for
  bool pages_in_place = true;           // SetIndexPagesInPlace
  // A failure of a background write found while a save waited for the writes, reported by the next
  // FlushIndexes or WaitForIndexes.
  Status index_failure_held;
  // Waits until the handed-over .cdx files are on disk (before anything else writes or reads them) and
  // marks the tables whose newest one failed as stale again; returns the first such failure.
  Status SettleIndexWrites();
  // SettleIndexWrites without the wait: takes the outcomes of the writes finished so far.
  Status TakeIndexResults();

  // ---- the .cdx files changed in place (database_cdx.cpp) ----
  // Per table, its .cdx opened for the page reads and writes of changes in place (closed before the file is
  // replaced whole), and the header offset of each schema tag, read from the file's directory.
  std::unique_ptr<File> cdx_file[8];
  std::vector<uint32_t> cdx_tag_headers[8];
  void DropCdxFile(TableId t) {
    cdx_file[Slot(t)].reset();
    cdx_tag_headers[Slot(t)].clear();
  }
  void DropCdxFiles() {
    for (TableId t : kAllTables) DropCdxFile(t);
  }
  // What a change set does to a table's .cdx, worked out before anything is written: the pages to write
  // (whole pages, neighbours joined in one piece) and the file's size afterwards. `in_place` false: the
  // .cdx is not changed in place, and is stale after the set (written whole by a flush or the close).
  struct CdxPlan {
    bool in_place = false;
    std::vector<durable::Piece> pieces;
    uint64_t size = 0;
  };
  // Whether t's .cdx is current and known page by page, so that a change can be made to it in place (waits
  // for background writes of .cdx files first, which are rare: only a .cdx that could not be changed in
  // place is written whole).
  bool CdxEditable(TableId t);
  // Whether the record `rec` for record r of t (r beyond the count: a new record) has other keys than
  // record r has now in any of t's tags.
  bool KeysChange(TableId t, RecNo r, std::string_view rec) const;
  // Plans the pages of `img` (a change set's images of t) into *plan; `in_place` stays false when the .cdx
  // is not editable or the change cannot be made in place.
  void PlanCdxPages(TableId t, const Table::Images& img, CdxPlan* plan);
  // After the set of `plan` is in the files: the .cdx is current again, named by its new pages.
  void TakeCdxPlan(TableId t, const CdxPlan& plan);
  // Writes plan's pages into the .cdx (without a sync; rule 15).
  Status WriteCdxPages(TableId t, const CdxPlan& plan);

  KeyOrder ind_id, ind_father, ind_mother;
  DenseIndex ind_by_id;  // ID_NUM -> record, beside ind_id
  KeyOrder ahn_num, ahn_id;
  KeyOrder mar_groom, mar_bride;
  // Identifier -> run of records, beside ind_father, ind_mother, mar_groom and mar_bride. A marriage
  // order has an entry per marriage but is keyed by person identifiers, so its map may spread wider.
  ListIndex father_lists{4}, mother_lists{4}, groom_lists{16}, bride_lists{16};
  // The persons' name orders (Database::NameOrders), made on first use and current while names_at is the
  // value of changes[] of INDIVIDUALS: Reindex keeps them so, and any other change of the table (a pack, a
  // deferred bulk load, a reload) leaves them to be made again.
  mutable PersonNames names;
  mutable bool names_made = false;
  mutable uint64_t names_at = 0;
  // Brings record r of INDIVIDUALS into the name orders.
  void SetNames(RecNo r);
  KeyOrder cen_fam;
  KeyOrder fam_fam, fam_id;
  KeyOrder notes_fam;

  Table& T(TableId t) const { return *tables[Slot(t)]; }
  int F(TableId t, int field) const { return maps[Slot(t)][field]; }
  int64_t Int(TableId t, RecNo r, int field) const {
    const std::vector<FieldSpot>& sp = spots[Slot(t)];
    if (sp.empty()) return T(t).Integer(r, F(t, field));
    const FieldSpot& f = sp[static_cast<size_t>(field)];
    // The same reader as Table::Integer's, on the field's bytes found without a lookup of the field.
    if (f.type == 'N') return ParseWhole(std::string_view(T(t).Record(r).data() + f.offset, f.length));
    return T(t).Integer(r, f.index);
  }
  std::string Text(TableId t, RecNo r, int field) const {
    const std::vector<FieldSpot>& sp = spots[Slot(t)];
    if (sp.empty()) return std::string(T(t).Raw(r, F(t, field)));
    const FieldSpot& f = sp[static_cast<size_t>(field)];
    return std::string(T(t).Record(r).data() + f.offset, f.length);
  }
  // Text() into an existing string, which keeps its storage when it holds the field (see SetBytes).
  void TextInto(TableId t, RecNo r, int field, std::string* out) const {
    const std::vector<FieldSpot>& sp = spots[Slot(t)];
    if (sp.empty()) {
      std::string_view raw = T(t).Raw(r, F(t, field));
      SetBytes(out, raw.data(), raw.size());
      return;
    }
    const FieldSpot& f = sp[static_cast<size_t>(field)];
    SetBytes(out, T(t).Record(r).data() + f.offset, f.length);
  }
  bool Bool(TableId t, RecNo r, int field) const {
    const std::vector<FieldSpot>& sp = spots[Slot(t)];
    if (sp.empty()) return T(t).Logical(r, F(t, field));
    char c = T(t).Record(r)[sp[static_cast<size_t>(field)].offset];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
  }
  // Looks up where each schema field of t lies; called whenever the table object is replaced.
  void BindSpots(TableId t) { spots[Slot(t)] = SpotsOf(t); }
  // Where each schema field of t lies in its records, from maps[] and the table's header.
  std::vector<FieldSpot> SpotsOf(TableId t) const;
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
  // The entry of record r in the table's order number `which` (0-based, as OrdersOf lists them), made
  // from the order's tag in the schema, as its .cdx key is.
  OrderEntry KeyOf(TableId t, size_t which, RecNo r) const;
  OrderEntry KeyFor(const SchemaTag& tag, TableId t, RecNo r) const;
  // The order entries of record r (none when it is deleted).
  Entries EntriesOf(TableId t, RecNo r);
  static void Apply(const Entries& e, bool insert);
  // Moves a record's entries from `old` to `now` in every order of t.
  void Reindex(TableId t, const Entries& old, const Entries& now);
  // The record of the live person with identifier id (the first one added when several share it), or 0.
  RecNo PersonRecNo(int64_t id) const {
    if (ind_by_id.Covers(id)) return ind_by_id.At(id);
    const OrderEntry* e = ind_id.First(S(id));
    return e ? e->recno : 0;
  }

  // The list index kept beside `order`, or null.
  ListIndex* ListsOf(const KeyOrder* order) {
    if (order == &ind_father) return &father_lists;
    if (order == &ind_mother) return &mother_lists;
    if (order == &mar_groom) return &groom_lists;
    if (order == &mar_bride) return &bride_lists;
    return nullptr;
  }
  // The records of the entries of `order` whose key is the number n, from `lists` where it holds them,
  // else gathered from the order into *spill.
  static ListIndex::Run RunOf(const ListIndex& lists, const KeyOrder& order, int64_t n,
                              std::vector<RecNo>* spill) {
    ListIndex::Run run;  // the one value returned, made in the caller's place
    if (!lists.Find(n, &run)) {
      spill->clear();
      order.ForEach(S(n), [spill](const OrderEntry& e) {
        spill->push_back(e.recno);
        return true;
      });
      run = ListIndex::Run(spill->data(), spill->size());
    }
    return run;
  }
  // Rebuilds the list indexes of table t from its orders (those of large orders side by side).
  void BuildListsOf(TableId t);

  // Builds the table's orders from its records, or from `columns` read from them. For a large table the
  // records are taken in runs, each run of each order sorted on a thread of its own, and the runs of the
  // orders are then merged side by side.
  void BuildOrdersOf(TableId t, const TagNumbers* columns = nullptr);
  std::vector<KeyOrder*> OrdersOf(TableId t);

  // ---- reading records ----
  Person ReadPerson(RecNo r) const;
  // Fills *out with record r, reusing the storage of its texts.
  void ReadPersonInto(RecNo r, Person* out) const;
  // ReadPersonInto without asking for the record and its memo first (a list has asked for them).
  void DecodePerson(RecNo r, Person* out) const;
  void DecodeMarriage(RecNo r, Marriage* out) const;
  // The records `run` of table t, each read by `read(r, &row)`, in order; `memo_field` is the memo field
  // of the rows, asked into the cache with the records.
  template <class Row, class Read>
  std::vector<Row> ReadRows(TableId t, ListIndex::Run run, int memo_field, Read read) const;
  // Asks for the first records of `run` (up to kReadWindow) to be brought into the cache.
  static constexpr size_t kReadWindow = 16;
  void AskForRecords(TableId t, ListIndex::Run run) const;
  // ReadRows into rows[0 .. run.size()), which are there already and keep the storage of their texts; the
  // caller has called AskForRecords first.
  template <class Row, class Read>
  void ReadRowsInto(TableId t, ListIndex::Run run, int memo_field, Read read, Row* rows) const;
  std::vector<Person> ReadPersons(ListIndex::Run run) const;
  void ReadPersonsInto(ListIndex::Run run, PersonList* out) const;
  std::vector<Marriage> ReadMarriages(ListIndex::Run run) const;
  AhnenRow ReadAhnen(RecNo r) const;
  Marriage ReadMarriage(RecNo r) const;
  CensusReturn ReadCensus(RecNo r) const;
  Notes ReadNotes(RecNo r) const;
  Prefs ReadPrefs(RecNo r) const;

  // ---- writing ----
  // What a write does about the journals still on disk and the files of the newest set not yet synced
  // before it writes anything.
  enum class JournalSync {
    kNow,       // settle first (SettleJournals): the write goes around the journal
    kOnDemand,  // the write goes through PutMemo, AppendRecord, RewriteRecord and WriteImages alone, which
                // settle only before a write outside a journal that a journal on disk also writes to
  };
  Status Writable(JournalSync journal_sync = JournalSync::kNow) {
    if (closed) return Status::InvalidArgument(folder.string() + ": the family tree is closed");
    if (mode == Mode::kReadOnly)
      return Status::InvalidArgument(folder.string() + ": the family tree is open read-only");
    if (broken)
      return Status::IOError(folder.string() +
                             ": the tables must be opened again after a failed switch of files");
    if (journal_sync == JournalSync::kNow) WRENLOW_RETURN_IF_ERROR(SettleJournals());
    return Status::OK();
  }
  // The open files the journaled sets wrote and did not sync.
  std::vector<File*> UnsyncedFiles() const;
  // Rule 12: before a write outside a journal that could be undone by a journal replayed over it, or that
  // replaces a table file: syncs the files the sets did not, then empties every slot and syncs the journal
  // file. A failed sync of the tables' files reads the tables again (the journals replay).
  Status SettleJournals();
  // SettleJournals for a write after which the journal file is not needed (the close, a pack): the files
  // the sets did not sync are synced, then the journal file removed and the folder synced, in place of
  // emptying its slots. `*folder_owed` (when given): the folder is not synced, and *folder_owed says
  // whether the caller must still sync it (a later sync of the folder makes the removal durable with it).
  Status SettleAndRemoveJournal(bool* folder_owed = nullptr);
  // True when a journal on disk writes any of the n bytes at `offset` of the file named `name`.
  bool JournalsWrite(const std::string& name, uint64_t offset, uint64_t n) const;
  // True when a journal on disk writes to the file named `name`.
  bool JournalsName(const std::string& name) const;
  // Makes the journal of a set durable (rules 10 and 11): written into the next slot of the ring, then
  // synced in one round, with the files the sets before did not sync when the slot after it holds a set
  // whose files are not synced (so that no slot is written over before its set's files are synced). On
  // failure the set did not happen, unless *finished: the journal was durable and reading the tables again
  // finished the set (then the returned status is the outcome of the save).
  Status JournalSet(const std::vector<journal::FileWrites>& files, bool* finished);

  // A memo field of `rec`: kept when the text is unchanged, else a new memo block (written first).
  Status PutMemo(TableId t, std::string* rec, RecNo old, int field, const std::string& text);

  Status EncodeNumber(TableId t, std::string* rec, int field, int64_t v) const;
  Status EncodeText(TableId t, std::string* rec, int field, std::string_view v) const;

  // Builds the record of p (on `base`, the old record or a blank one), memos excluded.
  Status EncodePerson(const Person& p, std::string* rec) const;
  Status EncodeMarriage(const Marriage& m, std::string* rec) const;
  Status EncodeCensus(const CensusReturn& c, std::string* rec) const;
  // The records of a number, a group member and a notes row (its memos excluded).
  Status EncodeAhnen(int64_t id, uint64_t ahnen, std::string* rec) const;
  Status EncodeFamilyMember(int64_t fam, int64_t id, std::string* rec) const;
  Status EncodeNotes(const Notes& n, std::string* rec) const;
  Status EncodePrefs(const Prefs& p, std::string* rec) const;

  // Appends `rec` to t and indexes it.
  Status AppendRecord(TableId t, const std::string& rec, RecNo* out) {
    if (!bulk && (CdxEditable(t) || JournalsName(T(t).paths().dbf.filename().string()))) {
      // Its keys go into the .cdx in place: the record and the pages go through a change set's journal
      // together (rule 15). So does a record of a table a journal on disk writes to, which writes its
      // header's count (rule 12: replayed, that journal would hide a record appended in place).
      if (T(t).record_count() == std::numeric_limits<uint32_t>::max())
        return Status::InvalidArgument(T(t).file_name() + ": the table is full");
      Table::Images images[8];
      Table::Pieces pieces[8];
      bool touched[8] = {};
      Table::Images& img = images[Slot(t)];
      const RecNo r = T(t).record_count() + 1;
      img.records.emplace_back(r, rec);
      img.count = r;
      img.next_free = T(t).next_memo_block();
      pieces[Slot(t)] = T(t).PiecesOf(img);
      touched[Slot(t)] = true;
      WRENLOW_RETURN_IF_ERROR(WriteImages(images, pieces, touched));
      if (out) *out = r;
      return Status::OK();
    }
    RecNo r = 0;
    WRENLOW_RETURN_IF_ERROR(T(t).Append(rec, &r));
    if (bulk && defer_orders) {
      ++changes[Slot(t)];  // as Reindex counts it
      orders_stale[Slot(t)] = true;
    } else {
      Reindex(t, {}, EntriesOf(t, r));
    }
    if (out) *out = r;
    return Status::OK();
  }
  // The rows of a bulk append (database_bulk.cpp): `encode(i, rec)` puts every field of row i but its
  // memos into `rec` (a blank record); `memo(i, m)` is the text of its memo field memo_fields[m].
  struct BulkRows {
    size_t count = 0;
    std::function<Status(size_t, std::string*)> encode;
    std::vector<int> memo_fields;  // schema fields, in the order the one-by-one append adds their memos
    std::function<const std::string&(size_t, size_t)> memo;
    // The records are made already, in the room Table::AppendRoom gives: `encode` gets each one there
    // (not a blank record) and only says whether it is refused.
    bool in_room = false;
  };
  Status AppendBulk(TableId t, const BulkRows& rows);
  // A person's text fields with their values, in the order a record is encoded.
  static std::array<std::pair<int, std::string_view>, 12> PersonTexts(const Person& p) {
    return {{{ind::TITLE, p.title},
             {ind::F_NAME, p.f_name},
             {ind::L_NAME, p.l_name},
             {ind::SJN, p.sjn},
             {ind::FULLTITLE, p.fulltitle},
             {ind::SEX, p.sex},
             {ind::DOB, p.dob},
             {ind::B_WHERE, p.b_where},
             {ind::DOD, p.dod},
             {ind::D_WHERE, p.d_where},
             {ind::BURIED, p.buried},
             {ind::VERIFSTAT, p.verifstat}}};
  }
  // Database::PersonsRoom's room and the persons' blank record it is made from.
  char* persons_room = nullptr;
  size_t persons_room_count = 0;
  std::string persons_blank;
  // Rewrites record r of t and re-indexes it.
  Status RewriteRecord(TableId t, RecNo r, const std::string& rec) {
    BuildStaleOrders();
    const bool editable = !bulk && CdxEditable(t);
    const uint64_t at = T(t).header().RecordOffset(r);
    if ((editable && KeysChange(t, r, rec)) || (!bulk && !durable::InOneSector(at, rec.size())) ||
        (!bulk && JournalsWrite(T(t).paths().dbf.filename().string(), at, rec.size()))) {
      // Rule 3: a record across a sector boundary could be torn by a power cut; it goes through a journal,
      // as does one whose keys go into the .cdx in place (rule 15), and one that a journal on disk writes
      // (rule 12: replayed, that journal would undo a write in place).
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
    if (editable) KeepCdxCurrent(t);  // no key changed
    return Status::OK();
  }
  // After a write that changed no key of t, whose .cdx was editable before it: the .cdx is still current.
  void KeepCdxCurrent(TableId t) {
    cdx_written_at[Slot(t)] = changes[Slot(t)];
    cdx_named[Slot(t)]->made_at = changes[Slot(t)];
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
  static FileNames NamesIn(const std::map<std::string, std::string>& files, const std::string& base);
  // Lower-case name -> actual name of the files in dir, with the pending switches of a read-only open.
  static Status ListFiles(FileSystem* fs, const std::filesystem::path& dir,
                          const std::map<std::string, std::string>& pending,
                          std::map<std::string, std::string>* out);

  // ---- change sets ----
  // What a change set does to one table, worked out before anything is written.
  struct TablePlan {
    uint32_t count = 0;                                       // the record count afterwards
    uint64_t next_free = 0;                                   // the memo file's next free block afterwards
    std::map<RecNo, std::string> records;                     // final images of the records changed
    std::vector<std::pair<uint64_t, std::string>> memos;      // new memo blocks (block, bytes)
    std::map<std::pair<RecNo, int>, std::string> memo_texts;  // memo texts set by the plan so far
  };
  using Plans = std::array<TablePlan, 8>;
  Status PlanChanges(const ChangeSet& set, Plans* plans, std::vector<RecNo>* appended) const;
  Status PlanRecord(const ChangeSet::Change& c, TablePlan* plan, RecNo r, bool existing,
                    std::string* rec) const;
  Status PlanMemoField(TableId t, TablePlan* plan, RecNo r, bool existing, int field, const std::string& text,
                       std::string* rec) const;
  // Writes the images of a change set (rules 9 to 12) and takes them into memory and the orders.
  Status WriteImages(Table::Images images[8], Table::Pieces pieces[8], const bool touched[8]);
  // Reads the tables again from the files after a change set failed half-way.
  Status ReloadAfterFailure(const Status& failure, bool journaled);

  Status CreateNewTree(std::vector<std::string>* notes);
  // The files of the seven tables in `folder` after the recovery of switches and journals (read-only: as
  // laid over them in memory; `pending` and `overlay` receive what is), each table's as `paths` (indexed
  // by Slot); NotFound when some or all tables are missing, unless `create` makes a new tree of an empty
  // folder (then *created).
  Status FindTables(bool create, std::map<std::string, std::string>* pending,
                    std::vector<journal::FileWrites>* overlay, Table::Paths paths[8], OpenReport* report);
  // Reads the table at `p` as a load of the tree does: through the journal's images in `overlay` where it
  // names the table's files, else from the files (read-only, or read-write with its repairs put off).
  static Status LoadTable(FileSystem* fs, const Table::Paths& p, bool read_only,
                          const std::vector<journal::FileWrites>& overlay, std::unique_ptr<Table>* out);
  // `check_indexes` false: the .cdx files were just written from these very files (after a pack).
  Status LoadTables(OpenReport* report, bool check_indexes = true);
  // Counts in the whole records beyond table t's header count that its .cdx shows were saved.
  void CountInIndexedTail(TableId t);
  // The preference row that a count lowered to 0 hides: a whole record of valid fields beyond the count is
  // counted in again (the table has no .cdx to prove it saved; the row is only ever written whole).
  void CountInPrefsRow();
  // After the repairs of the load: a preference table without a live row gets one back, its own row
  // unmarked when it was only marked deleted, else the default row; `notes` (the table's repair notes)
  // then say so.
  Status KeepAPrefsRow(std::vector<std::string>* notes);
  // The number and logical fields of the preference row that hold neither get their default values.
  Status MendPrefsFields(std::vector<std::string>* notes);
  Status CheckIndexes(std::vector<std::string>* notes);
  Status WriteIndex(TableId t);
};

}  // namespace wrenlow
