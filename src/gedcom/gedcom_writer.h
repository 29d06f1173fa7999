// The lines of a GEDCOM file being written: level, tag and value, with the value's line breaks as CONT
// lines, long 5.5.1 lines continued with CONC, and "@" escaped as the version needs.
#pragma once

#include <string>
#include <string_view>

namespace wrenlow::gedcom {

class GedcomWriter {
 public:
  // major_version 5 writes 5.5.1 lines (at most 255 bytes, every "@" doubled); 7 writes 7.0 lines (any
  // length, only a leading "@" doubled, no CONC).
  GedcomWriter(std::string* out, int major_version) : out_(out), major_(major_version) {}

  // One line with a UTF-8 value; a value holding CR, LF or CR LF goes on in CONT lines one level deeper.
  void Line(int level, std::string_view tag, std::string_view utf8_value = {});
  // The same with a code page 1252 value (the tables' texts).
  void Line1252(int level, std::string_view tag, std::string_view cp1252_value);
  // A line whose value is written as it is (pointers, numbers, tags), with an optional identifier.
  void Raw(int level, std::string_view xref, std::string_view tag, std::string_view value = {});

  // The longest value a 5.5.1 line gets before the rest goes to a CONC line (bytes).
  static constexpr size_t kMaxValue551 = 200;

 private:
  // One physical line and, for a long 5.5.1 value, its CONC lines at `conc_level` (the level of the CONT
  // lines of the same text: CONC and CONT are siblings under the line that holds it).
  void Physical(int level, std::string_view tag, std::string_view value, int conc_level);
  std::string* out_;
  int major_;
  std::string scratch_;      // a value with its "@" escaped
  std::string scratch1252_;  // a code page 1252 value in UTF-8
};

}  // namespace wrenlow::gedcom
