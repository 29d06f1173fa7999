// The index stamp: a small file of the store's own in the family-tree folder, saying for each table which
// .dbf bytes its .cdx bytes were written or checked for. A table whose two files are still exactly the
// bytes named here has a .cdx that matches its records, so the open need not decode and compare it. The
// stamp proves nothing else: a file that differs in a single byte, in its size, or a stamp that is missing,
// damaged or of another version, sends the table through the full check.
//
// Every entry is a pair the store has seen to belong together, named by the files' contents (sizes and
// content hashes), never by their names or times: an entry stays true whatever happens to the files
// afterwards, so a stamp left behind by a crash or by a later rewrite of a .cdx merely stops matching.
// Layout (little-endian): data/FORMATS.md, "The index stamp".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wrenlow {

struct StampEntry {
  bool present = false;
  uint64_t dbf_size = 0, dbf_hash = 0;
  uint64_t cdx_size = 0, cdx_hash = 0;
  bool operator==(const StampEntry&) const = default;
};

// One entry per table slot (1..7; slot 0 unused).
struct IndexStamp {
  StampEntry entries[8];
};

namespace stamp {

inline constexpr std::string_view kFileName = "indexes.stamp";
inline constexpr std::string_view kMagic = "WRNSTAMP";
// Changes whenever the hash, the layout, or what the store writes to or accepts in a .cdx changes: a stamp
// of another version is not read.
// (2: the .cdx hashed page by page.)
inline constexpr uint32_t kVersion = 2;
// The .cdx is hashed in pieces of one page (ContentHash's pieces made this small), so that the hash of a
// .cdx changed in place page by page is made again by hashing only the pages it changed.
inline constexpr size_t kCdxHashPiece = 512;
inline constexpr size_t kHeaderSize = 16;  // magic, version, entry count
inline constexpr size_t kEntrySize = 40;   // slot, 7 zero bytes, dbf size and hash, cdx size and hash
inline constexpr size_t kTrailerSize = 8;  // HashBytes of everything before it

// The file's bytes for `s` (its present entries in slot order).
std::string Encode(const IndexStamp& s);
// The entries of a stamp file's bytes; false (and *out empty) when the bytes are not a whole, intact
// stamp of this version.
bool Decode(std::string_view bytes, IndexStamp* out);

// The hashes of the pages of a .cdx (PieceHashesOf with kCdxHashPiece), and the .cdx's hash made of them.
std::vector<uint64_t> CdxPageHashes(std::string_view cdx);
uint64_t CdxHash(std::string_view cdx);

// The entry for a .dbf and its .cdx (the .dbf by ContentHash, the .cdx by CdxHash), hashed side by side
// when they are large.
StampEntry EntryOf(std::string_view dbf, std::string_view cdx);
// The same for a .dbf given as parts that follow one another.
StampEntry EntryOf(const std::vector<std::string_view>& dbf, std::string_view cdx);

}  // namespace stamp
}  // namespace wrenlow
