#include "data/index/person_names.h"

#include <cstring>
#include <numeric>

#include "data/format/code_page.h"
#include "data/util/task_group.h"
#include "data/util/text_hash.h"

namespace wrenlow {
namespace {

// From this many records Build reads and sorts on several threads.
constexpr uint32_t kParallelRecords = 100000;
constexpr unsigned kReadParts = 8;

// `field` trimmed of leading and trailing blanks and upper-cased, in *buf.
std::string_view UpperTrimmed(std::string_view field, std::string* buf) {
  size_t b = 0, e = field.size();
  while (b < e && field[b] == ' ') ++b;
  while (e > b && field[e - 1] == ' ') --e;
  buf->resize(e - b);
  UpperCp1252Copy(field.data() + b, e - b, buf->data());
  return *buf;
}

// Where "a1\0a2\0" stands against "b1\0b2\0" (unsigned bytes): below (< 0), equal (0) or above (> 0).
int CompareJoined(std::string_view a1, std::string_view a2, std::string_view b1, std::string_view b2) {
  const size_t n = std::min(a1.size(), b1.size());
  if (n > 0) {
    const int c = std::memcmp(a1.data(), b1.data(), n);
    if (c != 0) return c;
  }
  if (a1.size() == b1.size()) return a2.compare(b2);  // the last parts: a shorter one stands below
  // One first part ends where the other goes on: the ending one's "\0" stands below any other byte.
  const bool a_ends = a1.size() < b1.size();
  if ((a_ends ? b1[n] : a1[n]) != '\0') return a_ends ? -1 : 1;
  // A name holding a zero byte: compared whole.
  std::string a(a1), b(b1);
  a.push_back('\0');
  a.append(a2);
  a.push_back('\0');
  b.push_back('\0');
  b.append(b2);
  b.push_back('\0');
  return a.compare(b);
}

// Each text's place among the texts of `t` in byte order; *zero set when a text holds a zero byte.
std::vector<uint32_t> RanksOf(const PersonNames::Texts& t, bool* zero) {
  std::vector<uint32_t> order(t.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&t](uint32_t a, uint32_t b) { return t[a] < t[b]; });
  std::vector<uint32_t> rank(t.size());
  *zero = false;
  for (uint32_t i = 0; i < order.size(); ++i) {
    rank[order[i]] = i;
    if (t[order[i]].find('\0') != std::string_view::npos) *zero = true;
  }
  return rank;
}

// Sorts v by `less`; a large v in four parts side by side, then merged.
template <class T, class Less>
void SortInParts(std::vector<T>* v, Less less) {
  const size_t n = v->size();
  if (n < kParallelRecords) {
    std::sort(v->begin(), v->end(), less);
    return;
  }
  auto at = [v, n](size_t q) { return v->begin() + static_cast<std::ptrdiff_t>(n * q / 4); };
  {
    TaskGroup workers;
    for (size_t q = 0; q < 4; ++q) workers.Run([&, q] { std::sort(at(q), at(q + 1), less); });
  }
  {
    TaskGroup workers;
    workers.Run([&] { std::inplace_merge(at(0), at(1), at(2), less); });
    workers.Run([&] { std::inplace_merge(at(2), at(3), at(4), less); });
  }
  std::inplace_merge(at(0), at(2), at(4), less);
}

}  // namespace

uint32_t PersonNames::Texts::Number(std::string_view text) {
  if ((ends_.size() + 1) * 2 > buckets_.size()) Grow();
  const size_t mask = buckets_.size() - 1;
  for (size_t i = TextHash64(text) & mask;; i = (i + 1) & mask) {
    const uint32_t b = buckets_[i];
    if (b == 0) {
      bytes_.append(text);
      ends_.push_back(static_cast<uint32_t>(bytes_.size()));
      buckets_[i] = static_cast<uint32_t>(ends_.size());
      return static_cast<uint32_t>(ends_.size() - 1);
    }
    if ((*this)[b - 1] == text) return b - 1;
  }
}

void PersonNames::Texts::Grow() {
  std::vector<uint32_t> bigger(std::max<size_t>(64, buckets_.size() * 2), 0);
  const size_t mask = bigger.size() - 1;
  for (uint32_t n = 0; n < size(); ++n) {
    size_t i = TextHash64((*this)[n]) & mask;
    while (bigger[i] != 0) i = (i + 1) & mask;
    bigger[i] = n + 1;
  }
  buckets_.swap(bigger);
}

size_t PersonNames::Texts::MemoryBytes() const {
  return bytes_.capacity() + (ends_.capacity() + buckets_.capacity()) * sizeof(uint32_t);
}

void PersonNames::Build(uint32_t count, const ReadRecord& read) {
  last_ = Texts();
  first_ = Texts();
  slots_.assign(count, Slot());
  size_ = 0;
  // Each part of the records numbers its names in pools of its own; the pools are then joined and the
  // numbers of each part's slots changed to the joined ones.
  const unsigned parts = count >= kParallelRecords ? kReadParts : 1;
  struct Part {
    Texts last, first;
    std::vector<uint32_t> last_to, first_to;  // a number of the part's pools -> the joined pool's
    size_t entries = 0;
  };
  std::vector<Part> part(parts);
  auto range = [count, parts](unsigned p, RecNo* from, RecNo* to) {
    *from = static_cast<RecNo>(static_cast<uint64_t>(count) * p / parts) + 1;
    *to = static_cast<RecNo>(static_cast<uint64_t>(count) * (p + 1) / parts);
  };
  auto read_part = [&](unsigned p) {
    RecNo from, to;
    range(p, &from, &to);
    Part& mine = part[p];
    std::string lb, fb;
    for (RecNo r = from; r <= to; ++r) {
      std::string_view l, f;
      int64_t id = 0;
      if (!read(r, &l, &f, &id) || id < 1) continue;
      Slot& s = slots_[r - 1];
      s.last = mine.last.Number(UpperTrimmed(l, &lb));
      s.first = mine.first.Number(UpperTrimmed(f, &fb));
      s.id = id;
      ++mine.entries;
    }
  };
  if (parts == 1) {
    read_part(0);
  } else {
    TaskGroup workers;
    for (unsigned p = 0; p < parts; ++p) workers.Run([&read_part, p] { read_part(p); });
  }
  if (parts > 1) {
    for (Part& p : part) {
      for (uint32_t n = 0; n < p.last.size(); ++n) p.last_to.push_back(last_.Number(p.last[n]));
      for (uint32_t n = 0; n < p.first.size(); ++n) p.first_to.push_back(first_.Number(p.first[n]));
    }
    TaskGroup workers;
    for (unsigned p = 0; p < parts; ++p) {
      workers.Run([&, p] {
        RecNo from, to;
        range(p, &from, &to);
        for (RecNo r = from; r <= to; ++r) {
          Slot& s = slots_[r - 1];
          if (s.id == 0) continue;
          s.last = part[p].last_to[s.last];
          s.first = part[p].first_to[s.first];
        }
      });
    }
  } else {
    last_ = std::move(part[0].last);
    first_ = std::move(part[0].first);
  }
  for (const Part& p : part) size_ += p.entries;
  std::vector<Part>().swap(part);

  // Each order sorted by the places of its names among the distinct names, in place (a zero byte in a
  // leading name makes the places differ from the joined bytes' order: such an order is sorted by the names
  // themselves).
  bool zero_last = false, zero_first = false;
  const std::vector<uint32_t> last_rank = RanksOf(last_, &zero_last);
  const std::vector<uint32_t> first_rank = RanksOf(first_, &zero_first);
  auto make = [&](By by) {
    Order& o = orders_[static_cast<int>(by)];
    std::vector<Entry> sorted;
    sorted.reserve(size_);
    for (RecNo r = 1; r <= count; ++r) {
      const Slot& s = slots_[r - 1];
      if (s.id != 0) sorted.push_back(EntryOf(r, s));
    }
    const bool by_last = by == By::kLastFirst;
    if (by_last ? zero_last : zero_first) {
      SortInParts(&sorted, [this, by](const Entry& a, const Entry& b) { return Less(by, a, b); });
    } else {
      const uint32_t* lead = by_last ? last_rank.data() : first_rank.data();
      const uint32_t* follow = by_last ? first_rank.data() : last_rank.data();
      SortInParts(&sorted, [this, lead, follow, by_last](const Entry& a, const Entry& b) {
        const uint32_t la = lead[by_last ? a.last : a.first], lb = lead[by_last ? b.last : b.first];
        if (la != lb) return la < lb;
        const uint32_t fa = follow[by_last ? a.first : a.last], fb = follow[by_last ? b.first : b.last];
        if (fa != fb) return fa < fb;
        const int64_t ia = IdOf(a), ib = IdOf(b);
        if (ia != ib) return ia < ib;
        return a.recno < b.recno;
      });
    }
    o.chunks.clear();
    for (size_t i = 0; i < sorted.size(); i += kChunk)
      o.chunks.emplace_back(
          sorted.begin() + static_cast<std::ptrdiff_t>(i),
          sorted.begin() + static_cast<std::ptrdiff_t>(std::min(sorted.size(), i + kChunk)));
    Restart(&o, 0);
  };
  if (count >= kParallelRecords) {
    TaskGroup workers;
    workers.Run([&make] { make(By::kFirstLast); });
    make(By::kLastFirst);
  } else {
    make(By::kLastFirst);
    make(By::kFirstLast);
  }
}

void PersonNames::Set(RecNo r, bool live, std::string_view last, std::string_view first, int64_t id) {
  if (r == 0) return;
  if (r > slots_.size()) slots_.resize(r);  // records appended without names (deleted) come between
  Slot now;
  if (live && id >= 1) {
    std::string buf;
    now.last = last_.Number(UpperTrimmed(last, &buf));
    now.first = first_.Number(UpperTrimmed(first, &buf));
    now.id = id;
  }
  Slot& s = slots_[r - 1];
  if (s.id == now.id && (now.id == 0 || (s.last == now.last && s.first == now.first))) return;
  if (s.id != 0) {  // erased while the slot still holds the identifier that IdOf may read
    const Entry old = EntryOf(r, s);
    Erase(By::kLastFirst, old);
    Erase(By::kFirstLast, old);
    --size_;
  }
  s = now;
  if (now.id != 0) {
    const Entry e = EntryOf(r, now);
    Insert(By::kLastFirst, e);
    Insert(By::kFirstLast, e);
    ++size_;
  }
}

bool PersonNames::Less(By by, const Entry& a, const Entry& b) const {
  const bool by_last = by == By::kLastFirst;
  const uint32_t lead_a = by_last ? a.last : a.first, lead_b = by_last ? b.last : b.first;
  const uint32_t follow_a = by_last ? a.first : a.last, follow_b = by_last ? b.first : b.last;
  if (lead_a != lead_b || follow_a != follow_b) {
    // Equal numbers are equal names; a text is held once, so different numbers are different names.
    const int c = lead_a == lead_b ? Follow(by, a).compare(Follow(by, b))
                                   : CompareJoined(Lead(by, a), Follow(by, a), Lead(by, b), Follow(by, b));
    if (c != 0) return c < 0;
  }
  const int64_t ia = IdOf(a), ib = IdOf(b);
  if (ia != ib) return ia < ib;
  return a.recno < b.recno;
}

size_t PersonNames::FirstChunkNotBelow(By by, const Order& o, const Entry& e) const {
  size_t lo = 0, hi = o.chunks.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (Less(by, o.chunks[mid].back(), e)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

void PersonNames::Insert(By by, const Entry& e) {
  Order& o = orders_[static_cast<int>(by)];
  auto less = [this, by](const Entry& a, const Entry& b) { return Less(by, a, b); };
  if (o.chunks.empty()) {
    o.chunks.push_back({e});
    Restart(&o, 0);
    return;
  }
  // The first chunk whose last entry does not stand below e, or the last chunk.
  const size_t c = std::min(FirstChunkNotBelow(by, o, e), o.chunks.size() - 1);
  std::vector<Entry>& ch = o.chunks[c];
  ch.insert(std::upper_bound(ch.begin(), ch.end(), e, less), e);
  if (ch.size() >= 2 * kChunk) {
    std::vector<Entry> upper(ch.begin() + kChunk, ch.end());
    ch.resize(kChunk);
    o.chunks.insert(o.chunks.begin() + static_cast<std::ptrdiff_t>(c) + 1, std::move(upper));
  }
  Restart(&o, c);
}

void PersonNames::Erase(By by, const Entry& e) {
  Order& o = orders_[static_cast<int>(by)];
  auto less = [this, by](const Entry& a, const Entry& b) { return Less(by, a, b); };
  const size_t lo = FirstChunkNotBelow(by, o, e);
  if (lo == o.chunks.size()) return;
  std::vector<Entry>& ch = o.chunks[lo];
  auto it = std::lower_bound(ch.begin(), ch.end(), e, less);
  if (it == ch.end() || it->recno != e.recno) return;
  ch.erase(it);
  if (ch.empty()) o.chunks.erase(o.chunks.begin() + static_cast<std::ptrdiff_t>(lo));
  Restart(&o, lo);
}

void PersonNames::Restart(Order* o, size_t from_chunk) {
  o->starts.resize(o->chunks.size());
  for (size_t c = from_chunk; c < o->chunks.size(); ++c)
    o->starts[c] = c == 0 ? 0 : o->starts[c - 1] + o->chunks[c - 1].size();
}

size_t PersonNames::ChunkAt(const Order& o, size_t position) {
  return static_cast<size_t>(std::upper_bound(o.starts.begin(), o.starts.end(), position) -
                             o.starts.begin()) -
         1;
}

size_t PersonNames::Bound(By by, std::string_view prefix, bool above) const {
  // Whether an entry's leading name stands below `prefix` (or, `above`, below or starting with it).
  auto before = [this, by, prefix, above](const Entry& e) {
    const std::string_view v = Lead(by, e);
    const size_t n = std::min(v.size(), prefix.size());
    int c = n == 0 ? 0 : std::memcmp(v.data(), prefix.data(), n);
    if (c == 0 && v.size() < prefix.size()) c = -1;
    return above ? c <= 0 : c < 0;
  };
  const Order& o = orders_[static_cast<int>(by)];
  auto c = std::partition_point(o.chunks.begin(), o.chunks.end(),
                                [&before](const std::vector<Entry>& ch) { return before(ch.back()); });
  if (c == o.chunks.end()) return size_;
  const auto i = std::partition_point(c->begin(), c->end(), before);
  return o.starts[static_cast<size_t>(c - o.chunks.begin())] + static_cast<size_t>(i - c->begin());
}

void PersonNames::StartingWith(By by, std::string_view prefix, size_t* begin, size_t* end) const {
  if (prefix.empty()) {
    *begin = 0;
    *end = size_;
    return;
  }
  *begin = Bound(by, prefix, false);
  *end = std::max(*begin, Bound(by, prefix, true));
}

size_t PersonNames::MemoryBytes() const {
  size_t bytes = slots_.capacity() * sizeof(Slot) + last_.MemoryBytes() + first_.MemoryBytes();
  for (const Order& o : orders_) {
    bytes += o.starts.capacity() * sizeof(size_t) + o.chunks.capacity() * sizeof(std::vector<Entry>);
    for (const auto& ch : o.chunks) bytes += ch.capacity() * sizeof(Entry);
  }
  return bytes;
}

}  // namespace wrenlow
