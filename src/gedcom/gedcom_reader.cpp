#include "gedcom/gedcom_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <type_traits>

#include "data/util/task_group.h"

namespace wrenlow::gedcom {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The position of the next CR or LF at or after `from`, or the size of `s`.
size_t LineEnd(std::string_view s, size_t from) {
  const char* p = s.data() + from;
  const char* end = s.data() + s.size();
  while (p != end && *p != '\n' && *p != '\r') ++p;
  return static_cast<size_t>(p - s.data());
}

std::string_view SkipBlanks(std::string_view s) {
  size_t k = 0;
  while (k < s.size() && IsBlank(s[k])) ++k;
  return s.substr(k);
}

Status LineError(uint32_t n, const std::string& what) {
  return Status::InvalidArgument("line " + std::to_string(n) + ": " + what);
}

std::string Shown(std::string_view s) {
  std::string t(s.substr(0, 40));
  if (s.size() > 40) t += "...";
  return t;
}

}  // namespace

bool IsPointer(std::string_view v) {
  return v.size() >= 3 && v.front() == '@' && v.back() == '@' && v[1] != '@' && v[1] != '#' &&
         v.find('@', 1) == v.size() - 1;
}

namespace {

// The lines of one piece of the text (which begins at the start of a line): their parts, with line numbers
// counted from the piece's start. The first malformed line ends the piece with its error.
using PackedLine = GedcomDocument::PackedLine;

struct Piece {
  std::vector<PackedLine> lines;
  std::vector<GedcomLine> wide;  // the parts of lines too long for a PackedLine's fields
  std::vector<uint8_t> levels;   // the level of each line: the pass that links the levels reads only these
  uint32_t physical_lines = 0;   // lines of the piece, blank ones included
  Status error;                  // message without the line number, which is error_line
  uint32_t error_line = 0;
};

void SplitPiece(std::string_view all, size_t pos, size_t stop, Piece* out) {
  // Filled in objects of this thread's own and stored when done: the pieces lie side by side, and threads
  // growing neighbouring vectors at every line would keep taking their memory from each other.
  Piece local;
  Piece* piece = &local;
  struct Store {
    Piece* from;
    Piece* to;
    ~Store() { *to = std::move(*from); }
  } store{&local, out};
  // Generous: what is reserved but not used is never touched. Lines are 20 bytes long on average in a
  // large file.
  piece->lines.reserve((stop - pos) / 12 + 4);
  piece->levels.reserve((stop - pos) / 12 + 4);
  uint32_t line_no = 0;
  auto fail = [&](const std::string& what) {
    piece->error = Status::InvalidArgument(what);
    piece->error_line = line_no;
  };
  while (pos < stop) {
    size_t end = LineEnd(all, pos);
    std::string_view raw = all.substr(pos, end - pos);
    ++line_no;
    // CR LF and LF CR are one line end.
    pos = end + 1;
    if (end < all.size() && pos < all.size() && all[pos] != all[end] &&
        (all[pos] == '\r' || all[pos] == '\n'))
      ++pos;
    std::string_view s = SkipBlanks(raw);
    if (s.empty()) continue;
    GedcomLine l;
    size_t k = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
    if (k == 0) return fail("no level number at the start of \"" + Shown(s) + "\"");
    if (k > 2) return fail("level " + Shown(s.substr(0, k)) + " is too deep");
    l.level = k == 1 ? s[0] - '0' : (s[0] - '0') * 10 + (s[1] - '0');
    if (k < s.size() && !IsBlank(s[k])) return fail("no blank after the level number");
    s = SkipBlanks(s.substr(k));
    if (!s.empty() && s[0] == '@') {
      size_t close = s.find('@', 1);
      if (close == std::string_view::npos || close == 1)
        return fail("malformed cross-reference identifier \"" + Shown(s) + "\"");
      l.xref = s.substr(0, close + 1);
      s = s.substr(close + 1);
      if (!s.empty() && !IsBlank(s[0])) return fail("no blank after the identifier " + std::string(l.xref));
      s = SkipBlanks(s);
    }
    size_t t = 0;
    while (t < s.size() && !IsBlank(s[t])) ++t;
    if (t == 0) return fail("no tag");
    l.tag = s.substr(0, t);
    if (t < s.size()) l.value = s.substr(t + 1);  // one delimiter; further blanks belong to the value
    PackedLine& p = piece->lines.emplace_back();
    const uint64_t pos = static_cast<uint64_t>(l.tag.data() - all.data());
    p.end = 0;
    p.line_no = line_no;
    const size_t gap =
        l.xref.empty() ? 0 : static_cast<size_t>(l.tag.data() - (l.xref.data() + l.xref.size()));
    if (l.tag.size() <= 255 && l.xref.size() <= 255 && gap <= 255 &&
        l.value.size() <= PackedLine::kMaxValue && pos <= PackedLine::kMaxPos) {
      p.set_pos(pos);
      p.tag_len = static_cast<uint8_t>(l.tag.size());
      p.xref_len = static_cast<uint8_t>(l.xref.size());
      p.xref_gap = static_cast<uint8_t>(gap);
      p.value_and_level = static_cast<uint32_t>(l.value.size()) | static_cast<uint32_t>(l.level) << 24;
    } else {
      p.tag_len = p.xref_len = p.xref_gap = 0;
      p.value_and_level = 0;
      p.set_pos(piece->wide.size());
      piece->wide.push_back(l);
    }
    piece->levels.push_back(static_cast<uint8_t>(l.level));
  }
  piece->physical_lines = line_no;
}

}  // namespace

Status ReadLines(GedcomDocument* doc, const std::function<void(size_t, size_t)>& split);

Status ReadGedcom(std::string utf8, GedcomDocument* doc) {
  doc->text_ = std::move(utf8);
  doc->view_ = doc->text_;
  return ReadLines(doc, {});
}

Status ReadGedcomView(std::string_view utf8, GedcomDocument* doc,
                      const std::function<void(size_t, size_t)>& split) {
  doc->text_.clear();
  doc->text_.shrink_to_fit();
  doc->view_ = utf8;
  return ReadLines(doc, split);
}

// Splits the document's text (view_) into its lines; `split` as ReadGedcomView's.
Status ReadLines(GedcomDocument* doc, const std::function<void(size_t, size_t)>& split) {
  static_assert(std::is_trivially_destructible_v<PackedLine>);
  doc->FreeLines();
  doc->line_nos_.reset();
  doc->numbers_only_ = false;
  doc->all_numbers_ = true;
  doc->record_line_nos_.clear();
  doc->wide_.clear();
  doc->line_count_ = 0;
  doc->records_.clear();
  doc->xref_slots_.clear();
  doc->short_slots_.clear();
  std::string_view all = doc->view_;

  // Large files are split on several threads, in pieces that begin at the start of a line.
  const size_t kPieceBytes = 4u << 20;
  std::vector<size_t> starts = {0};
  while (all.size() - starts.back() > kPieceBytes) {
    size_t p = LineEnd(all, starts.back() + kPieceBytes);
    if (p >= all.size()) break;
    // Past the line end (CR LF and LF CR count as one).
    ++p;
    if (p < all.size() && all[p] != all[p - 1] && (all[p] == '\r' || all[p] == '\n')) ++p;
    if (p >= all.size()) break;
    starts.push_back(p);
  }
  std::vector<Piece> pieces(starts.size());
  // Runs `task` for every piece, in file order, on a few threads: only the pieces being worked on hold
  // their text's pages or both copies of their lines at the same time (a thread for each piece held nearly
  // all of a large file's text beside all of its lines).
  auto for_each_piece = [&](const auto& task) {
    if (pieces.size() == 1) {
      task(size_t{0});
      return;
    }
    const unsigned hw = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::atomic<size_t> next{0};
    TaskGroup group;
    for (unsigned t = 0; t < hw; ++t) {
      group.Run([&] {
        for (size_t i; (i = next.fetch_add(1)) < pieces.size();) task(i);
      });
    }
    group.Wait();
  };
  for_each_piece([&](size_t i) {
    const size_t stop = i + 1 < starts.size() ? starts[i + 1] : all.size();
    SplitPiece(all, starts[i], stop, &pieces[i]);
    if (split && pieces.size() > 1) split(starts[i], stop);
  });

  // Levels and the extent of each line's substructure, in file order, from the levels alone.
  size_t total = 0;
  for (const Piece& p : pieces) total += p.lines.size();
  std::vector<uint32_t> ends(total);
  std::vector<uint32_t> open;  // indices of the lines whose substructure is still open, by level
  uint32_t base = 0;           // lines of the file before the piece
  uint32_t idx = 0;
  std::vector<uint32_t> line_bases(pieces.size());
  std::vector<uint32_t> first_index(pieces.size());
  // A failed read leaves no records (the lines are not in place yet).
  auto failed = [&](uint32_t line_no, const std::string& what) {
    doc->records_.clear();
    return LineError(line_no, what);
  };
  for (size_t pi = 0; pi < pieces.size(); ++pi) {
    const Piece& piece = pieces[pi];
    line_bases[pi] = base;
    first_index[pi] = idx;
    for (size_t j = 0; j < piece.levels.size(); ++j, ++idx) {
      const int level = piece.levels[j];
      const int expected_max = idx == 0 ? 0 : static_cast<int>(open.size());
      if (idx == 0 && level != 0)
        return failed(base + piece.lines[j].line_no, "the file does not begin at level 0");
      if (level > expected_max)
        return failed(base + piece.lines[j].line_no, "level " + std::to_string(level) + " follows level " +
                                                         std::to_string(expected_max - 1) +
                                                         " (a level was skipped)");
      while (static_cast<int>(open.size()) > level) {
        ends[open.back()] = idx;
        open.pop_back();
      }
      open.push_back(idx);
      if (level == 0) doc->records_.push_back(idx);
    }
    if (!piece.error.ok()) return failed(base + piece.error_line, piece.error.message());
    base += piece.physical_lines;
  }
  for (uint32_t i : open) ends[i] = idx;

  // The lines copied into place, piece by piece on several threads.
  doc->line_count_ = total;
  doc->chunk_count_ = (total >> GedcomDocument::kChunkShift) + 1;
  doc->chunks_ = std::make_unique<std::atomic<PackedLine*>[]>(doc->chunk_count_);
  doc->released_ = std::make_unique<std::atomic<uint32_t>[]>(doc->chunk_count_);
  for (size_t c = 0; c < doc->chunk_count_; ++c) {
    doc->chunks_[c].store(static_cast<PackedLine*>(
                              ::operator new(std::max<size_t>(doc->ChunkLines(c), 1) * sizeof(PackedLine))),
                          std::memory_order_relaxed);
    doc->released_[c].store(0, std::memory_order_relaxed);
  }
  // Not written before their chunk is freed: the pages of a number array never needed stay untouched.
  doc->line_nos_ = std::make_unique_for_overwrite<uint32_t[]>(std::max<size_t>(total, 1));
  std::vector<uint32_t> wide_bases(pieces.size());
  for (size_t pi = 0; pi < pieces.size(); ++pi) {
    wide_bases[pi] = static_cast<uint32_t>(doc->wide_.size());
    doc->wide_.insert(doc->wide_.end(), pieces[pi].wide.begin(), pieces[pi].wide.end());
  }
  {
    auto copy = [&](size_t pi) {
      Piece& piece = pieces[pi];
      const uint32_t first = first_index[pi];
      for (size_t j = 0; j < piece.lines.size(); ++j) {
        const size_t k = first + j;
        PackedLine* dest = doc->chunks_[k >> GedcomDocument::kChunkShift].load(std::memory_order_relaxed);
        PackedLine* l = new (dest + (k & GedcomDocument::kChunkMask)) PackedLine(piece.lines[j]);
        l->line_no += line_bases[pi];
        l->end = ends[first + j];
        if (l->tag_len == 0) l->set_pos(l->pos() + wide_bases[pi]);
      }
      std::vector<PackedLine>().swap(piece.lines);
      std::vector<uint8_t>().swap(piece.levels);
    };
    for_each_piece(copy);
  }
  doc->record_line_nos_.resize(doc->records_.size());
  for (size_t k = 0; k < doc->records_.size(); ++k)
    doc->record_line_nos_[k] = doc->Packed(doc->records_[k]).line_no;
  doc->IndexXrefs(split);

  doc->version_.clear();
  doc->major_ = 5;
  if (!doc->records_.empty() && doc->line(doc->records_[0]).tag == "HEAD") {
    uint32_t gedc = doc->Child(doc->records_[0], "GEDC");
    uint32_t vers = gedc ? doc->Child(gedc, "VERS") : 0;
    if (vers) {
      doc->version_ = std::string(doc->line(vers).value);
      if (!doc->version_.empty() && doc->version_[0] == '7') doc->major_ = 7;
    }
  }
  return Status::OK();
}

void GedcomDocument::FreeChunk(size_t c) {
  PackedLine* chunk = chunks_[c].load(std::memory_order_relaxed);
  if (!chunk) return;
  const size_t first = c << kChunkShift, n = ChunkLines(c);
  if (all_numbers_) {
    for (size_t j = 0; j < n; ++j) line_nos_[first + j] = chunk[j].line_no;
  }
  chunks_[c].store(nullptr, std::memory_order_release);
  ::operator delete(chunk);
}

uint32_t GedcomDocument::RecordLineNo(uint32_t i) const {
  const auto it = std::lower_bound(records_.begin(), records_.end(), i);
  return it != records_.end() && *it == i ? record_line_nos_[static_cast<size_t>(it - records_.begin())] : 0;
}

void GedcomDocument::FreeLines() {
  for (size_t c = 0; c < chunk_count_; ++c) {
    if (PackedLine* chunk = chunks_[c].exchange(nullptr)) ::operator delete(chunk);
  }
  chunks_.reset();
  released_.reset();
  chunk_count_ = 0;
}

void GedcomDocument::KeepLineNumbersOnly() {
  if (numbers_only_) return;
  for (size_t c = 0; c < chunk_count_; ++c) FreeChunk(c);
  FreeLines();
  numbers_only_ = true;
  if (!all_numbers_) line_nos_.reset();
  std::vector<GedcomLine>().swap(wide_);
}

void GedcomDocument::ReleaseLines(uint32_t from, uint32_t to) {
  to = std::min<uint32_t>(to, static_cast<uint32_t>(line_count_));
  while (from < to) {
    const size_t c = from >> kChunkShift;
    const uint32_t chunk_end = static_cast<uint32_t>(std::min<size_t>((c + 1) << kChunkShift, to));
    const uint32_t n = chunk_end - from;
    // The thread that lets go of the chunk's last lines frees it.
    if (released_[c].fetch_add(n, std::memory_order_acq_rel) + n == ChunkLines(c)) FreeChunk(c);
    from = chunk_end;
  }
}

std::vector<uint32_t> GedcomDocument::Children(uint32_t i) const {
  std::vector<uint32_t> out;
  for (uint32_t c = i + 1; c < line(i).end; c = line(c).end) out.push_back(c);
  return out;
}

uint32_t GedcomDocument::Child(uint32_t i, std::string_view tag) const {
  for (uint32_t c = i + 1; c < line(i).end; c = line(c).end) {
    if (line(c).tag == tag) return c;
  }
  return 0;
}

std::string GedcomDocument::Text(uint32_t i) const {
  auto unescape = [&](std::string_view v, std::string* out) {
    if (major_ >= 7) {
      if (v.size() >= 2 && v[0] == '@' && v[1] == '@') v.remove_prefix(1);
      out->append(v);
      return;
    }
    for (size_t k = 0; k < v.size(); ++k) {
      out->push_back(v[k]);
      if (v[k] == '@' && k + 1 < v.size() && v[k + 1] == '@') ++k;
    }
  };
  std::string out;
  unescape(line(i).value, &out);
  for (uint32_t c = i + 1; c < line(i).end; c = line(c).end) {
    const std::string_view tag = line(c).tag;
    if (tag != "CONT" && tag != "CONC") continue;
    // A CONT or CONC holds no lines; a CONT or CONC under one (a writer's "3 CONC" after "2 CONT") is
    // the continuation it plainly is, read in its place. Other lines under it are not text.
    for (uint32_t k = c; k < line(c).end;) {
      const std::string_view t = line(k).tag;
      if (t != "CONT" && t != "CONC") {
        k = line(k).end;
        continue;
      }
      if (t == "CONT") out.push_back('\n');
      unescape(line(k).value, &out);
      ++k;
    }
  }
  return out;
}

void GedcomDocument::PackXref(std::string_view x, uint64_t* head, uint64_t* tail) {
  char bytes[16] = {};
  std::memcpy(bytes, x.data(), std::min<size_t>(x.size(), sizeof bytes));
  std::memcpy(head, bytes, 8);
  std::memcpy(tail, bytes + 8, 8);
}

uint64_t GedcomDocument::ShortXrefKey(std::string_view x) {
  if (!ShortSized(x.size()) || x.front() != '@' || x.back() != '@') return 0;
  char bytes[8] = {};
  std::memcpy(bytes, x.data() + 1, x.size() - 1);
  uint64_t key = 0;
  std::memcpy(&key, bytes, 8);
  return key;
}

void GedcomDocument::IndexXrefs(const std::function<void(size_t, size_t)>& done) {
  size_t short_count = 0, long_count = 0;
  for (uint32_t r : records_) {
    const std::string_view x = line(r).xref;
    if (x.empty()) continue;
    ++(ShortSized(x.size()) ? short_count : long_count);  // the text is not read
  }
  // Each at most two thirds full: a look-up then probes two slots or so, in half the memory of a table
  // twice the size.
  auto capacity = [](size_t n) {
    if (n == 0) return size_t{0};
    size_t cap = 16;
    while (2 * cap < 3 * n) cap <<= 1;
    return cap;
  };
  const size_t short_cap = capacity(short_count), long_cap = capacity(long_count);
  short_slots_.assign(short_cap, ShortXrefSlot());
  xref_slots_.assign(long_cap, XrefSlot());
  const std::hash<std::string_view> hash;
  // The records' identifiers stand in file order: the text behind them is let go of every few megabytes.
  constexpr size_t kDoneEvery = size_t{4} << 20;
  size_t done_to = 0;
  for (uint32_t k = 0; k < records_.size(); ++k) {
    if (done) {
      const PackedLine& p = Packed(records_[k]);
      const size_t at = p.tag_len != 0 ? static_cast<size_t>(p.pos())
                                       : static_cast<size_t>(wide_[p.pos()].tag.data() - view_.data());
      if (at > done_to + kDoneEvery) {
        done(done_to, at);
        done_to = at;
      }
    }
    const std::string_view x = line(records_[k]).xref;
    if (x.empty()) continue;
    if (ShortSized(x.size())) {
      const uint64_t key = ShortXrefKey(x);  // never 0: a line's identifier is "@X@"
      const auto low = static_cast<uint32_t>(key), high = static_cast<uint32_t>(key >> 32);
      for (size_t i = ShortXrefHash(key) & (short_cap - 1);; i = (i + 1) & (short_cap - 1)) {
        ShortXrefSlot& s = short_slots_[i];
        if (s.key_low == 0 && s.key_high == 0) {
          s = {low, high, k};
          break;
        }
        if (s.key_low == low && s.key_high == high) break;  // the first record of an identifier wins
      }
      continue;
    }
    uint64_t head = 0, tail = 0;
    PackXref(x, &head, &tail);
    for (size_t i = hash(x) & (long_cap - 1);; i = (i + 1) & (long_cap - 1)) {
      XrefSlot& s = xref_slots_[i];
      if (s.size == 0) {
        s = {head, tail, x.size() > 16 ? x.data() : nullptr, static_cast<uint32_t>(x.size()), k};
        break;
      }
      if (s.size == x.size() && s.head == head && s.tail == tail &&
          (x.size() <= 16 || std::string_view(s.text, s.size) == x))
        break;  // the first record of an identifier wins
    }
  }
  if (done && done_to < view_.size()) done(done_to, view_.size());
}

uint32_t GedcomDocument::RecordIndexOf(std::string_view xref) const {
  if (xref.empty()) return kNoRecord;
  if (ShortSized(xref.size())) {
    const uint64_t key = ShortXrefKey(xref);
    if (key == 0 || short_slots_.empty()) return kNoRecord;  // (every identifier of a line is "@X@")
    const auto low = static_cast<uint32_t>(key), high = static_cast<uint32_t>(key >> 32);
    const size_t mask = short_slots_.size() - 1;
    for (size_t i = ShortXrefHash(key) & mask;; i = (i + 1) & mask) {
      const ShortXrefSlot& s = short_slots_[i];
      if (s.key_low == 0 && s.key_high == 0) return kNoRecord;
      if (s.key_low == low && s.key_high == high) return s.record;
    }
  }
  if (xref_slots_.empty()) return kNoRecord;
  uint64_t head = 0, tail = 0;
  PackXref(xref, &head, &tail);
  const size_t mask = xref_slots_.size() - 1;
  for (size_t i = std::hash<std::string_view>()(xref) & mask;; i = (i + 1) & mask) {
    const XrefSlot& s = xref_slots_[i];
    if (s.size == 0) return kNoRecord;
    if (s.size == xref.size() && s.head == head && s.tail == tail &&
        (xref.size() <= 16 || std::string_view(s.text, s.size) == xref))
      return s.record;
  }
}

}  // namespace wrenlow::gedcom
