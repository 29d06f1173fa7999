// Appends of many rows at once in a bulk load whose orders are put off (an import into a new tree). The
// records are made on threads, each its own run of rows, into one buffer; the memo blocks are then placed
// one after another in the order the one-by-one appends would add them, and everything is written to the
// table in one go.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "data/database.h"
#include "data/database_impl.h"
#include "data/format/dbf_format.h"
#include "data/format/fpt_format.h"
#include "data/format/fpt_memo.h"
#include "data/util/byte_order.h"

namespace wrenlow {
namespace {

// From this many rows the records are made on several threads.
constexpr size_t kThreadedRows = 20000;
constexpr size_t kMaxRuns = 8;

// Where the first refused row stopped the appends: the row, and how many of its memos were added before
// (memos are added before the record, so a memo refused leaves the memos before it in the memo file).
struct Stop {
  size_t row = SIZE_MAX;
  size_t memos_added = 0;
  Status status;
};

}  // namespace

Status Database::Impl::AppendBulk(TableId t, const BulkRows& rows) {
  WRENLOW_RETURN_IF_ERROR(Writable());
  Table& tab = T(t);
  if (!bulk || !defer_orders) {
    return Status::InvalidArgument(tab.file_name() +
                                   ": appends of many rows at once need a bulk load with the orders put off");
  }
  const size_t n = rows.count;
  if (n == 0) return Status::OK();
  if (n > std::numeric_limits<uint32_t>::max())
    return Status::InvalidArgument(tab.file_name() + ": the table is full");
  const size_t len = tab.header().record_length;
  const size_t memo_count = rows.memo_fields.size();
  std::vector<int> memo_index;  // the table's field of each memo field
  for (int f : rows.memo_fields) memo_index.push_back(F(t, f));
  const std::string blank = tab.BlankRecord();

  const size_t runs =
      n >= kThreadedRows ? std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxRuns) : 1;
  std::vector<size_t> bounds(runs + 1);
  for (size_t i = 0; i <= runs; ++i) bounds[i] = n * i / runs;

  // The records, then the end-of-file byte, made where the table keeps its records in memory; left
  // uninitialised, as every byte is set below.
  char* const records = tab.AppendRoom(static_cast<uint32_t>(n));
  // Per row and memo: its length, and later its block (0 for no memo).
  std::vector<uint64_t> memo_blocks(n * memo_count);
  std::vector<Stop> run_stops(runs);

  // 1. Every record but its memo pointers, each run on a thread of its own.
  auto encode_run = [&](size_t run) {
    std::string rec;
    for (size_t i = bounds[run]; i < bounds[run + 1]; ++i) {
      if (rows.in_room) {
        rec.assign(records + i * len, len);
      } else {
        rec.assign(blank);
      }
      Status st = rows.encode(i, &rec);
      if (!st.ok()) {
        run_stops[run] = {i, 0, st};
        return;
      }
      for (size_t m = 0; m < memo_count; ++m) {
        tab.PutMemoBlock(&rec, memo_index[m], 0);
        memo_blocks[i * memo_count + m] = rows.memo(i, m).size();
      }
      std::memcpy(records + i * len, rec.data(), len);
    }
  };
  auto run_all = [&](auto&& work) {
    if (runs == 1) {
      work(size_t{0});
      return;
    }
    TaskGroup workers;
    for (size_t run = 0; run < runs; ++run) workers.Run([&work, run] { work(run); });
  };
  run_all(encode_run);
  Stop stop;
  for (const Stop& s : run_stops) {
    if (s.row < stop.row) stop = s;
  }

  // 2. The memo blocks, in the order of the rows and, within a row, of its memo fields.
  const uint64_t block_size = tab.memo_block_size();
  const uint64_t first_block = tab.next_memo_block();
  uint64_t next = first_block;
  uint64_t memo_end = first_block * block_size;  // the byte after the last memo placed
  for (size_t i = 0; i < n && i <= stop.row; ++i) {
    const size_t memos_here = i == stop.row ? 0 : memo_count;  // a row refused while encoding adds none
    for (size_t m = 0; m < memos_here; ++m) {
      uint64_t& slot = memo_blocks[i * memo_count + m];
      const uint64_t size = slot;
      if (size == 0) continue;
      const uint64_t after =
          block_size == 0 ? 0 : MemoEndBlock(next, size, static_cast<uint32_t>(block_size));
      if (block_size == 0 || size > 0xFFFFFFF0u || after > std::numeric_limits<uint32_t>::max()) {
        std::string unused_block;
        uint64_t unused_next = 0;
        Status st = tab.PlanMemo(rows.memo(i, m), next, &unused_block, &unused_next);
        if (st.ok()) st = Status::InvalidArgument(tab.file_name() + ": the memo file is full");
        stop = {i, m, st};
        break;
      }
      slot = next;
      memo_end = next * block_size + fpt::kBlockHeaderSize + size;
      next = after;
    }
  }
  const size_t appended = std::min(stop.row, n);
  auto memo_placed = [&](size_t i, size_t m) {
    return i < appended || (i == stop.row && m < stop.memos_added);
  };

  // 3. The memo blocks' bytes and the records' memo pointers, each run on a thread of its own.
  std::string memos;
  if (memo_end > first_block * block_size) memos.assign(memo_end - first_block * block_size, '\0');
  if (memo_count > 0) {
    auto place_run = [&](size_t run) {
      std::string rec;
      const size_t end = std::min(bounds[run + 1], stop.row < n ? stop.row + 1 : n);
      for (size_t i = bounds[run]; i < end; ++i) {
        bool pointed = false;
        for (size_t m = 0; m < memo_count; ++m) {
          const std::string& text = rows.memo(i, m);
          if (text.empty() || !memo_placed(i, m)) continue;
          const uint64_t block = memo_blocks[i * memo_count + m];
          char* p = memos.data() + (block - first_block) * block_size;
          PutBe32(p + fpt::kBlockTypeOffset, fpt::kTypeText);
          PutBe32(p + fpt::kBlockLengthOffset, static_cast<uint32_t>(text.size()));
          std::memcpy(p + fpt::kBlockHeaderSize, text.data(), text.size());
          if (i >= appended) continue;
          if (!pointed) rec.assign(records + i * len, len);
          pointed = true;
          tab.PutMemoBlock(&rec, memo_index[m], block);
        }
        if (pointed) std::memcpy(records + i * len, rec.data(), len);
      }
    };
    run_all(place_run);
  }

  // 4. Everything written at once.
  records[appended * len] = static_cast<char>(dbf::kEndOfFile);
  WRENLOW_RETURN_IF_ERROR(tab.AppendMany(std::string_view(records, appended * len + 1),
                                         static_cast<uint32_t>(appended), memos, first_block,
                                         memos.empty() ? first_block : next));
  if (appended > 0) {
    changes[Slot(t)] += appended;  // as one append each counts
    orders_stale[Slot(t)] = true;
  }
  return stop.status;
}

Status Database::AppendPersonsBulk(const std::vector<Person>& persons, size_t first) {
  Impl& im = *impl_;
  Impl::BulkRows rows;
  rows.count = persons.size() > first ? persons.size() - first : 0;
  rows.encode = [&](size_t i, std::string* rec) { return im.EncodePerson(persons[first + i], rec); };
  rows.memo_fields = {ind::IND_NOTES};
  rows.memo = [&](size_t i, size_t) -> const std::string& { return persons[first + i].ind_notes; };
  return im.AppendBulk(TableId::kIndividuals, rows);
}

Status Database::PersonsRoom(size_t count, char** room) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  Table& tab = im.T(TableId::kIndividuals);
  if (count > std::numeric_limits<uint32_t>::max())
    return Status::InvalidArgument(tab.file_name() + ": the table is full");
  im.persons_blank = tab.BlankRecord();
  im.persons_room = tab.AppendRoom(static_cast<uint32_t>(count));
  im.persons_room_count = count;
  *room = im.persons_room;
  return Status::OK();
}

Status Database::EncodePersonTexts(const Person& p, char* rec) const {
  const Impl& im = *impl_;
  const TableId t = TableId::kIndividuals;
  const Table& tab = im.T(t);
  thread_local std::string r;
  r.assign(im.persons_blank);
  Status st;
  for (const auto& [f, v] : Impl::PersonTexts(p)) {
    st = im.EncodeText(t, &r, f, v);
    if (!st.ok()) break;
  }
  tab.PutLogical(&r, im.F(t, ind::DNAMATCH), p.dnamatch);
  tab.PutLogical(&r, im.F(t, ind::NOTABLE), p.notable);
  tab.PutLogical(&r, im.F(t, ind::VETERAN), p.veteran);
  std::memcpy(rec, r.data(), r.size());
  return st;
}

Status Database::EncodePersonNumbers(const PersonNumbers& n, const Status& texts, char* rec) const {
  const Impl& im = *impl_;
  const TableId t = TableId::kIndividuals;
  const Table& tab = im.T(t);
  const size_t len = tab.header().record_length;
  thread_local std::string r;
  r.assign(rec, len);
  // The errors in the order EncodePerson meets them: the identifier, the texts, the other numbers.
  Status st = im.EncodeNumber(t, &r, ind::ID_NUM, n.id_num);
  if (st.ok()) st = texts;
  if (st.ok()) st = im.EncodeNumber(t, &r, ind::F_NUM, n.f_num);
  if (st.ok()) st = im.EncodeNumber(t, &r, ind::M_NUM, n.m_num);
  if (st.ok()) st = im.EncodeNumber(t, &r, ind::ORD, n.ord);
  if (st.ok()) st = im.EncodeNumber(t, &r, ind::PRIV_LVL, n.priv_lvl);
  tab.PutLogical(&r, im.F(t, ind::A_FLAG), n.a_flag);
  std::memcpy(rec, r.data(), len);
  return st;
}

Status Database::AppendPersonsInRoom(size_t count, const std::function<const std::string&(size_t)>& ind_notes,
                                     const std::function<Status(size_t)>& refused) {
  Impl& im = *impl_;
  WRENLOW_RETURN_IF_ERROR(im.Writable());
  Table& tab = im.T(TableId::kIndividuals);
  if (im.persons_room == nullptr || count > im.persons_room_count ||
      tab.AppendRoom(static_cast<uint32_t>(count)) != im.persons_room)
    return Status::InvalidArgument(tab.file_name() + ": the room for the records was given up");
  im.persons_room = nullptr;
  im.persons_room_count = 0;
  Impl::BulkRows rows;
  rows.count = count;
  rows.in_room = true;
  rows.encode = [&](size_t i, std::string*) { return refused(i); };
  rows.memo_fields = {ind::IND_NOTES};
  rows.memo = [&](size_t i, size_t) -> const std::string& { return ind_notes(i); };
  return im.AppendBulk(TableId::kIndividuals, rows);
}

Status Database::AppendNumbersBulk(const std::vector<AhnenRow>& numbers) {
  Impl& im = *impl_;
  const TableId t = TableId::kAhnentafel;
  Impl::BulkRows rows;
  rows.count = numbers.size();
  rows.encode = [&](size_t i, std::string* rec) {
    return im.EncodeAhnen(numbers[i].id_num, numbers[i].ahnen, rec);
  };
  return im.AppendBulk(t, rows);
}

Status Database::AppendMarriagesBulk(const std::vector<Marriage>& marriages) {
  Impl& im = *impl_;
  Impl::BulkRows rows;
  rows.count = marriages.size();
  rows.encode = [&](size_t i, std::string* rec) { return im.EncodeMarriage(marriages[i], rec); };
  rows.memo_fields = {mar::M_NOTES};
  rows.memo = [&](size_t i, size_t) -> const std::string& { return marriages[i].m_notes; };
  return im.AppendBulk(TableId::kMarriages, rows);
}

Status Database::AppendFamilyMembersBulk(const std::vector<FamilyMember>& members) {
  Impl& im = *impl_;
  const TableId t = TableId::kFamGroups;
  Impl::BulkRows rows;
  rows.count = members.size();
  rows.encode = [&](size_t i, std::string* rec) {
    return im.EncodeFamilyMember(members[i].fam_num, members[i].id_num, rec);
  };
  return im.AppendBulk(t, rows);
}

Status Database::AppendCensusBulk(const std::vector<CensusReturn>& returns) {
  Impl& im = *impl_;
  Impl::BulkRows rows;
  rows.count = returns.size();
  rows.encode = [&](size_t i, std::string* rec) { return im.EncodeCensus(returns[i], rec); };
  return im.AppendBulk(TableId::kCensus, rows);
}

Status Database::AppendNotesBulk(const std::vector<Notes>& notes) {
  Impl& im = *impl_;
  const TableId t = TableId::kNotes;
  Impl::BulkRows rows;
  rows.count = notes.size();
  rows.encode = [&](size_t i, std::string* rec) { return im.EncodeNotes(notes[i], rec); };
  rows.memo_fields = {nts::HISTNOTES, nts::MISCNOTES};
  rows.memo = [&](size_t i, size_t m) -> const std::string& {
    return m == 0 ? notes[i].histnotes : notes[i].miscnotes;
  };
  return im.AppendBulk(t, rows);
}

}  // namespace wrenlow
