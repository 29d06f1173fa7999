#include "gedcom/gedcom_writer.h"

#include <charconv>
#include <cstring>

namespace wrenlow::gedcom {
namespace {

// Code page 1252 to UTF-8, appended.
void Append1252(std::string_view s, std::string* out) {
  static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                         0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // At most three bytes per character; written in place and cut to what was used.
  const size_t start = out->size();
  out->resize(start + 3 * s.size());
  char* p = out->data() + start;
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      *p++ = ch;
      continue;
    }
    const char32_t u = c < 0xA0 ? kHigh[c - 0x80] : c;
    if (u < 0x800) {
      *p++ = static_cast<char>(0xC0 | (u >> 6));
      *p++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      *p++ = static_cast<char>(0xE0 | (u >> 12));
      *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  out->resize(static_cast<size_t>(p - out->data()));
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void GedcomWriter::Raw(int level, std::string_view xref, std::string_view tag, std::string_view value) {
  // The whole line is sized first and then copied in: one growth check per line, not one per piece.
  char digits[12];
  const char* level_end = std::to_chars(digits, digits + sizeof digits, level).ptr;
  const size_t level_size = static_cast<size_t>(level_end - digits);
  const size_t n = level_size + 1 + (xref.empty() ? 0 : xref.size() + 1) + tag.size() +
                   (value.empty() ? 0 : value.size() + 1) + 1;
  const size_t start = out_->size();
  out_->resize(start + n);
  char* p = out_->data() + start;
  std::memcpy(p, digits, level_size);
  p += level_size;
  *p++ = ' ';
  if (!xref.empty()) {
    std::memcpy(p, xref.data(), xref.size());
    p += xref.size();
    *p++ = ' ';
  }
  std::memcpy(p, tag.data(), tag.size());
  p += tag.size();
  if (!value.empty()) {
    *p++ = ' ';
    std::memcpy(p, value.data(), value.size());
    p += value.size();
  }
  *p = '\n';
}

void GedcomWriter::Line1252(int level, std::string_view tag, std::string_view v) {
  bool ascii = true;
  for (char c : v) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    Line(level, tag, v);
    return;
  }
  scratch1252_.clear();
  Append1252(v, &scratch1252_);
  Line(level, tag, scratch1252_);
}

void GedcomWriter::Line(int level, std::string_view tag, std::string_view v) {
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t end = start;
    while (end < v.size() && v[end] != '\n' && v[end] != '\r') ++end;
    if (end == v.size()) end = std::string_view::npos;
    std::string_view piece =
        v.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // CONT and CONC are siblings under the line that holds the text: both at level + 1.
    Physical(first ? level : level + 1, first ? tag : std::string_view("CONT"), piece, level + 1);
    first = false;
    if (end == std::string_view::npos) break;
    start = end + 1;
    if (v[end] == '\r' && start < v.size() && v[start] == '\n') ++start;
  }
}

void GedcomWriter::Physical(int level, std::string_view tag, std::string_view value, int conc_level) {
  // Escapes first, so that a split never falls between the two characters of "@@".
  std::string_view v = value;
  if (value.find('@') != std::string_view::npos) {
    scratch_.clear();
    if (major_ >= 7) {
      if (value[0] == '@') scratch_.push_back('@');
      scratch_.append(value);
    } else {
      for (char c : value) {
        scratch_.push_back(c);
        if (c == '@') scratch_.push_back('@');
      }
    }
    v = scratch_;
  }
  if (major_ >= 7 || v.size() <= kMaxValue551) {
    Raw(level, {}, tag, v);
    return;
  }
  // 5.5.1: pieces of at most kMaxValue551 bytes, split where neither side is a blank (readers may drop blanks
  // at the end of a line), never inside a UTF-8 character or an "@@".
  std::string held(v);  // Raw may not read from scratch_ while it is changed
  std::string_view rest = held;
  bool first = true;
  while (!rest.empty()) {
    size_t cut = rest.size();
    if (cut > kMaxValue551) {
      cut = kMaxValue551;
      auto bad = [&](size_t k) {
        return IsContinuation(rest[k]) || rest[k] == ' ' || rest[k - 1] == ' ' ||
               (rest[k] == '@' && rest[k - 1] == '@');
      };
      size_t k = cut;
      while (k > kMaxValue551 / 2 && bad(k)) --k;
      if (k > kMaxValue551 / 2) {
        cut = k;
      } else {
        k = cut;  // a long run of blanks: any character boundary outside "@@"
        while (k > 1 && (IsContinuation(rest[k]) || (rest[k] == '@' && rest[k - 1] == '@'))) --k;
        cut = k;
      }
    }
    Raw(first ? level : conc_level, {}, first ? tag : std::string_view("CONC"), rest.substr(0, cut));
    first = false;
    rest.remove_prefix(cut);
  }
}

}  // namespace wrenlow::gedcom
