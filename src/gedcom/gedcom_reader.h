// A GEDCOM file read into its lines: level, cross-reference identifier, tag and value of each, with the
// extent of every line's substructure, so that a record and its parts are walked without copying.
//
//   GedcomDocument doc;
//   Status s = ReadGedcom(DecodeGedcomBytes(bytes).utf8, &doc);   // "line 12: ..." on failure
//   for (uint32_t r : doc.Records()) ... doc.line(r).tag == "INDI" ...
#pragma once

#include <cstdint>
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
  GedcomDocument() = default;
  GedcomDocument(const GedcomDocument&) = delete;
  GedcomDocument& operator=(const GedcomDocument&) = delete;

  const GedcomLine& line(uint32_t i) const { return lines_[i]; }
  size_t size() const { return line_count_; }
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
  uint32_t RecordOf(std::string_view xref) const;

 private:
  friend Status ReadGedcom(std::string utf8, GedcomDocument* doc);
  std::string text_;
  // The lines, copied in from the pieces split on several threads. Raw storage: the millions of lines of a
  // large file are written once each, by the threads, and never set to defaults first.
  struct FreeLines {
    void operator()(GedcomLine* p) const { ::operator delete(p); }
  };
  std::unique_ptr<GedcomLine[], FreeLines> lines_;
  size_t line_count_ = 0;
  std::vector<uint32_t> records_;
  // Identifier -> its first record, as a table of open addressing: a large file's pointers are looked up
  // a million times.
  struct XrefSlot {
    std::string_view xref;
    uint32_t record = 0;
    bool used = false;
  };
  std::vector<XrefSlot> xref_slots_;
  void IndexXrefs();
  std::string version_;
  int major_ = 5;
};

// Splits `utf8` (a whole file, byte order mark removed) into lines; CR, LF, CR LF and LF CR end a line,
// leading blanks and blank lines are allowed. Fails with InvalidArgument "line N: ..." for a line without a
// level or tag, a level that is not a number or rises by more than one, a first line that is not level 0,
// or a malformed cross-reference identifier. Lines may be of any length.
Status ReadGedcom(std::string utf8, GedcomDocument* doc);

// True when `v` is a pointer value "@X@" (and not an escaped "@@...").
bool IsPointer(std::string_view v);

}  // namespace wrenlow::gedcom
