// The .fpt memo file: its header and memo blocks, read from bytes (bounds-checked) and built for writing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/status.h"

namespace wrenlow {

struct FptHeader {
  uint32_t next_free = 0;   // block where the next memo goes
  uint32_t block_size = 0;  // bytes per block, 1 or more
  // Blocks taken by the 512-byte header.
  uint32_t header_blocks() const { return (512 + block_size - 1) / block_size; }
};

// Parses the header at the start of `fpt`. A file shorter than 8 bytes or a block size of 0 is Corruption
// naming `file_name`. (A file shorter than 512 bytes is accepted when it holds the 8 bytes that matter.)
Status ParseFptHeader(std::string_view fpt, const std::string& file_name, FptHeader* out);

// Reads the memo at `block` of `fpt` (the whole file) into *out and its block type into *type. A block, or a
// length, that runs past the end of the file is Corruption naming `file_name`; *out is then unchanged.
Status ReadMemo(std::string_view fpt, uint32_t block_size, uint64_t block, const std::string& file_name,
                std::string* out, uint32_t* type = nullptr);

// The first block past the memo at `block` whose data is `length` bytes long.
uint64_t MemoEndBlock(uint64_t block, uint64_t length, uint32_t block_size);

// The 512-byte header of a memo file.
std::string BuildFptHeader(uint32_t next_free, uint32_t block_size);
// The 4 bytes of the next-free field.
std::string FptNextFreeBytes(uint32_t next_free);
// A memo block: the 8-byte block header followed by `data` (not padded).
std::string BuildMemoBlock(uint32_t type, std::string_view data);

}  // namespace wrenlow
