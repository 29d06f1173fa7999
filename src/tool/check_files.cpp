// The per-table passes of the check: each table's deleted marks, number fields and memo pointers, the
// field positions the other checks read, and the preference row.
#include <atomic>
#include <cstring>

#include "data/format/fpt_format.h"
#include "data/records.h"
#include "data/util/byte_order.h"
#include "tool/checker.h"

namespace wrenlow::tool::internal {
namespace {

// A memo block the memo file holds whole: its header and the bytes its length says.
bool MemoFits(std::string_view fpt, uint32_t block_size, uint64_t block) {
  if (block_size == 0 || block > fpt.size() / block_size) return false;
  const uint64_t at = block * block_size;
  if (fpt.size() - at < fpt::kBlockHeaderSize) return false;
  return Be32(fpt.data() + at + fpt::kBlockLengthOffset) <= fpt.size() - at - fpt::kBlockHeaderSize;
}

// Whether each of the 8 bytes of x is a blank or a digit, all bytes looked at together.
bool BlanksAndDigits(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x80 * kOnes;
  const uint64_t a = x ^ (0x30 * kOnes);                                   // digits 0..9, a blank 0x10
  const uint64_t not_digit = (((a & ~kHigh) + 0x76 * kOnes) | a) & kHigh;  // a byte of 10 or more
  const uint64_t z = a ^ (0x10 * kOnes);                                   // 0 where a blank was
  const uint64_t blank = ~(((z & ~kHigh) + ~kHigh) | z) & kHigh;
  return (not_digit & ~blank) == 0;
}

bool IsNumberText(std::string_view raw) {
  // Numbers are stored as blanks and digits: those fields are passed 8 bytes at a time, the rest (a sign,
  // a decimal point, anything else) byte by byte.
  size_t i = 0;
  uint64_t word;
  for (; i + 8 <= raw.size(); i += 8) {
    std::memcpy(&word, raw.data() + i, 8);
    if (!BlanksAndDigits(word)) break;
  }
  if (i + 8 > raw.size()) {
    word = 0x2020202020202020ULL;
    std::memcpy(&word, raw.data() + i, raw.size() - i);
    if (BlanksAndDigits(word)) return true;
  }
  for (char c : raw.substr(i)) {
    if (!(c == ' ' || c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

// One pass over the records of t: the deleted marks, the number fields, and the memo pointers. Returns
// the table's line of the report.
std::string Checker::Summarize(TableId t, Findings* out) {
  const Table& tab = T(t);
  std::vector<int> numbers, memos;
  for (int f = 0; f < static_cast<int>(tab.fields().size()); ++f) {
    const char type = tab.fields()[f].type;
    if (type == 'N' || type == 'F') numbers.push_back(f);
    if (type == 'M') memos.push_back(f);
  }
  const std::string_view fpt = tab.FptBytes();
  const uint32_t block_size = tab.memo_block_size();
  const RecNo n = tab.record_count();
  std::vector<std::vector<MemoUse>> uses(n / kPart + 1);  // per part of InParts
  std::atomic<uint32_t> deleted{0};
  InParts(n, out, [&](RecNo from, RecNo to, Findings* part) {
    std::vector<MemoUse>& mine = uses[(from - 1) / kPart];
    uint32_t gone_here = 0;
    const bool take = t == TableId::kIndividuals && columns_;
    for (RecNo r = from; r <= to; ++r) {
      const bool gone = tab.IsDeleted(r);
      gone_here += gone ? 1 : 0;
      if (take) TakeColumns(tab, r, gone);
      // Every number field holds digits, blanks, a sign and a decimal point only: anything else reads as
      // 0, which for an identifier or a link silently changes who is who.
      for (int f : numbers) {
        const std::string_view raw = tab.Raw(r, f);
        if (!IsNumberText(raw)) {
          part->Fault(tab.file_name() + " record " + Num(r) + " field " + tab.fields()[f].name + ": \"" +
                      std::string(raw) + "\" is not a number");
        }
      }
      for (int f : memos) {
        const uint64_t block = tab.MemoBlock(r, f);
        if (block == 0) continue;
        mine.push_back({block, r, f});
        // Every memo a live record points to must be readable.
        if (!gone && !MemoFits(fpt, block_size, block)) {
          std::string memo;
          Status s = tab.Memo(r, f, &memo);
          if (!s.ok()) part->Fault(tab.file_name() + " record " + Num(r) + ": " + s.message());
        }
      }
    }
    deleted += gone_here;
  });
  live_[Slot(t)] = n - deleted;
  std::vector<MemoUse> all;
  if (uses.size() == 1) {
    all = std::move(uses[0]);
  } else {
    size_t total = 0;
    for (const auto& u : uses) total += u.size();
    all.reserve(total);
    for (auto& u : uses) {
      all.insert(all.end(), u.begin(), u.end());
      std::vector<MemoUse>().swap(u);
    }
  }
  CheckSharedMemos(tab, &all, out);
  if (tab.code_page() != 0 && tab.code_page() != 1252) {
    out->notes.push_back(tab.file_name() + " is marked with code page " + Num(tab.code_page()) +
                         ", not 1252: other tools read its texts in that code page");
  }
  return tab.file_name() + ": " + Num(n) + (n == 1 ? " record, " : " records, ") + Num(deleted.load()) +
         " marked deleted";
}

// Two records pointing at one memo block read the same text: a save of either would seem to change the
// other's. (Two programs appending to one memo file leave this behind.) The pointers come in record order;
// memos written one after another already stand in block order, so the sort is mostly skipped.
void Checker::CheckSharedMemos(const Table& tab, std::vector<MemoUse>* uses, Findings* out) {
  auto by_block = [](const MemoUse& a, const MemoUse& b) { return a.block < b.block; };
  if (!std::is_sorted(uses->begin(), uses->end(), by_block))
    std::stable_sort(uses->begin(), uses->end(), by_block);
  size_t first = 0;
  for (size_t i = 1; i < uses->size(); ++i) {
    const MemoUse& a = (*uses)[first];
    const MemoUse& b = (*uses)[i];
    if (b.block != a.block) {
      first = i;
      continue;
    }
    out->Fault(tab.file_name() + " records " + Num(a.recno) + " (" + tab.fields()[a.field].name + ") and " +
               Num(b.recno) + " (" + tab.fields()[b.field].name + ") point at the same memo block " +
               Num(b.block));
  }
}

// The field positions the checks read; the store refuses a table without them, so a miss here is a
// fault of the store itself.
bool Checker::Fields(Findings* out) {
  struct Want {
    TableId t;
    const char* name;
    Spot* spot;
  };
  Want wants[] = {
      {TableId::kIndividuals, "ID_NUM", &i_id_},    {TableId::kIndividuals, "F_NUM", &i_f_},
      {TableId::kIndividuals, "M_NUM", &i_m_},      {TableId::kIndividuals, "SEX", &i_sex_},
      {TableId::kIndividuals, "ORD", &i_ord_},      {TableId::kIndividuals, "A_FLAG", &i_aflag_},
      {TableId::kIndividuals, "F_NAME", &i_fname_}, {TableId::kIndividuals, "L_NAME", &i_lname_},
      {TableId::kAhnentafel, "ID_NUM", &a_id_},     {TableId::kAhnentafel, "AHNEN", &a_n_},
      {TableId::kMarriages, "G_NUM", &m_g_},        {TableId::kMarriages, "B_NUM", &m_b_},
      {TableId::kFamGroups, "FAM_NUM", &g_fam_},    {TableId::kFamGroups, "ID_NUM", &g_id_},
      {TableId::kCensus, "FAM_NUM", &c_fam_},       {TableId::kNotes, "FAM_NUM", &n_fam_},
  };
  bool ok = true;
  for (const Want& w : wants) {
    const Table& tab = T(w.t);
    const int index = tab.FieldIndex(w.name);
    if (index < 0) {
      out->Fault(tab.file_name() + ": the field " + w.name + " is missing");
      ok = false;
      continue;
    }
    *w.spot = SpotOf(tab, index);
  }
  for (TableId t : kAllTables) {
    std::vector<int> map;
    if (Status s = BindFields(SchemaOf(t), T(t), &map); !s.ok()) {
      out->Fault(s.message());
      ok = false;
      continue;
    }
    for (int index : map) spots_[Slot(t)].push_back(SpotOf(T(t), index));
  }
  return ok;
}

Spot Checker::SpotOf(const Table& tab, int index) {
  const DbfField& f = tab.fields()[static_cast<size_t>(index)];
  return {static_cast<uint32_t>(f.offset), static_cast<uint32_t>(f.length), f.type, index};
}

void Checker::CheckPrefs() {
  uint32_t live = live_[Slot(TableId::kUserPrefs)];
  if (live == 0) r_.faults.push_back("userprefs.dbf: there is no live preference row");
  if (live > 1) r_.notes.push_back("userprefs.dbf holds " + Num(live) + " live rows; the first is used");
}

}  // namespace wrenlow::tool::internal
