// The persons' names as the full search lists them: every live person with an ID_NUM of 1 or more in two
// orders, by (last name, first name, ID_NUM) and by (first name, last name, ID_NUM), where each name is
// trimmed of leading and trailing blanks and upper-cased (code page 1252). Names compare as the bytes of
// "last\0first\0" (or "first\0last\0") compare, as unsigned bytes; equal names and identifiers by record.
//
// Each distinct name is held once, in a pool of the names of its field, and an entry of an order holds the
// numbers of its two names: a test of a name (a fuzzy or wildcard pattern) is made once per distinct name,
// not once per person. The orders are kept in chunks of about a thousand entries, so that moving one
// person (an insert and an erase per order, Set) moves little memory.
//
// Not copyable; not thread-safe (Build uses threads of its own).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/format/rec_no.h"

namespace wrenlow {

class PersonNames {
 public:
  // Distinct texts, numbered from 0 in the order they came; a text once added keeps its number.
  class Texts {
   public:
    uint32_t size() const { return static_cast<uint32_t>(ends_.size()); }
    std::string_view operator[](uint32_t n) const {
      const uint32_t from = n == 0 ? 0 : ends_[n - 1];
      return std::string_view(bytes_.data() + from, ends_[n] - from);
    }
    // The number of `text`, added when new.
    uint32_t Number(std::string_view text);
    size_t MemoryBytes() const;

   private:
    void Grow();
    std::string bytes_;
    std::vector<uint32_t> ends_;     // where each text ends in bytes_ (it starts where the one before ends)
    std::vector<uint32_t> buckets_;  // open addressing: a text's number + 1, or 0 for an empty bucket
  };

  enum class By { kLastFirst = 0, kFirstLast = 1 };

  struct Entry {
    uint32_t last = 0, first = 0;  // the numbers of the names in last_names() and first_names()
    RecNo recno = 0;
    uint32_t id = 0;  // the ID_NUM, or kBigId when it is larger (IdOf reads it then)
  };
  static constexpr uint32_t kBigId = 0xFFFFFFFFu;

  PersonNames() = default;
  PersonNames(const PersonNames&) = delete;
  PersonNames& operator=(const PersonNames&) = delete;

  // Reads record r (1 .. count) for Build: sets its two fields as stored (blank-padded) and its ID_NUM and
  // returns true, or returns false when the record is deleted. Called from several threads at once.
  using ReadRecord =
      std::function<bool(RecNo r, std::string_view* last, std::string_view* first, int64_t* id)>;
  // Replaces the contents by the names of records 1 .. count. A large table is read and sorted on several
  // threads.
  void Build(uint32_t count, const ReadRecord& read);

  // Record r (1 or more) is now as given (`live` false: deleted): its entries move to where its new names
  // put them; nothing happens when its names and identifier are unchanged. An r beyond records() appends
  // records up to it, those before r without names (records appended deleted, which no Set told of).
  void Set(RecNo r, bool live, std::string_view last, std::string_view first, int64_t id);

  uint32_t records() const { return static_cast<uint32_t>(slots_.size()); }
  size_t size() const { return size_; }  // the entries of each order
  const Texts& last_names() const { return last_; }
  const Texts& first_names() const { return first_; }
  int64_t IdOf(const Entry& e) const { return e.id != kBigId ? e.id : slots_[e.recno - 1].id; }

  // The positions [*begin, *end) of the entries of order `by` whose leading name (the last name by
  // kLastFirst) starts with `prefix` (upper case); the whole order for an empty prefix.
  void StartingWith(By by, std::string_view prefix, size_t* begin, size_t* end) const;
  // Calls f(entry) for the entries at positions [begin, end) of order `by`, in order.
  template <class F>
  void ForEach(By by, size_t begin, size_t end, F f) const {
    const Order& o = orders_[static_cast<int>(by)];
    if (begin >= end) return;
    size_t c = ChunkAt(o, begin);
    size_t i = begin - o.starts[c];
    for (size_t left = end - begin; left > 0; ++c, i = 0) {
      const std::vector<Entry>& ch = o.chunks[c];
      const size_t take = std::min(left, ch.size() - i);
      for (size_t k = i; k < i + take; ++k) f(ch[k]);
      left -= take;
    }
  }

  // The bytes held: slots, entries and texts.
  size_t MemoryBytes() const;

 private:
  struct Slot {
    uint32_t last = 0, first = 0;
    int64_t id = 0;  // 0 when the record has no entries (deleted, or an ID_NUM below 1)
  };
  struct Order {
    std::vector<std::vector<Entry>> chunks;
    std::vector<size_t> starts;  // the position of each chunk's first entry
  };
  static constexpr size_t kChunk = 1024;

  static Entry EntryOf(RecNo r, const Slot& s) {
    return {s.last, s.first, r, s.id < int64_t{kBigId} ? static_cast<uint32_t>(s.id) : kBigId};
  }

  std::string_view Lead(By by, const Entry& e) const {
    return by == By::kLastFirst ? last_[e.last] : first_[e.first];
  }
  std::string_view Follow(By by, const Entry& e) const {
    return by == By::kLastFirst ? first_[e.first] : last_[e.last];
  }
  bool Less(By by, const Entry& a, const Entry& b) const;
  void Insert(By by, const Entry& e);
  void Erase(By by, const Entry& e);
  static void Restart(Order* o, size_t from_chunk);
  static size_t ChunkAt(const Order& o, size_t position);
  // The first chunk whose last entry does not stand below `e` (chunks.size() when every one does).
  size_t FirstChunkNotBelow(By by, const Order& o, const Entry& e) const;
  // The first position whose entry's leading name does not stand below `prefix` (`above` false), or
  // does stand above it (`above` true).
  size_t Bound(By by, std::string_view prefix, bool above) const;

  Texts last_, first_;
  std::vector<Slot> slots_;  // by record number - 1
  Order orders_[2];
  size_t size_ = 0;
};

}  // namespace wrenlow
