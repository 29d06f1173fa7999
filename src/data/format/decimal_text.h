// The one reader of the numbers stored as decimal text (N fields, and C fields read as numbers): every
// read of such a field, the record-by-record lookups' fast path included, goes through these.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "data/util/byte_order.h"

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

// ParseDigits of the 10 bytes at p when they are blanks followed by digits (a number field of the usual
// width, as numbers are stored: right-aligned): true, with the number in *out; false for anything else.
// All ten bytes are looked at together, eight and then two to a machine word.
inline bool ParseTenDigits(const char* p, uint64_t* out) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x80 * kOnes;
  const uint64_t lo = Le64(p);
  const uint64_t hi = Le16(p + 8) | (0x303030303030ULL << 16);  // as if six more digits followed
  // Per byte of x: its value less '0' where it is a digit (0 for a blank); the high bit of each byte of
  // *blank set where it is a blank; false when a byte is neither, or a blank follows a digit.
  auto split = [](uint64_t x, uint64_t* digits, uint64_t* blank) {
    const uint64_t a = x ^ (0x30 * kOnes);  // digits 0..9, a blank 0x10
    const uint64_t not_digit = (((a & ~kHigh) + 0x76 * kOnes) | a) & kHigh;
    const uint64_t z = a ^ (0x10 * kOnes);  // 0 where a blank was
    const uint64_t is_blank = ~(((z & ~kHigh) + ~kHigh) | z) & kHigh;
    const uint64_t blank_bytes = (is_blank >> 7) * 0xFF;
    *digits = a & ~blank_bytes;
    *blank = is_blank;
    return not_digit == is_blank && (blank_bytes & (blank_bytes + 1)) == 0;
  };
  uint64_t lo_digits, lo_blank, hi_digits, hi_blank;
  const bool lo_ok = split(lo, &lo_digits, &lo_blank);
  const bool hi_ok = split(hi, &hi_digits, &hi_blank);
  if (!lo_ok || !hi_ok || (hi_blank != 0 && lo_blank != kHigh)) return false;
  // Eight digits, the first the most significant, into one number: pairs, then fours, then eight.
  uint64_t v = lo_digits * 10 + (lo_digits >> 8);
  v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
      32;
  *out = v * 100 + (hi_digits & 0xFF) * 10 + ((hi_digits >> 8) & 0xFF);
  return true;
}

// The digits of a decimal text as an unsigned number: leading blanks, a sign (reported in *negative),
// digits; the rest (a fraction, trailing blanks) is ignored, and a blank text reads as 0. *overflow is set
// (and 0 returned) when the digits do not fit 64 bits.
inline uint64_t ParseDigits(std::string_view s, bool* negative, bool* overflow) {
  uint64_t plain;
  if ((s.size() == 10 && ParseTenDigits(s.data(), &plain)) || ParsePlainDigits(s, &plain)) {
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
