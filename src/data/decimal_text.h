// The one reader of the numbers stored as decimal text (N fields, and C fields read as numbers): every
// read of such a field, the record-by-record lookups' fast path included, goes through these.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace wrenlow {

// ParseDigits of a text of at most 19 bytes, all of them blanks and digits (the way numbers are
// stored): true, with the number in *out; false for any other text. Without branches on the bytes, so
// that numbers of varying length cost no mispredictions.
inline bool ParsePlainDigits(std::string_view s, uint64_t* out) {
  if (s.size() > 19) return false;  // up to 19 digits cannot overflow
  uint64_t v = 0;
  bool other = false, seen_digit = false, ended = false;
  for (char ch : s) {
    const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(ch)) - '0';
    const bool digit = d < 10;
    const bool blank = ch == ' ';
    other |= !(digit | blank);
    ended |= seen_digit & blank;  // the digits after leading blanks end at the first blank
    seen_digit |= digit;
    v = (digit & !ended) ? v * 10 + d : v;
  }
  *out = v;
  return !other;
}

// The digits of a decimal text as an unsigned number: leading blanks, a sign (reported in *negative),
// digits; the rest (a fraction, trailing blanks) is ignored, and a blank text reads as 0. *overflow is set
// (and 0 returned) when the digits do not fit 64 bits.
inline uint64_t ParseDigits(std::string_view s, bool* negative, bool* overflow) {
  uint64_t plain;
  if (ParsePlainDigits(s, &plain)) {
    *negative = false;
    *overflow = false;
    return plain;
  }
  size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  *negative = false;
  *overflow = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) {
    *negative = s[i] == '-';
    ++i;
  }
  uint64_t v = 0;
  size_t start = i;
  // Up to 19 digits cannot overflow; only longer runs need the check.
  while (i < n && i - start < 19 && static_cast<unsigned>(s[i] - '0') < 10)
    v = v * 10 + static_cast<unsigned>(s[i++] - '0');
  while (i < n && static_cast<unsigned>(s[i] - '0') < 10) {
    unsigned d = static_cast<unsigned>(s[i] - '0');
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) {
      *overflow = true;
      return 0;
    }
    v = v * 10 + d;
    ++i;
  }
  return v;
}

// The whole part of a decimal text as a signed number; 0 when it does not fit.
inline int64_t ParseWhole(std::string_view s) {
  bool neg, over;
  uint64_t v = ParseDigits(s, &neg, &over);
  if (over || v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return 0;
  return neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

}  // namespace wrenlow
