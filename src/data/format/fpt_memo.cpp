/*
 * Turns memo file bytes into values and back, working on strings in memory and doing no file I/O.
 * The block size from ParseFptHeader comes first, as ReadMemo multiplies it by a block number to
 * find a memo's offset. The Build functions lay out the same big-endian fields that the readers
 * take apart.
 */
#include "data/format/fpt_memo.h"

#include "data/format/fpt_format.h"
#include "data/util/byte_order.h"

namespace wrenlow {
namespace {}  // namespace

Status ParseFptHeader(std::string_view fpt, const std::string& file_name, FptHeader* out) {
  if (fpt.size() < 8) {
    return Status::Corruption(file_name + ": the memo file is too short for its header (" +
                              std::to_string(fpt.size()) + " bytes)");
  }
  FptHeader h;
  h.next_free = Be32(fpt.data() + fpt::kNextFreeOffset);
  // Bytes 4..7 read as one big-endian number: bytes 4-5 are 0 in every writer's files.
  uint32_t bs = Be32(fpt.data() + 4);
  // Anything set in bytes 4-5 pushes the number above 0xFFFF, and then bytes 6-7 alone give the
  // size.
  if (bs == 0 || bs > 0xFFFF) {
    bs = Be16(fpt.data() + 6);
  }
  if (bs == 0) return Status::Corruption(file_name + ": the memo file has a block size of 0");
  h.block_size = bs;
  *out = h;
  return Status::OK();
}

Status ReadMemo(std::string_view fpt, uint32_t block_size, uint64_t block, const std::string& file_name,
                std::string* out, uint32_t* type) {
  uint64_t at = block * block_size;
  // The test on `at` must precede the subtraction, which is unsigned and would wrap.
  if (block_size == 0 || at > fpt.size() || fpt.size() - at < fpt::kBlockHeaderSize) {
    return Status::Corruption(file_name + ": memo block " + std::to_string(block) +
                              " lies past the end of the file");
  }
  uint32_t t = Be32(fpt.data() + at + fpt::kBlockTypeOffset);
  uint64_t len = Be32(fpt.data() + at + fpt::kBlockLengthOffset);
  uint64_t avail = fpt.size() - at - fpt::kBlockHeaderSize;
  // A memo ending exactly at the end of the file passes, so the last block needs no padding.
  if (len > avail) {
    return Status::Corruption(file_name + ": the memo at block " + std::to_string(block) + " is " +
                              std::to_string(len) + " bytes long but the file holds " +
                              std::to_string(avail));
  }
  out->assign(fpt.data() + at + fpt::kBlockHeaderSize, static_cast<size_t>(len));
  if (type) *type = t;
  return Status::OK();
}

uint64_t MemoEndBlock(uint64_t block, uint64_t length, uint32_t block_size) {
  // Rounds header plus data up to whole blocks: with 64-byte blocks, 56 data bytes take one block
  // and 57 take two.
  return block + (fpt::kBlockHeaderSize + length + block_size - 1) / block_size;
}

std::string BuildFptHeader(uint32_t next_free, uint32_t block_size) {
  std::string h(fpt::kHeaderSize, '\0');
  PutBe32(&h[fpt::kNextFreeOffset], next_free);
  PutBe16(&h[fpt::kBlockSizeOffset], static_cast<uint16_t>(block_size));
  return h;
}

std::string FptNextFreeBytes(uint32_t next_free) {
  std::string b(4, '\0');
  PutBe32(&b[0], next_free);
  return b;
}

std::string BuildMemoBlock(uint32_t type, std::string_view data) {
  std::string b(fpt::kBlockHeaderSize, '\0');
  PutBe32(&b[fpt::kBlockTypeOffset], type);
  PutBe32(&b[fpt::kBlockLengthOffset], static_cast<uint32_t>(data.size()));
  b.append(data);
  return b;
}

}  // namespace wrenlow
