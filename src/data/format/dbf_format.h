// Named constants and byte offsets of the .dbf table file (the layout is described in data/FORMATS.md).
#pragma once

#include <cstddef>
#include <cstdint>

namespace wrenlow::dbf {

// Table header.
inline constexpr size_t kHeaderSize = 32;
inline constexpr size_t kTypeOffset = 0;
inline constexpr size_t kDateOffset = 1;           // YY MM DD, one byte each; VFP writes the year mod 100
inline constexpr size_t kRecordCountOffset = 4;    // uint32 LE, deleted records included
inline constexpr size_t kHeaderLengthOffset = 8;   // uint16 LE, the offset of record 1
inline constexpr size_t kRecordLengthOffset = 10;  // uint16 LE, deleted mark included
inline constexpr size_t kFlagsOffset = 28;
inline constexpr size_t kCodePageOffset = 29;

// Type byte.
inline constexpr uint8_t kTypeVfp = 0x30;
inline constexpr uint8_t kTypeVfpAutoinc = 0x31;
inline constexpr uint8_t kTypeVfpVarchar = 0x32;
inline constexpr uint8_t kTypeFox2Memo = 0xF5;
inline constexpr uint8_t kTypePlain = 0x03;       // FoxBASE+ / FoxPro / dBASE III without memo
inline constexpr uint8_t kTypeDbase3Memo = 0x83;  // memos in a .dbt
inline constexpr uint8_t kTypeDbase4Memo = 0x8B;  // memos in a .dbt
inline constexpr uint8_t kTypeDbase7 = 0x04;
inline constexpr uint8_t kTypeDbase7Memo = 0x8C;

// Flags byte 28.
inline constexpr uint8_t kFlagCdx = 0x01;
inline constexpr uint8_t kFlagMemo = 0x02;
inline constexpr uint8_t kFlagDbc = 0x04;

// Code page mark byte 29.
inline constexpr uint8_t kCodePage437 = 0x01;
inline constexpr uint8_t kCodePage850 = 0x02;
inline constexpr uint8_t kCodePage1252 = 0x03;
inline constexpr uint8_t kCodePage1250 = 0xC8;

// Field descriptor.
inline constexpr size_t kFieldSize = 32;
inline constexpr size_t kFieldNameSize = 11;  // NUL padded, at most 10 characters
inline constexpr size_t kFieldTypeOffset = 11;
inline constexpr size_t kFieldDisplacementOffset = 12;  // uint32 LE (VFP); not trusted when read
inline constexpr size_t kFieldLengthOffset = 16;
inline constexpr size_t kFieldDecimalsOffset = 17;
inline constexpr size_t kFieldFlagsOffset = 18;

// Field flags (VFP).
inline constexpr uint8_t kFieldSystem = 0x01;
inline constexpr uint8_t kFieldNullable = 0x02;
inline constexpr uint8_t kFieldBinary = 0x04;
inline constexpr uint8_t kFieldAutoinc = 0x08;

inline constexpr uint8_t kHeaderTerminator = 0x0D;
inline constexpr size_t kBacklinkSize = 263;  // VFP: the owning database container's path, NUL padded
inline constexpr uint8_t kEndOfFile = 0x1A;

// Deleted mark, byte 0 of each record.
inline constexpr char kLive = ' ';
inline constexpr char kDeleted = '*';

// Widths of memo pointers: VFP binary, FoxPro 2.x decimal text.
inline constexpr int kMemoPointerBinary = 4;
inline constexpr int kMemoPointerText = 10;

}  // namespace wrenlow::dbf
