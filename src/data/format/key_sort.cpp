#include "data/format/key_sort.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "data/util/byte_order.h"
#include "data/util/task_group.h"

namespace wrenlow {

namespace {

// A record with 12 bytes of its key from some offset on, as numbers that sort like the bytes.
struct Ref {
  uint64_t hi;
  uint32_t lo;
  uint32_t index;  // record number - 1
};
static_assert(sizeof(Ref) == 16);

bool Less(const Ref& a, const Ref& b) {
  if (a.hi != b.hi) return a.hi < b.hi;
  if (a.lo != b.lo) return a.lo < b.lo;
  return a.index < b.index;
}

bool SamePrefix(const Ref& a, const Ref& b) { return a.hi == b.hi && a.lo == b.lo; }

constexpr size_t kPrefix = 12;
// How many records ahead the keys of records visited out of order are asked to be loaded.
constexpr size_t kAhead = 8;

// Every key has the same length, so the zeros that stand past its end order nothing.
void SetPrefix(Ref* r, const char* key, size_t key_length, size_t offset) {
  unsigned char b[kPrefix] = {};
  if (offset < key_length) std::memcpy(b, key + offset, std::min(kPrefix, key_length - offset));
  r->hi = Be64(b);
  r->lo = Be32(b + 8);
}

// A run of records whose first `offset` key bytes are equal, small enough to hold its keys whole.
constexpr size_t kWholeKeysBytes = size_t{1} << 20;

// Puts refs[begin, end), whose keys agree on their first `offset` bytes, in (key, record) order.
void Refine(std::vector<Ref>& refs, size_t begin, size_t end, size_t offset, size_t kl,
            const RecordKeys& source, std::string* keys, std::vector<uint32_t>* places) {
  struct Span {
    size_t begin, end, offset;
  };
  std::vector<Span> todo{{begin, end, offset}};
  while (!todo.empty()) {
    const Span s = todo.back();
    todo.pop_back();
    const size_t len = s.end - s.begin;
    if (len * kl <= kWholeKeysBytes) {
      // Few enough to sort by their whole keys: each key is made once.
      keys->resize(len * kl);
      for (size_t i = 0; i < len; ++i) {
        if (source.touch && i + kAhead < len) source.touch(refs[s.begin + i + kAhead].index + 1);
        source.key_of(refs[s.begin + i].index + 1, keys->data() + i * kl);
      }
      places->resize(len);
      for (size_t i = 0; i < len; ++i) (*places)[i] = static_cast<uint32_t>(i);
      const char* k = keys->data();
      const size_t from = s.offset, rest = kl - s.offset;
      std::sort(places->begin(), places->end(), [&](uint32_t a, uint32_t b) {
        const int c = std::memcmp(k + a * kl + from, k + b * kl + from, rest);
        return c != 0 ? c < 0 : refs[s.begin + a].index < refs[s.begin + b].index;
      });
      for (size_t i = 0; i < len; ++i) (*places)[i] = refs[s.begin + (*places)[i]].index;
      for (size_t i = 0; i < len; ++i) refs[s.begin + i].index = (*places)[i];
      continue;
    }
    std::string key(kl, '\0');
    for (size_t i = s.begin; i < s.end; ++i) {
      if (source.touch && i + kAhead < s.end) source.touch(refs[i + kAhead].index + 1);
      source.key_of(refs[i].index + 1, key.data());
      SetPrefix(&refs[i], key.data(), kl, s.offset);
    }
    std::sort(refs.begin() + static_cast<std::ptrdiff_t>(s.begin),
              refs.begin() + static_cast<std::ptrdiff_t>(s.end), Less);
    const size_t next = s.offset + kPrefix;
    if (next >= kl) continue;
    for (size_t i = s.begin; i < s.end;) {
      size_t j = i + 1;
      while (j < s.end && SamePrefix(refs[i], refs[j])) ++j;
      if (j - i > 1) todo.push_back({i, j, next});
      i = j;
    }
  }
}

// Runs task(p, a, b) for the `parts` ranges [a, b) that cut [begin, end) evenly, side by side.
template <class Task>
void InParts(size_t begin, size_t end, unsigned parts, const Task& task) {
  if (parts <= 1) {
    task(0u, begin, end);
    return;
  }
  TaskGroup workers;
  for (unsigned p = 0; p < parts; ++p) {
    const size_t a = begin + (end - begin) * p / parts, b = begin + (end - begin) * (p + 1) / parts;
    workers.Run([&task, p, a, b] { task(p, a, b); });
  }
  workers.Wait();
}

// From this many records a run of ties is sorted on several threads.
constexpr size_t kParallelRun = 65536;

// Sorts refs[begin, end) by (prefix, record): in parts side by side, then neighbouring parts merged.
void SortRange(std::vector<Ref>& refs, size_t begin, size_t end, unsigned threads) {
  const unsigned parts =
      std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>((end - begin) / 4096 + 1)));
  std::vector<size_t> bounds(parts + 1);
  for (unsigned p = 0; p <= parts; ++p) bounds[p] = begin + (end - begin) * p / parts;
  InParts(begin, end, parts, [&](unsigned, size_t a, size_t b) {
    std::sort(refs.begin() + static_cast<std::ptrdiff_t>(a), refs.begin() + static_cast<std::ptrdiff_t>(b),
              Less);
  });
  for (unsigned width = 1; width < parts; width *= 2) {
    TaskGroup workers;
    for (unsigned i = 0; i + width < parts; i += 2 * width) {
      const size_t lo = bounds[i], mid = bounds[i + width], hi = bounds[std::min(i + 2 * width, parts)];
      workers.Run([&refs, lo, mid, hi] {
        std::inplace_merge(refs.begin() + static_cast<std::ptrdiff_t>(lo),
                           refs.begin() + static_cast<std::ptrdiff_t>(mid),
                           refs.begin() + static_cast<std::ptrdiff_t>(hi), Less);
      });
    }
    workers.Wait();
  }
}

// Sorts refs[begin, end), whose keys agree on their first `offset` bytes and whose prefixes hold the 12
// bytes from `offset` on, into (key, record) order.
void SortSpan(std::vector<Ref>& refs, size_t begin, size_t end, size_t offset, size_t kl,
              const RecordKeys& source, unsigned threads) {
  SortRange(refs, begin, end, threads);
  const size_t next = offset + kPrefix;
  if (next >= kl) return;
  // Records that tie on those bytes are put in order by the bytes after, run by run: a large run on all
  // the threads, the others shared out among them.
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = begin; i < end;) {
    size_t j = i + 1;
    while (j < end && SamePrefix(refs[i], refs[j])) ++j;
    if (j - i > 1) {
      if (threads > 1 && j - i >= kParallelRun) {
        InParts(i, j, threads, [&](unsigned, size_t a, size_t b) {
          std::string key(kl, '\0');
          for (size_t k = a; k < b; ++k) {
            if (source.touch && k + kAhead < b) source.touch(refs[k + kAhead].index + 1);
            source.key_of(refs[k].index + 1, key.data());
            SetPrefix(&refs[k], key.data(), kl, next);
          }
        });
        SortSpan(refs, i, j, next, kl, source, threads);
      } else {
        runs.emplace_back(i, j);
      }
    }
    i = j;
  }
  std::atomic<size_t> taken{0};
  auto work = [&](unsigned, size_t, size_t) {
    std::string keys;
    std::vector<uint32_t> places;
    for (size_t r; (r = taken.fetch_add(1)) < runs.size();)
      Refine(refs, runs[r].first, runs[r].second, next, kl, source, &keys, &places);
  };
  InParts(0, runs.size(), runs.size() > 1 ? threads : 1, work);
}

}  // namespace

std::vector<uint32_t> SortRecordsByKey(uint32_t n, size_t kl, const RecordKeys& source, unsigned threads) {
  if (n < 2) return {};
  threads = std::max(1u, threads);
  const unsigned parts = std::min<unsigned>(threads, n / 4096 + 1);
  if (source.rank) {
    // Each record's rank, and whether the records are in rank order already.
    std::vector<Ref> refs(n);
    std::vector<char> in_order(parts, 1);
    InParts(0, n, parts, [&](unsigned p, size_t a, size_t b) {
      for (size_t i = a; i < b; ++i) {
        refs[i] = {source.rank(static_cast<uint32_t>(i + 1)), 0, static_cast<uint32_t>(i)};
        if (i > a && refs[i - 1].hi > refs[i].hi) in_order[p] = 0;
      }
    });
    bool sorted = std::all_of(in_order.begin(), in_order.end(), [](char c) { return c != 0; });
    for (unsigned p = 1; p < parts && sorted; ++p) {
      const size_t first = static_cast<size_t>(n) * p / parts;
      sorted = refs[first - 1].hi <= refs[first].hi;
    }
    if (sorted) return {};
    SortRange(refs, 0, n, threads);
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = refs[i].index + 1;
    return order;
  }
  // Each record's first 12 key bytes, and whether the records are in key order already.
  std::vector<Ref> refs(n);
  std::vector<char> in_order(parts, 1);
  std::string edges(static_cast<size_t>(parts) * 2 * kl, '\0');  // each part's first and last key
  InParts(0, n, parts, [&](unsigned p, size_t a, size_t b) {
    std::string key(kl, '\0'), prev(kl, '\0');
    for (size_t i = a; i < b; ++i) {
      source.key_of(static_cast<uint32_t>(i + 1), key.data());
      SetPrefix(&refs[i], key.data(), kl, 0);
      refs[i].index = static_cast<uint32_t>(i);
      if (i > a && in_order[p] && std::memcmp(prev.data(), key.data(), kl) > 0) in_order[p] = 0;
      if (i == a) std::memcpy(edges.data() + p * 2 * kl, key.data(), kl);
      key.swap(prev);
    }
    if (b > a) std::memcpy(edges.data() + (p * 2 + 1) * kl, prev.data(), kl);
  });
  bool sorted = std::all_of(in_order.begin(), in_order.end(), [](char c) { return c != 0; });
  for (unsigned p = 1; p < parts && sorted; ++p) {
    sorted = std::memcmp(edges.data() + ((p - 1) * 2 + 1) * kl, edges.data() + p * 2 * kl, kl) <= 0;
  }
  if (sorted) return {};
  SortSpan(refs, 0, n, 0, kl, source, threads);
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = refs[i].index + 1;
  return order;
}

}  // namespace wrenlow
