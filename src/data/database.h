// The family tree: the seven tables of one data folder, opened together, with their index orders in memory.
//
// Reads never scan: every query below is answered from an order kept in memory and updated on each write.
// Records carrying the deleted mark are invisible to every query and count. A lookup that finds nothing
// returns the blank record (recno 0, blank-padded texts, 0, false, empty memo).
//
// Every write is durable when it returns OK (synced to disk), and a process killed at any instant leaves
// tables that open again with every acknowledged write present. A write that fails returns a Status naming
// the file and changes nothing in memory.
//
// Not thread-safe; one user, one thread. (The .cdx files FlushIndexes hands over are made and put on disk
// by a thread of the store's own, from snapshots that later changes leave alone.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/records.h"
#include "data/status.h"
#include "data/table_id.h"

namespace wrenlow {

class ChangeSet;
class Clock;
class FileSystem;
class PersonNames;
class Table;
struct OrderEntry;

// A list of persons that a caller keeps and reads list after list into (Database::ChildrenInto). The
// persons past the end of the present list are kept, with the storage of their texts, for later lists.
class PersonList {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Person& operator[](size_t i) const { return slots_[i]; }
  const Person* begin() const { return slots_.data(); }
  const Person* end() const { return slots_.data() + size_; }

 private:
  friend class Database;
  std::vector<Person> slots_;
  size_t size_ = 0;
};

class Database {
 public:
  enum class Mode { kReadWrite, kReadOnly };
  // How the .cdx files are checked at open. kTrustStamp: a table whose .dbf and .cdx are exactly the bytes
  // the folder's index stamp (index_stamp.h) names keeps its .cdx without decoding it; every other table's
  // .cdx is checked in full. kFull: every .cdx is checked in full whatever the stamp says.
  enum class IndexCheck { kTrustStamp, kFull };

  struct OpenReport {
    bool created = false;  // the folder held none of the tables: a new family tree was made
    std::vector<std::string>
        notes;  // what was repaired silently: "individuals.cdx rebuilt: ...", torn writes
    // The .cdx files (names as in the folder) that were taken as matching their tables on the index stamp,
    // without being decoded and compared.
    std::vector<std::string> cdx_on_stamp;
    // Read-write, when `notes` is not empty and no tree was created: whether the notes were appended to
    // the folder's repair log (repair_log.h), synced, before the open returned. A failure here fails
    // nothing else: the open goes on, and the caller says the log could not be written.
    Status logged;
    // Every table with a .cdx was found exactly as the store last closed it (its .dbf and .cdx the bytes
    // the index stamp names), so its records are ones the store wrote.
    bool as_closed = false;
  };

  // Opens the seven tables in `folder`. A folder with none of them is a new family tree: in kReadWrite mode
  // the seven are created with the default preference row and the root person (identifier 1, direct-line
  // flag set, Ahnentafel number 1); in kReadOnly mode that is NotFound. A folder with only some of the
  // tables, or a damaged or foreign file, fails with a Status naming the file and the fault, and nothing is
  // written. A missing or stale .cdx is rebuilt (kReadWrite) or only noted (kReadOnly). A torn append or
  // memo left by a killed process is discarded. A preference table left without a live row gets the row
  // back (counted in again or unmarked when its bytes are whole, else the default row), and a preference
  // field that holds no number (or no logical value) gets its default. In kReadWrite mode
  // the repairs are appended to the folder's repair log before the call returns (OpenReport::logged). `fs`
  // defaults to the real file system and `clock` (the dates stamped into the files written) to the real
  // clock; both must outlive the tree.
  static Status Open(const std::filesystem::path& folder, Mode mode, std::unique_ptr<Database>* db,
                     OpenReport* report = nullptr, FileSystem* fs = nullptr,
                     IndexCheck index_check = IndexCheck::kTrustStamp, Clock* clock = nullptr);

  // Reads table `t` of the family tree in `folder` alone, read-only, as Open(kReadOnly) reads it with the
  // others: a committed switch of files left unfinished is read through its new files, a change set's
  // journal is laid over the files in memory, a folder with none of the seven tables is NotFound and one
  // with some of them missing is refused (NotFound naming them), and the table's files are checked as
  // Open checks them (header, record count, memo file and memo pointers, the fields of its layout, the
  // code page); its .cdx is not read. Nothing on disk changes. The caller keeps writers out of the folder
  // (FolderLock). `fs` defaults to the real file system and must outlive the table.
  static Status OpenTable(const std::filesystem::path& folder, TableId t, std::unique_ptr<Table>* out,
                          FileSystem* fs = nullptr);

  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();  // closes the tables if Close was not called (errors are then ignored)

  // Writes the .cdx (new file, sync, rename) of each table whose records changed since its .cdx was last
  // written, then the index stamp naming the .dbf and .cdx bytes of every table whose .cdx now matches it
  // (only when that differs from the stamp on disk), and closes the files; a close after no change writes
  // nothing when the stamp on disk is current (else only the stamp). Later calls do nothing.
  Status Close();
  // After Close, where the file system pins open files (FileSystem::PinsOpenFiles): moves every table's
  // bytes out of its views of the files into memory of its own, so that other files can be switched in
  // over them (a restore does, after Close); the tree still reads the same. Does nothing elsewhere, or
  // before Close.
  void LeaveViews();

  const std::filesystem::path& folder() const;
  bool read_only() const;

  // ---- keeping the .cdx files on disk current while the tree is open ----
  // A save puts the keys it changes into the pages of the tables' .cdx files in place, through its journal
  // with its records, so that the files stay current. A save whose change cannot be made in place (a .cdx
  // that another program wrote, one being written whole in the background, bulk loading) leaves its
  // tables' .cdx files stale, to be written whole by FlushIndexes or the close. With `on` false every save
  // does so (the way every .cdx is kept current when pages are not changed in place); on by default.
  void SetIndexPagesInPlace(bool on);
  // Whether the records of some table changed since its .cdx was last written (always false read-only).
  bool IndexesStale() const;
  // Brings the .cdx of every table changed since its .cdx was last written up to date on disk. Here only
  // a snapshot of the table's key fields as they are now is taken (a pointer per few thousand records;
  // the first flush of a table after it was opened or packed first copies its key fields, one pass over
  // its records); the keys, the file's bytes and the write (new file, sync, rename) are made on a thread of
  // the store's own, in the order handed over, so the call returns before they are on disk. Close, Pack
  // and a reload of the tables wait for those writes. Returns the failure of a table's earlier write, if
  // any (that table was stale again and is handed over once more). Nothing happens read-only, during bulk
  // loading or after Close.
  Status FlushIndexes();
  // Waits until every .cdx handed over by FlushIndexes is on disk; returns the first failure (the table
  // then counts as stale again).
  Status WaitForIndexes();

  // ---- persons (INDIVIDUALS) ----
  Person PersonById(int64_t id) const;  // blank when no live person has the identifier
  // PersonById into *out, reusing the storage of its texts (for loops over many persons); returns whether
  // the person was found (otherwise *out is the blank record).
  bool PersonInto(int64_t id, Person* out) const;
  bool HasPerson(int64_t id) const;
  int64_t HighestPersonId() const;  // highest live ID_NUM; 0 for an empty table
  size_t PersonCount() const;       // live persons
  // Children by parent, ascending ORD; equal ORD in the order the records were added.
  std::vector<Person> ChildrenOfFather(int64_t father_id) const;
  std::vector<Person> ChildrenOfMother(int64_t mother_id) const;
  // The children of p by the sex rule: F_NUM = p for a man, M_NUM = p for anyone else.
  std::vector<Person> ChildrenOf(const Person& p) const;
  // ChildrenOf into *out, reusing the storage of the persons it held: a caller that reads list after list
  // into one PersonList allocates only when a list or a text outgrows what it held before.
  void ChildrenInto(const Person& p, PersonList* out) const;
  // The same children as record numbers of INDIVIDUALS (see GetTable), for callers that read a few fields
  // of very many persons.
  std::vector<RecNo> ChildRecordsOfFather(int64_t father_id) const;
  std::vector<RecNo> ChildRecordsOfMother(int64_t mother_id) const;
  std::vector<RecNo> ChildRecordsOf(const Person& p) const;
  // The records of INDIVIDUALS holding the persons `ids` (n of them) into out[0 .. n), 0 for an identifier
  // no live person has; each record found is also asked into the processor's cache, so that reading the
  // fields of a whole batch afterwards does not wait for memory record by record.
  void PersonRecords(const int64_t* ids, size_t n, RecNo* out) const;

  // The live persons (ID_NUM 1 or more) in the two name orders of the full search (person_names.h). Made
  // from the records on the first call after the tree was opened, packed or loaded in bulk (one pass over
  // the persons, on several threads for a large tree), then kept up to date by every write of a person, each
  // moving only that person's entries. The reference stays valid while the tree is open; what it holds
  // follows the writes.
  const PersonNames& NameOrders() const;

  // ---- Ahnentafel numbers (AHNENTAFEL) ----
  std::vector<AhnenRow> NumbersOf(int64_t id) const;  // the person's rows in stored order
  std::vector<uint64_t> NumberValuesOf(int64_t id) const;
  uint64_t FirstNumberOf(int64_t id) const;    // 0 when the person holds none
  AhnenRow RowWithNumber(uint64_t n) const;    // blank when nobody holds n
  int64_t PersonWithNumber(uint64_t n) const;  // 0 when nobody holds n

  // ---- marriages (MARRIAGES) ----
  // By partner, ascending M_ORDER; equal M_ORDER in the order the records were added.
  std::vector<Marriage> MarriagesAsGroom(int64_t g_num) const;
  std::vector<Marriage> MarriagesAsBride(int64_t b_num) const;
  // p's marriages by the sex rule: as groom for a man, as bride for anyone else.
  std::vector<Marriage> MarriagesOf(const Person& p) const;
  // The same marriages as record numbers of MARRIAGES, for callers that need no more.
  std::vector<RecNo> MarriageRecordsAsGroom(int64_t g_num) const;
  std::vector<RecNo> MarriageRecordsAsBride(int64_t b_num) const;
  std::vector<RecNo> MarriageRecordsOf(const Person& p) const;
  // The other partner of m for p by the sex rule (B_NUM when p is a man, else G_NUM).
  static int64_t PartnerIn(const Marriage& m, const Person& p);
  Marriage MarriageAt(RecNo r) const;  // blank when r is not a live record

  // ---- family groups, census returns, notes ----
  int64_t FamilyOf(int64_t id) const;                     // FAM_NUM of the person's first row; 0 if none
  std::vector<int64_t> FamilyMembers(int64_t fam) const;  // ID_NUMs in stored order
  int64_t HighestFamNum() const;                          // 0 for an empty table
  std::vector<CensusReturn> CensusOf(int64_t fam) const;  // ascending C_YEAR, then order added
  CensusReturn CensusAt(RecNo r) const;                   // blank when r is not a live record
  Notes NotesOf(int64_t fam) const;                       // blank when the group has no NOTES row
  Prefs GetPrefs() const;                                 // the single USERPREFS row

  // ---- writes; each is durable when it returns OK ----
  // Appends take the record's fields (recno is ignored) and report the new record number.
  Status AppendPerson(const Person& p, RecNo* recno = nullptr);
  Status UpdatePerson(const Person& p);  // rewrites record p.recno
  Status AppendNumber(int64_t id, uint64_t ahnen, RecNo* recno = nullptr);
  Status AppendMarriage(const Marriage& m, RecNo* recno = nullptr);
  Status UpdateMarriage(const Marriage& m);
  Status AppendFamilyMember(int64_t fam, int64_t id, RecNo* recno = nullptr);
  Status AppendCensus(const CensusReturn& c, RecNo* recno = nullptr);
  Status UpdateCensus(const CensusReturn& c);
  Status AppendNotes(const Notes& n, RecNo* recno = nullptr);
  Status UpdateNotes(const Notes& n);
  Status UpdatePrefs(const Prefs& p);
  // Sets or clears the deleted mark of one record.
  Status SetDeleted(TableId t, RecNo r, bool deleted);

  // ---- change sets ----
  // Applies every change of `set` (change_set.h) as one unit. Every change is checked and encoded before
  // anything is written: a text too long for its field, a value that does not fit, an update of a record
  // that is deleted (NotFound) or does not exist (InvalidArgument), or a memo file that cannot hold a memo
  // refuses the whole set with a Status saying why, and the tables are exactly as they were. Otherwise the
  // set is written through a journal (rules 9 to 13 of durable_writer.cpp), so that a crash or power cut at
  // any point leaves either all of the set in the tables or none of it. Returns OK once all of it is
  // durable; `appended` then receives the record numbers of the set's appends in the order they were added.
  // On a failure after the journal was made durable the tables are read again from the files (which
  // finishes the set where the disk allows it); when even that fails, writes are refused until reopened.
  // An empty set writes nothing. During bulk loading the set is written without journal or syncs.
  Status Apply(const ChangeSet& set, std::vector<RecNo>* appended = nullptr);
  // The record number the next append to t gets: the k-th append to t of a set (k from 0) gets
  // NextRecNo(t) + k.
  RecNo NextRecNo(TableId t) const;

  // Removes the marked records of every table but USERPREFS and rebuilds the orders. Each table's new
  // files are written beside the old ones and renamed into place; a process killed during a pack leaves
  // either the old set or the new set of every table, never a mix.
  Status Pack();
  // Copies one table's files (.dbf, and .fpt and .cdx where it has them) into `dest_folder` under the
  // base name `dest_base` (written to temporary names and renamed into place).
  Status CopyTable(TableId t, const std::filesystem::path& dest_folder, const std::string& dest_base) const;

  // Bulk loading (generators, imports). Until EndBulk, writes are applied and written in their usual order
  // but not synced, and nothing else changes; EndBulk syncs every file (and the folder) and returns the first
  // failure. A process killed before EndBulk returns may lose any write made since BeginBulk.
  // With `defer_orders` (loads that only append, such as an import into a new tree), appended records join
  // the in-memory orders only at EndBulk, which builds the orders of each table appended to once instead of
  // inserting every record: until then lookups by key (PersonById, MarriagesOf, ...) do not see them. Any
  // other write brings the orders up to date first.
  Status BeginBulk(bool defer_orders = false);
  Status EndBulk();
  // Appends of many rows at once while the orders are put off (BeginBulk(true)), for loads into a new tree
  // (database_bulk.cpp): the records are made side by side on threads and written in one go, and end as
  // the one-by-one appends of the same rows in the same order leave them. Refused (InvalidArgument) outside
  // such a bulk load. When a row is refused, the rows before it are appended and its error is returned, as
  // one-by-one appends would do.
  Status AppendPersonsBulk(const std::vector<Person>& persons, size_t first = 0);
  Status AppendNumbersBulk(const std::vector<AhnenRow>& numbers);
  Status AppendMarriagesBulk(const std::vector<Marriage>& marriages);
  Status AppendFamilyMembersBulk(const std::vector<FamilyMember>& members);
  Status AppendCensusBulk(const std::vector<CensusReturn>& returns);
  Status AppendNotesBulk(const std::vector<Notes>& notes);
  // Persons appended in bulk whose records are made where the table is to hold them, on the caller's
  // threads, instead of from rows held side by side (an import reading its persons straight into the new
  // tree). PersonsRoom gives room for `count` records after the table's last one (record_length bytes each,
  // left as they are), valid until the persons' table is next appended to. EncodePersonTexts makes record
  // `rec` of the room from p's texts and flags, EncodePersonNumbers then puts in its numbers and direct-line
  // flag and returns the error the record met (`texts`: what EncodePersonTexts returned), as encoding the
  // whole person at once would (both from any thread, for different records). AppendPersonsInRoom appends the
  // first `count` records of the room, `ind_notes(i)` the memo of record i and `refused(i)` what its
  // encoding returned: as AppendPersonsBulk appends the same persons.
  struct PersonNumbers {
    int64_t id_num = 0, f_num = 0, m_num = 0, ord = 0, priv_lvl = 0;
    bool a_flag = false;
  };
  Status PersonsRoom(size_t count, char** room);
  Status EncodePersonTexts(const Person& p, char* rec) const;
  Status EncodePersonNumbers(const PersonNumbers& n, const Status& texts, char* rec) const;
  Status AppendPersonsInRoom(size_t count, const std::function<const std::string&(size_t)>& ind_notes,
                             const std::function<Status(size_t)>& refused);

  // Raw access for tools (check, dump) and tests.
  const Table& GetTable(TableId t) const;
  // The record of the live person with identifier `id` (the first one added when several share it), or 0.
  RecNo PersonRecord(int64_t id) const;
  // Calls f(entry) for every entry of table t's in-memory order number `which` (0-based, in the order of
  // MemoryTags(t)), in ascending order: the keys as key_order.h makes them, and the record. For check,
  // which compares the orders with the records in one pass over each.
  void ForEachOrderEntry(TableId t, size_t which, const std::function<void(const OrderEntry&)>& f) const;
  // A number that changes whenever a record of table t is appended, rewritten, marked or unmarked, or the
  // table is packed, and that no other open Database shares: a copy of a table's contents made by a caller
  // is current while this number is the one it was made at.
  uint64_t ChangeCount(TableId t) const;

 private:
  Database();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wrenlow
