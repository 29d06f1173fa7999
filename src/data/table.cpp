/*
 * Holds a .dbf table and its .fpt memo file in memory, by view or by read, and keeps memory,
 * header bytes and files in step through later writes. Load parses and checks both files but
 * merely notes torn tails; FinishRepairs then counts saved records in or moves the tails aside.
 * Writers put their bytes into the files first, and the contents in memory follow once the write
 * has succeeded, so a failed write leaves the table as readers knew it. Packing lays the live
 * records and their memos out anew as a second table, and ReopenAt ties a table in memory to files
 * that hold the same bytes.
 */
#include "data/table.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "data/durable/durable_writer.h"
#include "data/durable/file_names.h"
#include "data/durable/file_system.h"
#include "data/format/dbf_format.h"
#include "data/format/decimal_text.h"
#include "data/format/field_integer.h"
#include "data/format/fpt_format.h"
#include "data/index/key_columns.h"
#include "data/util/byte_order.h"
#include "data/util/task_group.h"

namespace wrenlow {
namespace {

// The field types whose value is a block number in the memo file rather than the data itself.
// ValidateMemos and MemoFields select by it, so the check at load and the pack follow the same
// fields.
bool IsMemoType(char t) { return t == 'M' || t == 'G' || t == 'W' || t == 'P'; }

// The room a view of a table's file of n bytes reserves, so that appends grow it in place: as much again,
// and at least 64 MB (address space only, until it is used).
uint64_t RoomFor(uint64_t n) { return n + std::max<uint64_t>(n, uint64_t{64} << 20); }

// Strips blanks and NUL bytes from both ends and keeps those in the middle; a text of nothing else
// comes out empty, as the two indices meet.
std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\0')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
  return std::string(s.substr(b, e - b));
}

// Julian day number to a civil date.
void JdnToDate(int64_t jdn, int* y, int* m, int* d) {
  // Days are counted from 1 March of the year -4800, so that each counted year starts in March and
  // a leap day falls at its end. Example: 2451545 gives a = 2483589.
  int64_t a = jdn + 32044;
  // Centuries first: 146097 is the number of days in 400 Gregorian years. For the example b = 67,
  // and c = 36465 days remain in the century.
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  // 1461 days make four years. The example gives dd = 99 and leaves e = 306 days since 1 March.
  int64_t dd = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * dd / 4;
  // Five months from March on have 153 days, which gives the month with March as 0. The example
  // gives mm = 10, which the lines below turn into day 1, month 1 and year 6700 + 99 - 4800 + 1 =
  // 2000.
  int64_t mm = (5 * e + 2) / 153;
  *d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
  *m = static_cast<int>(mm + 3 - 12 * (mm / 10));
  *y = static_cast<int>(100 * b + dd - 4800 + mm / 10);
}

// Read-only files held in memory, for Table::FromBytes and Table::FromFileBytes.
class BytesFile : public File {
 public:
  // Keeps a view and no copy, so the bytes must outlive the file. That holds during Load, which
  // drops its files at the end of a read-only open.
  explicit BytesFile(std::string_view bytes) : bytes_(bytes) {}
  Status ReadAt(uint64_t offset, size_t n, char* out, size_t* got) override {
    // An offset at or past the end leaves nothing to read. A short read is told through *got and
    // not as a failure: with 10 bytes, offset 8 and n = 4 give 2.
    size_t avail = offset < bytes_.size() ? bytes_.size() - static_cast<size_t>(offset) : 0;
    *got = std::min(n, avail);
    // Skipped when nothing is left, as the offset may then lie beyond the view and its pointer may
    // be null.
    if (*got > 0) std::memcpy(out, bytes_.data() + offset, *got);
    return Status::OK();
  }
  Status WriteAt(uint64_t, const char*, size_t) override {
    return Status::InvalidArgument("read-only bytes");
  }
  Status Truncate(uint64_t) override { return Status::InvalidArgument("read-only bytes"); }
  Status Sync() override { return Status::OK(); }
  Status Size(uint64_t* size) override {
    *size = bytes_.size();
    return Status::OK();
  }

 private:
  std::string_view bytes_;
};

// The bytes of a .dbf and its .fpt served under their paths, read-only; the bytes belong to the caller.
class ViewFileSystem : public FileSystem {
 public:
  ViewFileSystem(std::filesystem::path fpt_path, std::string_view dbf, std::string_view fpt)
      : fpt_path_(std::move(fpt_path)), dbf_(dbf), fpt_(fpt) {}
  // Any path opens, since Of has an answer for each. Modes other than reading are refused here
  // already, before a write could be tried.
  Status Open(const std::filesystem::path& p, OpenMode mode, std::unique_ptr<File>* f) override {
    if (mode != OpenMode::kRead) return Status::InvalidArgument("read-only bytes");
    *f = std::make_unique<BytesFile>(Of(p));
    return Status::OK();
  }
  Status ReadAll(const std::filesystem::path& p, std::string* out) override {
    *out = std::string(Of(p));
    return Status::OK();
  }
  bool Exists(const std::filesystem::path&) override { return true; }
  Status Rename(const std::filesystem::path&, const std::filesystem::path&) override {
    return Status::InvalidArgument("read-only bytes");
  }
  Status Remove(const std::filesystem::path&) override { return Status::InvalidArgument("read-only bytes"); }
  Status List(const std::filesystem::path&, std::vector<std::string>* names) override {
    names->clear();
    return Status::OK();
  }
  Status CreateDirs(const std::filesystem::path&) override {
    return Status::InvalidArgument("read-only bytes");
  }
  Status SyncDir(const std::filesystem::path&) override { return Status::OK(); }

 private:
  // Everything that is not the memo path yields the .dbf bytes. An empty memo path means that
  // there is no memo file, so it must not match an empty p.
  std::string_view Of(const std::filesystem::path& p) const {
    return !fpt_path_.empty() && p == fpt_path_ ? fpt_ : dbf_;
  }
  std::filesystem::path fpt_path_;
  std::string_view dbf_, fpt_;
};

// A ViewFileSystem that owns the bytes it serves.
struct OwnedBytes {
  std::string dbf, fpt;
};
// Base classes are built in the order listed, so the strings of OwnedBytes are in place before
// ViewFileSystem takes views of them. The views point into this very object, which therefore has
// to stay where it is; FromBytes holds it by unique_ptr.
class OwningViewFileSystem : private OwnedBytes, public ViewFileSystem {
 public:
  OwningViewFileSystem(std::filesystem::path fpt_path, std::string dbf, std::string fpt)
      : OwnedBytes{std::move(dbf), std::move(fpt)},
        ViewFileSystem(std::move(fpt_path), OwnedBytes::dbf, OwnedBytes::fpt) {}
};

}  // namespace

Table::~Table() = default;

// Builds the columns from the records as they stand in memory; Append, Rewrite and WritePieces
// then keep them current. The table owns the result: the pointer ends with the next call of this
// method and when CountInUncounted drops the columns.
KeyColumns* Table::KeepKeyColumns(std::vector<int> fields) {
  const KeyColumns::Records records{&header_.fields, records_.data(), header_.record_length, count_};
  key_columns_ = std::make_unique<KeyColumns>(records, std::move(fields));
  return key_columns_.get();
}

// Makes up the paths from the name: individuals.dbf gives individuals.fpt and individuals.cdx, and
// a name without a dot is used whole as the stem. Empty memo bytes leave the memo path empty, so
// Load refuses a table that has memo fields.
Status Table::FromBytes(std::string dbf, std::string fpt, const std::string& name,
                        std::unique_ptr<Table>* out) {
  bool memo = !fpt.empty();
  Paths p;
  std::string stem = name.substr(0, name.rfind('.'));
  p.dbf = name;
  if (memo) p.fpt = stem + ".fpt";
  p.cdx = stem + ".cdx";
  auto fs = std::make_unique<OwningViewFileSystem>(p.fpt, std::move(dbf), std::move(fpt));
  std::unique_ptr<Table> t;
  WRENLOW_RETURN_IF_ERROR(Open(fs.get(), p, Mode::kReadOnly, &t));
  // Open stored the plain pointer. Moving the unique_ptr leaves the object at its address, so that
  // pointer stays valid while the table now keeps its file system alive.
  t->own_fs_ = std::move(fs);
  t->fs_ = t->own_fs_.get();
  *out = std::move(t);
  return Status::OK();
}

// Loads a table from bytes the caller has read already, under its real paths, so messages name the
// real files. Afterwards it gets the real file system, which a later ReopenAt opens files through.
Status Table::FromFileBytes(FileSystem* fs, const Paths& paths, std::string_view dbf, std::string_view fpt,
                            std::unique_ptr<Table>* out) {
  ViewFileSystem view(paths.fpt, dbf, fpt);
  std::unique_ptr<Table> t;
  WRENLOW_RETURN_IF_ERROR(Open(&view, paths, Mode::kReadOnly, &t));
  t->fs_ = fs;  // read-only mode holds no files, so nothing refers to `view` any more
  *out = std::move(t);
  return Status::OK();
}

// Finds the memo and index files that belong to a .dbf by looking through its folder, so that they
// are found whatever the case of their names.
Status Table::OpenFile(FileSystem* fs, const std::filesystem::path& dbf, Mode mode,
                       std::unique_ptr<Table>* out, std::vector<std::string>* notes) {
  Paths p;
  p.dbf = dbf;
  std::filesystem::path dir = dbf.parent_path();
  std::string stem = dbf.filename().string();
  size_t dot = stem.rfind('.');
  // A database container keeps its memos in a .dct and its index in a .dcx.
  bool container = dot != std::string::npos && SameFileName(stem.substr(dot), ".dbc");
  // The extension is cut after the container test above, which still needs it. A name without a
  // dot is its own stem.
  if (dot != std::string::npos) stem.resize(dot);
  std::vector<std::string> names;
  // A bare file name has an empty parent path, which cannot be listed; the current folder stands
  // in for it.
  WRENLOW_RETURN_IF_ERROR(fs->List(dir.empty() ? std::filesystem::path(".") : dir, &names));
  const std::map<std::string, std::string> files = NamesByFoldedCase(std::move(names));
  auto it = files.find(FoldCase(stem) + (container ? ".dct" : ".fpt"));
  // Without a match the memo path stays empty. Whether that is a fault depends on the fields,
  // which Load knows once it has the header.
  if (it != files.end()) p.fpt = dir / it->second;
  it = files.find(FoldCase(stem) + (container ? ".dcx" : ".cdx"));
  // A missing index still gets a path, the one it would have beside the table, whereas a missing
  // memo file is marked by an empty one.
  p.cdx = it != files.end() ? dir / it->second : dir / (stem + ".cdx");
  return Open(fs, p, mode, out, notes);
}

// With defer_repairs the tails Load found are left noted, so the caller can decide with
// CountInUncounted how many of the records in them to keep before it calls FinishRepairs; notes is
// then not filled here. On failure *out is left alone.
Status Table::Open(FileSystem* fs, const Paths& paths, Mode mode, std::unique_ptr<Table>* out,
                   std::vector<std::string>* notes, bool defer_repairs) {
  std::unique_ptr<Table> t(new Table());
  t->fs_ = fs;
  t->mode_ = mode;
  t->paths_ = paths;
  t->file_name_ = paths.dbf.filename().string();
  t->fpt_name_ = paths.fpt.empty() ? std::string() : paths.fpt.filename().string();
  WRENLOW_RETURN_IF_ERROR(t->Load());
  if (!defer_repairs) WRENLOW_RETURN_IF_ERROR(t->FinishRepairs(notes));
  *out = std::move(t);
  return Status::OK();
}

// Copies the bytes of `f` from `from` to its end into a side file beside `path` (see durable::KeepAside).
static Status KeepTail(FileSystem* fs, Clock* clock, File* f, const std::filesystem::path& path,
                       uint64_t from, uint64_t* removed, std::string* side_name) {
  uint64_t size = 0;
  WRENLOW_RETURN_IF_ERROR(f->Size(&size));
  // The sizes are unsigned, so a file that ends at or before the cut must not reach the
  // subtraction; it has an empty tail.
  std::string tail(static_cast<size_t>(size > from ? size - from : 0), '\0');
  size_t got = 0;
  WRENLOW_RETURN_IF_ERROR(f->ReadAt(from, tail.size(), tail.data(), &got));
  tail.resize(got);
  *removed = tail.size();
  return durable::KeepAside(fs, clock->Now(), path.parent_path(), path.filename().string(), "cut", tail,
                            side_name);
}

// Takes the first m of the whole records found past the counted end into the table, in memory
// alone; FinishRepairs writes the count. It starts from the count at open each time, so m may be
// raised or lowered: with 12 counted, m = 2 gives 14 records and a later m = 0 goes back to 12.
void Table::CountInUncounted(uint32_t m) {
  m = std::min(m, UncountedRecords());
  const uint32_t len = header_.record_length;
  records_.ResizeUninitialized(static_cast<size_t>(counted_at_open_) * len);
  records_.Append(std::string_view(uncounted_).substr(0, static_cast<size_t>(m) * len));
  count_ = counted_at_open_ + m;
  counted_in_ = m;
  key_columns_.reset();  // made from other records
}

// Settles what Load noted: the count of records taken in is written first, then the tail of the
// .dbf and that of the .fpt are saved aside and cut. Each cut is marked as done once it has
// succeeded, so a call after a failure does not cut the same file again.
Status Table::FinishRepairs(std::vector<std::string>* notes) {
  // A record taken in whose memo cannot be found casts doubt on the whole tail, so all of them are
  // given up. That sets counted_in_ to 0, the next block is skipped and the tail is cut. When the
  // check passes, it also moves next_free_ past their memos.
  if (counted_in_ > 0 && header_.has_memo_fields() && !ValidateMemos().ok()) CountInUncounted(0);
  if (counted_in_ > 0 && dbf_cut_ != kNoCut) {
    // The records counted in were saved: correct the count, and cut only what lies beyond them.
    const std::string cb = CountBytes(count_);
    // Synced whatever sync_ says, and done before any cut: after a stop between the two, the next
    // open finds the records counted and merely a shorter tail left to deal with.
    WRENLOW_RETURN_IF_ERROR(durable::RewriteHeaderBytes(dbf_file_.get(), 1, cb, /*sync=*/true));
    header_bytes_.replace(1, cb.size(), cb);
    header_.record_count = count_;
    repair_notes_.push_back(file_name_ + ": the record count said " + std::to_string(counted_at_open_) +
                            "; " + std::to_string(counted_in_) +
                            " saved records beyond it were kept and the count corrected");
    // Where the records end by the corrected count. With a header of 1000 bytes and 12 records of
    // 100 bytes this is 2200.
    const uint64_t end = header_.header_length + static_cast<uint64_t>(count_) * header_.record_length;
    uint64_t size = 0;
    WRENLOW_RETURN_IF_ERROR(dbf_file_->Size(&size));
    char last = 0;
    size_t got = 0;
    if (size > end) WRENLOW_RETURN_IF_ERROR(dbf_file_->ReadAt(end, 1, &last, &got));
    // The file may end in three ways. In the example a size of 2201 with the end-of-file byte last
    // is complete, 2200 lacks that byte and gets it, and with 2250 the rest from 2200 on is cut
    // below.
    if (size == end + 1 && static_cast<uint8_t>(last) == dbf::kEndOfFile) {
      dbf_cut_ = kNoCut;  // the records, then the end-of-file byte: nothing else to cut
    } else if (size == end) {
      const char eof = static_cast<char>(dbf::kEndOfFile);
      WRENLOW_RETURN_IF_ERROR(
          durable::RewriteHeaderBytes(dbf_file_.get(), end, std::string_view(&eof, 1), true));
      dbf_cut_ = kNoCut;
    } else {
      dbf_cut_ = end;
    }
  }
  // The spare copy of the tail has served: its records are part of records_ by now or go to the
  // side file with the cut.
  uncounted_.clear();
  counted_in_ = 0;
  // Where a viewed file cannot be cut shorter (Windows), the bytes leave their views for the cuts and
  // are viewed again once the files end where memory does. The side files are written first either way.
  const bool dbf_viewed = records_.viewed(), fpt_viewed = fpt_.viewed();
  const bool let_go = (dbf_cut_ != kNoCut || fpt_cut_ != kNoCut) && fs_->PinsOpenFiles();
  if (let_go) LeaveViews();
  if (dbf_cut_ != kNoCut) {
    const char eof = static_cast<char>(dbf::kEndOfFile);
    uint64_t removed = 0;
    std::string side;
    WRENLOW_RETURN_IF_ERROR(KeepTail(fs_, clock_, dbf_file_.get(), paths_.dbf, dbf_cut_, &removed, &side));
    // A .dbf ends in its end-of-file byte, so that byte goes along with the cut. The memo file
    // further down has no such byte and passes nothing.
    WRENLOW_RETURN_IF_ERROR(durable::DiscardTail(dbf_file_.get(), dbf_cut_, std::string_view(&eof, 1)));
    dbf_cut_ = kNoCut;
    repair_notes_.push_back(file_name_ + ": " + std::to_string(removed) +
                            " bytes of an unfinished append were cut off and kept in " + side);
  }
  if (fpt_cut_ != kNoCut) {
    uint64_t removed = 0;
    std::string side;
    WRENLOW_RETURN_IF_ERROR(KeepTail(fs_, clock_, fpt_file_.get(), paths_.fpt, fpt_cut_, &removed, &side));
    WRENLOW_RETURN_IF_ERROR(durable::DiscardTail(fpt_file_.get(), fpt_cut_, {}));
    fpt_cut_ = kNoCut;
    repair_notes_.push_back(fpt_name_ + ": " + std::to_string(removed) +
                            " bytes of an unfinished memo were cut off and kept in " + side);
  }
  if (let_go) ViewAgain(dbf_viewed, fpt_viewed);
  // Notes that Load made about a read-only table come out here too. They are cleared afterwards,
  // so a second call does not repeat them.
  if (notes) notes->insert(notes->end(), repair_notes_.begin(), repair_notes_.end());
  repair_notes_.clear();
  return Status::OK();
}

// Fills the table from its files: header, records, then memos. Nothing is written. What can be
// repaired is noted in dbf_cut_, uncounted_ and fpt_cut_ for FinishRepairs, and other damage ends
// in a failed Status.
Status Table::Load() {
  auto open_mode = mode_ == Mode::kReadWrite ? FileSystem::OpenMode::kReadWrite : FileSystem::OpenMode::kRead;
  std::unique_ptr<File> f;
  WRENLOW_RETURN_IF_ERROR(fs_->Open(paths_.dbf, open_mode, &f));
  uint64_t size = 0;
  WRENLOW_RETURN_IF_ERROR(f->Size(&size));
  // The header's length is a 16-bit number in the file, so the first 64 KB hold the whole header
  // of a table; a shorter file gives what it has.
  std::string head(static_cast<size_t>(std::min<uint64_t>(size, 65536 + 32)), '\0');
  size_t got = 0;
  WRENLOW_RETURN_IF_ERROR(f->ReadAt(0, head.size(), head.data(), &got));
  head.resize(got);
  WRENLOW_RETURN_IF_ERROR(ParseDbfHeader(head, file_name_, &header_));
  uint64_t extra = 0;
  // Receives in extra the bytes past the last counted record: none, the single end-of-file byte,
  // or a tail.
  WRENLOW_RETURN_IF_ERROR(CheckDbfSize(header_, size, file_name_, &extra));
  // The raw header is kept beside the parsed one. DbfBytes, RewrittenHeader and PackedTable patch
  // a copy of it, so the parts they do not touch are carried over byte for byte.
  header_bytes_ = head.substr(0, header_.header_length);
  count_ = header_.record_count;
  // Widened before the multiplication: 50,000,000 records of 100 bytes are 5,000,000,000 bytes,
  // more than 32 bits hold.
  uint64_t data_len = static_cast<uint64_t>(count_) * header_.record_length;
  uint64_t end = header_.header_length + data_len;
  // The records are viewed in place where the file can be viewed (only up to the last counted record: a
  // torn tail beyond it may be cut off), else read.
  Status viewed = Status::NotSupported("no records");
  // An empty table has nothing to view. The NotSupported set above then sends it through the
  // reading branch with a length of 0.
  if (data_len > 0) {
    std::unique_ptr<FileView> view;
    viewed = f->Map(end, RoomFor(end), &view);
    if (viewed.ok()) records_.Adopt(std::move(view), header_.header_length, static_cast<size_t>(data_len));
  }
  if (!viewed.ok()) {
    // NotSupported means that the file cannot be viewed and is read instead. Any other failure is
    // a real one and ends the load.
    if (!viewed.IsNotSupported()) return viewed;
    records_.ResizeUninitialized(static_cast<size_t>(data_len));
    WRENLOW_RETURN_IF_ERROR(f->ReadAt(header_.header_length, records_.size(), records_.data(), &got));
    // The size was checked above, so fewer bytes mean that the file changed or failed meanwhile.
    // The table must not go on with records that were not read.
    if (got != records_.size()) return Status::IOError(file_name_ + ": short read");
  }
  if (extra > 0) {
    char last = 0;
    WRENLOW_RETURN_IF_ERROR(f->ReadAt(end, 1, &last, &got));
    // One byte that is the end-of-file mark is the regular end of a table; anything else past the
    // records is a tail.
    bool only_eof = extra == 1 && static_cast<uint8_t>(last) == dbf::kEndOfFile;
    if (!only_eof && mode_ == Mode::kReadWrite) {
      dbf_cut_ = end;  // noted when it is cut
      // Whole records there, each with a valid deleted flag, may be saved ones a damaged count hides.
      const uint32_t len = header_.record_length;
      // Whole records alone are candidates: 250 extra bytes at a length of 100 give 2. The cap
      // keeps the count with them added within 32 bits.
      const uint64_t whole = std::min<uint64_t>(extra / len, std::numeric_limits<uint32_t>::max() - count_);
      std::string tail(static_cast<size_t>(whole * len), '\0');
      WRENLOW_RETURN_IF_ERROR(f->ReadAt(end, tail.size(), tail.data(), &got));
      // After a short read, the part of a record at the end is dropped, so the scan below meets
      // whole records.
      tail.resize(got - got % len);
      size_t n = 0;
      while (n * len < tail.size() && (tail[n * len] == dbf::kLive || tail[n * len] == dbf::kDeleted)) ++n;
      // The run ends at the first flag byte that is neither live nor deleted. With the flags live,
      // live, garbage, live the first two records remain, as what follows garbage cannot be told
      // from it.
      tail.resize(n * len);
      // These records are not in the table yet. Unless CountInUncounted takes them in,
      // FinishRepairs moves them to the side file with the rest of the tail.
      uncounted_ = std::move(tail);
      counted_at_open_ = count_;
    } else if (!only_eof) {
      repair_notes_.push_back(file_name_ + ": " + std::to_string(extra) +
                              " bytes of an unfinished append would be cut off and moved to a side file "
                              "(read-only: left as it is)");
    }
  }
  // A read-only table keeps no file open: f closes when Load returns, and dbf_file_ stays null.
  if (mode_ == Mode::kReadWrite) dbf_file_ = std::move(f);

  fpt_header_ = FptHeader();
  if (header_.has_memo_fields()) {
    // Without the file, block numbers in the records lead nowhere, so the table is refused rather
    // than shown with empty memos.
    if (paths_.fpt.empty()) {
      std::string stem = file_name_.substr(0, file_name_.rfind('.'));
      return Status::Corruption(file_name_ + ": the memo file " + stem + ".fpt is missing");
    }
    std::unique_ptr<File> mf;
    WRENLOW_RETURN_IF_ERROR(fs_->Open(paths_.fpt, open_mode, &mf));
    uint64_t msize = 0;
    WRENLOW_RETURN_IF_ERROR(mf->Size(&msize));
    std::unique_ptr<FileView> view;
    // An empty file is not mapped. It goes on as an empty buffer, and ParseFptHeader judges the
    // absent header.
    Status viewed = msize > 0 ? mf->Map(msize, RoomFor(msize), &view) : Status::NotSupported("empty");
    if (viewed.ok()) {
      fpt_.Adopt(std::move(view), 0, static_cast<size_t>(msize));
    } else {
      if (!viewed.IsNotSupported()) return viewed;
      fpt_.ResizeUninitialized(static_cast<size_t>(msize));
      WRENLOW_RETURN_IF_ERROR(mf->ReadAt(0, fpt_.size(), fpt_.data(), &got));
      // A short read is not a failure by itself here: the buffer shrinks to what came, and the
      // header parser and ValidateMemos decide whether that is enough.
      fpt_.ResizeUninitialized(got);
    }
    WRENLOW_RETURN_IF_ERROR(ParseFptHeader(fpt_.view(), fpt_name_, &fpt_header_));
    WRENLOW_RETURN_IF_ERROR(ValidateMemos());
    // The end of the used blocks, as ValidateMemos has just worked it out. With next_free_ = 40
    // and blocks of 64 bytes it is 2560, so a file of 3000 bytes has a tail of 440 that no record
    // points into.
    uint64_t limit = next_free_ * fpt_header_.block_size;
    if (fpt_.size() > limit && mode_ == Mode::kReadWrite) {
      fpt_cut_ = limit;  // noted when it is cut
      // Memory ends at the limit from now on, although the file is cut later, so that new memos
      // are laid out as if the tail were gone.
      fpt_.ResizeUninitialized(static_cast<size_t>(limit));
      // The file is to be cut at the limit: a view must not reach the pages beyond it.
      if (fpt_.viewed()) {
        view.reset();
        viewed = limit > 0 ? mf->Map(limit, RoomFor(limit), &view) : Status::NotSupported("empty");
        if (viewed.ok()) {
          fpt_.Adopt(std::move(view), 0, static_cast<size_t>(limit));
        } else {
          if (!viewed.IsNotSupported()) return viewed;
          // No shorter view can be had, so the bytes move into memory of the table's own; the old
          // view would still reach the pages to be cut.
          fpt_.CopyOutOfView();
        }
      }
    } else if (fpt_.size() > limit) {
      repair_notes_.push_back(fpt_name_ + ": " + std::to_string(fpt_.size() - limit) +
                              " bytes of an unfinished memo would be cut off and moved to a side file "
                              "(read-only: left as it is)");
    }
    if (mode_ == Mode::kReadWrite) fpt_file_ = std::move(mf);
  }
  return Status::OK();
}

// Follows the memo pointers of all records, deleted ones included, and sets next_free_ to the
// first block after everything in use. A fault returns before that, so next_free_ then keeps its
// old value.
Status Table::ValidateMemos() {
  const uint32_t bs = fpt_header_.block_size;
  std::vector<int> memo_fields;
  for (size_t i = 0; i < header_.fields.size(); ++i) {
    if (IsMemoType(header_.fields[i].type)) memo_fields.push_back(static_cast<int>(i));
  }
  // Checks records [from, to]: the first fault among them, and the end of their last memo in *max_end.
  auto check = [&](RecNo from, RecNo to, uint64_t* max_end) -> Status {
    for (RecNo r = from; r <= to; ++r) {
      for (int fi : memo_fields) {
        uint64_t block = MemoBlock(r, fi);
        // Block 0 stands for no memo.
        if (block == 0) continue;
        uint64_t at = block * bs;
        // Only fields of type M are refused for pointing into the file's header; the other memo
        // types are held to the end of the file alone.
        if (header_.fields[fi].type == 'M' && block < fpt_header_.header_blocks()) {
          return Status::Corruption(fpt_name_ + ": record " + std::to_string(r) + " field " +
                                    header_.fields[fi].name + ": memo block " + std::to_string(block) +
                                    " lies inside the file's header");
        }
        // The order of the two tests matters: once the start is known to lie within the file, the
        // unsigned subtraction cannot wrap. A block needs room for its own header at least, or its
        // length could not be read.
        if (at > fpt_.size() || fpt_.size() - at < fpt::kBlockHeaderSize) {
          return Status::Corruption(fpt_name_ + ": record " + std::to_string(r) + " field " +
                                    header_.fields[fi].name + ": memo block " + std::to_string(block) +
                                    " lies past the end of the file");
        }
        // The numbers of a memo file are big-endian, unlike those of the .dbf.
        uint64_t len = Be32(&fpt_[at + fpt::kBlockLengthOffset]);
        // Compared with the room that is left instead of adding the length to the start, in the
        // same way as above.
        if (len > fpt_.size() - at - fpt::kBlockHeaderSize) {
          return Status::Corruption(fpt_name_ + ": record " + std::to_string(r) + " field " +
                                    header_.fields[fi].name + ": the memo at block " + std::to_string(block) +
                                    " is " + std::to_string(len) + " bytes long, past the end of the file");
        }
        *max_end = std::max(*max_end, MemoEndBlock(block, len, bs));
      }
    }
    return Status::OK();
  };
  // Starts from the header's own next free block, even when no memo reaches that far, so blocks it
  // calls used are not handed out again. A header that claims less than its own size is raised to
  // the first block after it.
  uint64_t max_end = std::max<uint64_t>(fpt_header_.next_free, fpt_header_.header_blocks());
  // A large table is checked in runs side by side (the first fault in record order is the one reported):
  // this is where a viewed table's pages are first read.
  constexpr uint32_t kRuns = 4;
  if (memo_fields.empty() || count_ < 100000) {
    WRENLOW_RETURN_IF_ERROR(check(1, count_, &max_end));
  } else {
    Status faults[kRuns];
    // Each run writes to its own slot of faults and ends, so the workers need no lock.
    uint64_t ends[kRuns] = {};
    {
      // The inner scope ends the group, with its tasks finished, before the results are read
      // below.
      TaskGroup workers;
      for (uint32_t run = 0; run < kRuns; ++run) {
        // The runs join without gap or overlap: 100,000 records give 1 to 25,000, 25,001 to 50,000
        // and so on. The product is 64-bit, as count times run may pass 32 bits.
        const RecNo from = static_cast<RecNo>(static_cast<uint64_t>(count_) * run / kRuns) + 1;
        const RecNo to = static_cast<RecNo>(static_cast<uint64_t>(count_) * (run + 1) / kRuns);
        workers.Run([&, run, from, to] { faults[run] = check(from, to, &ends[run]); });
      }
    }
    for (uint32_t run = 0; run < kRuns; ++run) {
      WRENLOW_RETURN_IF_ERROR(faults[run]);
      max_end = std::max(max_end, ends[run]);
    }
  }
  next_free_ = max_end;
  return Status::OK();
}

// The position of the field, or -1 when there is none; of two fields with the same name the first
// is found.
int Table::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < header_.fields.size(); ++i) {
    const std::string& n = header_.fields[i].name;
    // The lengths must agree before std::equal runs, as it is given no end for the second text.
    // The casts are needed because toupper is undefined for negative char values.
    if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
        })) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Nulls live in a separate column of bits, one for each field that may be null: bit 10 is bit 2 of
// byte 1. A field without such a bit, or a table without the column, has no nulls.
bool Table::IsNull(RecNo r, int field) const {
  const DbfField& f = header_.fields[field];
  if (f.null_bit < 0 || header_.null_flags_field < 0) return false;
  std::string_view flags = Raw(r, header_.null_flags_field);
  return (static_cast<unsigned char>(flags[f.null_bit >> 3]) >> (f.null_bit & 7)) & 1;
}

// Does not look at the null bit; a caller that must tell a null from a number asks IsNull as well.
int64_t Table::Integer(RecNo r, int field) const {
  return FieldInteger(header_.fields[field], Raw(r, field));
}

uint64_t Table::Unsigned(RecNo r, int field) const {
  return FieldUnsigned(header_.fields[field], Raw(r, field));
}

// Everything but T and Y in either case is false, a blank included. Value keeps the two apart and
// gives an empty text for a blank.
bool Table::Logical(RecNo r, int field) const {
  char c = Raw(r, field)[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// A pointer of the binary width is a little-endian number, and any other width holds it as digits.
// A negative or overflowing number becomes 0, which callers take as no memo.
uint64_t Table::MemoBlock(RecNo r, int field) const {
  std::string_view raw = Raw(r, field);
  if (raw.size() == static_cast<size_t>(dbf::kMemoPointerBinary)) return Le32(raw.data());
  bool neg, over;
  uint64_t v = ParseDigits(raw, &neg, &over);
  return (neg || over) ? 0 : v;
}

Status Table::Memo(RecNo r, int field, std::string* out) const {
  uint64_t block = MemoBlock(r, field);
  // A field without a memo is an empty text and not a failure.
  if (block == 0) {
    out->clear();
    return Status::OK();
  }
  return ReadMemo(fpt_.view(), fpt_header_.block_size, block, fpt_name_, out);
}

// Makes the text to show for a field, by its type. A null gives an empty text and OK, just as a
// blank number does.
Status Table::Value(RecNo r, int field, std::string* out) const {
  const DbfField& f = header_.fields[field];
  if (IsNull(r, field)) {
    out->clear();
    return Status::OK();
  }
  std::string_view raw = Raw(r, field);
  char buf[64];
  switch (f.type) {
    case 'C':
      // Texts keep their trailing blanks, so the result has the full width of the field, while
      // numbers and dates below are trimmed.
      out->assign(raw);
      return Status::OK();
    case 'N':
    case 'F':
    case 'D':
      *out = TrimBlanks(raw);
      return Status::OK();
    case 'L': {
      // A character that says neither yes nor no gives an empty text.
      char c = raw[0];
      *out = (c == 'T' || c == 't' || c == 'Y' || c == 'y')   ? "T"
             : (c == 'F' || c == 'f' || c == 'N' || c == 'n') ? "F"
                                                              : "";
      return Status::OK();
    }
    case 'I':
      *out = std::to_string(static_cast<int32_t>(Le32(raw.data())));
      return Status::OK();
    // Currency is a 64-bit whole number of ten-thousandths.
    case 'Y': {
      int64_t v = static_cast<int64_t>(Le64(raw.data()));
      // Negated as unsigned, because the lowest int64 has no positive counterpart. The sign is
      // printed apart: -500 becomes -0.0500, and the whole part, 0, could not carry it.
      uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      std::snprintf(buf, sizeof buf, "%s%llu.%04llu", v < 0 ? "-" : "",
                    static_cast<unsigned long long>(a / 10000), static_cast<unsigned long long>(a % 10000));
      *out = buf;
      return Status::OK();
    }
    case 'B': {
      double d;
      uint64_t bits = Le64(raw.data());
      // Copying the bits is the defined way to read a double from them; a pointer cast would break
      // the aliasing rules.
      std::memcpy(&d, &bits, 8);
      std::snprintf(buf, sizeof buf, "%.*f", std::min(f.decimals, 18), d);
      *out = buf;
      return Status::OK();
    }
    // A date and time is a Julian day number followed by the milliseconds since midnight, both
    // little-endian.
    case 'T': {
      int32_t jdn = static_cast<int32_t>(Le32(raw.data()));
      uint32_t ms = Le32(raw.data() + 4);
      // Both parts zero is how an empty date and time is stored; without this test it would be
      // shown as day 0 of the Julian count.
      if (jdn == 0 && ms == 0) {
        out->clear();
        return Status::OK();
      }
      int y, m, d;
      JdnToDate(jdn, &y, &m, &d);
      // Rounded to the nearest second: 3,599,999 ms becomes 3600 s and shows as 01:00:00, where
      // cutting off would give 00:59:59.
      uint32_t s = (ms + 500) / 1000;
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02u:%02u:%02u", y, m, d, s / 3600 % 100, s / 60 % 60,
                    s % 60);
      *out = buf;
      return Status::OK();
    }
    case 'V':
    case 'Q': {
      if (f.varlen_bit >= 0 && header_.null_flags_field >= 0) {
        std::string_view flags = Raw(r, header_.null_flags_field);
        // A set bit says that the text is shorter than the field and that its length stands in the
        // field's last byte; a clear bit means that the full width is in use.
        if ((static_cast<unsigned char>(flags[f.varlen_bit >> 3]) >> (f.varlen_bit & 7)) & 1) {
          // A field of width 10 that holds abc has 3 in its last byte. The length is capped at the
          // width less one, as that byte is no part of the text.
          size_t len = std::min<size_t>(static_cast<unsigned char>(raw.back()), raw.size() - 1);
          out->assign(raw.substr(0, len));
          return Status::OK();
        }
      }
      out->assign(raw);
      return Status::OK();
    }
    case 'M':
    case 'G':
    case 'W':
    case 'P':
      return Memo(r, field, out);
    // The system column of flag bits, shown as two hex digits a byte.
    case '0': {
      out->clear();
      for (char c : raw) {
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(c));
        *out += buf;
      }
      return Status::OK();
    }
    default:
      return Status::NotSupported(file_name_ + ": field " + f.name + " has a type that cannot be shown");
  }
}

// A record to fill with the Put methods. The spaces it starts from leave character, date and digit
// fields empty, and the first byte, the deleted flag, says live.
std::string Table::BlankRecord() const {
  std::string rec(header_.record_length, ' ');
  for (const auto& f : header_.fields) {
    char* p = &rec[f.offset];
    switch (f.type) {
      case 'L':
        *p = 'F';
        break;
      case 'I':
      case 'B':
      case 'Y':
      case 'T':
      case '0':
        // Binary fields cannot stay blank: four spaces read as an integer are 538976288.
        std::memset(p, 0, f.length);
        break;
      case 'M':
      case 'G':
      case 'W':
      case 'P':
        // The same holds for a binary memo pointer, which must be 0 for no memo. One made of
        // digits stays blank.
        if (f.length == dbf::kMemoPointerBinary) std::memset(p, 0, f.length);
        break;
      default:
        break;
    }
  }
  return rec;
}

// A text that is too long is refused and not cut, and that is checked before the first change, so
// the record stays as it was. A shorter one is padded: Ann in a field of 10 gets 7 blanks.
Status Table::PutText(std::string* rec, int field, std::string_view text) const {
  const DbfField& f = header_.fields[field];
  if (text.size() > static_cast<size_t>(f.length)) {
    return Status::InvalidArgument(file_name_ + ": the text for " + f.name + " is " +
                                   std::to_string(text.size()) + " characters long; the field holds " +
                                   std::to_string(f.length));
  }
  ClearNull(rec, field);
  char* p = &(*rec)[f.offset];
  std::memcpy(p, text.data(), text.size());
  std::memset(p + text.size(), ' ', f.length - text.size());
  return Status::OK();
}

// Writes v in the form the field's type asks for. In the switch a break means that the number does
// not fit, and leads to the message at the end; a type that holds no numbers has its own message.
Status Table::PutInteger(std::string* rec, int field, int64_t v) const {
  const DbfField& f = header_.fields[field];
  ClearNull(rec, field);
  char* p = &(*rec)[f.offset];
  switch (f.type) {
    case 'I':
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) break;
      PutLe32(p, static_cast<uint32_t>(static_cast<int32_t>(v)));
      return Status::OK();
    case 'B': {
      double d = static_cast<double>(v);
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      PutLe64(p, bits);
      return Status::OK();
    }
    case 'N':
    case 'F': {
      // The digits (and a point and zeros for the decimals), right-aligned; to_chars rather than a
      // formatted print, as bulk loads write millions of numbers.
      char buf[48];
      char* end = std::to_chars(buf, buf + 24, static_cast<long long>(v)).ptr;
      if (f.decimals > 0) {
        // Bounds the text for buf: at most 20 characters of number, a point and 20 zeros are 41,
        // and buf has 48.
        if (f.decimals > 20) break;
        *end++ = '.';
        end = std::fill_n(end, f.decimals, '0');
      }
      const int n = static_cast<int>(end - buf);
      // With 2 decimals and width 8, the number 42 is 42.00, so n is 5 and 3 blanks go before it.
      // A number wider than the field is refused, as losing digits would store another value.
      if (n > f.length) break;
      std::memset(p, ' ', f.length - n);
      std::memcpy(p + (f.length - n), buf, n);
      return Status::OK();
    }
    default:
      return Status::InvalidArgument(file_name_ + ": field " + f.name + " does not hold a number");
  }
  return Status::InvalidArgument(file_name_ + ": the number " + std::to_string(v) + " does not fit field " +
                                 f.name + " (width " + std::to_string(f.length) + ")");
}

// Takes numbers above the range of int64, which digit fields can hold when they are wide enough.
// For other types the value goes through PutInteger and must fit int64.
Status Table::PutUnsigned(std::string* rec, int field, uint64_t v) const {
  const DbfField& f = header_.fields[field];
  if (f.type != 'N' && f.type != 'F') {
    // Checked before the cast below, which would turn a larger number into a negative one.
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return Status::InvalidArgument(file_name_ + ": the number " + std::to_string(v) +
                                     " does not fit field " + f.name);
    }
    return PutInteger(rec, field, static_cast<int64_t>(v));
  }
  char buf[48];
  // The decimals are printed as a zero padded to their number: 7 with 2 decimals gives 7.00.
  int n = f.decimals > 0
              ? std::snprintf(buf, sizeof buf, "%llu.%0*d", static_cast<unsigned long long>(v), f.decimals, 0)
              : std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
  if (n < 0 || n > f.length) {
    return Status::InvalidArgument(file_name_ + ": the number " + std::to_string(v) + " does not fit field " +
                                   f.name + " (width " + std::to_string(f.length) + ")");
  }
  // Cleared after the number is known to fit, so a refusal above leaves the record unchanged.
  ClearNull(rec, field);
  char* p = &(*rec)[f.offset];
  std::memset(p, ' ', f.length - n);
  std::memcpy(p + (f.length - n), buf, n);
  return Status::OK();
}

void Table::PutLogical(std::string* rec, int field, bool v) const {
  ClearNull(rec, field);
  (*rec)[header_.fields[field].offset] = v ? 'T' : 'F';
}

void Table::PutMemoBlock(std::string* rec, int field, uint64_t block) const {
  PutMemoBlockAt(rec->data(), field, block);
}

// Works on a bare pointer so that PackedTable can set the fields of records in place within its
// large buffer, with no string for each. rec must point at a whole record, because the null bits
// lie in another field of it.
void Table::PutMemoBlockAt(char* rec, int field, uint64_t block) const {
  const DbfField& f = header_.fields[field];
  ClearNullAt(rec, field);
  char* p = rec + f.offset;
  if (f.length == dbf::kMemoPointerBinary) {
    PutLe32(p, static_cast<uint32_t>(block));
    return;
  }
  // As digits the number stands right-aligned among blanks, and block 0 leaves the field blank.
  std::memset(p, ' ', f.length);
  if (block == 0) return;
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(block));
  if (n > 0 && n <= f.length) std::memcpy(p + (f.length - n), buf, n);
}

// The header bytes 1 to 7: the date of the last update by the table's clock, then the record
// count. They are neighbours, so one small write renews both.
std::string Table::CountBytes(uint32_t count) const { return DbfCountBytes(count, clock_->Now()); }

void Table::ClearNull(std::string* rec, int field) const { ClearNullAt(rec->data(), field); }

// A field that gets a value is no longer null. For bit 10 this clears bit 2 of byte 1 in the flags
// column and keeps the other bits; a field without a null bit needs nothing.
void Table::ClearNullAt(char* rec, int field) const {
  int bit = header_.fields[field].null_bit;
  if (bit < 0 || header_.null_flags_field < 0) return;
  char& b = rec[header_.fields[header_.null_flags_field].offset + (bit >> 3)];
  b = static_cast<char>(static_cast<unsigned char>(b) & ~(1u << (bit & 7)));
}

// Adds one record at the end. The file is written first, and a failure sets dbf_write_failed_ and
// leaves count_ and the records in memory as they were.
Status Table::Append(std::string_view record, RecNo* r) {
  if (mode_ != Mode::kReadWrite) return Status::InvalidArgument(file_name_ + ": the table is open read-only");
  if (record.size() != header_.record_length)
    return Status::InvalidArgument(file_name_ + ": wrong record length");
  if (count_ == std::numeric_limits<uint32_t>::max())
    return Status::InvalidArgument(file_name_ + ": the table is full");
  uint64_t offset = header_.header_length + static_cast<uint64_t>(count_) * header_.record_length;
  std::string rec_eof(record);
  // The record starts where the old end-of-file byte stood, so it brings a new one along.
  rec_eof.push_back(static_cast<char>(dbf::kEndOfFile));
  std::string cb = CountBytes(count_ + 1);
  if (Status s = durable::AppendRecord(dbf_file_.get(), offset, rec_eof, cb, sync_); !s.ok()) {
    dbf_write_failed_ = true;
    return s;
  }
  records_.Append(record);
  ++count_;
  // count_ has just been raised and is the number of the new record, so this has to follow the
  // increment.
  if (key_columns_) key_columns_->Set(count_, record);
  // The raw header follows the file, as later headers are made from it.
  header_bytes_.replace(1, cb.size(), cb);
  header_.record_count = count_;
  if (r) *r = count_;
  return Status::OK();
}

Status Table::Rewrite(RecNo r, std::string_view record) {
  if (mode_ != Mode::kReadWrite) return Status::InvalidArgument(file_name_ + ": the table is open read-only");
  if (r < 1 || r > count_) return Status::InvalidArgument(file_name_ + ": no record " + std::to_string(r));
  if (record.size() != header_.record_length)
    return Status::InvalidArgument(file_name_ + ": wrong record length");
  // Record numbers start at 1, and records_ begins after the header: record 3 of length 100 is at
  // 200 here. The file offset below has the header's length added.
  const size_t at = static_cast<size_t>(r - 1) * header_.record_length;
  records_.Detach(at, record.size());  // memory changes only below, once the write succeeded
  if (Status s = durable::RewriteRecord(dbf_file_.get(), header_.RecordOffset(r), record, sync_); !s.ok()) {
    dbf_write_failed_ = true;
    return s;
  }
  std::memcpy(&records_[at], record.data(), record.size());
  if (key_columns_) key_columns_->Set(r, record);
  return Status::OK();
}

// Changes the flag byte and writes the whole record again through Rewrite, which checks for a
// read-only table. The data stays in place until a pack leaves the record out.
Status Table::SetDeleted(RecNo r, bool deleted) {
  if (r < 1 || r > count_) return Status::InvalidArgument(file_name_ + ": no record " + std::to_string(r));
  std::string rec(Record(r));
  rec[0] = deleted ? dbf::kDeleted : dbf::kLive;
  return Rewrite(r, rec);
}

// Writes a memo at the end of the used blocks and gives its block number, for the caller to put
// into a record. Blocks of replaced memos are not used again here; a pack drops them. An empty
// memo takes no room and is block 0, even on a read-only table.
Status Table::AddMemo(std::string_view data, uint64_t* block) {
  if (data.empty()) {
    *block = 0;
    return Status::OK();
  }
  if (mode_ != Mode::kReadWrite) return Status::InvalidArgument(file_name_ + ": the table is open read-only");
  if (!fpt_file_) return Status::InvalidArgument(file_name_ + ": the table has no memo file");
  const uint32_t bs = fpt_header_.block_size;
  uint64_t at_block = next_free_;
  // With blocks of 64 bytes, a memo of 100 bytes plus its block header takes two, so one at block
  // 40 makes the next free block 42.
  uint64_t new_next = MemoEndBlock(at_block, data.size(), bs);
  // Lengths and block numbers are 32-bit in the file; the limit on the size leaves room for the
  // block header as well.
  if (data.size() > 0xFFFFFFF0u || new_next > std::numeric_limits<uint32_t>::max()) {
    return Status::InvalidArgument(fpt_name_ + ": the memo file is full");
  }
  std::string blk = BuildMemoBlock(fpt::kTypeText, data);
  std::string nf = FptNextFreeBytes(static_cast<uint32_t>(new_next));
  uint64_t at = at_block * bs;
  uint64_t size_before = 0;
  // Taken before the first byte is written, so that UndoMemoWrite knows where to cut.
  WRENLOW_RETURN_IF_ERROR(fpt_file_->Size(&size_before));
  fpt_.Detach(0, nf.size());  // memory changes only below, once the writes succeeded
  fpt_.Detach(static_cast<size_t>(at), blk.size());
  Status ws = durable::AppendMemo(fpt_file_.get(), at, blk, nf, sync_);
  if (!ws.ok()) return UndoMemoWrite(size_before, ws);
  // The last memo may end inside its block, so a gap can lie before this one; it is filled with
  // zeros. The buffer does not shrink here.
  if (fpt_.size() < at + blk.size()) fpt_.Resize(static_cast<size_t>(at + blk.size()), '\0');
  std::memcpy(&fpt_[at], blk.data(), blk.size());
  std::memcpy(&fpt_[0], nf.data(), nf.size());
  next_free_ = new_next;
  fpt_header_.next_free = static_cast<uint32_t>(new_next);
  *block = at_block;
  return Status::OK();
}

// Returns the failure it was given once the file is as before, so the caller learns why its write
// failed. If restoring fails too, the result is an IOError with both messages. It relies on fpt_
// still holding the old bytes, which callers ensure by changing memory last.
Status Table::UndoMemoWrite(uint64_t size_before, const Status& failure) {
  // The memo file still holds, in memory, its header as it was; put it back and cut off whatever part of
  // the new blocks reached the file, so that a failed write (a full disk) leaves the file as it was.
  const size_t header = std::min<size_t>(fpt_.size(), 8);
  Status s = fpt_file_->WriteAt(0, fpt_.data(), header);
  // Where a viewed file cannot be cut shorter (Windows), the memo file leaves its view first.
  if (s.ok()) LeaveViews();
  if (s.ok()) s = fpt_file_->Truncate(size_before);
  if (s.ok()) s = fpt_file_->Sync();
  if (!s.ok())
    return Status::IOError(failure.ToString() + "; the memo file could not be restored: " + s.ToString());
  return failure;
}

// Lays a memo out for block at without writing it or moving next_free_. Several can be planned in
// a row by passing *next as the next at. Unlike AddMemo it builds a block for empty data too.
Status Table::PlanMemo(std::string_view data, uint64_t at, std::string* block, uint64_t* next) const {
  if (!fpt_file_) return Status::InvalidArgument(file_name_ + ": the table has no memo file");
  const uint32_t bs = fpt_header_.block_size;
  uint64_t new_next = MemoEndBlock(at, data.size(), bs);
  if (data.size() > 0xFFFFFFF0u || new_next > std::numeric_limits<uint32_t>::max()) {
    return Status::InvalidArgument(fpt_name_ + ": the memo file is full");
  }
  *block = BuildMemoBlock(fpt::kTypeText, data);
  *next = new_next;
  return Status::OK();
}

// Turns planned images into byte ranges of the two files. The records must be in ascending order,
// or neighbours are not joined and the end of the table is not recognised.
Table::Pieces Table::PiecesOf(const Images& images) const {
  Pieces out;
  const uint32_t bs = fpt_header_.block_size;
  for (const auto& [block, bytes] : images.memos) out.fpt.push_back({block * bs, bytes});
  if (!images.memos.empty()) {
    // The next free block changes along with the memos, and is listed after the blocks it covers.
    out.fpt.push_back({0, FptNextFreeBytes(static_cast<uint32_t>(images.next_free))});
  }
  const uint32_t len = header_.record_length;
  // Records that follow one another become one piece, to save writes: 3, 4, 5 and 9 give a piece
  // of three records and a piece of one.
  for (size_t i = 0; i < images.records.size();) {
    size_t j = i + 1;
    while (j < images.records.size() && images.records[j].first == images.records[j - 1].first + 1) ++j;
    durable::Piece p;
    p.offset = header_.RecordOffset(images.records[i].first);
    p.bytes.reserve((j - i) * len + 1);
    for (size_t k = i; k < j; ++k) p.bytes += images.records[k].second;
    // Only a run that becomes the new end of a growing table takes an end-of-file byte. When the
    // last existing record is rewritten, the byte after it is already there.
    if (images.records[j - 1].first == images.count && images.count > count_)
      p.bytes.push_back(static_cast<char>(dbf::kEndOfFile));
    out.dbf.push_back(std::move(p));
    i = j;
  }
  // The count and the date beside it are written when records are added; rewrites alone leave the
  // header as it is.
  if (images.count != count_) out.dbf.push_back({1, CountBytes(images.count)});
  return out;
}

// Writes pieces to the files and then images to memory, so pieces must be what PiecesOf made of
// these images. All checks on the images come before the first write.
Status Table::WritePieces(const Images& images, const Pieces& pieces) {
  if (mode_ != Mode::kReadWrite) return Status::InvalidArgument(file_name_ + ": the table is open read-only");
  const uint32_t len = header_.record_length;
  for (const auto& [r, rec] : images.records) {
    if (rec.size() != len || r < 1 || r > images.count)
      return Status::InvalidArgument(file_name_ + ": bad record image");
  }
  size_t appended = 0;
  for (const auto& [r, rec] : images.records) appended += r > count_;
  // The table cannot shrink here, and each new record needs its image: going from 12 records to 15
  // takes exactly three images with numbers above 12.
  if (images.count < count_ || appended != images.count - count_)
    return Status::InvalidArgument(file_name_ + ": the record images do not follow the table");
  // Memory changes only below, once the writes succeeded: what they overwrite must not show through.
  for (const auto& p : pieces.fpt) fpt_.Detach(static_cast<size_t>(p.offset), p.bytes.size());
  // Appended records need no such step, as memory holds nothing at their place yet.
  for (const auto& [r, rec] : images.records) {
    if (r <= count_) records_.Detach(static_cast<size_t>(r - 1) * len, len);
  }
  if (!pieces.fpt.empty()) {
    if (!fpt_file_) return Status::InvalidArgument(file_name_ + ": the table has no memo file");
    uint64_t size_before = 0;
    WRENLOW_RETURN_IF_ERROR(fpt_file_->Size(&size_before));
    Status ws = durable::WritePieces(fpt_file_.get(), pieces.fpt);  // rule 2's order: memos first
    if (!ws.ok()) return UndoMemoWrite(size_before, ws);
  }
  if (Status s = durable::WritePieces(dbf_file_.get(), pieces.dbf); !s.ok()) {
    // Memos written above stay in the file with no record pointing at them. next_free_ has not
    // moved in memory, so a later memo would go over them.
    dbf_write_failed_ = true;
    return s;
  }
  for (const auto& [block, bytes] : images.memos) {
    uint64_t at = block * fpt_header_.block_size;
    if (fpt_.size() < at + bytes.size()) fpt_.Resize(static_cast<size_t>(at + bytes.size()), '\0');
    std::memcpy(&fpt_[at], bytes.data(), bytes.size());
  }
  if (!images.memos.empty()) {
    std::string nf = FptNextFreeBytes(static_cast<uint32_t>(images.next_free));
    std::memcpy(&fpt_[0], nf.data(), nf.size());
    // Kept equal to the header's number in memory and in the file; AddMemo takes its next block
    // from here.
    next_free_ = images.next_free;
    fpt_header_.next_free = static_cast<uint32_t>(images.next_free);
  }
  for (const auto& [r, rec] : images.records) {
    if (r <= count_) {
      std::memcpy(&records_[static_cast<size_t>(r - 1) * len], rec.data(), len);
    } else {
      records_.Append(rec);  // ascending and without gaps: the next record
      ++count_;
    }
    if (key_columns_) key_columns_->Set(r, rec);
  }
  count_ = images.count;
  for (const auto& p : pieces.dbf) {
    // The piece at offset 1 is the date and count. Records start after the header, so none of
    // theirs can have that offset.
    if (p.offset == 1) header_bytes_.replace(1, p.bytes.size(), p.bytes);
  }
  header_.record_count = count_;
  return Status::OK();
}

// Names the files the pieces touch in the order WritePieces goes through them, memos first. The
// pointers remain the table's and end when it closes or reopens its files.
void Table::FilesOf(const Pieces& pieces, std::vector<File*>* out) const {
  if (!pieces.fpt.empty() && fpt_file_) out->push_back(fpt_file_.get());
  if (!pieces.dbf.empty() && dbf_file_) out->push_back(dbf_file_.get());
}

// Sets or clears the header bit that says an index file goes with the table. Nothing is written
// when the bit is right already.
Status Table::SetCdxFlag(bool on) {
  uint8_t flags = on ? (header_.flags | dbf::kFlagCdx) : (header_.flags & ~dbf::kFlagCdx);
  if (flags == header_.flags) return Status::OK();
  // Not a failure: a table opened for reading keeps the flag it was found with.
  if (mode_ != Mode::kReadWrite) return Status::OK();
  char b = static_cast<char>(flags);
  if (Status s =
          durable::RewriteHeaderBytes(dbf_file_.get(), dbf::kFlagsOffset, std::string_view(&b, 1), sync_);
      !s.ok()) {
    dbf_write_failed_ = true;
    return s;
  }
  header_.flags = flags;
  header_bytes_[dbf::kFlagsOffset] = b;
  return Status::OK();
}

Status Table::Sync() {
  if (dbf_file_) {
    if (Status s = dbf_file_->Sync(); !s.ok()) {
      // After a failed sync it is not known which of the earlier writes reached the disk, so this
      // counts as a failed write.
      dbf_write_failed_ = true;
      return s;
    }
  }
  if (fpt_file_) WRENLOW_RETURN_IF_ERROR(fpt_file_->Sync());
  return Status::OK();
}

// Ties the table to files that hold its contents already and makes it writable. Whatever can fail
// comes before the first member changes, so a failed call leaves the table as it was. An empty
// header means that the one in memory is still right; otherwise header is that of the new .dbf.
Status Table::ReopenAt(const Paths& paths, std::string_view header) {
  DbfHeader rewritten;
  if (!header.empty()) {
    WRENLOW_RETURN_IF_ERROR(ParseDbfHeader(header, file_name_, &rewritten));
    // Past the flags byte the new header must equal the old one byte for byte. Before it, the
    // record count and length are compared through the parsed form, so a new date or index flag
    // passes.
    if (header.size() != header_bytes_.size() || rewritten.record_count != count_ ||
        rewritten.record_length != header_.record_length ||
        rewritten.fields.size() != header_.fields.size() ||
        header.substr(dbf::kFlagsOffset + 1) !=
            std::string_view(header_bytes_).substr(dbf::kFlagsOffset + 1)) {
      return Status::InvalidArgument(file_name_ + ": the header is not one of this table");
    }
  }
  std::unique_ptr<File> dbf, fpt;
  WRENLOW_RETURN_IF_ERROR(fs_->Open(paths.dbf, FileSystem::OpenMode::kReadWrite, &dbf));
  if (header_.has_memo_fields()) {
    if (paths.fpt.empty()) return Status::InvalidArgument(file_name_ + ": no memo file to reopen");
    WRENLOW_RETURN_IF_ERROR(fs_->Open(paths.fpt, FileSystem::OpenMode::kReadWrite, &fpt));
  }
  if (!header.empty()) {
    // Bytes viewed from the files that were replaced are viewed from the new ones, which hold the same
    // bytes at the same places: the old files are then let go, and the table sees its own files only.
    std::unique_ptr<FileView> dbf_view, fpt_view;
    const uint64_t end = header_.header_length + records_.size();
    if (records_.viewed()) {
      Status st = dbf->Map(end, RoomFor(end), &dbf_view);
      // A file that cannot be viewed does not stop the reopening; no view is adopted for it and
      // the bytes in memory stay in use.
      if (!st.ok() && !st.IsNotSupported()) return st;
    }
    if (fpt && fpt_.viewed()) {
      Status st = fpt->Map(fpt_.size(), RoomFor(fpt_.size()), &fpt_view);
      if (!st.ok() && !st.IsNotSupported()) return st;
    }
    // Adopted once both mappings are settled, so the table does not end up with one new view and
    // one old one after a failure.
    if (dbf_view) records_.Adopt(std::move(dbf_view), header_.header_length, records_.size());
    if (fpt_view) fpt_.Adopt(std::move(fpt_view), 0, fpt_.size());
    header_ = std::move(rewritten);
    header_bytes_.assign(header);
  }
  dbf_file_ = std::move(dbf);
  fpt_file_ = std::move(fpt);
  paths_ = paths;
  file_name_ = paths.dbf.filename().string();
  fpt_name_ = paths.fpt.empty() ? std::string() : paths.fpt.filename().string();
  mode_ = Mode::kReadWrite;
  return Status::OK();
}

// The contents in memory stay readable. The mode turns read-only, so writers refuse before they
// would reach a null file.
void Table::CloseFiles() {
  dbf_file_.reset();
  fpt_file_.reset();
  mode_ = Mode::kReadOnly;
}

void Table::LeaveViews() {
  // Elsewhere a viewed file can be cut or replaced while it is in use, and the views may stay.
  if (!fs_ || !fs_->PinsOpenFiles()) return;
  records_.CopyOutOfView();
  fpt_.CopyOutOfView();
}

// A view that cannot be made is no failure, which is why there is no Status: the table goes on
// with its own copy of the same bytes.
void Table::ViewAgain(bool records, bool memos) {
  // Only bytes in memory of the table's own, which the open files hold as they are: the records from the
  // end of the header on, the memo file from its start.
  if (records && dbf_file_ && !records_.viewed() && records_.size() > 0) {
    const uint64_t end = header_.header_length + static_cast<uint64_t>(records_.size());
    std::unique_ptr<FileView> view;
    if (dbf_file_->Map(end, RoomFor(end), &view).ok()) {
      records_.Adopt(std::move(view), header_.header_length, records_.size());
    }
  }
  if (memos && fpt_file_ && !fpt_.viewed() && fpt_.size() > 0) {
    std::unique_ptr<FileView> view;
    if (fpt_file_->Map(fpt_.size(), RoomFor(fpt_.size()), &view).ok())
      fpt_.Adopt(std::move(view), 0, fpt_.size());
  }
}

// The whole .dbf as it would be written now: raw header with a new date, count and index flag, the
// records, and the end-of-file byte.
std::string Table::DbfBytes(bool cdx_flag) const {
  std::string out = header_bytes_;
  out.replace(1, 7, CountBytes(count_));
  uint8_t flags = cdx_flag ? (header_.flags | dbf::kFlagCdx) : (header_.flags & ~dbf::kFlagCdx);
  out[dbf::kFlagsOffset] = static_cast<char>(flags);
  out.reserve(out.size() + records_.size() + 1);
  out.append(records_.data(), records_.size());
  out.push_back(static_cast<char>(dbf::kEndOfFile));
  return out;
}

// Just the header that DbfBytes starts with. It changes nothing but bytes 1 to 7 and the flags
// byte, which are the changes ReopenAt accepts.
std::string Table::RewrittenHeader(bool cdx_flag) const {
  std::string out = header_bytes_;
  out.replace(1, 7, CountBytes(count_));
  uint8_t flags = cdx_flag ? (header_.flags | dbf::kFlagCdx) : (header_.flags & ~dbf::kFlagCdx);
  out[dbf::kFlagsOffset] = static_cast<char>(flags);
  return out;
}

// In field order, which is also the order of the columns in the blocks that LayOutMemos fills.
std::vector<int> Table::MemoFields() const {
  std::vector<int> memo_fields;
  for (size_t i = 0; i < header_.fields.size(); ++i) {
    if (IsMemoType(header_.fields[i].type)) memo_fields.push_back(static_cast<int>(i));
  }
  return memo_fields;
}

// Builds a new memo file with the memos of the kept records one after another, by record and then
// by field. (*blocks)[i * per + m] is the new block of field m of kept[i], 0 for none: with two
// memo fields, the second field of kept[3] is entry 7. PackedTable and PacksToItself share it, so
// they agree on the layout.
void Table::LayOutMemos(const std::vector<RecNo>& kept, const std::vector<int>& memo_fields, ByteBuffer* fpt,
                        std::vector<uint64_t>* blocks) const {
  const size_t per = memo_fields.size();
  blocks->assign(kept.size() * per, 0);
  const bool with_memo = header_.has_memo_fields() && fpt_header_.block_size > 0;
  // The blocks are all 0 by now, and fpt is left as the caller passed it.
  if (!with_memo || per == 0) return;
  const uint32_t bs = fpt_header_.block_size;
  const std::string_view old = fpt_.view();
  uint64_t next = fpt_header_.header_blocks();
  fpt->ResizeUninitialized(0);
  // The next free block is not known yet; 0 holds its place until the end of the method.
  fpt->Append(BuildFptHeader(0, bs));
  for (size_t i = 0; i < kept.size(); ++i) {
    for (size_t m = 0; m < per; ++m) {
      const uint64_t block = MemoBlock(kept[i], memo_fields[m]);
      if (block == 0) continue;
      // The memo as ReadMemo finds it; one it cannot read is left out, as an empty one is.
      const uint64_t at = block * bs;
      if (at > old.size() || old.size() - at < fpt::kBlockHeaderSize) continue;
      const uint64_t len = Be32(old.data() + at + fpt::kBlockLengthOffset);
      if (len == 0 || len > old.size() - at - fpt::kBlockHeaderSize) continue;
      // Fills up to the start of the next block with zeros, as the memo before may end inside its
      // block. Nothing is filled in after the last memo, so the file ends with that memo's last
      // byte.
      fpt->Resize(static_cast<size_t>(next * bs), '\0');
      // Copied together with its block header, so the memo keeps its kind and length.
      fpt->Append(old.substr(static_cast<size_t>(at), static_cast<size_t>(fpt::kBlockHeaderSize + len)));
      (*blocks)[i * per + m] = next;
      next = MemoEndBlock(next, len, bs);
    }
  }
  const std::string nf = FptNextFreeBytes(static_cast<uint32_t>(next));
  std::memcpy(fpt->data() + fpt::kNextFreeOffset, nf.data(), nf.size());
}

// Makes a read-only copy in memory without the deleted records and leaves this table as it is. The
// sink, if there is one, gets the header and then the records in order, but no end-of-file byte.
// With record 2 of 5 deleted, kept is 1, 3, 4, 5: the new record 2 is the old 3.
Status Table::PackedTable(const Paths& paths, bool cdx_flag, unsigned threads, std::unique_ptr<Table>* out,
                          std::vector<RecNo>* kept_out, const BytesSink& sink) const {
  std::vector<RecNo> kept;
  kept.reserve(count_);
  for (RecNo r = 1; r <= count_; ++r) {
    if (!IsDeleted(r)) kept.push_back(r);
  }
  std::unique_ptr<Table> t(new Table());
  t->fs_ = fs_;
  t->clock_ = clock_;
  t->mode_ = Mode::kReadOnly;
  t->paths_ = paths;
  t->file_name_ = paths.dbf.filename().string();
  t->fpt_name_ = paths.fpt.empty() ? std::string() : paths.fpt.filename().string();
  const std::vector<int> memo_fields = MemoFields();
  std::vector<uint64_t> blocks;
  LayOutMemos(kept, memo_fields, &t->fpt_, &blocks);
  t->count_ = static_cast<uint32_t>(kept.size());
  t->header_bytes_ = header_bytes_;
  t->header_bytes_.replace(1, 7, CountBytes(t->count_));
  uint8_t flags = cdx_flag ? (header_.flags | dbf::kFlagCdx) : (header_.flags & ~dbf::kFlagCdx);
  t->header_bytes_[dbf::kFlagsOffset] = static_cast<char>(flags);
  // Parsed from the patched bytes instead of copied from header_, so the parsed count and flags
  // cannot differ from the raw ones.
  WRENLOW_RETURN_IF_ERROR(ParseDbfHeader(t->header_bytes_, t->file_name_, &t->header_));
  if (sink) WRENLOW_RETURN_IF_ERROR(sink(t->header_bytes_));
  // The records are copied side by side, each with its memo fields pointing at the memos' new places, in
  // slices that the threads take in turn; the sink is handed each slice in order once it is copied.
  const size_t len = header_.record_length, per = memo_fields.size();
  t->records_.ResizeUninitialized(kept.size() * len);
  char* dst = t->records_.data();
  auto copy = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      char* rec = dst + i * len;
      std::memcpy(rec, Record(kept[i]).data(), len);
      for (size_t m = 0; m < per; ++m) {
        // A field without a memo before and after keeps its bytes as they are. One whose old memo
        // could not be read had a block and now has none, so its pointer is cleared.
        if (blocks[i * per + m] != 0 || MemoBlock(kept[i], memo_fields[m]) != 0)
          PutMemoBlockAt(rec, memo_fields[m], blocks[i * per + m]);
      }
    }
  };
  // A further thread is worth it for each 16,384 records: 40,000 records allow 3. There is at
  // least one, even for an empty table or when 0 is asked for.
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(kept.size() / 16384 + 1)));
  // About 4 MB a slice: records of 400 bytes give 10,485 of them. The inner max keeps the division
  // defined, the outer one keeps a slice from being empty.
  const size_t per_slice = std::max<size_t>(1, (size_t{4} << 20) / std::max<size_t>(len, 1));
  // Rounded up for the last, shorter slice: 25,000 records at 10,485 a slice make 3.
  const size_t slices = (kept.size() + per_slice - 1) / per_slice;
  auto slice_bytes = [&](size_t k) {
    const size_t from = k * per_slice, to = std::min(kept.size(), from + per_slice);
    return std::string_view(dst + from * len, (to - from) * len);
  };
  if (threads == 1) {
    for (size_t k = 0; k < slices; ++k) {
      copy(k * per_slice, std::min(kept.size(), (k + 1) * per_slice));
      if (sink) WRENLOW_RETURN_IF_ERROR(sink(slice_bytes(k)));
    }
  } else {
    std::mutex mu;
    std::condition_variable copied;
    std::vector<char> done(slices, 0);
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    Status st;
    {
      TaskGroup workers;
      for (unsigned p = 0; p < threads; ++p) {
        workers.Run([&] {
          while (!stop.load(std::memory_order_relaxed)) {
            // Each slice number goes to one worker. They may finish in any order, which is why
            // done has an entry for each slice.
            const size_t k = next.fetch_add(1);
            if (k >= slices) break;
            copy(k * per_slice, std::min(kept.size(), (k + 1) * per_slice));
            {
              // The lock pairs with the wait below: a wake-up cannot be missed, and the copied
              // bytes are visible to the thread that calls the sink.
              std::lock_guard<std::mutex> lock(mu);
              done[k] = 1;
            }
            copied.notify_all();
          }
        });
      }
      // Runs on the calling thread while the workers copy, so the sink is called from one thread
      // and in order. Without a sink the loop is skipped, and the end of the scope waits for the
      // workers.
      for (size_t k = 0; sink && k < slices && st.ok(); ++k) {
        {
          std::unique_lock<std::mutex> lock(mu);
          // The condition is tested before the first sleep, so a slice that was done earlier is
          // taken at once.
          copied.wait(lock, [&] { return done[k] != 0; });
        }
        st = sink(slice_bytes(k));
      }
      // Set inside the scope, before the group is waited for: after a failed sink the workers
      // finish the slice in hand and take no more.
      if (!st.ok()) stop = true;
    }
    WRENLOW_RETURN_IF_ERROR(st);
  }
  if (header_.has_memo_fields()) {
    if (t->fpt_.size() == 0) {
      // A table whose memo file could not be laid out (no block size) keeps an empty one.
      t->fpt_header_ = FptHeader();
    } else {
      WRENLOW_RETURN_IF_ERROR(ParseFptHeader(t->fpt_.view(), t->fpt_name_, &t->fpt_header_));
      // Follows the rewritten pointers through the new memo file and sets the copy's next_free_.
      WRENLOW_RETURN_IF_ERROR(t->ValidateMemos());
    }
  }
  if (kept_out) *kept_out = std::move(kept);
  *out = std::move(t);
  return Status::OK();
}

// Tells whether PackedTable would give the same records and the same memo file, so that a pack
// would change nothing in them. The cheap tests come first: a deleted record settles it, and so
// does a table without memo fields.
bool Table::PacksToItself() const {
  for (RecNo r = 1; r <= count_; ++r) {
    if (IsDeleted(r)) return false;
  }
  const std::vector<int> memo_fields = MemoFields();
  if (memo_fields.empty()) return true;
  std::vector<RecNo> all(count_);
  for (RecNo r = 1; r <= count_; ++r) all[r - 1] = r;
  ByteBuffer fpt;
  std::vector<uint64_t> blocks;
  LayOutMemos(all, memo_fields, &fpt, &blocks);
  // Compares the order of the memos, the filling between them, the next free block and the length
  // of the file all at once. A memo that no record uses any more makes the two differ.
  if (fpt.view() != fpt_.view()) return false;
  // Each memo field (and the null flags, which a memo pointer clears) must already hold the very bytes
  // the pack would put there; only those bytes of a record are compared.
  std::string rec(header_.record_length, '\0');
  const size_t per = memo_fields.size();
  const int flags_field = header_.null_flags_field;
  auto same = [&](RecNo r, int field) {
    const DbfField& f = header_.fields[field];
    return std::memcmp(rec.data() + f.offset, Record(r).data() + f.offset, f.length) == 0;
  };
  auto take = [&](RecNo r, int field) {
    const DbfField& f = header_.fields[field];
    std::memcpy(rec.data() + f.offset, Record(r).data() + f.offset, f.length);
  };
  for (RecNo r = 1; r <= count_; ++r) {
    for (size_t m = 0; m < per; ++m) {
      const uint64_t block = blocks[(r - 1) * per + m];
      // The pack leaves such a field alone, so there is nothing to compare.
      if (block == 0 && MemoBlock(r, memo_fields[m]) == 0) continue;
      take(r, memo_fields[m]);
      if (flags_field >= 0) take(r, flags_field);
      PutMemoBlockAt(rec.data(), memo_fields[m], block);
      // Equal block numbers are not enough: digits aligned otherwise, or a null bit set beside a
      // pointer, would be written differently by the pack.
      if (!same(r, memo_fields[m]) || (flags_field >= 0 && !same(r, flags_field))) return false;
    }
  }
  return true;
}

// The bytes of a table without records: a header followed by the end-of-file byte. With memo
// fields there is also a memo file that is just its header, else fpt_out comes back empty.
void Table::NewTableBytes(std::vector<DbfField> fields, std::chrono::system_clock::time_point now,
                          std::string* dbf_out, std::string* fpt_out) {
  DbfHeader h;
  h.type = dbf::kTypeVfp;
  h.code_page_mark = dbf::kCodePage1252;
  h.fields = std::move(fields);
  // Derived from the fields, so it has to follow their assignment and come before the header is
  // built.
  h.flags = h.has_memo_fields() ? dbf::kFlagMemo : 0;
  *dbf_out = BuildDbfHeader(&h, now);
  dbf_out->push_back(static_cast<char>(dbf::kEndOfFile));
  if (h.has_memo_fields()) {
    *fpt_out = BuildFptHeader(fpt::kHeaderSize / fpt::kDefaultBlockSize, fpt::kDefaultBlockSize);
  } else {
    fpt_out->clear();
  }
}

}  // namespace wrenlow
