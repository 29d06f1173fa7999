// Key encodings of the .cdx index: each value becomes a byte string whose unsigned byte order (memcmp)
// is the order of the values. The .cdx does not record the type of a tag's key, so the caller chooses the
// encoding from the type of the key expression.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wrenlow {

enum class CdxKeyKind {
  kCharacter,  // code page bytes padded with blanks
  kNumeric,    // N, F, B, Y fields and numeric expressions: 8-byte ordered double
  kInteger,    // I fields: 4-byte big-endian with the sign bit flipped
  kDate,       // D fields: the Julian day number as an ordered double; T fields add the fraction of the day
  kLogical,    // L fields: 'T' or 'F'
};

// The byte that pads a key of this kind and that leaf nodes drop from the end of keys:
// 0x20 for character keys, 0x00 for every other kind.
uint8_t CdxTrailByte(CdxKeyKind kind);

// 8 bytes: the IEEE-754 double in big-endian order with the top bit flipped when the value is >= 0 and all
// bits inverted when it is negative; -0 is keyed as +0. A NaN is keyed as +0 too (a table cannot hold one).
std::string CdxNumericKey(double value);
// The 8 bytes of CdxNumericKey(value) as one number (the first byte highest), which sorts like the key.
uint64_t CdxNumericKeyBits(double value);
// The inverse of CdxNumericKey; 0 when `key` is not 8 bytes long.
double CdxNumericKeyValue(std::string_view key);

// 4 bytes: big-endian (value XOR 0x80000000).
std::string CdxIntegerKey(int32_t value);
// The inverse of CdxIntegerKey; 0 when `key` is not 4 bytes long.
int32_t CdxIntegerKeyValue(std::string_view key);

// `text` (code page bytes) cut or padded with blanks to exactly `key_length` bytes.
std::string CdxCharacterKey(std::string_view text, size_t key_length);

// A date as its Julian day number (2000-01-01 is 2451545); a date-time passes day + fraction of the day.
std::string CdxDateKey(double julian_day);

// 1 byte: 'T' or 'F'.
std::string CdxLogicalKey(bool value);

}  // namespace wrenlow
