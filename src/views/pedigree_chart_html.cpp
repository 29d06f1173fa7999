#include "views/pedigree_chart_html.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/durable/durable_writer.h"
#include "data/durable/file_system.h"
#include "data/table.h"
#include "family/html_charset.h"

namespace wrenlow::views {

namespace {

// The page is made in pieces of this size (small enough to stay in the processor's cache until they are
// copied into the page text or the file).
constexpr size_t kPieceSize = size_t{256} << 10;

// The two cells between name cells, padded to 16 bytes: a cell is copied with one fixed-size copy of 16
// bytes (the piece always keeps that much room beyond a row) and the write position then moves on by the
// cell's own length.
constexpr char kEmptyCell[16] = "<TD></TD>";
constexpr char kBarCell[16] = "<TD>|</TD>";
constexpr size_t kEmptyCellLen = 9, kBarCellLen = 10;

char* Put(char* out, std::string_view v) {
  // An empty view may have no data at all (an absent date's lead), and memcpy must not be given null.
  if (!v.empty()) std::memcpy(out, v.data(), v.size());
  return out + v.size();
}

char* PutCell(char* out, bool bar) {
  std::memcpy(out, bar ? kBarCell : kEmptyCell, 16);
  return out + (bar ? kBarCellLen : kEmptyCellLen);
}

char* PutNumber(char* out, uint64_t n) {
  char digits[24];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (len > 0) *out++ = digits[--len];
  return out;
}

// `text` with "&", "<" and ">" written as character references, at `out`, which has room for five bytes
// per byte of text.
char* PutHtml(char* out, std::string_view text) {
  for (const char c : text) {
    if (c == '&') {
      out = Put(out, "&amp;");
    } else if (c == '<') {
      out = Put(out, "&lt;");
    } else if (c == '>') {
      out = Put(out, "&gt;");
    } else {
      *out++ = c;
    }
  }
  return out;
}

// The text of a stored field: its bytes without the blanks around them, and whether any of them is one
// of "&", "<" and ">" (most texts have none, and are copied as they are).
struct FieldText {
  std::string_view text;
  bool markup = false;
};

char* PutText(char* out, std::string_view text, bool markup) {
  return markup ? PutHtml(out, text) : Put(out, text);
}

// Scans a stored field, padded with blanks, with the bytes up to `readable_end` (the end of its record)
// allowed to be read. Where the processor has 16-byte vector compares the field is read 16 bytes at a
// time; elsewhere 8 bytes at a time, the last 8 ending at the field's end. Either way in as many steps as
// its width gives and with no branch on the bytes read: every field of a column has the same width, so
// the processor foresees every branch.
FieldText ScanField(std::string_view field, const char* readable_end) {
  const char* const p = field.data();
  const size_t n = field.size();
  size_t begin = 0, end = 0;  // the first byte that is not a blank, and just after the last one
  bool markup = false;
#if defined(__SSE2__)
  if (n <= 64 && (n >= 16 || readable_end - p >= 16)) {
    uint64_t nonblank = 0, marked = 0;  // one bit for each byte, byte i at bit i
    auto scan_block = [&](size_t at) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const __m128i blank = _mm_cmpeq_epi8(w, _mm_set1_epi8(' '));
      const __m128i sp = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(w, _mm_set1_epi8('&')), _mm_cmpeq_epi8(w, _mm_set1_epi8('<'))),
          _mm_cmpeq_epi8(w, _mm_set1_epi8('>')));
      nonblank |= static_cast<uint64_t>(~_mm_movemask_epi8(blank) & 0xFFFF) << at;
      marked |= static_cast<uint64_t>(_mm_movemask_epi8(sp)) << at;
    };
    if (n < 16) {
      scan_block(0);
    } else {
      for (size_t at = 0; at + 16 <= n; at += 16) scan_block(at);
      if (n % 16 != 0) scan_block(n - 16);
    }
    const uint64_t in_field = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    nonblank &= in_field;
    if (nonblank != 0) {
      begin = static_cast<size_t>(std::countr_zero(nonblank));
      end = 64 - static_cast<size_t>(std::countl_zero(nonblank));
    }
    return FieldText{std::string_view(p + begin, end - begin), (marked & in_field) != 0};
  }
#endif
  (void)readable_end;
  if (std::endian::native == std::endian::little && n >= 8) {
    constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    uint64_t marked = 0;  // a high bit for each byte found equal to one of the three
    auto scan_word = [&](size_t at) {
      uint64_t w;
      std::memcpy(&w, p + at, 8);
      const uint64_t other = w ^ (kOnes * ' ');  // 0 bytes where w holds blanks
      end = other != 0 ? at + 8 - static_cast<size_t>(std::countl_zero(other)) / 8 : end;
      for (const uint64_t c : {kOnes * '&', kOnes * '<', kOnes * '>'}) {
        const uint64_t x = w ^ c;
        marked |= (x - kOnes) & ~x & kHighs;
      }
    };
    for (size_t at = 0; at + 8 <= n; at += 8) scan_word(at);
    if (n % 8 != 0) scan_word(n - 8);
    markup = marked != 0;
  } else {
    for (size_t i = 0; i < n; ++i) {
      end = p[i] != ' ' ? i + 1 : end;
      markup |= p[i] == '&' || p[i] == '<' || p[i] == '>';
    }
  }
  while (begin < end && p[begin] == ' ') ++begin;
  return FieldText{std::string_view(p + begin, end - begin), markup};
}

// A stored date as the chart shows it, in pieces: `lead` ("bef ", "aft " or nothing), then `text`, then,
// when `tilde`, "~" and `rest`. `markup`: whether the pieces may hold a byte to be written as a reference.
struct ShownDate {
  std::string_view lead, text;
  bool tilde = false;
  std::string_view rest;
  bool markup = false;
  bool empty() const { return lead.empty() && text.empty() && !tilde; }
};

ShownDate ShowDate(const FieldText& stored) {
  ShownDate d;
  const std::string_view t = stored.text;
  d.markup = stored.markup;
  if (t.empty()) return d;
  if (t[0] == '<' || t[0] == '>') {
    d.lead = t[0] == '<' ? "bef " : "aft ";
    d.text = t.substr(1);
    return d;
  }
  const size_t lt = stored.markup ? t.find('<') : std::string_view::npos;
  if (lt == std::string_view::npos) {
    d.text = t;
    return d;
  }
  d.text = t.substr(0, lt);
  d.tilde = true;
  d.rest = t.substr(lt + 1);
  return d;
}

char* PutDate(char* out, const ShownDate& d) {
  out = Put(out, d.lead);
  out = PutText(out, d.text, d.markup);
  if (d.tilde) {
    *out++ = '~';
    out = PutText(out, d.rest, d.markup);
  }
  return out;
}

// The fields of INDIVIDUALS the chart reads, by their numbers in the table.
struct ChartFields {
  explicit ChartFields(const Table& t)
      : title(t.FieldIndex("TITLE")),
        f_name(t.FieldIndex("F_NAME")),
        l_name(t.FieldIndex("L_NAME")),
        sjn(t.FieldIndex("SJN")),
        dob(t.FieldIndex("DOB")),
        dod(t.FieldIndex("DOD")),
        f_num(t.FieldIndex("F_NUM")),
        m_num(t.FieldIndex("M_NUM")) {}
  int title, f_name, l_name, sjn, dob, dod, f_num, m_num;
};

// Bytes that grow without being cleared first: the room asked for is written before it is kept.
class Bytes {
 public:
  char* Room(size_t n) {
    if (cap_ - used_ < n) {
      const size_t cap = std::max(2 * cap_, used_ + n);
      std::unique_ptr<char[]> bigger(new char[cap]);
      if (used_) std::memcpy(bigger.get(), data_.get(), used_);
      data_ = std::move(bigger);
      cap_ = cap;
    }
    return data_.get() + used_;
  }
  void Keep(const char* end) { used_ = static_cast<size_t>(end - data_.get()); }
  size_t size() const { return used_; }
  std::string_view View(size_t at, size_t len) const { return std::string_view(data_.get() + at, len); }

 private:
  std::unique_ptr<char[]> data_;
  size_t used_ = 0, cap_ = 0;
};

// One chart position: who stands there, the number shown (0: none) and where its cell text stands in the
// chart's text buffer.
struct Position {
  int64_t id = 0;
  uint64_t number = 0;
  size_t text_at = 0, text_len = 0;
};

// The chart of one start person: who stands where with which text, then the page made from it piece by
// piece.
class Chart {
 public:
  Chart(const Database& db, int64_t base_id, const ChartOptions& options)
      : options_(options),
        n_(std::clamp(options.generations, kChartMinGenerations, kChartMaxGenerations)),
        positions_((int64_t{1} << n_) - 1),
        chart_(static_cast<size_t>(positions_) + 1) {
    texts_.Room(static_cast<size_t>(positions_) * (options.long_data ? 96 : 48));  // most charts' texts
    Place(db, base_id > 1 ? base_id : 1);
  }

  // The page, handed to `take(std::string_view)` in pieces, in order.
  template <class Take>
  void Write(Take&& take) const;

  // The longest the page can be.
  size_t MostBytes() const { return 1024 + texts_.size() + static_cast<size_t>(positions_) * LongestRow(0); }

 private:
  // A row's length at most, beside the text of its name cell (text_len bytes), with the 16 bytes of room
  // that the fixed-size cell copies need.
  size_t LongestRow(size_t text_len) const {
    return 4 + 2 * static_cast<size_t>(n_ - 1) * kBarCellLen + 4 + 20 + 2 + text_len + 5 + 6 + 16;
  }
  std::string_view TextOf(const Position& pos) const { return texts_.View(pos.text_at, pos.text_len); }
  void Place(const Database& db, int64_t start);
  // Adds the text of the person in record r (0: the blank record) and notes where it stands.
  void AddText(Position* pos, const Table& t, RecNo r, const ChartFields& f);

  const ChartOptions options_;
  const int n_;
  const int64_t positions_;      // also the number of table rows
  std::vector<Position> chart_;  // chart_[p], p = 1 .. positions_
  Bytes texts_;
};

// Who stands where: the start person, then the parents of every position that has parents in the chart.
// A person without a recorded father gets neither parent. A generation's persons are known once the one
// before it is read; they are read in batches whose records are all looked up first (and asked into the
// cache), small enough for the records to be still in the cache when they are read.
void Chart::Place(const Database& db, int64_t start) {
  constexpr int64_t kBatch = 64;
  const Table& t = db.GetTable(TableId::kIndividuals);
  const ChartFields f(t);
  chart_[1].id = start;
  int64_t ids[kBatch];
  RecNo records[kBatch];
  for (int g = 0; g < n_; ++g) {
    const int64_t first = int64_t{1} << g, end = 2 * first;
    const bool parents_in_chart = g + 1 < n_;
    for (int64_t from = first; from < end; from += kBatch) {
      const int64_t count = std::min(kBatch, end - from);
      for (int64_t i = 0; i < count; ++i) ids[i] = chart_[static_cast<size_t>(from + i)].id;
      db.PersonRecords(ids, static_cast<size_t>(count), records);
      for (int64_t i = 0; i < count; ++i) {
        const int64_t p = from + i;
        Position& pos = chart_[static_cast<size_t>(p)];
        const RecNo r = pos.id > 0 ? records[i] : 0;
        if (p == 1 && r == 0) pos.id = 0;  // no start person: nobody stands anywhere
        if (r != 0) {
          const int64_t father = t.Integer(r, f.f_num);
          if (parents_in_chart && father > 0) {
            chart_[static_cast<size_t>(2 * p)].id = father;
            chart_[static_cast<size_t>(2 * p + 1)].id = t.Integer(r, f.m_num);
          }
        }
        switch (options_.numbers) {
          case ChartOptions::Numbers::kNone:
            break;
          case ChartOptions::Numbers::kStored:
            pos.number = pos.id > 0 ? db.FirstNumberOf(pos.id) : 0;
            break;
          case ChartOptions::Numbers::kPosition:
            pos.number = static_cast<uint64_t>(p);
            break;
        }
        // A position that points at a missing record shows the blank record's text.
        if (pos.id > 0) AddText(&pos, t, r, f);
      }
    }
  }
}

// The text of a person: title, first name, last name and suffix, and with long data the two dates.
void Chart::AddText(Position* pos, const Table& t, RecNo r, const ChartFields& f) {
  const std::string_view record = r != 0 ? t.Record(r) : std::string_view();
  const char* const record_end = record.data() + record.size();
  auto field = [&](int number) { return r != 0 ? ScanField(t.Raw(r, number), record_end) : FieldText(); };
  const FieldText title = field(f.title), first = field(f.f_name), last = field(f.l_name),
                  suffix = field(f.sjn);
  ShownDate dob, dod;
  size_t most = 5 * (title.text.size() + first.text.size() + last.text.size() + suffix.text.size()) + 3;
  if (options_.long_data) {
    const FieldText stored_dob = field(f.dob), stored_dod = field(f.dod);
    dob = ShowDate(stored_dob);
    dod = ShowDate(stored_dod);
    most += 5 * (stored_dob.text.size() + stored_dod.text.size()) + 64;
  }
  pos->text_at = texts_.size();
  char* out = texts_.Room(most);
  if (!title.text.empty()) {
    out = PutText(out, title.text, title.markup);
    *out++ = ' ';
  }
  out = PutText(out, first.text, first.markup);
  *out++ = ' ';
  out = PutText(out, last.text, last.markup);
  *out++ = ' ';
  out = PutText(out, suffix.text, suffix.markup);
  if (options_.long_data && (!dob.empty() || !dod.empty())) {
    out = Put(out, "<BR>&nbsp;&nbsp;&nbsp;");
    out = PutDate(out, dob);
    out = Put(out, "&nbsp;-&nbsp;");
    out = PutDate(out, dod);
  }
  texts_.Keep(out);
  pos->text_len = texts_.size() - pos->text_at;
}

template <class Take>
void Chart::Write(Take&& take) const {
  const std::unique_ptr<char[]> piece(new char[kPieceSize]);
  char* const base = piece.get();
  char* const end = base + kPieceSize;
  char* out = base;
  out = Put(out,
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
            "\"http://www.w3.org/TR/html4/loose.dtd\">\r");
  out = Put(out, "<HTML>\r<head>\r");
  out = Put(out, kHtmlCharsetMeta);
  out = Put(out, "\r<style type='text/css'>\r");
  out = Put(out, "body {color: #000000; font-size: 12pt; text-align: left; font-family: Comic Sans MS}\r");
  out = Put(out, "TD {color: #000000; font-size: ");
  out = PutNumber(out, static_cast<uint64_t>(std::clamp(options_.font_size, 6, 20)));
  out = Put(out, "pt; text-align: left; font-family: arial; white-space: nowrap}\r");
  out = Put(out, "</style>\r</head>\r<body><font>");
  out = PutNumber(out, static_cast<uint64_t>(n_));
  out = Put(out, " Generation Pedigree Chart for<br>");
  out = Put(out, TextOf(chart_[1]));
  out = Put(out, "</font>\r<table>\r");

  // Row r (1-based) holds the name cell of exactly one generation: the one whose rows are the odd
  // multiples of 2^(n-g-1), i.e. g = n - 1 - (trailing zero bits of r); the middle row (g = 0, the start
  // person) has none. The connector of generation g is a bar strictly between a father's row and his
  // partner's row. A row that clean-up drops is cut off again. A full piece is handed on before a row that
  // might not fit.
  for (int64_t r = 1; r <= positions_; ++r) {
    const int name_gen = n_ - 1 - std::countr_zero(static_cast<uint64_t>(r));
    const Position* const named =
        name_gen > 0 ? &chart_[static_cast<size_t>((int64_t{1} << name_gen) + (r >> (n_ - name_gen)))]
                     : nullptr;
    if (static_cast<size_t>(end - out) < LongestRow(named ? named->text_len : 0)) {
      take(std::string_view(base, static_cast<size_t>(out - base)));
      out = base;
    }
    char* const row_start = out;
    out = Put(out, "<TR>");
    for (int g = 1; g <= n_ - 1; ++g) {
      const int k = n_ - g;                                // rows of generation g: odd multiples of 2^(k-1)
      const int64_t offset = r - (int64_t{1} << (k - 1));  // father of pair s at offset s * 2^(k+1)
      const int64_t within = offset & ((int64_t{1} << (k + 1)) - 1);
      out = PutCell(out, offset > 0 && within >= 1 && within < (int64_t{1} << k));
      if (g != name_gen) {
        out = PutCell(out, false);
        continue;
      }
      out = Put(out, "<TD>");
      if (named->number > 1) {
        out = PutNumber(out, named->number);
        out = Put(out, ") ");
      }
      out = Put(out, TextOf(*named));
      out = Put(out, "</TD>");
    }
    if (options_.cleanup && (named == nullptr || named->id <= 0)) {
      out = row_start;
      continue;
    }
    out = Put(out, "</TR>\r");
  }
  constexpr std::string_view kTail = "\r</table><br></body></HTML>";
  if (static_cast<size_t>(end - out) < kTail.size()) {
    take(std::string_view(base, static_cast<size_t>(out - base)));
    out = base;
  }
  out = Put(out, kTail);
  take(std::string_view(base, static_cast<size_t>(out - base)));
}

// Writes the chart file from the pieces `produce(take)` hands to `take`: a new file, renamed over the old
// chart when whole. The chart is made again from the tables at any time, so it is not synced: what matters
// is that the browser never finds half a page, which the rename gives.
template <class Produce>
Status WriteChartFile(const std::filesystem::path& folder, FileSystem* fs, Produce&& produce) {
  if (!fs) fs = FileSystem::Default();
  const std::filesystem::path final_path = folder / kPedigreeChartFile;
  const std::filesystem::path new_path =
      folder / (std::string(kPedigreeChartFile) + std::string(durable::kNewSuffix));
  std::unique_ptr<File> f;
  Status s = fs->Open(new_path, FileSystem::OpenMode::kCreateTruncate, &f);
  uint64_t at = 0;
  if (s.ok()) {
    produce([&](std::string_view bytes) {
      if (!s.ok()) return;
      s = f->WriteAt(at, bytes.data(), bytes.size());
      at += bytes.size();
    });
  }
  f.reset();
  if (s.ok()) s = fs->ReplaceWithoutWriteback(new_path, final_path);
  if (!s.ok()) (void)fs->Remove(new_path);  // best effort: the failure returned is what counts
  return s;
}

}  // namespace

std::string ChartDate(std::string_view stored) {
  const ShownDate d = ShowDate(ScanField(stored, stored.data() + stored.size()));
  std::string out;
  out.reserve(d.lead.size() + d.text.size() + 1 + d.rest.size());
  out.append(d.lead).append(d.text);
  if (d.tilde) out.append("~").append(d.rest);
  return out;
}

std::string HtmlText(std::string_view text) {
  std::string out(5 * text.size(), '\0');
  out.resize(static_cast<size_t>(PutHtml(out.data(), text) - out.data()));
  return out;
}

std::string PedigreeChartHtml(const Database& db, int64_t base_id, const ChartOptions& options) {
  const Chart chart(db, base_id, options);
  std::string page;
  page.reserve(chart.MostBytes());
  chart.Write([&page](std::string_view piece) { page.append(piece); });
  return page;
}

Status MakePedigreeChart(const Database& db, int64_t base_id, const ChartOptions& options,
                         const std::filesystem::path& folder, FileSystem* fs) {
  const Chart chart(db, base_id, options);
  return WriteChartFile(folder, fs, [&chart](auto&& take) { chart.Write(take); });
}

Status WritePedigreeChart(const std::filesystem::path& folder, std::string_view page, FileSystem* fs) {
  return WriteChartFile(folder, fs, [page](auto&& take) { take(page); });
}

}  // namespace wrenlow::views
