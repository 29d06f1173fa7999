// The journal of a change set: every write the set makes to the tables' files, as final bytes at absolute
// offsets, in one file of the tables' folder, with its length and a checksum (the format is described in
// data/FORMATS.md; the rules of its use are rules 9 to 13 of durable_writer.cpp). Because each write is a
// final image, replaying a journal any number of times gives the same files. While a tree is open the one
// journal file is written over by each set and emptied after it; closing the tree removes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/durable/durable_writer.h"

namespace wrenlow::journal {

// The journal's name in the tables' folder.
inline constexpr std::string_view kFileName = "changes.wrenlow-journal";

// The writes of one file of the folder, in the order they are made.
struct FileWrites {
  std::string name;  // a plain file name in the folder (its actual case)
  std::vector<durable::Piece> pieces;
};

// The journal's bytes for `files`.
std::string Encode(const std::vector<FileWrites>& files);
// True, with *files filled, when `bytes` begins with a whole journal: magic, length and checksum match and
// every name is a plain file name (bytes past its length are ignored). Anything else (a journal cut short,
// damaged, emptied or foreign) is false.
bool Decode(std::string_view bytes, std::vector<FileWrites>* files);

// True when `bytes` is a journal file emptied after its set was applied (its magic overwritten with zeros)
// or an empty file.
bool IsEmptied(std::string_view bytes);

// CRC-32 (the polynomial of zip and PNG) of `bytes`.
uint32_t Crc32(std::string_view bytes);

// Lays the journal's writes for the file named `name` (any case) over `bytes`, the file's contents.
void Overlay(const std::vector<FileWrites>& files, std::string_view name, std::string* bytes);
// True when the journal writes to the file named `name` (any case).
bool Names(const std::vector<FileWrites>& files, std::string_view name);

// Finishes or drops the journal a crash left in `dir` (rule 13). Read-write: a complete journal is replayed
// and removed, an incomplete one removed. Read-only: nothing is changed; a complete journal's writes are
// handed back in *pending (empty when there is none) to be laid over the files in memory. Notes say what
// was done. A journal naming a file that is not there is Corruption, and nothing is changed.
Status Recover(FileSystem* fs, const std::filesystem::path& dir, bool read_only,
               std::vector<FileWrites>* pending, std::vector<std::string>* notes);

}  // namespace wrenlow::journal
