/*
 * Turns an index stamp into its file bytes and back, and makes its entries from the contents of a
 * .dbf and its .cdx. Encode and Decode share one fixed layout, so a change to either needs the
 * same change in the other and a new kVersion. EntryOf gives a pair its sizes and hashes.
 */
#include "data/index/index_stamp.h"

#include "data/durable/content_hash.h"
#include "data/util/byte_order.h"
#include "data/util/task_group.h"

namespace wrenlow::stamp {

std::string Encode(const IndexStamp& s) {
  uint32_t n = 0;
  for (int slot = 1; slot < 8; ++slot) n += s.entries[slot].present;
  std::string out(kHeaderSize + n * kEntrySize + kTrailerSize, '\0');
  char* p = out.data();
  kMagic.copy(p, kMagic.size());
  PutLe32(p + 8, kVersion);
  PutLe32(p + 12, n);
  p += kHeaderSize;
  for (int slot = 1; slot < 8; ++slot) {
    const StampEntry& e = s.entries[slot];
    if (!e.present) continue;
    // Bytes 1 to 7 keep the zeros the string was filled with; Decode refuses an entry where they
    // differ.
    p[0] = static_cast<char>(slot);
    PutLe64(p + 8, e.dbf_size);
    PutLe64(p + 16, e.dbf_hash);
    PutLe64(p + 24, e.cdx_size);
    PutLe64(p + 32, e.cdx_hash);
    p += kEntrySize;
  }
  PutLe64(p, HashBytes(std::string_view(out.data(), out.size() - kTrailerSize)));
  return out;
}

bool Decode(std::string_view bytes, IndexStamp* out) {
  *out = IndexStamp();
  if (bytes.size() < kHeaderSize + kTrailerSize || bytes.substr(0, kMagic.size()) != kMagic) return false;
  const char* p = bytes.data();
  if (Le32(p + 8) != kVersion) return false;
  const uint32_t n = Le32(p + 12);
  // The size must fit the count exactly, so the loop below stays inside the buffer: two entries
  // need 16 + 2 * 40 + 8 = 104 bytes.
  if (n > 7 || bytes.size() != kHeaderSize + n * kEntrySize + kTrailerSize) return false;
  const size_t body = bytes.size() - kTrailerSize;
  if (Le64(p + body) != HashBytes(bytes.substr(0, body))) return false;
  // Filled apart from *out, which stays empty if a later entry is refused.
  IndexStamp s;
  for (uint32_t i = 0; i < n; ++i) {
    const char* e = p + kHeaderSize + i * kEntrySize;
    const int slot = static_cast<unsigned char>(e[0]);
    if (slot < 1 || slot > 7 || s.entries[slot].present) return false;
    for (int k = 1; k < 8; ++k) {
      if (e[k] != 0) return false;
    }
    StampEntry& entry = s.entries[slot];
    entry.present = true;
    entry.dbf_size = Le64(e + 8);
    entry.dbf_hash = Le64(e + 16);
    entry.cdx_size = Le64(e + 24);
    entry.cdx_hash = Le64(e + 32);
  }
  *out = s;
  return true;
}

std::vector<uint64_t> CdxPageHashes(std::string_view cdx) { return PieceHashesOf({cdx}, kCdxHashPiece); }

uint64_t CdxHash(std::string_view cdx) { return HashOfPieces(CdxPageHashes(cdx), cdx.size()); }

StampEntry EntryOf(std::string_view dbf, std::string_view cdx) {
  return EntryOf(std::vector<std::string_view>{dbf}, cdx);
}

StampEntry EntryOf(const std::vector<std::string_view>& dbf, std::string_view cdx) {
  StampEntry e;
  e.present = true;
  for (std::string_view p : dbf) e.dbf_size += p.size();
  e.cdx_size = cdx.size();
  {
    // The task writes into e by reference, so the group's scope ends before e is returned. The two
    // hashes go to different members, so neither thread touches the other's.
    TaskGroup side;
    if (cdx.size() >= (size_t{16} << 20)) {
      side.Run([&e, cdx] { e.cdx_hash = CdxHash(cdx); });
    } else {
      e.cdx_hash = CdxHash(cdx);
    }
    e.dbf_hash = ContentHashOf(dbf);
  }
  return e;
}

}  // namespace wrenlow::stamp
