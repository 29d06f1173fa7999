// A GEDCOM file read into its lines: level, cross-reference identifier, tag and value of each, with the
// extent of every line's substructure, so that a record and its parts are walked without copying.
//
//   GedcomDocument doc;
//   Status s = ReadGedcom(DecodeGedcomBytes(bytes).utf8, &doc);   // "line 12: ..." on failure
//   for (uint32_t r : doc.Records()) ... doc.line(r).tag == "INDI" ...
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "data/status.h"

namespace wrenlow::gedcom {

struct GedcomLine {
  uint32_t line_no = 0;  // 1-based line of the file
  uint32_t end = 0;      // index just past the last line of this line's substructure
  int level = 0;
  std::string_view xref;   // "@I1@" or empty
  std::string_view tag;    // as written ("INDI", "_DNA")
  std::string_view value;  // the rest of the line after one delimiter, as written (escapes kept)
};

class GedcomDocument {
 public:
  // A line in 20 bytes: where its tag stands in view_ (40 bits) and the lengths of its parts, the xref
  // standing xref_gap blanks before the tag and the value (of up to 2^24 - 1 bytes) one blank after it. A
  // line whose parts do not fit these fields (tag_len 0, which no tag has) takes its parts from
  // wide_[pos()].
  struct PackedLine {
    static constexpr uint64_t kMaxPos = (uint64_t{1} << 40) - 1;
    static constexpr uint32_t kMaxValue = (uint32_t{1} << 24) - 1;
    uint32_t pos_low;
    uint32_t end;
    uint32_t line_no;
    uint32_t value_and_level;  // the value's length, and the level in the top 8 bits
    uint8_t tag_len;
    uint8_t xref_len;
    uint8_t xref_gap;
    uint8_t pos_high;
    uint64_t pos() const { return pos_low | uint64_t{pos_high} << 32; }
    void set_pos(uint64_t p) {
      pos_low = static_cast<uint32_t>(p);
      pos_high = static_cast<uint8_t>(p >> 32);
    }
    uint32_t value_len() const { return value_and_level & kMaxValue; }
    int level() const { return static_cast<int>(value_and_level >> 24); }
  };
  static_assert(sizeof(PackedLine) == 20);

  GedcomDocument() = default;
  GedcomDocument(const GedcomDocument&) = delete;
  GedcomDocument& operator=(const GedcomDocument&) = delete;
  ~GedcomDocument() { FreeLines(); }

  // The line's parts, made from its packed form (views into the document's text).
  GedcomLine line(uint32_t i) const {
    const PackedLine& p = Packed(i);
    GedcomLine l;
    if (p.tag_len == 0) l = wide_[p.pos()];
    l.line_no = p.line_no;
    l.end = p.end;
    if (p.tag_len == 0) return l;
    l.level = p.level();
    const char* tag = view_.data() + p.pos();
    if (p.xref_len != 0) l.xref = std::string_view(tag - p.xref_gap - p.xref_len, p.xref_len);
    l.tag = std::string_view(tag, p.tag_len);
    if (const uint32_t n = p.value_len(); n != 0) l.value = std::string_view(tag + p.tag_len + 1, n);
    return l;
  }
  size_t size() const { return line_count_; }
  // The 1-based line of the file of line i (line(i).line_no), also after KeepLineNumbersOnly.
  // Also for a line ReleaseLines let go of, but not from a thread other than the one that let it go
  // while KeepLineNumbersOnly has not been called.
  uint32_t line_no(uint32_t i) const {
    if (numbers_only_) return all_numbers_ ? line_nos_[i] : RecordLineNo(i);
    const PackedLine* chunk = chunks_[i >> kChunkShift].load(std::memory_order_acquire);
    return chunk ? chunk[i & kChunkMask].line_no : all_numbers_ ? line_nos_[i] : RecordLineNo(i);
  }
  // From now on keeps, of the lines let go of (by ReleaseLines or KeepLineNumbersOnly), only the numbers
  // of the records' lines: line_no() of any other line let go of is then 0. For a reader that names only
  // records' lines once it is done with their parts (4 bytes a line less).
  void KeepRecordLineNumbersOnly() { all_numbers_ = false; }
  // Frees the lines but for their numbers (4 bytes a line instead of 20), for a reader done with their
  // parts. Afterwards only size(), line_no(), Records(), RecordOf(), version() and major_version() may be
  // used.
  void KeepLineNumbersOnly();
  // Frees the table of identifiers (tens of megabytes for a large file), for a reader that looks no more
  // identifiers up: RecordOf and RecordIndexOf may not be used afterwards.
  void ForgetIdentifiers() {
    std::vector<ShortXrefSlot>().swap(short_slots_);
    std::vector<XrefSlot>().swap(xref_slots_);
  }
  // Tells the document that lines [from, to) are read no more, by any thread, but for their numbers: the
  // memory of a large document's lines is given back, part by part, once each of its lines is let go of.
  // Each line is let go of at most once; several threads may let go of different lines at the same time.
  // Children, Child and Text read lines: they must not be asked about a line let go of.
  void ReleaseLines(uint32_t from, uint32_t to);
  // Major version from HEAD.GEDC.VERS: 7 for "7.x", 5 otherwise (5.5, 5.5.1 and files that say nothing).
  int major_version() const { return major_; }
  std::string_view version() const { return version_; }

  // Indices of the level-0 lines (records), in file order.
  const std::vector<uint32_t>& Records() const { return records_; }
  // Indices of the direct substructures of line i, in order.
  std::vector<uint32_t> Children(uint32_t i) const;
  // The first direct substructure of line i with `tag`; 0 when there is none (line 0 is never a child).
  uint32_t Child(uint32_t i, std::string_view tag) const;
  // The line's value with its CONT (a line break, "\n") and CONC (joined) substructures, escapes undone:
  // "@@" → "@" (7.0: only a leading "@@"; 5.x: everywhere). A CONT or CONC standing under another CONT or
  // CONC (one level too deep) is read as the continuation it is, in file order.
  std::string Text(uint32_t i) const;
  // The record (level-0 line) whose identifier is `xref`; 0 when none.
  uint32_t RecordOf(std::string_view xref) const {
    const uint32_t k = RecordIndexOf(xref);
    return k == kNoRecord ? 0 : records_[k];
  }
  // The place in Records() of the record whose identifier is `xref`; kNoRecord when none.
  static constexpr uint32_t kNoRecord = 0xFFFFFFFFu;
  uint32_t RecordIndexOf(std::string_view xref) const;

 private:
  friend Status ReadGedcom(std::string utf8, GedcomDocument* doc);
  friend Status ReadGedcomView(std::string_view utf8, GedcomDocument* doc,
                               const std::function<void(size_t, size_t)>& split);
  friend Status ReadLines(GedcomDocument* doc, const std::function<void(size_t, size_t)>& split);
  std::string text_;       // the text, when the document holds it
  std::string_view view_;  // the text the lines are in: text_, or a text held elsewhere
  // The lines, copied in from the pieces split on several threads, in chunks of 2^19 lines (10 MB, which
  // the system allocator takes from the system and gives back whole). Raw storage: the millions of lines
  // of a large file are written once each, by the threads, and never set to defaults first. A chunk is
  // null once freed: by ReleaseLines when all its lines were let go of, or by KeepLineNumbersOnly.
  static constexpr int kChunkShift = 19;
  static constexpr uint32_t kChunkMask = (uint32_t{1} << kChunkShift) - 1;
  const PackedLine& Packed(uint32_t i) const {
    return chunks_[i >> kChunkShift].load(std::memory_order_relaxed)[i & kChunkMask];
  }
  size_t ChunkLines(size_t c) const {
    return std::min<size_t>(size_t{1} << kChunkShift, line_count_ - (c << kChunkShift));
  }
  void FreeChunk(size_t c);  // the chunk's numbers copied into line_nos_ first
  void FreeLines();
  std::unique_ptr<std::atomic<PackedLine*>[]> chunks_;
  std::unique_ptr<std::atomic<uint32_t>[]> released_;  // lines let go of, by chunk
  size_t chunk_count_ = 0;
  std::vector<GedcomLine> wide_;
  // Each line's number, for the lines freed (set as their chunk is freed; its pages untouched before).
  std::unique_ptr<uint32_t[]> line_nos_;
  bool numbers_only_ = false;              // KeepLineNumbersOnly freed every line
  bool all_numbers_ = true;                // false: KeepRecordLineNumbersOnly was called
  std::vector<uint32_t> record_line_nos_;  // the number of each record's line, by its place in records_
  uint32_t RecordLineNo(uint32_t i) const;
  size_t line_count_ = 0;
  std::vector<uint32_t> records_;
  // Identifier -> its first record, as two tables of open addressing: a large file's pointers are looked up
  // a million times. An identifier "@X@" whose X is of 1 to 7 bytes (as a large file's identifiers mostly
  // are) is held by X and its closing @, zero-padded, in a slot of 12 bytes (a million persons'
  // identifiers take 24 MB): short_slots_. X holds no @, so the padded bytes tell every such identifier
  // apart, zero bytes in X too. Any other is in xref_slots_, where an identifier of up to 16 bytes is held
  // in the slot itself (zero-padded) and a longer one compared where it stands in the text. Neither
  // look-up reads the text, whose pages the import lets go of once it has read them; which table holds an
  // identifier is told from its length alone.
  static constexpr bool ShortSized(size_t n) { return n >= 3 && n <= 9; }
  struct ShortXrefSlot {
    uint32_t key_low = 0, key_high = 0;  // X@, zero-padded; 0: the slot is free
    uint32_t record = 0;                 // its place in records_
  };
  static_assert(sizeof(ShortXrefSlot) == 12);
  // X@ of `x` ("@X@" of a short size), zero-padded; 0 when x is not of that form.
  static uint64_t ShortXrefKey(std::string_view x);
  static size_t ShortXrefHash(uint64_t key) {  // every bit of the key mixed into the low ones
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ull;
    return static_cast<size_t>(key ^ (key >> 33));
  }
  std::vector<ShortXrefSlot> short_slots_;
  struct XrefSlot {
    uint64_t head = 0, tail = 0;  // the first 16 bytes of the identifier, zero-padded
    const char* text = nullptr;   // the identifier in the text, when it is longer than 16 bytes
    uint32_t size = 0;            // 0: the slot is free
    uint32_t record = 0;          // its place in records_
  };
  static void PackXref(std::string_view x, uint64_t* head, uint64_t* tail);
  std::vector<XrefSlot> xref_slots_;
  // `done`, when set, is told of the parts of the text it is done reading, one after another.
  void IndexXrefs(const std::function<void(size_t, size_t)>& done);
  std::string version_;
  int major_ = 5;
};

// Splits `utf8` (a whole file, byte order mark removed) into lines; CR, LF, CR LF and LF CR end a line,
// leading blanks and blank lines are allowed. Fails with InvalidArgument "line N: ..." for a line without a
// level or tag, a level that is not a number or rises by more than one, a first line that is not level 0,
// or a malformed cross-reference identifier. Lines may be of any length.
Status ReadGedcom(std::string utf8, GedcomDocument* doc);
// ReadGedcom of a text the document does not hold: `utf8` must live, unchanged, as long as `doc` reads it
// (a file viewed in memory, which is then never copied). `split`, when set, is told of each part
// [from, to) of the text once it is split into lines, from several threads at once, and then of the parts
// the identifiers are read from (the text is read again later, a little of it).
Status ReadGedcomView(std::string_view utf8, GedcomDocument* doc,
                      const std::function<void(size_t from, size_t to)>& split = {});

// True when `v` is a pointer value "@X@" (and not an escaped "@@...").
bool IsPointer(std::string_view v);

}  // namespace wrenlow::gedcom
