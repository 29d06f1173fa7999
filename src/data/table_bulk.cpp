#include <cstring>
#include <limits>

#include "data/durable/durable_writer.h"
#include "data/format/dbf_format.h"
#include "data/format/fpt_format.h"
#include "data/format/fpt_memo.h"
#include "data/index/key_columns.h"
#include "data/table.h"
#include "data/util/task_group.h"

namespace wrenlow {

Status Table::AppendMany(std::string_view records_and_eof, uint32_t count, std::string_view memos,
                         uint64_t memo_block, uint64_t next_free) {
  if (mode_ != Mode::kReadWrite) return Status::InvalidArgument(file_name_ + ": the table is open read-only");
  const uint32_t len = header_.record_length;
  if (records_and_eof.size() != static_cast<size_t>(count) * len + 1 ||
      records_and_eof.back() != static_cast<char>(dbf::kEndOfFile))
    return Status::InvalidArgument(file_name_ + ": wrong record length");
  if (count > std::numeric_limits<uint32_t>::max() - count_)
    return Status::InvalidArgument(file_name_ + ": the table is full");
  if (!memos.empty()) {
    if (!fpt_file_) return Status::InvalidArgument(file_name_ + ": the table has no memo file");
    if (memo_block < next_free_ || next_free > std::numeric_limits<uint32_t>::max() ||
        memo_block * fpt_header_.block_size + memos.size() > next_free * fpt_header_.block_size)
      return Status::InvalidArgument(fpt_name_ + ": the memo file is full");
    // The memos first, as each AddMemo writes its block before the record that points to it.
    const uint64_t at = memo_block * fpt_header_.block_size;
    std::string nf = FptNextFreeBytes(static_cast<uint32_t>(next_free));
    uint64_t size_before = 0;
    WRENLOW_RETURN_IF_ERROR(fpt_file_->Size(&size_before));
    fpt_.Detach(0, nf.size());  // memory changes only below, once the writes succeeded
    fpt_.Detach(static_cast<size_t>(at), memos.size());
    Status ws = durable::AppendMemo(fpt_file_.get(), at, memos, nf, sync_);
    if (!ws.ok()) return UndoMemoWrite(size_before, ws);
    if (fpt_.size() < at + memos.size()) fpt_.Resize(static_cast<size_t>(at + memos.size()), '\0');
    std::memcpy(&fpt_[at], memos.data(), memos.size());
    std::memcpy(&fpt_[0], nf.data(), nf.size());
    next_free_ = next_free;
    fpt_header_.next_free = static_cast<uint32_t>(next_free);
  }
  if (count == 0) return Status::OK();
  const uint64_t offset = header_.header_length + static_cast<uint64_t>(count_) * len;
  std::string cb = CountBytes(count_ + count);
  const std::string_view records = records_and_eof.substr(0, records_and_eof.size() - 1);
  // The records are copied into memory on a thread of their own while they are written (unless they were
  // made in the room AppendRoom gave, where they are already); the copy is dropped again when the write
  // fails.
  const size_t size_before = records_.size();
  Status written;
  {
    TaskGroup copy;
    if (records.data() == records_.data() + size_before) {
      records_.ResizeUninitialized(size_before + records.size());
    } else if (records.size() >= (size_t{1} << 20)) {
      copy.Run([this, records] { records_.Append(records); });
    } else {
      records_.Append(records);
    }
    written = durable::AppendRecord(dbf_file_.get(), offset, records_and_eof, cb, sync_);
  }
  if (!written.ok()) {
    records_.ResizeUninitialized(size_before);
    return written;
  }
  if (key_columns_) {
    for (uint32_t i = 0; i < count; ++i)
      key_columns_->Set(count_ + 1 + i, records.substr(size_t{i} * len, len));
  }
  count_ += count;
  header_bytes_.replace(1, cb.size(), cb);
  header_.record_count = count_;
  return Status::OK();
}

char* Table::AppendRoom(uint32_t count) {
  // Memory of the table's own: the room must not lie in a view of the file that the append writes.
  records_.CopyOutOfView();
  const size_t size = records_.size();
  records_.ResizeUninitialized(size + static_cast<size_t>(count) * header_.record_length + 1);
  records_.ResizeUninitialized(size);  // the room stays reserved
  return records_.data() + size;
}

}  // namespace wrenlow
