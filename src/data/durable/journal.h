// The journal of a change set: every write the set makes to the tables' files, as final bytes at absolute
// offsets, with its length, a sequence number and a checksum (the format is described in data/FORMATS.md;
// the rules of its use are rules 9 to 13 of durable_writer.cpp). Because each write is a final image,
// replaying journals any number of times, in the order of their sequence numbers, gives the same files.
// The journal file of the tables' folder is a ring of slots, each the journal of one set: the sets go into
// the slots in turn, and a set's table files are synced with the journal of a later set, at the latest
// before its slot comes round again. Closing the tree removes the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/durable/durable_writer.h"

namespace wrenlow::journal {

// The journal's name in the tables' folder.
inline constexpr std::string_view kFileName = "changes.wrenlow-journal";

// The slots of the journal file: slot i at offset i * kSlotSize, each holding at most kSlotSize bytes but
// the last, which may be of any length. A journal too long for its slot goes into the last one.
inline constexpr int kSlots = 16;
inline constexpr uint64_t kSlotSize = 64 * 1024;
inline constexpr uint64_t SlotOffset(int slot) { return static_cast<uint64_t>(slot) * kSlotSize; }
// The length of the magic that starts a journal, which emptying a slot overwrites with zeros.
inline constexpr size_t kMagicSize = 8;

// The writes of one file of the folder, in the order they are made.
struct FileWrites {
  std::string name;  // a plain file name in the folder (its actual case)
  std::vector<durable::Piece> pieces;
};

// The journal's bytes for `files`, the set numbered `sequence` (later sets have higher numbers).
std::string Encode(const std::vector<FileWrites>& files, uint64_t sequence = 1);
// True, with *files (and *sequence, when given) filled, when `bytes` begins with a whole journal: magic,
// length and checksum match and every name is a plain file name (bytes past its length are ignored). A
// journal of the first format, which has no sequence number (written by earlier versions, always at offset
// 0 of the file), is read too, as sequence 0. Anything else (a journal cut short, damaged, emptied or
// foreign) is false.
bool Decode(std::string_view bytes, std::vector<FileWrites>* files, uint64_t* sequence = nullptr);

// True when `bytes`, the bytes of one slot, hold nothing: an emptied slot (its magic overwritten with
// zeros) or no bytes at all.
bool IsEmptied(std::string_view bytes);

// CRC-32 (the polynomial of zip and PNG) of `bytes`.
uint32_t Crc32(std::string_view bytes);

// Lays the journal's writes for the file named `name` (any case) over `bytes`, the file's contents, in
// order (a later write of the same bytes over an earlier one).
void Overlay(const std::vector<FileWrites>& files, std::string_view name, std::string* bytes);
// True when the journal writes to the file named `name` (any case).
bool Names(const std::vector<FileWrites>& files, std::string_view name);

// Finishes or drops the journal file a crash left in `dir` (rule 13). Read-write: the complete journals of
// its slots are replayed in the order of their sequence numbers, and the file removed (also when no slot
// is complete).
// Read-only: nothing is changed; the complete journals' writes are handed back in *pending, the older
// sets' first (empty when there is none), to be laid over the files in memory in that order. Notes say
// what was done. A complete journal naming a file that is not there is Corruption, and nothing is
// changed.
Status Recover(FileSystem* fs, const std::filesystem::path& dir, bool read_only,
               std::vector<FileWrites>* pending, std::vector<std::string>* notes);

}  // namespace wrenlow::journal
