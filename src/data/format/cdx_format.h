// Named constants and byte offsets of the .cdx compound index file (see data/FORMATS.md, section .cdx).
//
// A .cdx is a sequence of 512-byte pages. It starts with the 1024-byte header of the tag directory, a B+tree
// whose keys are tag names and whose "record numbers" are the offsets of the tags' own 1024-byte headers.
// Every tag is a B+tree of interior and leaf nodes, one node per page. All offsets in the file are byte
// offsets, little-endian in headers and node headers, big-endian inside interior node entries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wrenlow::cdx {

inline constexpr size_t kPageSize = 512;
inline constexpr size_t kTagHeaderSize = 1024;    // header fields (512) + expression pool (512)
inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;  // sibling link at either end of a level

// ---- tag header (the directory header at offset 0 has the same layout) ----
inline constexpr size_t kHdrRoot = 0;             // 4 LE: offset of the root node
inline constexpr size_t kHdrFreeList = 4;         // 4 LE: head of the free-page list (0 = none)
inline constexpr size_t kHdrVersion = 8;          // 4 BE: change counter
inline constexpr size_t kHdrKeyLength = 12;       // 2 LE
inline constexpr size_t kHdrOptions = 14;         // 1
inline constexpr size_t kHdrSignature = 15;       // 1
inline constexpr size_t kHdrDescending = 502;     // 2 LE: 0 ascending, 1 descending
inline constexpr size_t kHdrForOffset = 504;      // 2 LE: FOR expression's offset in the pool
inline constexpr size_t kHdrForLength = 506;      // 2 LE: its length including the NUL
inline constexpr size_t kHdrKeyExprOffset = 508;  // 2 LE: key expression's offset in the pool
inline constexpr size_t kHdrKeyExprLength = 510;  // 2 LE: its length including the NUL
inline constexpr size_t kHdrPool = 512;           // the expression pool
inline constexpr size_t kPoolSize = 512;
inline constexpr uint8_t kSignature = 0x01;

// ---- options byte ----
inline constexpr uint8_t kOptUnique = 0x01;
inline constexpr uint8_t kOptNullPrefix = 0x02;  // keys carry a NULL-indicator prefix byte
inline constexpr uint8_t kOptCandidate = 0x04;
inline constexpr uint8_t kOptFor = 0x08;
inline constexpr uint8_t kOptCompact = 0x20;
inline constexpr uint8_t kOptCompound = 0x40;
inline constexpr uint8_t kOptDirectory = 0x80;
inline constexpr uint8_t kOptRegular = kOptCompact | kOptCompound;        // 0x60
inline constexpr uint8_t kOptDirectoryTag = kOptRegular | kOptDirectory;  // 0xE0

// ---- the tag directory ----
inline constexpr size_t kTagNameLength = 10;  // directory key length; names padded with blanks
inline constexpr uint8_t kDirectoryTrail = 0x20;

// ---- node header (first 12 bytes of every node page) ----
inline constexpr size_t kNodeAttributes = 0;  // 2 LE
inline constexpr size_t kNodeKeyCount = 2;    // 2 LE
inline constexpr size_t kNodeLeft = 4;        // 4 LE
inline constexpr size_t kNodeRight = 8;       // 4 LE
inline constexpr size_t kNodeHeaderSize = 12;
inline constexpr uint16_t kAttrRoot = 0x01;
inline constexpr uint16_t kAttrLeaf = 0x02;

// ---- interior node: entries of key[keylen] + recno (4 BE) + child offset (4 BE) from byte 12 ----
inline constexpr size_t kInteriorSpace = 500;
inline constexpr size_t kInteriorEntryExtra = 8;

// ---- leaf node ----
inline constexpr size_t kLeafFreeSpace = 12;   // 2 LE
inline constexpr size_t kLeafRecMask = 14;     // 4 LE
inline constexpr size_t kLeafDupMask = 18;     // 1
inline constexpr size_t kLeafTrailMask = 19;   // 1
inline constexpr size_t kLeafRecBits = 20;     // 1
inline constexpr size_t kLeafDupBits = 21;     // 1
inline constexpr size_t kLeafTrailBits = 22;   // 1
inline constexpr size_t kLeafEntryBytes = 23;  // 1
inline constexpr size_t kLeafEntries = 24;     // entry array grows up from here; key bytes grow down from 512
inline constexpr size_t kLeafSpace = kPageSize - kLeafEntries;  // 488
inline constexpr size_t kEmptyLeafEntryBytes = 3;               // entry width written into an empty leaf

// ---- limits ----
inline constexpr size_t kMaxKeyLength = 240;  // two entries still fit in an interior node
inline constexpr size_t kMaxTreeDepth = 64;

}  // namespace wrenlow::cdx
