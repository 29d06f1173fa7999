/*
 * Makes the blank records, whose texts are filled with blanks to their full widths, and holds the
 * padding and trimming helpers. Numbers, flags and memos of a blank record keep their member
 * defaults, so its recno stays 0 and found() is false.
 */
#include "data/records.h"

namespace wrenlow {

std::string Pad(std::string s, int w) {
  // The sign is tested first because a negative w cast to size_t would turn into a huge length.
  if (w > 0 && s.size() < static_cast<size_t>(w)) s.append(static_cast<size_t>(w) - s.size(), ' ');
  return s;
}

std::string TrimRight(std::string_view s) {
  size_t end = s.find_last_not_of(' ');
  // substr takes a count, so the index of the last kept character needs one more: "AB  " gives end
  // 1 and two characters.
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

std::string Trim(std::string_view s) {
  size_t begin = s.find_first_not_of(' ');
  if (begin == std::string_view::npos) return std::string();
  size_t end = s.find_last_not_of(' ');
  return std::string(s.substr(begin, end - begin + 1));
}

Person Person::Blank() {
  Person p;
  p.title = Pad("", width::kTitle);
  p.f_name = Pad("", width::kFName);
  p.l_name = Pad("", width::kLName);
  p.sjn = Pad("", width::kSjn);
  p.fulltitle = Pad("", width::kFullTitle);
  p.sex = Pad("", width::kSex);
  p.dob = Pad("", width::kDob);
  p.b_where = Pad("", width::kBWhere);
  p.dod = Pad("", width::kDod);
  p.d_where = Pad("", width::kDWhere);
  p.buried = Pad("", width::kBuried);
  p.verifstat = Pad("", width::kVerifStat);
  return p;
}

Marriage Marriage::Blank() {
  Marriage m;
  m.dom = Pad("", width::kDom);
  m.m_where = Pad("", width::kMWhere);
  return m;
}

CensusReturn CensusReturn::Blank() {
  CensusReturn c;
  c.c_year = Pad("", width::kCYear);
  c.c_date = Pad("", width::kCDate);
  c.county = Pad("", width::kCounty);
  for (auto& line : c.info) line = Pad("", width::kInfo);
  return c;
}

}  // namespace wrenlow
