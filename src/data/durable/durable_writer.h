// Every change the store makes to its files goes through these calls; the rules they keep are stated and
// numbered at the top of durable_writer.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/durable/file_system.h"
#include "data/status.h"

namespace wrenlow::durable {

// Suffixes of the files a switch of file sets writes beside the tables.
inline constexpr std::string_view kNewSuffix = ".wrenlow-new";        // a whole new file not yet in place
inline constexpr std::string_view kMarkerSuffix = ".wrenlow-commit";  // the list of renames of one switch

// The unit a disk writes whole: a write inside one sector is never torn by a power cut.
inline constexpr uint64_t kSectorSize = 512;
inline bool InOneSector(uint64_t offset, uint64_t n) {
  return n == 0 || offset / kSectorSize == (offset + n - 1) / kSectorSize;
}

// One write of a change set: `bytes` at `offset` of one file.
struct Piece {
  uint64_t offset = 0;
  std::string bytes;
};

// Writes the pieces of a change set to one file, in order, without syncing (rule 10: the journal that holds
// them is already durable; the caller syncs every file of the set at once afterwards).
Status WritePieces(File* f, const std::vector<Piece>& pieces);

// Writes the journal of a change set into its slot, at `offset` of the journal file `f`, without a sync
// (rule 10: SyncJournalRound makes it durable).
Status WriteJournalSlot(File* f, uint64_t offset, std::string_view bytes);
// The one round of syncs of a journaled set (rules 10 and 11): the journal file `f` (and, when it was just
// created, `new_file`, its folder `dir`) and, side by side, `others`, the table files the set before wrote
// and did not sync. Returns the journal's outcome (its folder's included) and sets *others_status to the
// others'. On a failure of the journal's the set did not happen: the caller empties its slot (EmptyJournal
// with sync) before any other write.
Status SyncJournalRound(FileSystem* fs, File* f, const std::filesystem::path& dir, bool new_file,
                        const std::vector<File*>& others, Status* others_status);
// Syncs every file of `files`, side by side (rules 11 and 12).
Status SyncFiles(const std::vector<File*>& files);
// Empties the slot at `offset` of the journal file `f` with one write inside one sector (rule 12): with
// `settled` (every set up to the slot's is synced into the tables) its magic alone is overwritten with
// zeros, so that an open still reads the set's sequence number and replays no set up to it (rule 13); else
// (its own set failed) its length and number too. Without `sync` the caller syncs the journal file before
// it relies on it.
Status EmptyJournal(File* f, uint64_t offset, bool sync, bool settled);
// Removes a journal (a finished one at open, or the emptied one when the tree is closed) and syncs the
// folder.
Status DropJournal(FileSystem* fs, const std::filesystem::path& dir, const std::filesystem::path& path);
// Replays a complete journal at open (rule 13): each file's pieces written, every file synced, then the
// journal removed and the folder synced.
struct JournalTarget {
  std::filesystem::path file;
  std::vector<Piece> pieces;
};
Status ReplayJournal(FileSystem* fs, const std::filesystem::path& dir, const std::filesystem::path& path,
                     const std::vector<JournalTarget>& targets);

// Appends one record: `record_and_eof` (the record, then the end-of-file byte) goes to `offset`, then the
// header's date and record count (`count_bytes`, bytes 1..7) make it visible. With `sync` each step is
// synced before the next; without it (bulk loading) the order is kept but nothing is synced.
Status AppendRecord(File* dbf, uint64_t offset, std::string_view record_and_eof, std::string_view count_bytes,
                    bool sync);
// Rewrites one whole record in place, in a single write.
Status RewriteRecord(File* dbf, uint64_t offset, std::string_view record, bool sync);
// Appends one memo block at `offset`, then the memo file's next-free field (`next_free_bytes`, bytes 0..3).
Status AppendMemo(File* fpt, uint64_t offset, std::string_view block, std::string_view next_free_bytes,
                  bool sync);
// Rewrites a small run of header bytes (a flag) in place.
Status RewriteHeaderBytes(File* f, uint64_t offset, std::string_view bytes, bool sync);
// Cuts a torn tail off a file at open: truncates to `size` and writes `tail` (an end-of-file byte, or
// nothing) after it.
Status DiscardTail(File* f, uint64_t size, std::string_view tail);

// The name of a side file that keeps what a repair takes out of `file_name`:
// "<file_name>.<YYYY-MM-DD>T<HH-MM-SS>.<kind>", the time in UTC (no character a Windows file name forbids).
std::string SideFileName(const std::string& file_name, std::chrono::system_clock::time_point when,
                         std::string_view kind);
// Before a repair cuts off or replaces bytes of `dir`/`file_name`: writes `bytes` into a new side file
// named by SideFileName for `now` (with "-2", "-3"... before the kind when that name is taken), syncs it
// and the folder, and sets *side_name to its name. Nothing is to be cut when this fails.
Status KeepAside(FileSystem* fs, std::chrono::system_clock::time_point now, const std::filesystem::path& dir,
                 const std::string& file_name, std::string_view kind, std::string_view bytes,
                 std::string* side_name);

// Writes `bytes` as the whole new file `path` and syncs it (no rename; for the files of a switch).
Status WriteNewFile(FileSystem* fs, const std::filesystem::path& path, std::string_view bytes);
// The same for a file made of `pieces` one after the other (a header and records that lie apart in memory).
Status WriteNewFilePieces(FileSystem* fs, const std::filesystem::path& path,
                          const std::vector<std::string_view>& pieces);
// A new file written front to back in pieces as they become ready, then synced (rule 6: a new file is
// synced before it is switched in). Every 16 MB written is handed to the disk at once, so that the sync at
// the end waits for little more than the last of it.
class NewFileWriter {
 public:
  Status Open(FileSystem* fs, const std::filesystem::path& path);
  Status Append(std::string_view bytes);
  // Syncs the file and closes it.
  Status Finish();

 private:
  std::unique_ptr<File> f_;
  uint64_t at_ = 0, handed_ = 0;
};
// Replaces `dir`/`name` by a file holding `bytes`: written under a temporary name, synced, renamed into
// place, and the folder synced.
Status ReplaceFile(FileSystem* fs, const std::filesystem::path& dir, const std::string& name,
                   std::string_view bytes);
// The same for a file whose bytes `write` puts into the new file it is given (anywhere in it).
Status ReplaceFileBy(FileSystem* fs, const std::filesystem::path& dir, const std::string& name,
                     const std::function<Status(File* f)>& write);

// Deletes new files of a switch that was never committed (best effort: the next open deletes what is left).
void DiscardNewFiles(FileSystem* fs, const std::vector<std::filesystem::path>& paths);

// One switch of file sets in `dir`: each (new file, final name) is renamed into place and each name of
// `removes` deleted, as one unit that survives a crash (see the rules). The new files must already be
// written and synced with WriteNewFile. `marker` is the base of the marker file's name.
struct FileSwitch {
  std::vector<std::pair<std::string, std::string>> renames;  // (new file name, final name), names in dir
  std::vector<std::string> removes;
};
Status SwitchFiles(FileSystem* fs, const std::filesystem::path& dir, const std::string& marker,
                   const FileSwitch& sw);

// Finishes or undoes what a killed process left in `dir`: a complete marker's switch is rolled forward, an
// incomplete marker is dropped, and new files no complete marker names are deleted. In read-only mode nothing
// is changed and *pending maps each final name (lower case) still waiting for its rename to the new file
// that will replace it (an empty name: the file will be removed). Notes say what was done.
Status RecoverFileSets(FileSystem* fs, const std::filesystem::path& dir, bool read_only,
                       std::map<std::string, std::string>* pending, std::vector<std::string>* notes);

// True when `name` is a plain file name that may be used in a switch (no folder parts, no control
// characters, not empty, not "." or "..").
bool IsPlainFileName(std::string_view name);

}  // namespace wrenlow::durable
