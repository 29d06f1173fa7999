// The one writer of the store's files. Rules (every write of the store goes through this file):
//
//  1. A record is written, and synced, before the header record count that makes it visible. A killed
//     append therefore leaves at most bytes past the counted records, which the next open cuts off
//     (read-write) or ignores (read-only).
//  2. A memo block is written, and synced, before the memo file's next-free field that covers it, and both
//     are synced before the record pointing at the memo is written. A memo is never overwritten: changing a
//     memo appends a new block and leaves the old one orphaned. The next open cuts off bytes past next-free.
//  3. An in-place record update is one write call of the whole record, then a sync. A disk writes a
//     512-byte sector whole, but not two: an update of a record that crosses a sector boundary goes
//     through a journal like a change set (rules 10 to 12), so that a power cut cannot tear it.
//  4. Header fields (record count and date, next-free, flags) are rewritten with one small write inside the
//     first sector of their file, which the disk writes whole.
//  5. A call returns OK only after its data is synced, or the journal that holds it is (rule 11), outside
//     bulk loading, which keeps the order of rules 1 to 3 but syncs only at its end; so an acknowledged
//     write survives a crash.
//  6. Whole files (.cdx, packed tables, copies, new family trees) are never rewritten in place: each new file
//     is written under a temporary name ending in ".wrenlow-new" and synced. A single file is then renamed
//     into place and the folder synced.
//  7. Several files that must change together (a table's .dbf/.fpt/.cdx, or all seven tables) switch by a
//     marker: after every new file is synced and the folder synced, a marker file listing the renames, ended
//     by a count line, is written and synced, and the folder synced; only then are the files renamed into
//     place, the folder synced, and the marker removed. The switch has happened once the marker is durable.
//  8. At open, a complete marker's renames still pending are done (read-only: read from the new files in
//     place of the old); an incomplete marker is dropped; new files that no complete marker names are
//     deleted. So no table is ever made of files from two different sets.
//
// Rules of change sets (several records of any tables that must change together; journal.h):
//
//  9. A change set is worked out in full before anything is written: the final image of every record it
//     changes at its record number, every new memo block at its block, and the header fields that follow
//     (record count and date, next-free). A change that cannot be stored refuses the whole set, and then
//     nothing at all is written. A set that comes to a single write inside one sector (a deleted mark, a
//     short record) is written and synced in place like rule 3, without a journal, unless a journal on disk
//     writes its bytes (rule 12).
// 10. These images, each as bytes at an absolute offset of a named file, are first written to the journal
//     file "changes.wrenlow-journal" in the tables' folder, with its length, a sequence number and a
//     checksum, into the next slot of the file's ring of slots, which holds no set whose table files are
//     not synced (rule 11). The journal is synced (the first time, when the file is new, together with its
//     folder) before any table file is touched, and the set has happened once it is durable. A journal
//     whose writing fails is emptied (its slot's first bytes zeroed, the sequence number with them) and
//     synced before anything else is written (else writes are refused until the tables are reopened).
// 11. Then the set's images are written into the tables, each file in the order of rules 1 and 2 (memo
//     blocks, then next-free; records, then the header count), without syncs, and the set returns OK: one
//     round of syncs, whatever the number of records. The table files the sets wrote are synced later, in
//     the round of the set whose next slot holds a set whose files are not synced yet: side by side with
//     its journal, each file once for all the sets before. So no slot is written over before its set's
//     files are synced. A failed sync of those files reads the tables again (the journals replay).
// 12. A journal stays in its slot, complete, until the slot comes round again (rule 10) or the store
//     settles: it syncs the table files the sets did not, then empties every slot that holds a set (its
//     magic alone overwritten with zeros, inside its first sector, so its sequence number stays readable)
//     and syncs the journal file. The store settles before any write outside a journal to bytes that a
//     journal in the file writes (which a replay would undo), before a file of a table is written whole or
//     replaced (a .cdx written whole, bulk loading, a pack), and at the close, which then removes the
//     journal file. A single write in place to bytes no journal writes needs no settle: no replay touches
//     them. A single write to bytes a journal writes goes through a journal instead.
// 13. At open, the complete journals of the slots (magic, length and checksum right) are replayed before
//     any table is read, in the order of their sequence numbers: each image written at its offset, every
//     file synced, then the journal file removed and the folder synced. A journal up to the highest
//     sequence number of a slot a settle emptied is passed over: its set was synced before the emptying
//     began, and a later set that wrote the same bytes may be emptied already (the disk may keep any of
//     the emptying writes before the sync). A journal of the first format (no sequence number, always at
//     offset 0) is replayed the same way. Replaying again gives the same files, as every image is final
//     and absolute, and replaying sets that reached their tables, in order, is harmless, as rule 12 leaves
//     no write outside a journal after them. An incomplete, damaged or emptied slot is passed over: its set
//     never reached a table, or is wholly in the tables. Read-only: nothing is changed, and the tables are
//     read with the replayed journals' images laid over their files in memory, in the same order.
//
// Rule of indexes changed in place:
//
// 15. A .cdx changed in place is changed only with the records whose keys it holds, as images of their
//     change set: every page it changes (whole 512-byte pages at page offsets, new pages past its end) is
//     worked out with the records' images, before anything is written, and goes into the set's journal
//     with them (rule 10), even when the records alone would need none (rule 9); the pages are then written
//     with the records and synced with them, by the next set's round or a settle (rules 11 and 12), the
//     set's journal staying complete until then. So after a crash at any instant the journal's
//     replay leaves the .cdx holding exactly the keys of the records it leaves, or neither changed. The
//     pages changed are only pages the store wrote or checked (each read is checked against the hash the
//     store keeps of it); a change it cannot make so leaves the .cdx to be written whole (rule 6).
//
// Rule of repairs:
//
// 14. No repair at open destroys bytes: before a torn tail is cut off or a damaged index replaced, what is
//     removed is written into a side file beside it (KeepAside), synced with its folder, and the repair's
//     note names that file. A memo write that fails leaves the memo file as it was (cut back to its size).
#include "data/durable/durable_writer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>

#include "data/durable/file_names.h"
#include "data/util/task_group.h"

namespace wrenlow::durable {
namespace {

constexpr std::string_view kMarkerMagic = "wrenlow file switch 1";

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

struct Marker {
  bool complete = false;
  FileSwitch sw;
};

std::string EncodeMarker(const FileSwitch& sw) {
  std::string out(kMarkerMagic);
  out += '\n';
  for (const auto& [from, to] : sw.renames) out += "rename\t" + from + "\t" + to + "\n";
  for (const auto& name : sw.removes) out += "remove\t" + name + "\n";
  out += "end\t" + std::to_string(sw.renames.size() + sw.removes.size()) + "\n";
  return out;
}

Marker DecodeMarker(const std::string& text) {
  Marker m;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kMarkerMagic) return m;
  size_t lines = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
      size_t tab = line.find('\t', start);
      parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (parts[0] == "rename" && parts.size() == 3 && IsPlainFileName(parts[1]) && IsPlainFileName(parts[2])) {
      m.sw.renames.emplace_back(parts[1], parts[2]);
      ++lines;
    } else if (parts[0] == "remove" && parts.size() == 2 && IsPlainFileName(parts[1])) {
      m.sw.removes.push_back(parts[1]);
      ++lines;
    } else if (parts[0] == "end" && parts.size() == 2) {
      m.complete = parts[1] == std::to_string(lines) && in.peek() == std::char_traits<char>::eof() &&
                   !text.empty() && text.back() == '\n';
      return m;
    } else {
      return m;
    }
  }
  return m;
}

Status WriteAll(File* f, uint64_t offset, std::string_view bytes) {
  return f->WriteAt(offset, bytes.data(), bytes.size());
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '/' || c == '\\' || c == ':' || u == 0x7F) return false;
  }
  return true;
}

Status AppendRecord(File* dbf, uint64_t offset, std::string_view record_and_eof, std::string_view count_bytes,
                    bool sync) {
  WRENLOW_RETURN_IF_ERROR(WriteAll(dbf, offset, record_and_eof));  // rule 1: the record first
  if (sync) WRENLOW_RETURN_IF_ERROR(dbf->Sync());
  WRENLOW_RETURN_IF_ERROR(WriteAll(dbf, 1, count_bytes));  // rule 4: then the count that shows it
  if (sync) WRENLOW_RETURN_IF_ERROR(dbf->Sync());
  return Status::OK();
}

Status WritePieces(File* f, const std::vector<Piece>& pieces) {
  for (const Piece& p : pieces) WRENLOW_RETURN_IF_ERROR(WriteAll(f, p.offset, p.bytes));
  return Status::OK();
}

Status WriteJournalSlot(File* f, uint64_t offset, std::string_view bytes) {
  return WriteAll(f, offset, bytes);  // rule 10: the whole journal of the set in one write
}

Status SyncJournalRound(FileSystem* fs, File* f, const std::filesystem::path& dir, bool new_file,
                        const std::vector<File*>& others, Status* others_status) {
  // Rules 10 and 11: this set's journal (and, for a new journal file, its name in the folder) and the
  // files of the set before, in one round.
  Status file_st, dir_st;
  std::vector<Status> results(others.size());
  {
    TaskGroup syncs;
    if (new_file) syncs.Run([&] { dir_st = fs->SyncDir(dir); });
    for (size_t i = 0; i < others.size(); ++i) syncs.Run([&, i] { results[i] = others[i]->Sync(); });
    file_st = f->Sync();
  }
  *others_status = Status::OK();
  for (const Status& s : results) {
    if (!s.ok()) {
      *others_status = s;
      break;
    }
  }
  return !file_st.ok() ? file_st : dir_st;
}

Status SyncFiles(const std::vector<File*>& files) {
  if (files.size() == 1) return files[0]->Sync();
  std::vector<Status> results(files.size());
  {
    TaskGroup syncs;  // one round, whatever the number of files
    for (size_t i = 1; i < files.size(); ++i) syncs.Run([&, i] { results[i] = files[i]->Sync(); });
    if (!files.empty()) results[0] = files[0]->Sync();
  }
  for (const Status& s : results) WRENLOW_RETURN_IF_ERROR(s);
  return Status::OK();
}

Status EmptyJournal(File* f, uint64_t offset, bool sync, bool settled) {
  // Rule 12: one write inside the first sector of its slot. A settle zeroes the magic alone, leaving the
  // set's sequence number readable (rule 13); a failed set's slot loses its length and number too.
  static constexpr char kZeros[24] = {};
  WRENLOW_RETURN_IF_ERROR(f->WriteAt(offset, kZeros, settled ? 8 : sizeof kZeros));
  return sync ? f->Sync() : Status::OK();
}

Status DropJournal(FileSystem* fs, const std::filesystem::path& dir, const std::filesystem::path& path) {
  WRENLOW_RETURN_IF_ERROR(fs->Remove(path));
  return fs->SyncDir(dir);
}

Status ReplayJournal(FileSystem* fs, const std::filesystem::path& dir, const std::filesystem::path& path,
                     const std::vector<JournalTarget>& targets) {
  std::vector<std::unique_ptr<File>> open;
  std::vector<File*> files;
  for (const JournalTarget& t : targets) {
    std::unique_ptr<File> f;
    WRENLOW_RETURN_IF_ERROR(fs->Open(t.file, FileSystem::OpenMode::kReadWrite, &f));
    WRENLOW_RETURN_IF_ERROR(WritePieces(f.get(), t.pieces));  // rule 13: final images, so twice is once
    files.push_back(f.get());
    open.push_back(std::move(f));
  }
  if (!files.empty()) WRENLOW_RETURN_IF_ERROR(SyncFiles(files));
  return DropJournal(fs, dir, path);
}

Status RewriteRecord(File* dbf, uint64_t offset, std::string_view record, bool sync) {
  WRENLOW_RETURN_IF_ERROR(WriteAll(dbf, offset, record));  // rule 3: one write
  if (sync) WRENLOW_RETURN_IF_ERROR(dbf->Sync());
  return Status::OK();
}

Status AppendMemo(File* fpt, uint64_t offset, std::string_view block, std::string_view next_free_bytes,
                  bool sync) {
  WRENLOW_RETURN_IF_ERROR(WriteAll(fpt, offset, block));  // rule 2: the block first
  if (sync) WRENLOW_RETURN_IF_ERROR(fpt->Sync());
  WRENLOW_RETURN_IF_ERROR(WriteAll(fpt, 0, next_free_bytes));
  if (sync) WRENLOW_RETURN_IF_ERROR(fpt->Sync());
  return Status::OK();
}

Status RewriteHeaderBytes(File* f, uint64_t offset, std::string_view bytes, bool sync) {
  WRENLOW_RETURN_IF_ERROR(WriteAll(f, offset, bytes));
  if (sync) WRENLOW_RETURN_IF_ERROR(f->Sync());
  return Status::OK();
}

Status DiscardTail(File* f, uint64_t size, std::string_view tail) {
  WRENLOW_RETURN_IF_ERROR(f->Truncate(size));
  if (!tail.empty()) WRENLOW_RETURN_IF_ERROR(WriteAll(f, size, tail));
  return f->Sync();
}

std::string SideFileName(const std::string& file_name, std::chrono::system_clock::time_point when,
                         std::string_view kind) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(when);
  const auto day = floor<days>(secs);
  const year_month_day ymd(day);
  const hh_mm_ss<seconds> hms(secs - day);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02uT%02d-%02d-%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return file_name + "." + stamp + "." + std::string(kind);
}

Status KeepAside(FileSystem* fs, std::chrono::system_clock::time_point now, const std::filesystem::path& dir,
                 const std::string& file_name, std::string_view kind, std::string_view bytes,
                 std::string* side_name) {
  const std::string base = SideFileName(file_name, now, kind);
  const std::string stem = base.substr(0, base.size() - kind.size() - 1);
  std::string name = base;
  for (int n = 2; fs->Exists(dir / name); ++n)
    name = stem + "-" + std::to_string(n) + "." + std::string(kind);
  WRENLOW_RETURN_IF_ERROR(WriteNewFile(fs, dir / name, bytes));
  WRENLOW_RETURN_IF_ERROR(fs->SyncDir(dir));
  *side_name = name;
  return Status::OK();
}

Status WriteNewFile(FileSystem* fs, const std::filesystem::path& path, std::string_view bytes) {
  return WriteNewFilePieces(fs, path, {bytes});
}

Status WriteNewFilePieces(FileSystem* fs, const std::filesystem::path& path,
                          const std::vector<std::string_view>& pieces) {
  NewFileWriter out;
  WRENLOW_RETURN_IF_ERROR(out.Open(fs, path));
  for (std::string_view piece : pieces) WRENLOW_RETURN_IF_ERROR(out.Append(piece));
  return out.Finish();
}

Status NewFileWriter::Open(FileSystem* fs, const std::filesystem::path& path) {
  at_ = handed_ = 0;
  return fs->Open(path, FileSystem::OpenMode::kCreateTruncate, &f_);
}

Status NewFileWriter::Append(std::string_view bytes) {
  constexpr uint64_t kRun = uint64_t{16} << 20;
  while (!bytes.empty()) {
    const std::string_view slice = bytes.substr(0, static_cast<size_t>(kRun - (at_ - handed_)));
    WRENLOW_RETURN_IF_ERROR(WriteAll(f_.get(), at_, slice));
    at_ += slice.size();
    bytes.remove_prefix(slice.size());
    if (at_ - handed_ == kRun) {
      f_->StartWriteback(handed_, kRun);
      handed_ = at_;
    }
  }
  return Status::OK();
}

Status NewFileWriter::Finish() {
  Status st = f_->Sync();
  f_.reset();
  return st;
}

Status ReplaceFileBy(FileSystem* fs, const std::filesystem::path& dir, const std::string& name,
                     const std::function<Status(File* f)>& write) {
  if (!IsPlainFileName(name)) return Status::InvalidArgument("\"" + name + "\" is not a plain file name");
  std::string tmp = name + std::string(kNewSuffix);
  Status s;
  {
    std::unique_ptr<File> f;
    s = fs->Open(dir / tmp, FileSystem::OpenMode::kCreateTruncate, &f);
    if (s.ok()) s = write(f.get());
    if (s.ok()) s = f->Sync();
  }
  if (s.ok()) s = fs->Rename(dir / tmp, dir / name);  // rule 6
  if (!s.ok()) {
    (void)fs->Remove(dir /
                     tmp);  // the failure returned is what counts; a leftover is deleted at open (rule 8)
    return s;
  }
  return fs->SyncDir(dir);
}

Status ReplaceFile(FileSystem* fs, const std::filesystem::path& dir, const std::string& name,
                   std::string_view bytes) {
  return ReplaceFileBy(fs, dir, name, [bytes](File* f) { return WriteAll(f, 0, bytes); });
}

void DiscardNewFiles(FileSystem* fs, const std::vector<std::filesystem::path>& paths) {
  // Best effort after an earlier failure: what stays behind is deleted at the next open (rule 8).
  for (const auto& p : paths) (void)fs->Remove(p);
}

Status SwitchFiles(FileSystem* fs, const std::filesystem::path& dir, const std::string& marker,
                   const FileSwitch& sw) {
  for (const auto& [from, to] : sw.renames) {
    if (!IsPlainFileName(from) || !IsPlainFileName(to) || to.find('\t') != std::string::npos ||
        from.find('\t') != std::string::npos) {
      return Status::InvalidArgument("\"" + to + "\" is not a plain file name");
    }
  }
  for (const auto& r : sw.removes) {
    if (!IsPlainFileName(r)) return Status::InvalidArgument("\"" + r + "\" is not a plain file name");
  }
  std::string marker_name = marker + std::string(kMarkerSuffix);
  if (!IsPlainFileName(marker_name))
    return Status::InvalidArgument("\"" + marker + "\" is not a plain file name");
  // Rule 7: the new files' names are durable, then the marker, then the renames.
  WRENLOW_RETURN_IF_ERROR(fs->SyncDir(dir));
  Status s = WriteNewFile(fs, dir / marker_name, EncodeMarker(sw));
  if (s.ok()) s = fs->SyncDir(dir);
  if (!s.ok()) {
    // Not committed: the old set stays. Whatever reached the disk is cleared here or by the next open.
    // Best effort: the failure returned is what counts, and what stays is cleared at open (rule 8).
    (void)fs->Remove(dir / marker_name);
    for (const auto& [from, to] : sw.renames) (void)fs->Remove(dir / from);
    return s;
  }
  for (const auto& [from, to] : sw.renames) WRENLOW_RETURN_IF_ERROR(fs->Rename(dir / from, dir / to));
  for (const auto& r : sw.removes) WRENLOW_RETURN_IF_ERROR(fs->Remove(dir / r));
  WRENLOW_RETURN_IF_ERROR(fs->SyncDir(dir));
  WRENLOW_RETURN_IF_ERROR(fs->Remove(dir / marker_name));
  return fs->SyncDir(dir);
}

Status RecoverFileSets(FileSystem* fs, const std::filesystem::path& dir, bool read_only,
                       std::map<std::string, std::string>* pending, std::vector<std::string>* notes) {
  std::vector<std::string> names;
  WRENLOW_RETURN_IF_ERROR(fs->List(dir, &names));
  std::sort(names.begin(), names.end());
  std::set<std::string> present(names.begin(), names.end());
  std::set<std::string> claimed;  // new files named by a complete marker
  bool changed = false;
  for (const auto& name : names) {
    if (!EndsWith(name, kMarkerSuffix)) continue;
    std::string text;
    Status s = fs->ReadAll(dir / name, &text);
    if (!s.ok()) return s;
    Marker m = DecodeMarker(text);
    if (!m.complete) {
      if (!read_only) {
        WRENLOW_RETURN_IF_ERROR(fs->Remove(dir / name));
        changed = true;
        if (notes) notes->push_back(name + ": an unfinished switch of files was dropped");
      }
      continue;
    }
    for (const auto& [from, to] : m.sw.renames) claimed.insert(from);
    if (read_only) {
      for (const auto& [from, to] : m.sw.renames) {
        if (present.count(from)) (*pending)[FoldCase(to)] = from;
      }
      for (const auto& r : m.sw.removes) {
        if (present.count(r)) (*pending)[FoldCase(r)] = "";
      }
      continue;
    }
    for (const auto& [from, to] : m.sw.renames) {
      if (present.count(from)) {
        WRENLOW_RETURN_IF_ERROR(fs->Rename(dir / from, dir / to));
        present.erase(from);
        present.insert(to);
      }
    }
    for (const auto& r : m.sw.removes) {
      if (present.count(r)) WRENLOW_RETURN_IF_ERROR(fs->Remove(dir / r));
    }
    WRENLOW_RETURN_IF_ERROR(fs->SyncDir(dir));
    WRENLOW_RETURN_IF_ERROR(fs->Remove(dir / name));
    changed = true;
    if (notes) notes->push_back(name + ": an interrupted switch of files was completed");
  }
  if (!read_only) {
    for (const auto& name : names) {
      if (EndsWith(name, kNewSuffix) && !claimed.count(name) && present.count(name)) {
        WRENLOW_RETURN_IF_ERROR(fs->Remove(dir / name));
        changed = true;
        if (notes) notes->push_back(name + ": a leftover temporary file was removed");
      }
    }
    if (changed) WRENLOW_RETURN_IF_ERROR(fs->SyncDir(dir));
  }
  return Status::OK();
}

}  // namespace wrenlow::durable
