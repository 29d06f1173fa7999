#include "gedcom/gedcom_import.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "data/database.h"
#include "data/durable/durable_writer.h"
#include "data/durable/file_system.h"
#include "data/durable/work_folder.h"
#include "data/format/code_page.h"
#include "data/table.h"
#include "data/util/task_group.h"
#include "gedcom/buffered_file_system.h"
#include "gedcom/charset.h"
#include "gedcom/gedcom_date.h"
#include "gedcom/gedcom_reader.h"

namespace wrenlow::gedcom {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

std::string TrimBoth(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Line breaks as the program's memo texts hold them (CR LF).
std::string MemoBreaks(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    if (c == '\n')
      out += "\r\n";
    else
      out.push_back(c);
  }
  return out;
}

// A census return's texts packed one after another, each after its length in one byte (no field holds 256
// characters): a tenth of the memory of the return itself, for the returns every member of a group carries.
// Two returns are equal exactly when their packed texts are.
std::string PackCensus(const CensusReturn& c) {
  std::string out;
  auto put = [&out](std::string_view t) {
    out.push_back(static_cast<char>(static_cast<unsigned char>(t.size())));
    out.append(t);
  };
  put(c.c_year);
  put(c.c_date);
  put(c.county);
  for (const auto& line : c.info) put(line);
  return out;
}

CensusReturn UnpackCensus(std::string_view packed) {
  CensusReturn c;
  size_t at = 0;
  auto get = [&]() {
    const size_t n = static_cast<unsigned char>(packed[at]);
    const std::string_view t = packed.substr(at + 1, n);
    at += 1 + n;
    return t;
  };
  c.c_year = get();
  c.c_date = get();
  c.county = get();
  for (auto& line : c.info) line = get();
  return c;
}

// What few persons have, held apart so that the million persons of a large file are small.
struct IndiExtra {
  std::string group_key;  // _GROUP value
  std::vector<uint64_t> file_numbers;
  std::vector<std::string> census;  // PackCensus
  std::string history, miscellany;
};

// A person's families or a family's children: most have one or two, held in place; more go to the heap,
// all together (a million small lists of their own would each cost an allocation).
class IndexList {
 public:
  IndexList() = default;
  IndexList(const IndexList& o) { *this = o; }
  IndexList& operator=(const IndexList& o) {
    if (this == &o) return *this;
    more_.reset();
    count_ = 0;
    for (uint32_t f : o) push_back(f);
    return *this;
  }
  IndexList(IndexList&& o) noexcept { *this = std::move(o); }
  IndexList& operator=(IndexList&& o) noexcept {
    if (this == &o) return *this;
    std::copy(o.inline_, o.inline_ + kInline, inline_);
    count_ = std::exchange(o.count_, 0);
    more_ = std::move(o.more_);
    return *this;
  }

  const uint32_t* begin() const { return more_ ? more_.get() : inline_; }
  const uint32_t* end() const { return begin() + count_; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void push_back(uint32_t f) {
    if (!more_ && count_ < kInline) {
      inline_[count_++] = f;
      return;
    }
    if (!more_ || IsPowerOfTwo(count_)) {
      // Room for twice as many, the entries moved over.
      std::unique_ptr<uint32_t[]> grown(new uint32_t[2 * count_]);
      std::copy(begin(), end(), grown.get());
      more_ = std::move(grown);
    }
    more_[count_++] = f;
  }
  void swap(IndexList& o) noexcept {
    IndexList t = std::move(o);
    o = std::move(*this);
    *this = std::move(t);
  }

 private:
  static constexpr uint32_t kInline = 2;
  static bool IsPowerOfTwo(uint32_t n) { return n >= kInline && (n & (n - 1)) == 0; }
  uint32_t inline_[kInline] = {};
  uint32_t count_ = 0;
  std::unique_ptr<uint32_t[]> more_;  // the entries, once there are more than kInline
};

// Its fields ordered so that a million of them hold no padding between the small ones.
struct Indi {
  uint32_t line = 0;  // document line index of the record
  uint32_t father = kNone, mother = kNone;
  uint32_t famc = kNone;  // the family it is a child of
  std::string_view xref;
  int64_t xref_number = -1;  // n of an identifier "@In@" as Wrenlow writes them; -1 for any other
  int32_t ord_kept = -1;     // _ORD (a SmallNumber: at most nine digits)
  bool flagged_direct = false;
  bool has_direct_line = false;      // the record has a _DIRECT substructure
  IndexList fams;                    // family indices, in FAMS order
  std::unique_ptr<IndiExtra> extra;  // made when first needed
  IndiExtra& Extra() {
    if (!extra) extra = std::make_unique<IndiExtra>();
    return *extra;
  }
  const IndiExtra& Extra() const {
    static const IndiExtra kNoExtra;
    return extra ? *extra : kNoExtra;
  }
};
static_assert(sizeof(Indi) <= 80);

struct Fam {
  uint32_t line = 0;
  std::string_view xref;
  uint32_t husb = kNone, wife = kNone;
  IndexList children;
  bool marr = false;
  std::string dom, m_where;
  std::unique_ptr<std::string> notes;  // made when the family has a note (few have)
  int64_t marriage = -1;               // index into the marriages, -1 when the family is no MARRIAGES row
  int64_t m_order_kept = -1;           // _MORDER
};

// A whole number of at most nine digits; -1 for anything else.
int64_t SmallNumber(std::string_view v) {
  std::string t = TrimBoth(v);
  if (t.empty() || t.size() > 9) return -1;
  int64_t n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The new tree's persons' table, where ImportGedcomFile has the mapping make the persons' records as it
// reads them (Database::PersonsRoom), instead of holding a row for every person until the end: all persons
// but the root, in stored order, their memos and privacy levels beside them until they are appended.
struct PersonRoom {
  Database* db = nullptr;
  char* records = nullptr;
  size_t count = 0, len = 0;
  // IND_NOTES of the records that have one (a few of a large file's persons), by record; in any order
  // until SortNotes.
  std::vector<std::pair<size_t, std::string>> notes;
  std::vector<int32_t> privacy;  // PRIV_LVL (a SmallNumber), by record (put in with the other numbers)
  std::mutex mu;  // guards notes and the two maps below while records are made on several threads
  std::map<size_t, Status> texts_refused;  // Database::EncodePersonTexts's failures, by record
  std::map<size_t, Status> refused;        // Database::EncodePersonNumbers's, by record
  void SortNotes() {
    std::sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // The IND_NOTES of record i, once the notes are sorted.
  const std::string& NoteOf(size_t i) const {
    static const std::string kNone;
    const auto it =
        std::lower_bound(notes.begin(), notes.end(), i, [](const auto& n, size_t k) { return n.first < k; });
    return it != notes.end() && it->first == i ? it->second : kNone;
  }
};

class Mapper {
 public:
  // `done_reading`, when set, is called with the parts [from, to) of the document's text that the mapping
  // is done reading, from several threads at once: a null `from` stands for the text's start, a null `to`
  // for its end. The mapping may still read a few bytes of them again (the text must stay readable).
  using DoneReading = std::function<void(const char* from, const char* to)>;
  // `lines_read`, when set, is called once the mapping reads no more of the document than its lines'
  // numbers and its records, and looks no identifier up (GedcomDocument::KeepLineNumbersOnly and
  // ForgetIdentifiers may be called then).
  // `release_lines`, when set, is called with the lines [from, to) of each person and family record once
  // the mapping is done reading them (GedcomDocument::ReleaseLines may be called then), from several
  // threads at once.
  using ReleaseLines = std::function<void(uint32_t from, uint32_t to)>;
  // `open_room`, when set, is asked for the room of the persons' records once the number of persons is
  // known; the rows are made in tree->persons (the root's alone with a room) when it gives none.
  using OpenRoom = std::function<PersonRoom*(size_t persons)>;
  Mapper(const GedcomDocument& doc, ImportReport* report, DoneReading done_reading = {},
         std::function<void()> lines_read = {}, ReleaseLines release_lines = {}, OpenRoom open_room = {})
      : doc_(doc),
        rep_(report),
        done_reading_(std::move(done_reading)),
        lines_read_(std::move(lines_read)),
        release_lines_(std::move(release_lines)),
        open_room_(std::move(open_room)) {}

  Status Run(const ImportOptions& opt, ImportedTree* tree);

 private:
  // ---- the report ----
  std::string Where(uint32_t line, std::string_view xref) const {
    std::string w = "line " + std::to_string(doc_.line_no(line));
    if (!xref.empty()) w += ", " + std::string(xref);
    return w;
  }
  void Note(uint32_t line, std::string_view xref, const std::string& what) {
    R().changes.push_back(Where(line, xref) + ": " + what);
  }
  void Skip(uint32_t line, std::string_view xref, std::string_view path) {
    ++R().skipped;
    Note(line, xref, std::string(path) + " skipped (no place in the tables)");
  }
  // Every substructure of `i` whose tag is not in `kept` is reported as skipped.
  void SkipOthers(uint32_t i, std::string_view xref, const std::string& path,
                  std::initializer_list<std::string_view> kept) {
    for (uint32_t c = i + 1; c < doc_.line(i).end; c = doc_.line(c).end) {
      std::string_view tag = doc_.line(c).tag;
      if (tag == "CONT" || tag == "CONC") continue;
      if (std::find(kept.begin(), kept.end(), tag) != kept.end()) continue;
      Skip(c, xref, path + "." + std::string(tag));
    }
  }

  // A text for a field of `width` characters (0: a memo): code page 1252, cut to the width; each change
  // reported.
  std::string Take(std::string_view utf8, int width, uint32_t line, std::string_view xref,
                   const char* field) {
    bool ascii = true;
    for (char c : utf8) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
    }
    std::string s;
    if (ascii) {
      s.assign(utf8);
    } else {
      std::vector<std::string> replaced;
      s = Utf8ToClosest1252(utf8, &replaced);
      if (!replaced.empty()) {
        ++R().replaced_characters;
        std::string list;
        for (const std::string& r : replaced) list += (list.empty() ? "" : " ") + r;
        Note(line, xref,
             std::string(field) + ": \"" + std::string(utf8.substr(0, 200)) + "\" stored as \"" +
                 Cp1252ToUtf8View(s.substr(0, 200)) + "\" (" + list + " not in code page 1252)");
      }
    }
    if (width > 0 && static_cast<int>(s.size()) > width) {
      ++R().cut_texts;
      std::string cut = s.substr(0, static_cast<size_t>(width));
      while (!cut.empty() && cut.back() == ' ') cut.pop_back();
      Note(line, xref,
           std::string(field) + ": cut to " + std::to_string(width) + " characters (\"" +
               Cp1252ToUtf8View(cut) + "\" kept of " + std::to_string(s.size()) + ")");
      s = cut;
    }
    return s;
  }
  static std::string Cp1252ToUtf8View(const std::string& s);

  // A date for a field of `width` characters: the whole text where it fits; else, for a date with a
  // phrase ("1912 (Phrase)"), the date alone with the phrase reported; else cut as Take cuts.
  std::string TakeDate(const DateText& d, int width, uint32_t line, std::string_view xref,
                       const char* field) {
    auto stored_size = [](const std::string& t) {
      const bool ascii =
          std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      return static_cast<int>(ascii ? t.size() : Utf8ToClosest1252(t).size());
    };
    const std::string text = TrimBoth(d.text);
    if (!d.date.empty() && stored_size(text) > width && stored_size(d.date) <= width) {
      ++R().cut_texts;
      Note(line, xref,
           std::string(field) + ": \"" + text + "\" stored as \"" + d.date + "\" (the phrase \"" + d.phrase +
               "\" does not fit in " + std::to_string(width) + " characters)");
      return Take(d.date, width, line, xref, field);
    }
    return Take(text, width, line, xref, field);
  }

  // The text of a NOTE or SNOTE line: its own text, or the text of the record it points to.
  std::string NoteText(uint32_t i, std::string_view xref) {
    std::string_view v = doc_.line(i).value;
    if (IsPointer(v)) {
      const uint32_t k = doc_.RecordIndexOf(v);
      const uint32_t r = k == GedcomDocument::kNoRecord ? 0 : doc_.Records()[k];
      if (r == 0) {
        ++R().other_notes;
        Note(i, xref, "NOTE points to " + std::string(v) + ", which the file does not hold; skipped");
        return "";
      }
      if (release_lines_ &&
          (record_index_[k] != kNone || std::binary_search(set_aside_.begin(), set_aside_.end(), k))) {
        // A person or family record, or one whose lines ReadRecords lets go of first, whose lines may be
        // let go of already.
        const auto it = record_texts_.find(r);
        return it == record_texts_.end() ? std::string() : it->second;
      }
      return doc_.Text(r);
    }
    return doc_.Text(i);
  }

  // 'H' or 'M' for a pointer to a group's shared history or miscellany in a file Wrenlow wrote; 0 else.
  int GroupNoteKind(std::string_view v) const {
    if (!from_wrenlow_ || !IsPointer(v) || (v[1] != 'H' && v[1] != 'M') || v.size() < 4) return 0;
    for (size_t i = 2; i + 1 < v.size(); ++i) {
      if (v[i] < '0' || v[i] > '9') return 0;
    }
    return v[1];
  }

  void CheckContinuations(uint32_t rec, std::string_view xref);
  void ReadIndi(Indi* in);
  void ReadExtension(uint32_t c, Indi* in);
  void ReadName(uint32_t i, Indi* in);
  void ReadIndiNote(uint32_t i, Indi* in, std::string* notes);
  void ReadRefn(uint32_t i, Indi* in);
  void ReadEvent(uint32_t i, std::string_view xref, const std::string& path, DateText* date,
                 std::string* place);
  void ReadCensus(uint32_t i, Indi* in);
  void ReadFam(Fam* f);
  uint32_t PersonOf(uint32_t i, std::string_view xref, const char* tag);

  const GedcomDocument& doc_;
  ImportReport* rep_;
  DoneReading done_reading_;
  std::function<void()> lines_read_;
  ReleaseLines release_lines_;
  OpenRoom open_room_;
  PersonRoom* room_ = nullptr;  // from open_room_
  // With room_: the row of the person being read on this thread; the root's row, kept whole.
  static thread_local Person* reading_;
  Person root_row_;
  // Whether each person is a man (read with its row, for the sex rule of the partners).
  std::vector<uint8_t> male_;
  void PutInRoom(uint32_t k, Person* p);
  // With release_lines_: the text (GedcomDocument::Text) of each person or family record that has one,
  // by its line, read before any record's lines are let go of, for a NOTE pointing to such a record.
  std::map<uint32_t, std::string> record_texts_;
  // With release_lines_: the records (their places in doc_.Records()), but persons, families and shared
  // notes, whose lines ReadRecords lets go of before it reads any record (their texts in record_texts_):
  // the header's among them, which would keep the first part of the lines whole until the end. In order.
  std::vector<uint32_t> set_aside_;
  std::vector<Indi> indis_;
  // The persons' rows, one by person in file order (texts are padded by the store): read straight into
  // the tree's rows, which MakePersonRows completes and puts in stored order.
  std::vector<Person>* persons_ = nullptr;
  Person& Row(const Indi* in) {
    return room_ ? *reading_ : (*persons_)[static_cast<size_t>(in - indis_.data())];
  }
  // The record of person k (not the root) in the room: stored order, which puts the root first.
  size_t Slot(uint32_t k) const { return k < root_ ? k : k - 1; }
  std::vector<Fam> fams_;
  // By record (its place in doc_.Records()): its index in indis_ for a person, in fams_ with kFamRecordBit
  // set for a family; kNone for other records. Told apart here, not by the record's tag, so that following
  // a pointer does not read the text of the record it points to.
  std::vector<uint32_t> record_index_;
  static constexpr uint32_t kFamRecordBit = 0x80000000u;

  // What record_index_ holds for the record with identifier `xref`; kNone for none, and for a record on
  // the document's first line (RecordOf gives 0, "none", for it).
  uint32_t KindOf(std::string_view xref) const {
    const uint32_t k = doc_.RecordIndexOf(xref);
    return k == GedcomDocument::kNoRecord || doc_.Records()[k] == 0 ? kNone : record_index_[k];
  }
  uint32_t IndiOf(std::string_view xref) const {
    const uint32_t k = KindOf(xref);
    return k & kFamRecordBit ? kNone : k;
  }
  uint32_t FamOf(std::string_view xref) const {
    const uint32_t k = KindOf(xref);
    return k == kNone || !(k & kFamRecordBit) ? kNone : k & ~kFamRecordBit;
  }

  // The report the reading of records adds to: the import's own, or, while records are read on several
  // threads, the reading thread's, merged in record order afterwards.
  ImportReport& R() { return local_report_ ? *local_report_ : *rep_; }
  static thread_local ImportReport* local_report_;
  // Reads records [from, to) of indis_ (or fams_ after them) on several threads.
  void ReadRecords();
  bool from_wrenlow_ = false;  // HEAD.SOUR is WRENLOW
  // CONT and CONC lines found under another CONT or CONC (read as its continuation): one report line in all.
  std::atomic<int64_t> deep_continuations_{0};

  // ---- the steps of Run, in their order ----
  void ClassifyRecords();
  void MakeRootOnlyTree(ImportedTree* tree);
  Status PickRoot(const ImportOptions& opt);
  void LinkPartners();
  void LinkParents();
  void ListFamiliesOfPartners();
  void PickMarriageRows();
  void CountStoredFamilies();
  void AssignIdentifiers();
  std::vector<uint32_t> MarriagesOf(uint32_t k) const;
  void OrderMarriages();
  void OrderChildren();
  void NumberDirectLine();
  void CheckDirectFlags();
  void CheckFileNumbers();
  void BuildFamilyGroups();
  void NumberFamilyGroups();
  void MakeRows(ImportedTree* tree);
  void MakePersonRows(ImportedTree* tree);
  void MakeNumberRows(ImportedTree* tree) const;
  void MakeMarriageRows(ImportedTree* tree);
  void MakeGroupRows(ImportedTree* tree) const;
  void MakeCensusAndNoteRows(ImportedTree* tree);

  // What the steps work out, each set by the step named and read by those after it.
  uint32_t root_ = 0;                    // PickRoot: the root person
  std::vector<uint32_t> marriage_rows_;  // PickMarriageRows: the families that are MARRIAGES rows
  std::vector<int64_t> ids_;             // AssignIdentifiers: ID_NUM by person
  std::vector<uint32_t> order_;          // AssignIdentifiers: the persons in stored order
  std::vector<int64_t> m_order_;         // OrderMarriages: M_ORDER by MARRIAGES row
  std::vector<int64_t> ord_;             // OrderChildren: ORD by person
  std::vector<std::pair<uint64_t, uint32_t>> numbers_;  // NumberDirectLine: (number, person), ascending
  std::vector<bool> direct_;                            // NumberDirectLine: whether a person has a number
  std::vector<std::vector<uint32_t>> groups_;           // BuildFamilyGroups: members by group
  std::vector<uint32_t> group_order_;                   // NumberFamilyGroups: the groups in FAM_NUM order
  std::vector<int64_t> fam_num_;                        // NumberFamilyGroups: FAM_NUM by group
};

thread_local ImportReport* Mapper::local_report_ = nullptr;
thread_local Person* Mapper::reading_ = nullptr;

void Mapper::PutInRoom(uint32_t k, Person* p) {
  if (k == root_) {
    root_row_ = std::move(*p);
    return;
  }
  const size_t slot = Slot(k);
  Status st = room_->db->EncodePersonTexts(*p, room_->records + slot * room_->len);
  if (!st.ok()) {
    std::lock_guard<std::mutex> lock(room_->mu);
    room_->texts_refused.emplace(slot, std::move(st));
  }
  if (!p->ind_notes.empty()) {
    std::lock_guard<std::mutex> lock(room_->mu);
    room_->notes.emplace_back(slot, std::move(p->ind_notes));
  }
  room_->privacy[slot] = static_cast<int32_t>(p->priv_lvl);
}

void Mapper::ReadRecords() {
  const size_t total = indis_.size() + fams_.size();
  const unsigned hw = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  // Many slices, so that the few being read at any time hold little of the text and lines not yet let go
  // of.
  const size_t slices = total < 20000 ? 1 : hw * 16;
  std::vector<ImportReport> reports(slices);
  std::atomic<size_t> next{0};
  // The text of the records [from, to) of one kind: from the first one's tag to the line after the last
  // one's substructure (null for the text's end). Found for every slice before any is read, as the lines
  // of the records read are let go of.
  struct Span {
    const char* from = nullptr;
    const char* to = nullptr;
    bool any = false;
  };
  auto span_of = [&](auto& records, size_t from, size_t to) {
    Span sp;
    if (from >= to) return sp;
    const uint32_t after = doc_.line(records[to - 1].line).end;
    sp.from = doc_.line(records[from].line).tag.data();
    sp.to = after < doc_.size() ? doc_.line(after).tag.data() : nullptr;
    sp.any = true;
    return sp;
  };
  std::vector<std::pair<Span, Span>> spans(slices);
  if (done_reading_) {
    for (size_t s = 0; s < slices; ++s) {
      const size_t first = total * s / slices, last = total * (s + 1) / slices;
      spans[s] = {span_of(indis_, std::min(first, indis_.size()), std::min(last, indis_.size())),
                  span_of(fams_, std::max(first, indis_.size()) - indis_.size(),
                          std::max(last, indis_.size()) - indis_.size())};
    }
  }
  // The lines of the records set aside are read no more (the spans above may have read their first ones).
  for (uint32_t k : set_aside_) {
    const uint32_t r = doc_.Records()[k];
    release_lines_(r, doc_.line(r).end);
  }
  auto work = [&] {
    for (size_t s; (s = next.fetch_add(1)) < slices;) {
      local_report_ = &reports[s];
      const size_t first = total * s / slices, last = total * (s + 1) / slices;
      for (size_t i = first; i < last; ++i) {
        const uint32_t line = i < indis_.size() ? indis_[i].line : fams_[i - indis_.size()].line;
        const uint32_t end = release_lines_ ? doc_.line(line).end : 0;
        if (i < indis_.size() && room_) {
          Person row;
          reading_ = &row;
          ReadIndi(&indis_[i]);
          reading_ = nullptr;
          male_[i] = row.is_male();
          PutInRoom(static_cast<uint32_t>(i), &row);
        } else if (i < indis_.size()) {
          ReadIndi(&indis_[i]);
          male_[i] = (*persons_)[i].is_male();
        } else {
          ReadFam(&fams_[i - indis_.size()]);
        }
        if (release_lines_) release_lines_(line, end);
      }
      local_report_ = nullptr;
      for (const Span& sp : {spans[s].first, spans[s].second}) {
        if (sp.any) done_reading_(sp.from, sp.to);
      }
    }
  };
  if (slices == 1) {
    work();
  } else {
    TaskGroup group;
    for (unsigned t = 0; t < hw; ++t) group.Run(work);
    group.Wait();
  }
  for (ImportReport& r : reports) {
    for (std::string& c : r.changes) rep_->changes.push_back(std::move(c));
    rep_->replaced_characters += r.replaced_characters;
    rep_->cut_texts += r.cut_texts;
    rep_->skipped += r.skipped;
    rep_->other_notes += r.other_notes;
  }
}

std::string Mapper::Cp1252ToUtf8View(const std::string& s) { return Cp1252ToUtf8(s); }

uint32_t Mapper::PersonOf(uint32_t i, std::string_view xref, const char* tag) {
  std::string_view v = doc_.line(i).value;
  if (v == "@VOID@") {
    Skip(i, xref, std::string(tag) + " @VOID@");
    return kNone;
  }
  const uint32_t k = IsPointer(v) ? IndiOf(v) : kNone;
  if (k == kNone) {
    ++R().other_notes;
    Note(i, xref, std::string(tag) + " " + std::string(v) + " is no person of the file; skipped");
  }
  return k;
}

void Mapper::ReadEvent(uint32_t i, std::string_view xref, const std::string& path, DateText* date,
                       std::string* place) {
  bool have_date = false;
  for (uint32_t c = i + 1; c < doc_.line(i).end; c = doc_.line(c).end) {
    const GedcomLine& l = doc_.line(c);
    if (l.tag == "DATE" && !have_date) {
      have_date = true;
      uint32_t ph = doc_.Child(c, "PHRASE");
      *date = ReadGedcomDate(doc_.Text(c), ph ? doc_.Text(ph) : std::string());
      SkipOthers(c, xref, path + ".DATE", {"PHRASE"});
    } else if (l.tag == "PLAC" && place->empty()) {
      *place = doc_.Text(c);
      SkipOthers(c, xref, path + ".PLAC", {});
    } else if (l.tag != "CONT" && l.tag != "CONC") {
      Skip(c, xref, path + "." + std::string(l.tag));
    }
  }
  if (!doc_.line(i).value.empty() && doc_.line(i).value != "Y")
    Skip(i, xref, path + " text \"" + std::string(doc_.line(i).value.substr(0, 60)) + "\"");
}

void Mapper::ReadCensus(uint32_t i, Indi* in) {
  CensusReturn c;
  std::string date, place, day;
  DateText read;
  std::vector<std::string> lines;
  bool have_lines = false, have_day = false, have_date = false, phrase_only = false;
  for (uint32_t k = i + 1; k < doc_.line(i).end; k = doc_.line(k).end) {
    const GedcomLine& l = doc_.line(k);
    if (l.tag == "DATE" && !have_date) {
      have_date = true;
      uint32_t ph = doc_.Child(k, "PHRASE");
      const std::string payload = doc_.Text(k), phrase = ph ? doc_.Text(ph) : std::string();
      read = ReadGedcomDate(payload, phrase);
      date = read.text;
      SkipOthers(k, in->xref, "CENS.DATE", {"PHRASE"});
      const std::string p = TrimBoth(payload);
      phrase_only =
          (p.size() >= 2 && p.front() == '(' && p.back() == ')') || (p.empty() && !TrimBoth(phrase).empty());
    } else if (l.tag == "PLAC" && place.empty()) {
      place = doc_.Text(k);
      SkipOthers(k, in->xref, "CENS.PLAC", {});
    } else if (l.tag == "_CENSDAY") {
      day = doc_.Text(k);
      have_day = true;
      SkipOthers(k, in->xref, "CENS._CENSDAY", {});
    } else if ((l.tag == "NOTE" || l.tag == "SNOTE") && !have_lines) {
      have_lines = true;
      SkipOthers(k, in->xref, "CENS." + std::string(l.tag), {});
      std::string t = NoteText(k, in->xref);
      size_t s = 0;
      while (true) {
        size_t e = t.find('\n', s);
        lines.push_back(t.substr(s, e == std::string::npos ? std::string::npos : e - s));
        if (e == std::string::npos) break;
        s = e + 1;
      }
    } else if (l.tag != "CONT" && l.tag != "CONC") {
      Skip(k, in->xref, "CENS." + std::string(l.tag));
    }
  }
  // The year is the date's last word; what stands before it is the day of the census unless _CENSDAY
  // gives it.
  // A date with a phrase ("1851 (Spring)"): the year and day are the date's, and the phrase is the day
  // where the date has none and it fits. Wrenlow writes a date as a phrase alone only for a year that is
  // no year, whose day (if any) is in _CENSDAY: such a date is the year, whole.
  std::string d = TrimBoth(read.date.empty() ? date : read.date), year = d, before;
  const bool whole_year = have_day || (from_wrenlow_ && phrase_only);
  if (size_t sp = d.find_last_of(' '); sp != std::string::npos && !whole_year) {
    year = d.substr(sp + 1);
    before = TrimBoth(d.substr(0, sp));
  }
  if (!read.date.empty() && !have_day) {
    if (before.empty() && read.phrase.size() <= static_cast<size_t>(width::kCDate)) {
      before = read.phrase;
    } else {
      ++R().cut_texts;
      Note(i, in->xref,
           "CENS.DATE: \"" + date + "\" stored as the date " + read.date + " (the phrase \"" + read.phrase +
               "\" has no room in C_DATE)");
    }
  }
  if (day.empty()) day = before;
  c.c_year = Take(year, width::kCYear, i, in->xref, "C_YEAR");
  c.c_date = Take(day, width::kCDate, i, in->xref, "C_DATE");
  c.county = Take(place, width::kCounty, i, in->xref, "COUNTY");
  // Lines after the fourteenth are kept, joined to it, only when they fit; else cut.
  while (lines.size() > 14 && lines.back().empty()) lines.pop_back();
  if (lines.size() > 14) {
    ++R().cut_texts;
    Note(i, in->xref, "CENS.NOTE: " + std::to_string(lines.size()) + " lines, the first 14 kept");
    lines.resize(14);
  }
  for (size_t k = 0; k < lines.size(); ++k) {
    static const char* const kInfo[14] = {"INFO1", "INFO2", "INFO3",  "INFO4",  "INFO5",  "INFO6",  "INFO7",
                                          "INFO8", "INFO9", "INFO10", "INFO11", "INFO12", "INFO13", "INFO14"};
    c.info[k] = Take(TrimBoth(lines[k]), width::kInfo, i, in->xref, kInfo[k]);
  }
  in->Extra().census.push_back(PackCensus(c));
}

// NAME: the given name, surname and suffix of the value ("given /surname/ suffix"), or of its GIVN, SURN
// and NSFX lines; NPFX is the title, SPFX goes before the surname its SURN line gives.
void Mapper::ReadName(uint32_t c, Indi* in) {
  const GedcomLine& l = doc_.line(c);
  std::string_view x = in->xref;
  const std::string value = doc_.Text(c);
  std::string given, surname, suffix;
  size_t a = value.find('/');
  if (a == std::string::npos) {
    given = value;
  } else {
    given = value.substr(0, a);
    size_t b = value.find('/', a + 1);
    surname = value.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    if (b != std::string::npos) suffix = value.substr(b + 1);
  }
  std::string npfx, spfx;
  bool have_nsfx = false;
  for (uint32_t k = c + 1; k < l.end; k = doc_.line(k).end) {
    const std::string_view t = doc_.line(k).tag;
    if (t == "GIVN")
      given = doc_.Text(k);
    else if (t == "SURN")
      surname = doc_.Text(k);
    else if (t == "NPFX")
      npfx = doc_.Text(k);
    else if (t == "NSFX")
      suffix = doc_.Text(k), have_nsfx = true;
    else if (t == "SPFX")
      spfx = doc_.Text(k);
    else if (t != "CONT" && t != "CONC")
      Skip(k, x, "NAME." + std::string(t));
    if (t == "GIVN" || t == "SURN" || t == "NPFX" || t == "NSFX" || t == "SPFX")
      SkipOthers(k, x, "NAME." + std::string(t), {});
  }
  (void)have_nsfx;
  if (!spfx.empty() && doc_.Child(c, "SURN") != 0) surname = spfx + " " + surname;
  Row(in).title = Take(TrimBoth(npfx), width::kTitle, c, x, "TITLE");
  Row(in).f_name = Take(TrimBoth(given), width::kFName, c, x, "F_NAME");
  Row(in).l_name = Take(TrimBoth(surname), width::kLName, c, x, "L_NAME");
  Row(in).sjn = Take(TrimBoth(suffix), width::kSjn, c, x, "SJN");
}

// A NOTE or SNOTE of a person: a pointer to a group's shared history or miscellany (in a file Wrenlow
// wrote) goes to those; any other text to the person's notes, one text a line.
void Mapper::ReadIndiNote(uint32_t c, Indi* in, std::string* notes) {
  const GedcomLine& l = doc_.line(c);
  const std::string_view tag = l.tag;
  std::string_view x = in->xref;
  const int kind = GroupNoteKind(l.value);
  std::string text = NoteText(c, x);
  SkipOthers(c, x, std::string(tag), {});
  if (kind == 'H') {
    std::string& history = in->Extra().history;
    if (history.empty())
      history = text;
    else
      history += "\n" + text;
  } else if (kind == 'M') {
    std::string& miscellany = in->Extra().miscellany;
    if (miscellany.empty())
      miscellany = text;
    else
      miscellany += "\n" + text;
  } else if (!text.empty()) {
    if (!notes->empty()) *notes += "\n";
    *notes += text;
  }
}

// REFN with TYPE Ahnentafel: a number the file gives the person (checked against the links later); any
// other REFN is skipped.
void Mapper::ReadRefn(uint32_t c, Indi* in) {
  const GedcomLine& l = doc_.line(c);
  uint32_t type = doc_.Child(c, "TYPE");
  if (type && doc_.line(type).value == "Ahnentafel") {
    SkipOthers(c, in->xref, "REFN", {"TYPE"});
    uint64_t n = 0;
    bool ok = !l.value.empty();
    for (char ch : l.value) {
      if (ch < '0' || ch > '9' || n > (UINT64_MAX - 9) / 10)
        ok = false;
      else
        n = n * 10 + static_cast<uint64_t>(ch - '0');
    }
    if (ok) in->Extra().file_numbers.push_back(n);
  } else {
    Skip(c, in->xref, "REFN " + std::string(l.value));
  }
}

// Lines under a CONT or CONC of the record, which holds none: a CONT or CONC there is read as the
// continuation of the text (GedcomDocument::Text) and counted; anything else is reported as skipped.
void Mapper::CheckContinuations(uint32_t rec, std::string_view xref) {
  const uint32_t end = doc_.line(rec).end;
  for (uint32_t c = rec + 1; c < end; ++c) {
    const GedcomLine& l = doc_.line(c);
    if (l.end == c + 1 || (l.tag != "CONT" && l.tag != "CONC")) continue;
    for (uint32_t k = c + 1; k < l.end;) {
      const GedcomLine& d = doc_.line(k);
      if (d.tag == "CONT" || d.tag == "CONC") {
        ++deep_continuations_;
        ++k;
      } else {
        Skip(k, xref, std::string(d.tag) + " under " + std::string(l.tag) + " (which holds no lines)");
        k = d.end;
      }
    }
    c = l.end - 1;
  }
}

// Wrenlow's extension tags of a person (GEDCOM.md): a flag, a text or a number each. A number that is
// none is reported; so is anything under them.
void Mapper::ReadExtension(uint32_t c, Indi* in) {
  const GedcomLine& l = doc_.line(c);
  const std::string_view tag = l.tag, x = in->xref;
  SkipOthers(c, x, std::string(tag), {});
  auto number = [&](const char* field) {
    const int64_t n = SmallNumber(l.value);
    if (n < 0) {
      ++R().other_notes;
      Note(c, x,
           std::string(tag) + " \"" + std::string(l.value.substr(0, 40)) + "\" is no number; " + field +
               " not taken from it");
    }
    return n;
  };
  if (tag == "_DIRECT") {
    in->has_direct_line = true;
    in->flagged_direct = l.value == "Y";
  } else if (tag == "_DNA") {
    Row(in).dnamatch = l.value == "Y";
  } else if (tag == "_NOTABLE") {
    Row(in).notable = l.value == "Y";
  } else if (tag == "_VETERAN") {
    Row(in).veteran = l.value == "Y";
  } else if (tag == "_VERIFIED") {
    Row(in).verifstat = Take(TrimBoth(doc_.Text(c)), width::kVerifStat, c, x, "VERIFSTAT");
  } else if (tag == "_PRIVACY") {
    Row(in).priv_lvl = std::max<int64_t>(0, number("PRIV_LVL"));
  } else if (tag == "_ORD") {
    in->ord_kept = static_cast<int32_t>(number("ORD"));
  } else if (tag == "_GROUP") {
    in->Extra().group_key = TrimBoth(l.value);
  }
}

void Mapper::ReadIndi(Indi* in) {
  const uint32_t rec = in->line;
  std::string_view x = in->xref;
  CheckContinuations(rec, x);
  bool have_name = false, have_sex = false, have_titl = false, have_birt = false, have_deat = false,
       have_buri = false;
  std::string notes;
  for (uint32_t c = rec + 1; c < doc_.line(rec).end; c = doc_.line(c).end) {
    const GedcomLine& l = doc_.line(c);
    const std::string_view tag = l.tag;
    if (tag == "NAME") {
      if (have_name) {
        Skip(c, x, "extra NAME \"" + doc_.Text(c) + "\"");
        continue;
      }
      have_name = true;
      ReadName(c, in);
    } else if (tag == "SEX" && !have_sex) {
      have_sex = true;
      SkipOthers(c, x, "SEX", {});
      const std::string v = TrimBoth(l.value);
      if (v == "M" || v == "F") {
        Row(in).sex = v;
      } else if (!v.empty() && v != "U") {
        ++R().other_notes;
        Note(c, x, "SEX " + v + " stored as blank (the tables hold M, F or blank)");
      }
    } else if (tag == "TITL" && !have_titl) {
      have_titl = true;
      Row(in).fulltitle = Take(TrimBoth(doc_.Text(c)), width::kFullTitle, c, x, "FULLTITLE");
      SkipOthers(c, x, "TITL", {});
    } else if (tag == "BIRT" && !have_birt) {
      have_birt = true;
      DateText date;
      std::string place;
      ReadEvent(c, x, "BIRT", &date, &place);
      Row(in).dob = TakeDate(date, width::kDob, c, x, "DOB");
      Row(in).b_where = Take(TrimBoth(place), width::kBWhere, c, x, "B_WHERE");
    } else if (tag == "DEAT" && !have_deat) {
      have_deat = true;
      DateText date;
      std::string place;
      ReadEvent(c, x, "DEAT", &date, &place);
      Row(in).dod = TakeDate(date, width::kDod, c, x, "DOD");
      Row(in).d_where = Take(TrimBoth(place), width::kDWhere, c, x, "D_WHERE");
    } else if (tag == "BURI" && !have_buri) {
      have_buri = true;
      DateText read;
      std::string place;
      ReadEvent(c, x, "BURI", &read, &place);
      // The burial is one free text: the place, after the date when the file gives one.
      const std::string date = TrimBoth(read.text);
      std::string text = TrimBoth(place);
      if (!date.empty()) text = text.empty() ? date : date + ", " + text;
      Row(in).buried = Take(text, width::kBuried, c, x, "BURIED");
    } else if (tag == "NOTE" || tag == "SNOTE") {
      ReadIndiNote(c, in, &notes);
    } else if (tag == "REFN") {
      ReadRefn(c, in);
    } else if (tag == "_DIRECT" || tag == "_DNA" || tag == "_NOTABLE" || tag == "_VETERAN" ||
               tag == "_VERIFIED" || tag == "_PRIVACY" || tag == "_ORD" || tag == "_GROUP") {
      ReadExtension(c, in);
    } else if (tag == "CENS") {
      ReadCensus(c, in);
    } else if (tag == "FAMS") {
      if (const uint32_t f = IsPointer(l.value) ? FamOf(l.value) : kNone; f != kNone) {
        in->fams.push_back(f);
      } else if (l.value != "@VOID@") {
        ++R().other_notes;
        Note(c, x, "FAMS " + std::string(l.value) + " is no family of the file; skipped");
      }
      SkipOthers(c, x, "FAMS", {});
    } else if (tag == "FAMC") {
      // The families' CHIL lines make the links; FAMC only names them again.
      SkipOthers(c, x, "FAMC", {});
    } else {
      Skip(c, x, tag);
    }
  }
  Row(in).ind_notes = Take(MemoBreaks(notes), 0, rec, x, "IND_NOTES");
}

void Mapper::ReadFam(Fam* f) {
  const uint32_t rec = f->line;
  std::string_view x = f->xref;
  CheckContinuations(rec, x);
  bool have_marr = false;
  for (uint32_t c = rec + 1; c < doc_.line(rec).end; c = doc_.line(c).end) {
    const GedcomLine& l = doc_.line(c);
    const std::string_view tag = l.tag;
    if (tag == "HUSB" || tag == "WIFE") {
      uint32_t& slot = tag == "HUSB" ? f->husb : f->wife;
      uint32_t k = PersonOf(c, x, tag == "HUSB" ? "HUSB" : "WIFE");
      if (k == kNone) continue;
      if (slot != kNone) {
        Skip(c, x, "second " + std::string(tag));
        continue;
      }
      slot = k;
      SkipOthers(c, x, std::string(tag), {});
    } else if (tag == "CHIL") {
      uint32_t k = PersonOf(c, x, "CHIL");
      if (k == kNone) continue;
      if (std::find(f->children.begin(), f->children.end(), k) != f->children.end()) continue;
      f->children.push_back(k);
      SkipOthers(c, x, "CHIL", {});
    } else if (tag == "MARR" && !have_marr) {
      have_marr = true;
      f->marr = true;
      DateText date;
      std::string place;
      ReadEvent(c, x, "MARR", &date, &place);
      f->dom = TakeDate(date, width::kDom, c, x, "DOM");
      f->m_where = Take(TrimBoth(place), width::kMWhere, c, x, "M_WHERE");
    } else if (tag == "_MORDER") {
      f->m_order_kept = SmallNumber(l.value);
      SkipOthers(c, x, "_MORDER", {});
      if (f->m_order_kept < 0) {
        ++R().other_notes;
        Note(
            c, x,
            "_MORDER \"" + std::string(l.value.substr(0, 40)) + "\" is no number; M_ORDER not taken from it");
      }
    } else if (tag == "NOTE" || tag == "SNOTE") {
      std::string text = NoteText(c, x);
      SkipOthers(c, x, std::string(tag), {});
      if (!text.empty()) {
        if (!f->notes) f->notes = std::make_unique<std::string>();
        *f->notes += (f->notes->empty() ? "" : "\n") + text;
      }
    } else {
      Skip(c, x, tag);
    }
  }
}

// True when every person's identifier is "@I<n>@" with distinct n and the root's is 1: the file keeps
// The n of an identifier "@In@" (n of at most 17 digits, no leading zero); -1 for any other identifier.
int64_t WrenlowIdentifierNumber(std::string_view x) {
  if (x.size() < 4 || x[1] != 'I' || x[2] == '0' || x.size() > 20) return -1;
  int64_t n = 0;
  for (size_t i = 2; i + 1 < x.size(); ++i) {
    if (x[i] < '0' || x[i] > '9') return -1;
    n = n * 10 + (x[i] - '0');
  }
  return n;
}

// Wrenlow's identifiers, which the new tree then keeps too.
bool KeepsIdentifiers(const std::vector<Indi>& indis, uint32_t root, std::vector<int64_t>* ids) {
  ids->assign(indis.size(), 0);
  for (size_t k = 0; k < indis.size(); ++k) {
    if (indis[k].xref_number < 0) return false;
    (*ids)[k] = indis[k].xref_number;
  }
  std::vector<int64_t> sorted(*ids);
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;  // not distinct
  return (*ids)[root] == 1;
}

// Run's steps, in the order Run takes them. Each step reads what the steps before it left in the Mapper
// and adds its own; the notes of the report come in the same order as the steps.
Status Mapper::Run(const ImportOptions& opt, ImportedTree* tree) {
  if (!doc_.Records().empty() && doc_.line(doc_.Records()[0]).tag == "HEAD") {
    uint32_t sour = doc_.Child(doc_.Records()[0], "SOUR");
    from_wrenlow_ = sour != 0 && doc_.line(sour).value == "WRENLOW";
  }
  ClassifyRecords();
  // The records' text is read again, one part after another, by ReadRecords, which lets each part go when
  // it is done: what the reading and classifying left in memory goes first.
  if (done_reading_) done_reading_(nullptr, nullptr);
  R().persons = static_cast<int64_t>(indis_.size());
  R().families = static_cast<int64_t>(fams_.size());
  if (indis_.empty()) {
    MakeRootOnlyTree(tree);
    return Status::OK();
  }
  // The root is picked before the records are read, so that each person's record can be made in its
  // stored place; a root that is no person fails the mapping where it did before, after the reading.
  const Status root_picked = PickRoot(opt);
  if (!root_picked.ok()) root_ = 0;
  persons_ = &tree->persons;
  persons_->clear();
  room_ = open_room_ ? open_room_(indis_.size()) : nullptr;
  if (!room_) persons_->resize(indis_.size());
  male_.assign(indis_.size(), 0);
  ReadRecords();
  if (room_) room_->SortNotes();
  if (done_reading_) done_reading_(nullptr, nullptr);
  // The later steps read only the lines' numbers (for the report) and look no identifier up.
  if (lines_read_) lines_read_();
  if (const int64_t n = deep_continuations_.load(); n > 0) {
    ++R().other_notes;
    R().changes.push_back(std::to_string(n) +
                          " CONT or CONC lines stood one level too deep, under another CONT or CONC (a "
                          "writer's error); each was read as the continuation of that text");
  }
  WRENLOW_RETURN_IF_ERROR(root_picked);
  LinkPartners();
  LinkParents();
  ListFamiliesOfPartners();
  PickMarriageRows();
  CountStoredFamilies();
  AssignIdentifiers();
  OrderMarriages();
  OrderChildren();
  NumberDirectLine();
  CheckDirectFlags();
  CheckFileNumbers();
  BuildFamilyGroups();
  NumberFamilyGroups();
  MakeRows(tree);
  return Status::OK();
}

// Records. Their lines lie far apart in the document; each is read once, on several threads for a large
// file, into a small list of what kind of record it is. Then indis_ and fams_ get one entry per person and
// family, and the records of other kinds are reported as skipped.
void Mapper::ClassifyRecords() {
  enum Kind : uint8_t { kOther, kIndiRecord, kFamRecord, kIgnored };
  const std::vector<uint32_t>& records = doc_.Records();
  std::vector<Kind> kinds(records.size());
  std::vector<std::string_view> xrefs(records.size());
  std::vector<int64_t> xref_numbers(records.size(),
                                    -1);  // read with the record's line (its text then let go of)
  // With release_lines_, the texts of person and family records that have one (rare: a record's own value
  // or CONT/CONC lines), kept for the NOTEs that may point to them.
  // Parts of the records, classified on several threads, each part's text let go of when it is done.
  const size_t parts = records.size() < 20000 ? 1 : 64;
  std::vector<std::vector<std::pair<uint32_t, std::string>>> texts(parts);
  auto classify = [&](size_t from, size_t to, size_t part) {
    for (size_t j = from; j < to; ++j) {
      const GedcomLine& l = doc_.line(records[j]);
      xrefs[j] = l.xref;
      const std::string_view tag = l.tag;
      kinds[j] = tag == "INDI"  ? kIndiRecord
                 : tag == "FAM" ? kFamRecord
                 : tag == "HEAD" || tag == "TRLR" || tag == "SUBM" || tag == "NOTE" || tag == "SNOTE"
                     ? kIgnored
                     : kOther;
      if (kinds[j] == kIndiRecord) xref_numbers[j] = WrenlowIdentifierNumber(l.xref);
      if (!release_lines_ || tag == "NOTE" || tag == "SNOTE") continue;
      bool text = !l.value.empty();
      for (uint32_t c = records[j] + 1; !text && c < l.end; c = doc_.line(c).end) {
        const std::string_view t = doc_.line(c).tag;
        text = t == "CONT" || t == "CONC";
      }
      if (text) texts[part].emplace_back(records[j], doc_.Text(records[j]));
    }
  };
  if (parts == 1) {
    classify(0, records.size(), 0);
  } else {
    // Where each part's text begins: read before any part is let go of.
    std::vector<const char*> starts(parts + 1, nullptr);
    // (The first part's from the text's start, the last one's to its end.)
    for (size_t t = 1; t < parts; ++t) starts[t] = doc_.line(records[records.size() * t / parts]).tag.data();
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t t; (t = next.fetch_add(1)) < parts;) {
        classify(records.size() * t / parts, records.size() * (t + 1) / parts, t);
        if (done_reading_) done_reading_(starts[t], starts[t + 1]);
      }
    };
    const unsigned hw = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    TaskGroup group;
    for (unsigned w = 0; w < hw; ++w) group.Run(work);
    group.Wait();
  }
  for (auto& part : texts) {
    for (auto& [line, text] : part) record_texts_.emplace(line, std::move(text));
  }
  record_index_.assign(records.size(), kNone);
  indis_.reserve(std::count(kinds.begin(), kinds.end(), kIndiRecord));
  fams_.reserve(std::count(kinds.begin(), kinds.end(), kFamRecord));
  for (size_t j = 0; j < records.size(); ++j) {
    const uint32_t r = records[j];
    if (kinds[j] == kIndiRecord) {
      record_index_[j] = static_cast<uint32_t>(indis_.size());
      Indi& in = indis_.emplace_back();
      in.line = r;
      in.xref = xrefs[j];
      // Read here, with the record's line, so that numbering the persons does not read the file again.
      in.xref_number = xref_numbers[j];
    } else if (kinds[j] == kFamRecord) {
      record_index_[j] = static_cast<uint32_t>(fams_.size()) | kFamRecordBit;
      Fam& f = fams_.emplace_back();
      f.line = r;
      f.xref = xrefs[j];
    } else if (kinds[j] == kOther) {
      Skip(r, xrefs[j], std::string(doc_.line(r).tag) + " record");
    }
    if (release_lines_ && (kinds[j] == kOther || (kinds[j] == kIgnored && doc_.line(r).tag != "NOTE" &&
                                                  doc_.line(r).tag != "SNOTE")))
      set_aside_.push_back(static_cast<uint32_t>(j));
    // kIgnored: the header and trailer carry nothing to store; shared notes are read where they are used.
  }
}

// A file without persons: nothing to number, so the new tree holds the blank root person the store makes
// for every new tree.
void Mapper::MakeRootOnlyTree(ImportedTree* tree) {
  ++R().other_notes;
  R().changes.push_back("the file holds no person (no INDI record); the tree has the blank root person only");
  *tree = ImportedTree();
  tree->persons.push_back(Person::Blank());
  tree->persons[0].id_num = 1;
  tree->persons[0].a_flag = true;
  AhnenRow one;
  one.id_num = 1;
  one.ahnen = 1;
  tree->numbers.push_back(one);
}

// The root person: the one the options name, else the file's first.
Status Mapper::PickRoot(const ImportOptions& opt) {
  root_ = 0;
  if (!opt.root_xref.empty()) {
    std::string want = opt.root_xref;
    if (want.front() != '@') want = "@" + want + "@";
    root_ = IndiOf(want);
    if (root_ == kNone) return Status::InvalidArgument("the root " + want + " is no person of the file");
  }
  return Status::OK();
}

// Partners by the sex rule: the man is the groom and the father.
void Mapper::LinkPartners() {
  auto male = [&](uint32_t k) { return k != kNone && male_[k] != 0; };
  for (Fam& f : fams_) {
    if (!male(f.husb) && male(f.wife)) std::swap(f.husb, f.wife);
    if (f.husb != kNone && f.wife != kNone && !male(f.husb)) {
      ++R().other_notes;
      Note(f.line, f.xref, "neither partner is a man; HUSB stored as groom and father");
    }
    if (male(f.husb) && male(f.wife)) {
      ++R().other_notes;
      Note(f.line, f.xref, "both partners are men; WIFE stored as bride (the tables join a man as groom)");
    }
    if (f.husb == kNone && male(f.wife)) std::swap(f.husb, f.wife);
  }
}

// Parent links: a child's first family wins.
void Mapper::LinkParents() {
  for (uint32_t fi = 0; fi < fams_.size(); ++fi) {
    Fam& f = fams_[fi];
    for (uint32_t c : f.children) {
      Indi& ch = indis_[c];
      if (ch.famc != kNone) {
        ++R().other_notes;
        Note(f.line, f.xref,
             "CHIL " + std::string(ch.xref) + " is already the child of " + std::string(fams_[ch.famc].xref) +
                 "; this family skipped for it");
        continue;
      }
      if (c == f.husb || c == f.wife) {
        ++R().other_notes;
        Note(f.line, f.xref, "CHIL " + std::string(ch.xref) + " is a partner of the family; skipped");
        continue;
      }
      ch.famc = fi;
      ch.father = f.husb;
      ch.mother = f.wife;
    }
  }
}

// A person's families: FAMS order first, then the families naming the person that FAMS left out. Only
// families that name the person as a partner count.
void Mapper::ListFamiliesOfPartners() {
  for (uint32_t fi = 0; fi < fams_.size(); ++fi) {
    for (uint32_t k : {fams_[fi].husb, fams_[fi].wife}) {
      if (k == kNone) continue;
      IndexList& list = indis_[k].fams;
      if (std::find(list.begin(), list.end(), fi) == list.end()) list.push_back(fi);
    }
  }
  for (Indi& in : indis_) {
    uint32_t self = static_cast<uint32_t>(&in - indis_.data());
    IndexList kept;
    for (uint32_t fi : in.fams) {
      if ((fams_[fi].husb == self || fams_[fi].wife == self) &&
          std::find(kept.begin(), kept.end(), fi) == kept.end())
        kept.push_back(fi);
    }
    in.fams.swap(kept);
  }
}

// Which families are MARRIAGES rows: those with a marriage event, and couples with neither children of
// their own nor an event (the partnership would otherwise be lost; children the family lists that are
// another family's link nothing to it).
void Mapper::PickMarriageRows() {
  marriage_rows_.clear();
  for (uint32_t fi = 0; fi < fams_.size(); ++fi) {
    Fam& f = fams_[fi];
    const bool couple = f.husb != kNone && f.wife != kNone;
    const bool own_children =
        std::any_of(f.children.begin(), f.children.end(), [&](uint32_t c) { return indis_[c].famc == fi; });
    if (f.marr || (couple && !own_children)) {
      if (f.husb == kNone && f.wife == kNone) {
        ++R().other_notes;
        Note(f.line, f.xref, "a marriage without partners; skipped");
        continue;
      }
      f.marriage = static_cast<int64_t>(marriage_rows_.size());
      marriage_rows_.push_back(fi);
    } else if (f.children.empty()) {
      ++R().other_notes;
      Note(f.line, f.xref, "a family of one partner without children or marriage; skipped");
    } else if (!own_children && (f.husb != kNone || f.wife != kNone)) {
      ++R().other_notes;
      Note(f.line, f.xref,
           "a family of one partner without marriage whose children are all another family's; skipped");
    }
    // Children without partners in the family: the tables join siblings only through their parents. (In
    // Wrenlow's own files such a family stands for exactly that: children without parents, with an ORD.)
    if (f.husb == kNone && f.wife == kNone && !from_wrenlow_) {
      std::string kids;
      for (uint32_t c : f.children) {
        if (indis_[c].famc == fi) kids += (kids.empty() ? "" : ", ") + std::string(indis_[c].xref);
      }
      if (!kids.empty()) {
        ++R().other_notes;
        Note(f.line, f.xref,
             "a family without partners: its children " + kids +
                 " are stored without parents (the tables join siblings only through their parents); "
                 "their order is kept in ORD, and an export writes all children without parents as one "
                 "family");
      }
    }
  }
}

// The families that leave something in the tables: a MARRIAGES row, or a partner who is the parent of a
// child linked to the family.
void Mapper::CountStoredFamilies() {
  int64_t stored = 0;
  for (uint32_t fi = 0; fi < fams_.size(); ++fi) {
    const Fam& f = fams_[fi];
    stored += f.marriage >= 0 || ((f.husb != kNone || f.wife != kNone) &&
                                  std::any_of(f.children.begin(), f.children.end(),
                                              [&](uint32_t c) { return indis_[c].famc == fi; }));
  }
  R().families_stored = stored;
}

// Identifiers: the file's own when it keeps Wrenlow's, else 1 for the root and 2, 3, ... in file order.
// Stored order: the root first, then the file's order.
void Mapper::AssignIdentifiers() {
  const size_t n = indis_.size();
  if (!KeepsIdentifiers(indis_, root_, &ids_)) {
    int64_t next = 2;
    for (size_t k = 0; k < n; ++k) ids_[k] = k == root_ ? 1 : next++;
  }
  order_.clear();
  order_.reserve(n);
  order_.push_back(root_);
  for (uint32_t k = 0; k < n; ++k) {
    if (k != root_) order_.push_back(k);
  }
}

// The families of person k that are MARRIAGES rows, in the person's order of families.
std::vector<uint32_t> Mapper::MarriagesOf(uint32_t k) const {
  std::vector<uint32_t> m;
  for (uint32_t fi : indis_[k].fams) {
    if (fams_[fi].marriage >= 0) m.push_back(fi);
  }
  return m;
}

// M_ORDER: the position of the marriage among the marriages of the partner with more of them (the groom
// on a tie), in that partner's FAMS order; _MORDER where the file gives it.
void Mapper::OrderMarriages() {
  m_order_.assign(marriage_rows_.size(), 1);
  for (size_t ri = 0; ri < marriage_rows_.size(); ++ri) {
    const Fam& f = fams_[marriage_rows_[ri]];
    uint32_t who = f.husb;
    if (who == kNone || (f.wife != kNone && MarriagesOf(f.wife).size() > MarriagesOf(who).size()))
      who = f.wife;
    std::vector<uint32_t> m = MarriagesOf(who);
    auto it = std::find(m.begin(), m.end(), marriage_rows_[ri]);
    m_order_[ri] = f.m_order_kept >= 0 ? f.m_order_kept : it == m.end() ? 1 : (it - m.begin()) + 1;
  }
}

// ORD: the position of the child among all the children of the parent with more families (the father on
// a tie), family by family in FAMS order.
void Mapper::OrderChildren() {
  const size_t n = indis_.size();
  ord_.assign(n, 0);
  for (uint32_t k = 0; k < n; ++k) {
    const Indi& ch = indis_[k];
    if (ch.famc == kNone) continue;
    uint32_t parent = ch.father;
    if (parent == kNone || (ch.mother != kNone && indis_[ch.mother].fams.size() > indis_[parent].fams.size()))
      parent = ch.mother;
    int64_t pos = 0;
    if (parent == kNone) {  // a family without partners: the place in its own list
      for (uint32_t c : fams_[ch.famc].children) {
        if (indis_[c].famc != ch.famc) continue;
        ++pos;
        if (c == k) ord_[k] = pos;
      }
      continue;
    }
    for (uint32_t fi : indis_[parent].fams) {
      for (uint32_t c : fams_[fi].children) {
        if (indis_[c].famc != fi) continue;  // a child linked to another family
        ++pos;
        if (c == k) ord_[k] = pos;
      }
      if (ord_[k] != 0) break;
    }
  }
}

// Ahnentafel numbers from the root up the parent links, depth first; a person met again on its own line
// of descent closes a loop, which is cut there. The numbers end sorted, and direct_ marks who has one.
void Mapper::NumberDirectLine() {
  const size_t n = indis_.size();
  numbers_.clear();
  std::vector<int> on_line(n, 0);
  struct Frame {
    uint32_t person;
    uint64_t number;
    int step;
  };
  std::vector<Frame> stack;
  const size_t cap = 8 * n + 1024;
  bool capped = false, overflow = false;
  std::set<std::pair<uint32_t, uint32_t>> loops;
  auto visit = [&](uint32_t k, uint64_t a) {
    numbers_.emplace_back(a, k);
    ++on_line[k];
    stack.push_back({k, a, 0});
  };
  visit(root_, 1);
  while (!stack.empty()) {
    Frame& fr = stack.back();
    if (fr.step == 2) {
      --on_line[fr.person];
      stack.pop_back();
      continue;
    }
    const int step = fr.step++;
    const uint32_t parent = step == 0 ? indis_[fr.person].father : indis_[fr.person].mother;
    if (parent == kNone) continue;
    if (on_line[parent] > 0) {
      if (loops.emplace(fr.person, parent).second) {
        ++R().other_notes;
        Note(indis_[fr.person].line, indis_[fr.person].xref,
             "the parent links make a loop (" + std::string(indis_[parent].xref) +
                 " is its own ancestor); no number was given past it");
      }
      continue;
    }
    if (fr.number > (UINT64_MAX >> 2)) {
      if (!overflow) {
        overflow = true;
        ++R().other_notes;
        Note(indis_[fr.person].line, indis_[fr.person].xref,
             "the direct line is too long for Ahnentafel numbers; its ancestors beyond here got none");
      }
      continue;
    }
    if (numbers_.size() >= cap) {
      if (!capped) {
        capped = true;
        ++R().other_notes;
        Note(indis_[fr.person].line, indis_[fr.person].xref,
             "too many lines of descent lead to the same ancestors; numbering stopped after " +
                 std::to_string(cap) + " numbers");
      }
      continue;
    }
    visit(parent, 2 * fr.number + (step == 0 ? 0 : 1));
  }
  std::sort(numbers_.begin(), numbers_.end());
  direct_.assign(n, false);
  for (const auto& [a, k] : numbers_) direct_[k] = true;
}

// A _DIRECT flag the parent links do not bear out: reported (the flag follows the links).
void Mapper::CheckDirectFlags() {
  for (uint32_t k = 0; k < indis_.size(); ++k) {
    if (indis_[k].flagged_direct != direct_[k] && indis_[k].has_direct_line) {
      ++R().other_notes;
      Note(indis_[k].line, indis_[k].xref,
           std::string("_DIRECT ") + (indis_[k].flagged_direct ? "Y" : "N") +
               " differs from the parent links; the flag follows the links");
    }
  }
}

// Numbers the file gives that the links do not: reported.
void Mapper::CheckFileNumbers() {
  const size_t n = indis_.size();
  std::vector<std::vector<uint64_t>> computed(n);
  for (const auto& [a, k] : numbers_) computed[k].push_back(a);
  for (uint32_t k = 0; k < n; ++k) {
    std::vector<uint64_t> file = std::as_const(indis_[k]).Extra().file_numbers;
    if (file.empty()) continue;
    std::sort(file.begin(), file.end());
    if (file != computed[k]) {
      ++R().other_notes;
      std::string got;
      for (uint64_t a : computed[k]) got += (got.empty() ? "" : " ") + std::to_string(a);
      Note(indis_[k].line, indis_[k].xref,
           "REFN Ahnentafel numbers differ from the parent links; stored as computed: " +
               (got.empty() ? std::string("none") : got));
    }
  }
}

// Family groups: first each direct couple (father, then mother), in the order of their numbers; then the
// persons the file puts in a group (_GROUP) or who carry census returns or group notes, one group per
// _GROUP value and one per person without one. A person is in at most one group.
void Mapper::BuildFamilyGroups() {
  std::vector<uint32_t> group_of(indis_.size(), kNone);
  groups_.clear();
  for (const auto& [a, k] : numbers_) {
    const Indi& c = indis_[k];
    if (c.father == kNone && c.mother == kNone) continue;
    if ((c.father != kNone && group_of[c.father] != kNone) ||
        (c.mother != kNone && group_of[c.mother] != kNone))
      continue;
    std::vector<uint32_t> members;
    for (uint32_t p : {c.father, c.mother}) {
      if (p != kNone && group_of[p] == kNone) members.push_back(p);
    }
    for (uint32_t p : members) group_of[p] = static_cast<uint32_t>(groups_.size());
    groups_.push_back(members);
  }
  std::map<std::string, uint32_t> group_by_key;
  for (uint32_t k : order_) {
    const Indi& in = indis_[k];
    if (group_of[k] != kNone) continue;
    const IndiExtra& x = in.Extra();
    if (x.group_key.empty() && x.census.empty() && x.history.empty() && x.miscellany.empty()) continue;
    if (!x.group_key.empty()) {
      auto [it, made] = group_by_key.emplace(x.group_key, static_cast<uint32_t>(groups_.size()));
      if (made) groups_.emplace_back();
      group_of[k] = it->second;
      groups_[it->second].push_back(k);
    } else {
      group_of[k] = static_cast<uint32_t>(groups_.size());
      groups_.push_back({k});
    }
  }
}

// Numbering: by the smallest _GROUP value of the members (a number when it reads as one), then as made.
// So when the file gives _GROUP values the groups are numbered in the order of those values.
void Mapper::NumberFamilyGroups() {
  group_order_.resize(groups_.size());
  for (uint32_t g = 0; g < groups_.size(); ++g) group_order_[g] = g;
  auto key_of = [&](uint32_t g) {
    uint64_t best = UINT64_MAX;
    for (uint32_t k : groups_[g]) {
      const std::string& key = std::as_const(indis_[k]).Extra().group_key;
      if (key.empty() || key.size() > 18 ||
          !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      best = std::min<uint64_t>(best, std::stoull(key));
    }
    return best;
  };
  std::vector<uint64_t> keys(groups_.size());
  for (uint32_t g = 0; g < groups_.size(); ++g) keys[g] = key_of(g);
  std::stable_sort(group_order_.begin(), group_order_.end(),
                   [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  fam_num_.assign(groups_.size(), 0);
  for (size_t i = 0; i < group_order_.size(); ++i) fam_num_[group_order_[i]] = static_cast<int64_t>(i + 1);
}

// ---- the rows ----

// The persons' rows are made on a thread of their own while the other tables' rows are made here. They
// share no data: the persons' rows take only the person (p) and the links of each record, the others
// its census returns and notes. Only the others add to the report.
void Mapper::MakeRows(ImportedTree* tree) {
  TaskGroup person_rows;
  if (indis_.size() < 20000) {
    MakePersonRows(tree);
  } else {
    person_rows.Run([this, tree] { MakePersonRows(tree); });
  }
  MakeNumberRows(tree);
  MakeMarriageRows(tree);
  // The families are read no more: their 40 MB (a 1,000,000-person file's) go before the last rows are
  // made, where the mapping's memory peaks.
  std::vector<Fam>().swap(fams_);
  MakeGroupRows(tree);
  MakeCensusAndNoteRows(tree);
  person_rows.Wait();
}

void Mapper::MakePersonRows(ImportedTree* tree) {
  std::vector<Person>& rows = tree->persons;
  if (room_) {
    // The records in the room get their numbers, on several threads for many persons; the root's row is
    // the tree's only one.
    auto numbers = [&](uint32_t k) {
      const Indi& in = indis_[k];
      Database::PersonNumbers n;
      n.id_num = ids_[k];
      n.f_num = in.father == kNone ? 0 : ids_[in.father];
      n.m_num = in.mother == kNone ? 0 : ids_[in.mother];
      n.ord = in.famc != kNone && in.ord_kept >= 0 ? in.ord_kept : ord_[k];
      n.a_flag = direct_[k];
      return n;
    };
    auto put = [&](uint32_t from, uint32_t to) {
      for (uint32_t k = from; k < to; ++k) {
        if (k == root_) continue;
        const size_t slot = Slot(k);
        Database::PersonNumbers n = numbers(k);
        n.priv_lvl = room_->privacy[slot];
        const auto texts = room_->texts_refused.find(slot);
        Status st = room_->db->EncodePersonNumbers(
            n, texts == room_->texts_refused.end() ? Status::OK() : texts->second,
            room_->records + slot * room_->len);
        if (!st.ok()) {
          std::lock_guard<std::mutex> lock(room_->mu);
          room_->refused.emplace(slot, std::move(st));
        }
      }
    };
    const uint32_t n = static_cast<uint32_t>(indis_.size());
    if (n < 20000) {
      put(0, n);
    } else {
      const uint32_t parts = 8;
      TaskGroup group;
      for (uint32_t t = 0; t < parts; ++t) group.Run([&, t] { put(n * t / parts, n * (t + 1) / parts); });
      group.Wait();
    }
    const Database::PersonNumbers r = numbers(root_);
    root_row_.id_num = r.id_num;
    root_row_.f_num = r.f_num;
    root_row_.m_num = r.m_num;
    root_row_.ord = r.ord;
    root_row_.a_flag = r.a_flag;
    rows.assign(1, std::move(root_row_));
    return;
  }
  for (uint32_t k = 0; k < indis_.size(); ++k) {
    const Indi& in = indis_[k];
    Person& p = rows[k];
    p.id_num = ids_[k];
    p.f_num = in.father == kNone ? 0 : ids_[in.father];
    p.m_num = in.mother == kNone ? 0 : ids_[in.mother];
    p.ord = in.famc != kNone && in.ord_kept >= 0 ? in.ord_kept : ord_[k];
    p.a_flag = direct_[k];
  }
  // Stored order (order_): the root first, then the others in file order.
  std::rotate(rows.begin(), rows.begin() + root_, rows.begin() + root_ + 1);
}

void Mapper::MakeNumberRows(ImportedTree* tree) const {
  tree->numbers.clear();
  tree->numbers.reserve(numbers_.size());
  for (const auto& [a, k] : numbers_) {
    AhnenRow r;
    r.id_num = ids_[k];
    r.ahnen = a;
    tree->numbers.push_back(r);
  }
}

void Mapper::MakeMarriageRows(ImportedTree* tree) {
  tree->marriages.clear();
  tree->marriages.reserve(marriage_rows_.size());
  for (size_t ri = 0; ri < marriage_rows_.size(); ++ri) {
    const Fam& f = fams_[marriage_rows_[ri]];
    Marriage m;
    m.g_num = f.husb == kNone ? 0 : ids_[f.husb];
    m.b_num = f.wife == kNone ? 0 : ids_[f.wife];
    m.m_order = m_order_[ri];
    m.dom = f.dom;
    m.m_where = f.m_where;
    m.m_notes = Take(MemoBreaks(f.notes ? *f.notes : std::string_view()), 0, f.line, f.xref, "M_NOTES");
    tree->marriages.push_back(std::move(m));
  }
}

void Mapper::MakeGroupRows(ImportedTree* tree) const {
  tree->groups.clear();
  size_t members = 0;
  for (uint32_t g : group_order_) members += groups_[g].size();
  tree->groups.reserve(members);
  for (uint32_t g : group_order_) {
    for (uint32_t k : groups_[g]) {
      FamilyMember m;
      m.fam_num = fam_num_[g];
      m.id_num = ids_[k];
      tree->groups.push_back(m);
    }
  }
}

// Each group's census returns (the members' returns, each distinct one once) and its notes (the members'
// histories and miscellanies, each distinct text once).
void Mapper::MakeCensusAndNoteRows(ImportedTree* tree) {
  tree->census.clear();
  tree->notes.clear();
  // The groups' returns, packed, with their groups' FAM_NUM: taken out of the members first (the rows, a
  // few hundred bytes each, are then made in a list of the exact size instead of one grown by doubling,
  // the old and new room side by side at each step).
  std::vector<std::pair<int64_t, std::string>> returns;
  for (uint32_t g : group_order_) {
    const size_t first = returns.size();
    Notes notes;
    notes.fam_num = fam_num_[g];
    for (uint32_t k : groups_[g]) {
      Indi& in = indis_[k];
      if (in.extra) {
        for (std::string& c : in.extra->census) {
          if (std::none_of(returns.begin() + static_cast<std::ptrdiff_t>(first), returns.end(),
                           [&](const auto& r) { return r.second == c; }))
            returns.emplace_back(fam_num_[g], std::move(c));
        }
        std::vector<std::string>().swap(in.extra->census);
      }
      auto take_note = [&](const std::string& text, std::string* into, const char* field) {
        if (text.empty()) return;
        std::string t = Take(MemoBreaks(text), 0, in.line, in.xref, field);
        if (into->empty()) {
          *into = t;
        } else if (*into != t) {
          *into += "\r\n" + t;
        }
      };
      const IndiExtra& extra = std::as_const(in).Extra();  // none made for a member without one
      take_note(extra.history, &notes.histnotes, "HISTNOTES");
      take_note(extra.miscellany, &notes.miscnotes, "MISCNOTES");
    }
    if (!notes.histnotes.empty() || !notes.miscnotes.empty()) tree->notes.push_back(std::move(notes));
  }
  tree->census.reserve(returns.size());
  for (auto& [fam_num, packed] : returns) {
    CensusReturn c = UnpackCensus(packed);
    c.fam_num = fam_num;
    tree->census.push_back(std::move(c));
    std::string().swap(packed);
  }
}

}  // namespace

std::string ImportReport::Summary() const {
  const std::string fams = families_stored == families
                               ? std::to_string(families) + " families"
                               : std::to_string(families_stored) + " families stored of " +
                                     std::to_string(families) + " FAM records read";
  return std::to_string(persons) + " persons, " + fams + "; " + std::to_string(replaced_characters) +
         " texts with characters replaced, " + std::to_string(cut_texts) + " texts cut, " +
         std::to_string(skipped) + " structures skipped, " + std::to_string(other_notes) +
         " other notes (see " + kReportFileName + ")";
}

std::string ImportReport::Text() const {
  std::string t = "GEDCOM import report\n\nRead as " + encoding + ".\n" + Summary() + "\n";
  for (const std::string& n : notices) t += n + "\n";
  t += "\n";
  for (const std::string& c : changes) t += c + "\n";
  return t;
}

Status MapGedcom(const GedcomDocument& doc, const ImportOptions& opt, ImportedTree* tree,
                 ImportReport* report) {
  Mapper m(doc, report);
  return m.Run(opt, tree);
}

namespace {

// ParseAndMapGedcom, leaving the parsed file in *doc (for the caller to free when it suits it). `bytes`
// must live as long as *doc: a file in UTF-8 is read where it lies.
// `done_reading` is the Mapper's; the lines of *doc are freed but for their numbers when the Mapper is
// done with them.
// `open_room` is the Mapper's.
Status ParseAndMap(std::string_view bytes, const ImportOptions& opt, ImportedTree* tree, ImportReport* report,
                   std::unique_ptr<GedcomDocument>* doc, Mapper::DoneReading done_reading = {},
                   Mapper::OpenRoom open_room = {}) {
  std::string_view in_place;
  DecodedText d = DecodeGedcomBytesInPlace(bytes, &in_place);
  WRENLOW_RETURN_IF_ERROR(ReportProgress(opt.progress, 200));
  report->encoding = d.encoding;
  for (const std::string& note : d.notes) {
    ++report->other_notes;
    report->changes.push_back(note);
  }
  *doc = std::make_unique<GedcomDocument>();
  if (in_place.data() != nullptr) {
    // The decoding read the whole text, and the splitting reads it once more, a part on each thread: each
    // part is let go of when done with (the later steps read it again, one part after another).
    if (done_reading) done_reading(nullptr, nullptr);
    WRENLOW_RETURN_IF_ERROR(ReadGedcomView(in_place, doc->get(), [&](size_t from, size_t to) {
      if (done_reading) done_reading(in_place.data() + from, in_place.data() + to);
    }));
  } else {
    WRENLOW_RETURN_IF_ERROR(ReadGedcom(std::move(d.utf8), doc->get()));
  }
  // The parsing read the whole text; the mapping reads it again one part after another.
  if (done_reading) done_reading(nullptr, nullptr);
  WRENLOW_RETURN_IF_ERROR(ReportProgress(opt.progress, 450));
  GedcomDocument* parsed = doc->get();
  // The mapping names only records' lines once it is done with their parts.
  parsed->KeepRecordLineNumbersOnly();
  Mapper m(
      *parsed, report, std::move(done_reading),
      [parsed] {
        parsed->KeepLineNumbersOnly();
        parsed->ForgetIdentifiers();
      },
      [parsed](uint32_t from, uint32_t to) { parsed->ReleaseLines(from, to); }, std::move(open_room));
  return m.Run(opt, tree);
}

}  // namespace

Status ParseAndMapGedcom(std::string_view bytes, const ImportOptions& opt, ImportedTree* tree,
                         ImportReport* report) {
  std::unique_ptr<GedcomDocument> doc;
  return ParseAndMap(bytes, opt, tree, report, &doc);
}

namespace {

// The new tree's store, opened (made) on a thread of its own while the file is parsed.
struct NewTree {
  std::unique_ptr<BufferedFileSystem> files;
  std::unique_ptr<Database> db;
};

Status OpenNewTree(const std::filesystem::path& folder, NewTree* t) {
  // The new folder is the import's alone until it is renamed into place: its files are built in memory
  // and reach the disk, all synced side by side, in the Flush at the end (before the rename). A file past
  // 1 MB is written through instead: the store holds its bytes already.
  t->files = std::make_unique<BufferedFileSystem>(FileSystem::Default(), /*defer_syncs=*/true,
                                                  /*write_through=*/size_t{1} << 20);
  return Database::Open(folder, Database::Mode::kReadWrite, &t->db, nullptr, t->files.get());
}

// Writes the tree into the new store and puts its files on disk; `after_appends` is called once every row
// is in the tables (the rows are not read after it), `before_flush` before the
// final flush and sync.
// `room`, when set, holds the records of all persons but the root (tree.persons holds the root alone).
Status WriteTree(NewTree* t, const ImportedTree& tree, PersonRoom* room,
                 const std::function<void()>& after_appends, const std::function<void()>& before_flush,
                 const Progress& progress) {
  BufferedFileSystem& files = *t->files;
  std::unique_ptr<Database>& db = t->db;
  // The store made the root person (record 1) with number 1. The rest is only appended, so the store
  // makes its orders once at the end rather than for every record.
  Person root = tree.persons[0];
  root.recno = db->PersonById(1).recno;
  WRENLOW_RETURN_IF_ERROR(db->BeginBulk(/*defer_orders=*/true));
  WRENLOW_RETURN_IF_ERROR(db->UpdatePerson(root));
  // Each table's records are made side by side and written in one go.
  if (room) {
    WRENLOW_RETURN_IF_ERROR(db->AppendPersonsInRoom(
        room->count, [room](size_t i) -> const std::string& { return room->NoteOf(i); },
        [room](size_t i) {
          const auto it = room->refused.find(i);
          return it == room->refused.end() ? Status::OK() : it->second;
        }));
  } else {
    WRENLOW_RETURN_IF_ERROR(db->AppendPersonsBulk(tree.persons, 1));
  }
  WRENLOW_RETURN_IF_ERROR(ReportProgress(progress, 750));
  std::vector<AhnenRow> numbers;  // the root's number 1 is there already
  numbers.reserve(tree.numbers.size());
  std::copy_if(tree.numbers.begin(), tree.numbers.end(), std::back_inserter(numbers),
               [](const AhnenRow& a) { return a.ahnen != 1; });
  WRENLOW_RETURN_IF_ERROR(db->AppendNumbersBulk(numbers));
  WRENLOW_RETURN_IF_ERROR(db->AppendMarriagesBulk(tree.marriages));
  WRENLOW_RETURN_IF_ERROR(db->AppendFamilyMembersBulk(tree.groups));
  WRENLOW_RETURN_IF_ERROR(db->AppendCensusBulk(tree.census));
  WRENLOW_RETURN_IF_ERROR(db->AppendNotesBulk(tree.notes));
  after_appends();
  WRENLOW_RETURN_IF_ERROR(db->EndBulk());
  WRENLOW_RETURN_IF_ERROR(ReportProgress(progress, 850));
  // The tables are complete but for their headers: they go on their way to the disk while the .cdx files
  // are made.
  files.StartWriting();
  WRENLOW_RETURN_IF_ERROR(db->Close());
  db.reset();
  WRENLOW_RETURN_IF_ERROR(ReportProgress(progress, 900));
  before_flush();
  return files.Flush();
}

// Says in the report what RemoveLeftoverWorkFolders did.
void AddNotices(const LeftoverSweep& sweep, ImportReport* report) {
  for (const std::string& n : sweep.removed)
    report->notices.push_back("Removed the unfinished import folder " + n +
                              " left by a run that ended early.");
  for (const std::string& f : sweep.failed)
    report->notices.push_back("Could not remove the unfinished import folder " + f);
}

}  // namespace

Status ImportGedcomFile(const std::filesystem::path& file, const std::filesystem::path& folder,
                        const ImportOptions& opt, ImportReport* report) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Built beside the folder and renamed into place when complete. The new tree's store is made while the
  // file is parsed.
  const fs::path target = fs::absolute(folder, ec).lexically_normal();
  fs::path name = target.filename();
  if (name.empty()) name = target.parent_path().filename();
  const fs::path parent = target.has_filename() ? target.parent_path() : target.parent_path().parent_path();
  const std::string prefix = "." + name.string() + ".import-";
  FileSystem* files = FileSystem::Default();
  // The folders of imports into the same place that were killed before their end go first, whether or not
  // this one goes ahead. This run holds the lock of its own folder until the tree is in place, so that a
  // later one leaves it alone.
  AddNotices(RemoveLeftoverWorkFolders(files, parent, {prefix, 1}), report);

  const bool exists = fs::exists(folder, ec);
  if (exists) {
    if (!fs::is_directory(folder, ec)) return Status::InvalidArgument(folder.string() + ": not a folder");
    if (!fs::is_empty(folder, ec))
      return Status::InvalidArgument(folder.string() +
                                     ": the folder is not empty (an import makes a new family tree only)");
  }
  // The file is viewed in memory where it can be (read into a copy elsewhere), and a file in UTF-8 parsed
  // where it lies: the parsed lines point into it.
  std::unique_ptr<FileView> file_view;
  std::string file_copy;
  std::string_view bytes;
  WRENLOW_RETURN_IF_ERROR(ReportProgress(opt.progress, 0));
  WRENLOW_RETURN_IF_ERROR(files->ReadOrMap(file, &file_view, &file_copy, &bytes));
  WRENLOW_RETURN_IF_ERROR(ReportProgress(opt.progress, 100));

  const auto stamp = (opt.clock ? opt.clock : Clock::Real())->Now().time_since_epoch().count();
  const fs::path temp = parent / (prefix + std::to_string(stamp));
  std::unique_ptr<WorkFolder> work;
  NewTree new_tree;
  auto fail = [&](const Status& st) {
    new_tree.db.reset();  // before the files it writes through
    new_tree.files.reset();
    work.reset();
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    return st;
  };
  WRENLOW_RETURN_IF_ERROR(WorkFolder::Create(temp, &work));
  Status opened;
  TaskGroup opener;
  opener.Run([&] { opened = OpenNewTree(temp, &new_tree); });

  ImportedTree tree;
  std::unique_ptr<GedcomDocument> doc;
  // The persons' records are made straight in the new tree's table as they are read, once the store is
  // open: a large file's rows are then never all held beside the table.
  PersonRoom room;
  bool room_given = false;
  auto open_room = [&](size_t persons) -> PersonRoom* {
    opener.Wait();
    if (!opened.ok() || persons == 0) return nullptr;  // the failure is returned after the mapping
    Database& db = *new_tree.db;
    char* records = nullptr;
    if (!db.BeginBulk(/*defer_orders=*/true).ok() || !db.PersonsRoom(persons - 1, &records).ok())
      return nullptr;
    room.db = &db;
    room.records = records;
    room.count = persons - 1;
    room.len = db.GetTable(TableId::kIndividuals).header().record_length;
    // The records are written in one go from where they are made, and stay there until the store is
    // closed: the writing goes on while the other tables are appended and the indexes made.
    new_tree.files->LendBytes(records, room.count * room.len + 1);
    room.privacy.resize(room.count);
    room_given = true;
    return &room;
  };
  // The records are read one part of the file after another, and the later steps of the mapping hardly
  // read the file again: the view's pages are let go of as the mapping is done with them (those read
  // again come back from the system's cache of the file).
  Status s = ParseAndMap(
      bytes, opt, &tree, report, &doc,
      [&](const char* from, const char* to) {
        if (!file_view) return;
        const char* begin = file_view->data();
        const char* end = begin + file_view->size();
        if (from == nullptr) from = begin;
        if (to == nullptr) to = end;
        if (from < begin || to > end || from >= to) return;  // not in the view: a text decoded into a copy
        file_view->Release(static_cast<size_t>(from - begin), static_cast<size_t>(to - from));
      },
      open_room);
  opener.Wait();
  if (s.ok()) s = ReportProgress(opt.progress, 650);
  if (s.IsCancelled()) return fail(s);
  if (!s.ok()) return fail(Status::InvalidArgument(file.filename().string() + ": " + s.message()));
  if (!opened.ok()) return fail(opened);
  // The parsed file (its lines and the view of the file, hundreds of megabytes for a large file) is
  // needed no more once the rows are made; it is freed on a thread of its own while the tables are written.
  TaskGroup release;
  release.Run([&] {
    doc.reset();
    file_view.reset();
    std::string().swap(file_copy);
  });
  // So are the rows (the persons' alone are 800 MB for a 1,000,000-person file) once they are in the
  // tables, while the tables' .cdx files are made.
  s = WriteTree(
      &new_tree, tree, room_given ? &room : nullptr,
      [&] {
        release.Run([&tree, &room] {
          tree = ImportedTree();
          std::vector<std::pair<size_t, std::string>>().swap(room.notes);
          std::vector<int32_t>().swap(room.privacy);
        });
      },
      [] {}, opt.progress);
  if (s.ok()) s = durable::ReplaceFile(files, temp, kReportFileName, report->Text());
  if (s.ok()) s = ReportProgress(opt.progress, 1000);  // the last moment a stop leaves nothing
  if (!s.ok()) return fail(s);
  if (exists) {
    fs::remove(folder, ec);
    if (ec)
      return fail(Status::IOError(folder.string() + ": cannot replace the empty folder: " + ec.message()));
  }
  work->BeforeRename();
  fs::rename(temp, parent / name, ec);
  if (ec)
    return fail(Status::IOError(folder.string() + ": cannot move the new tree into place: " + ec.message()));
  work->Finish(parent / name);
  return files->SyncDir(parent);
}

}  // namespace wrenlow::gedcom
