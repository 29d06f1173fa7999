// One xBase table (.dbf with its .fpt memo file) held in memory: the record bytes, the memo file, and in
// read-write mode the open files that every change is written through (durable_writer.h). Reads are served
// from memory; a change is written to disk first and reaches memory only when the write succeeded. Where
// the file system can view files (File::Map), the records and the memo file are viewed rather than copied:
// the .dbf up to its last counted record and the .fpt up to where a repair may cut it, so that the store
// never cuts a file short of its view.
//
// Opens FoxPro 2.x (0xF5, 0x03) and Visual FoxPro (0x30, 0x31, 0x32) tables; refuses dBASE 7 and tables
// whose memos live in a .dbt (NotSupported). Damaged files give Corruption naming the file and the fault.
// Not copyable.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/durable/byte_buffer.h"
#include "data/durable/durable_writer.h"
#include "data/format/dbf_header.h"
#include "data/format/fpt_memo.h"
#include "data/records.h"
#include "data/status.h"
#include "data/util/clock.h"

namespace wrenlow {

class File;
class FileSystem;
class KeyColumns;

class Table {
 public:
  enum class Mode { kReadOnly, kReadWrite };
  struct Paths {
    std::filesystem::path dbf;
    std::filesystem::path fpt;  // empty: the table has no memo file
    std::filesystem::path cdx;  // where its structural index is or would be
  };

  // Opens the table of `paths`. In read-write mode a torn append or memo left by a killed process is cut
  // off (and noted in *notes); in read-only mode it is only ignored. A table with memo fields needs its .fpt.
  // With `defer_repairs` the cutting waits for FinishRepairs (so that a caller opening several tables changes
  // nothing when one of them is refused); the table reads as repaired either way.
  static Status Open(FileSystem* fs, const Paths& paths, Mode mode, std::unique_ptr<Table>* out,
                     std::vector<std::string>* notes = nullptr, bool defer_repairs = false);
  Status FinishRepairs(std::vector<std::string>* notes);
  // Read-write, before FinishRepairs: the whole records (each starting with a valid deleted flag) that lie
  // in the unfinished tail beyond the header's record count, which a damaged count may have hidden.
  uint32_t UncountedRecords() const {
    return static_cast<uint32_t>(uncounted_.size() / header_.record_length);
  }
  // Counts in the first `m` of them (0 undoes it), in memory; FinishRepairs then writes the corrected count
  // instead of cutting them off. The caller does so only when other evidence (the .cdx) shows them saved.
  void CountInUncounted(uint32_t m);
  // A read-only table over bytes in memory (a .dbf and its .fpt, `fpt` empty when there is none), checked
  // as a file would be; for tools and fuzzing. `name` names the table in messages.
  static Status FromBytes(std::string dbf, std::string fpt, const std::string& name,
                          std::unique_ptr<Table>* out);
  // A read-only table over `dbf` and `fpt` (empty when there is none), which are the whole contents of the
  // files of `paths` on `fs` (just written there): checked as Open checks the files, without reading them
  // back. ReopenAt can then make it read-write on those files (or the names they were renamed to). The bytes
  // are copied; they need only live until the call returns.
  static Status FromFileBytes(FileSystem* fs, const Paths& paths, std::string_view dbf, std::string_view fpt,
                              std::unique_ptr<Table>* out);
  // Opens `dbf` and finds its .fpt and .cdx beside it, whatever the case of their names.
  static Status OpenFile(FileSystem* fs, const std::filesystem::path& dbf, Mode mode,
                         std::unique_ptr<Table>* out, std::vector<std::string>* notes = nullptr);

  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table();

  // ---- what the table is ----
  const std::string& file_name() const { return file_name_; }  // of the .dbf
  const Paths& paths() const { return paths_; }
  // The clock the dates of the header and the names of side files are read from (the real one unless
  // set); it must outlive the table. Read once per write of the header or of a whole file.
  void set_clock(Clock* clock) { clock_ = clock; }
  const DbfHeader& header() const { return header_; }
  const std::vector<DbfField>& fields() const { return header_.fields; }
  int FieldIndex(std::string_view name) const;  // ignoring case; -1 when absent
  int code_page_mark() const { return header_.code_page_mark; }
  int code_page() const { return header_.code_page(); }  // 0 when unmarked
  uint32_t memo_block_size() const { return fpt_header_.block_size; }
  bool read_only() const { return mode_ == Mode::kReadOnly; }
  // The .dbf's bytes as read: its header, then its records (up to the last counted one). Until a change or
  // repair, they are the file's bytes from its start.
  std::string_view header_bytes() const { return header_bytes_; }
  std::string_view record_bytes() const { return records_.view(); }

  // ---- records, 1-based; every call requires 1 <= r <= record_count() ----
  uint32_t record_count() const { return count_; }  // physical records, deleted ones included
  bool IsDeleted(RecNo r) const { return Record(r)[0] == '*'; }
  std::string_view Record(RecNo r) const {
    return std::string_view(records_.data() + static_cast<size_t>(r - 1) * header_.record_length,
                            header_.record_length);
  }
  std::string_view Raw(RecNo r, int field) const {
    return Record(r).substr(header_.fields[field].offset, header_.fields[field].length);
  }
  // The value of a field as text: C as stored; N and F trimmed; L "T", "F" or ""; D "YYYYMMDD" or "";
  // T "YYYY-MM-DD HH:MM:SS" or ""; I, Y and B as decimal numbers; M, G, W and P the memo's bytes; V and Q
  // without their padding; "" for a null value. A memo pointer the memo file cannot hold is Corruption.
  Status Value(RecNo r, int field, std::string* out) const;
  bool IsNull(RecNo r, int field) const;
  int64_t Integer(RecNo r,
                  int field) const;  // a whole number (fraction dropped); 0 when blank or not a number
  uint64_t Unsigned(RecNo r, int field) const;   // the same for numbers up to 20 digits; 0 when negative
  bool Logical(RecNo r, int field) const;        // T, t, Y, y are true
  uint64_t MemoBlock(RecNo r, int field) const;  // 0: no memo
  Status Memo(RecNo r, int field, std::string* out) const;  // "" when there is none

  // ---- building records; each Put refuses (InvalidArgument naming the field) a value that does not fit ----
  std::string BlankRecord() const;  // live, blank texts, zero numbers, "F" logicals, no memos
  Status PutText(std::string* rec, int field, std::string_view text) const;  // padded with blanks
  Status PutInteger(std::string* rec, int field, int64_t v) const;
  Status PutUnsigned(std::string* rec, int field, uint64_t v) const;
  void PutLogical(std::string* rec, int field, bool v) const;
  void PutMemoBlock(std::string* rec, int field, uint64_t block) const;

  // ---- changes (read-write mode); each is durable when it returns OK unless sync is off ----
  Status Append(std::string_view record, RecNo* r);
  Status Rewrite(RecNo r, std::string_view record);
  Status SetDeleted(RecNo r, bool deleted);
  // Appends a memo holding `data` and reports its block (0 for empty data, which needs no block).
  Status AddMemo(std::string_view data, uint64_t* block);
  // Bulk loading (table_bulk.cpp): appends `count` whole records at once. `records_and_eof` holds them one
  // after the other and then the end-of-file byte; `memos` are the bytes of the memo blocks they point to,
  // laid out from block `memo_block` on (gaps zero), and `next_free` the memo file's next free block after
  // them. Files and memory end as the same records appended one by one (each memo added just before its
  // record) leave them. On failure nothing is appended.
  Status AppendMany(std::string_view records_and_eof, uint32_t count, std::string_view memos,
                    uint64_t memo_block, uint64_t next_free);
  // Room for `count` more records and the end-of-file byte, just after the table's records in memory, for
  // a bulk load to make its records in: given to AppendMany as `records_and_eof`, they are not copied
  // again. The room is no part of the table until AppendMany succeeds, and is lost by any other change of
  // the table. May move the records in memory (a record view taken before is no longer valid).
  char* AppendRoom(uint32_t count);
  // Sets or clears the structural-index flag in the header (no-op when it already has that value).
  Status SetCdxFlag(bool on);
  // Whether a write to the .dbf failed since the table was read: the file may then hold bytes that memory
  // does not (a write cut short), so its bytes no longer say what the records are.
  bool dbf_write_failed() const { return dbf_write_failed_; }
  // Off: writes keep their order but are not synced (bulk loading); Sync() then syncs both files.
  void set_sync(bool on) { sync_ = on; }
  Status Sync();
  // Copies of the fields `fields` of every record (made now), which every later change of a record keeps
  // up to date, for snapshots that other threads read while the table changes. Replaces earlier copies.
  KeyColumns* KeepKeyColumns(std::vector<int> fields);
  KeyColumns* key_columns() const { return key_columns_.get(); }  // null until KeepKeyColumns
  // Closes the files; the table stays readable from memory and refuses changes.
  void CloseFiles();
  // Where the file system pins open files (FileSystem::PinsOpenFiles), moves the records and the memo
  // file out of their views of the files into memory of the table's own, so that the files can be
  // replaced or cut; the table reads the same. Elsewhere it does nothing.
  void LeaveViews();
  // Makes the table read-write on `paths`, files that hold exactly the bytes it was read from (its files
  // were renamed there), or its records under `header` when given: a header that RewrittenHeader made,
  // which the table then holds as its own. On failure (InvalidArgument for a header of other fields or
  // another count) the table is unchanged.
  Status ReopenAt(const Paths& paths, std::string_view header = {});

  // ---- change sets: changes worked out in full first, written later (read-write mode) ----
  // The final state of the records and memo blocks a change set gives this table.
  struct Images {
    std::vector<std::pair<uint64_t, std::string>> memos;  // (block number, block bytes), ascending blocks
    uint64_t next_free = 0;                               // the memo file's next free block afterwards
    std::vector<std::pair<RecNo, std::string>> records;   // whole records, ascending record numbers
    uint32_t count = 0;                                   // the record count afterwards
  };
  // The writes that put `images` into the files. The .fpt: each memo block, then the next-free field. The
  // .dbf: the records (each run of neighbours in one piece; the run that ends the table carries the
  // end-of-file byte), then the header's date and count when the count grows.
  struct Pieces {
    std::vector<durable::Piece> dbf, fpt;
  };
  uint64_t next_memo_block() const { return next_free_; }
  // The bytes of a memo holding `data` placed at block `at`, and the block that follows it. InvalidArgument
  // when the table has no memo file or the memo file cannot hold it.
  Status PlanMemo(std::string_view data, uint64_t at, std::string* block, uint64_t* next) const;
  Pieces PiecesOf(const Images& images) const;
  // Writes `pieces` (made by PiecesOf(images)) without syncing, .fpt first, and takes `images` into memory.
  // On failure memory is unchanged; the files may hold some of the pieces (the caller's journal holds all).
  Status WritePieces(const Images& images, const Pieces& pieces);
  // The open files `pieces` write to (to be synced together with those of other tables).
  void FilesOf(const Pieces& pieces, std::vector<File*>* out) const;

  // ---- whole files ----
  // The .dbf as a fresh file: the header (with the current count and the given index flag), every record,
  // and the end-of-file byte.
  std::string DbfBytes(bool cdx_flag) const;
  std::string_view FptBytes() const { return fpt_.view(); }
  // The header a rewrite of the whole .dbf begins with: the current count, the date of the clock and the
  // given index flag.
  std::string RewrittenHeader(bool cdx_flag) const;
  // A packed copy as a read-only table of its own in memory: the live records only and their memos alone,
  // laid out afresh with the same block size, under a header dated by the clock with the given index flag.
  // Its files are to be written at `paths` from header_bytes() and record_bytes() (then the end-of-file
  // byte) and FptBytes(); ReopenAt then makes it read-write on them. kept[i] (when asked for) receives the
  // record of this table that record i + 1 of the copy is. The records are copied on up to `threads`
  // threads. The copy is checked as Open checks a table's files.
  // `sink` (when given) receives the copy's .dbf up to its end-of-file byte, in order and on the calling
  // thread: the header, then the records in slices as they are copied, so that they can be written out
  // while the rest are being copied. A failure of the sink stops the copy and is returned.
  using BytesSink = std::function<Status(std::string_view bytes)>;
  Status PackedTable(const Paths& paths, bool cdx_flag, unsigned threads, std::unique_ptr<Table>* out,
                     std::vector<RecNo>* kept = nullptr, const BytesSink& sink = {}) const;
  // Whether PackedTable would keep every record and the memo file byte for byte (no record is deleted and
  // the memos already lie as a pack lays them out): a pack then only dates the header anew.
  bool PacksToItself() const;

  // The files of an empty new table with these fields (names, types, lengths, decimals; VFP type 0x30,
  // code page 1252), and its memo file when a field is a memo, dated the day of `now`.
  static void NewTableBytes(std::vector<DbfField> fields, std::chrono::system_clock::time_point now,
                            std::string* dbf, std::string* fpt);

 private:
  Table() = default;
  std::unique_ptr<FileSystem> own_fs_;  // FromBytes: the in-memory files
  // Reads the files; what it repairs silently is kept in repair_notes_ until FinishRepairs.
  Status Load();
  // After a failed memo write: the memo file's header back as it was and the file cut back to
  // `size_before`. Returns `failure`, or a fuller error when the file could not be restored.
  Status UndoMemoWrite(uint64_t size_before, const Status& failure);
  // After LeaveViews and the cuts of FinishRepairs: views again the records (`records`) and the memo
  // file (`memos`) from the open files, which hold the same bytes; what cannot be viewed stays in memory.
  void ViewAgain(bool records, bool memos);
  Status ValidateMemos();
  std::string CountBytes(uint32_t count) const;
  void ClearNull(std::string* rec, int field) const;  // a value put into a nullable field is not null
  void ClearNullAt(char* rec, int field) const;
  void PutMemoBlockAt(char* rec, int field, uint64_t block) const;
  std::vector<int> MemoFields() const;
  // The memo file of a pack of the records `kept` (in that order), and in *blocks the block each of their
  // memo fields then points at (memo_fields.size() a record); a memo that cannot be read is left out.
  void LayOutMemos(const std::vector<RecNo>& kept, const std::vector<int>& memo_fields, ByteBuffer* fpt,
                   std::vector<uint64_t>* blocks) const;

  FileSystem* fs_ = nullptr;
  Clock* clock_ = Clock::Real();
  Mode mode_ = Mode::kReadOnly;
  Paths paths_;
  std::string file_name_, fpt_name_;
  DbfHeader header_;
  std::string header_bytes_;  // the header as on disk
  uint32_t count_ = 0;
  ByteBuffer records_;  // count_ * record_length bytes
  ByteBuffer fpt_;      // the whole memo file
  FptHeader fpt_header_;
  uint64_t next_free_ = 0;  // block where the next memo goes
  std::unique_ptr<File> dbf_file_, fpt_file_;
  bool sync_ = true;
  static constexpr uint64_t kNoCut = ~uint64_t{0};
  uint64_t dbf_cut_ = kNoCut, fpt_cut_ = kNoCut;  // torn tails found at open, cut by FinishRepairs
  std::vector<std::string> repair_notes_;
  std::string uncounted_;         // the whole records found beyond the count at open
  uint32_t counted_at_open_ = 0;  // the header's record count as found
  uint32_t counted_in_ = 0;       // how many of uncounted_ are counted in
  std::unique_ptr<KeyColumns> key_columns_;
  bool dbf_write_failed_ = false;
};

}  // namespace wrenlow
