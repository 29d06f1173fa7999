// Named constants and byte offsets of the .fpt memo file (the layout is described in data/FORMATS.md).
#pragma once

#include <cstddef>
#include <cstdint>

namespace wrenlow::fpt {

inline constexpr size_t kHeaderSize = 512;
inline constexpr size_t kNextFreeOffset = 0;   // uint32 BE: block where the next memo goes
inline constexpr size_t kBlockSizeOffset = 6;  // uint16 BE (bytes 4-5 are 0)
inline constexpr uint32_t kDefaultBlockSize = 64;

// Memo block header.
inline constexpr size_t kBlockHeaderSize = 8;
inline constexpr size_t kBlockTypeOffset = 0;    // uint32 BE
inline constexpr size_t kBlockLengthOffset = 4;  // uint32 BE, data bytes following the header
inline constexpr uint32_t kTypePicture = 0;      // binary data (P, W)
inline constexpr uint32_t kTypeText = 1;         // M
inline constexpr uint32_t kTypeObject = 2;       // G

}  // namespace wrenlow::fpt
