/*
 * Turns values into byte strings that sort like the values, and most of them back again. Numbers
 * are first mapped to a 64-bit pattern and then laid down highest byte first; dates take the same
 * path, and integers do the like in 32 bits.
 */
#include "data/format/cdx_key.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "data/util/byte_order.h"

namespace wrenlow {

uint8_t CdxTrailByte(CdxKeyKind kind) { return kind == CdxKeyKind::kCharacter ? 0x20 : 0x00; }

uint64_t CdxNumericKeyBits(double value) {
  if (value == 0.0 || std::isnan(value)) value = 0.0;  // -0 and +0 are one key
  uint64_t bits = std::bit_cast<uint64_t>(value);
  // Bit patterns of negative doubles run backwards, so they are inverted whole: -1.0 goes from
  // BFF0000000000000 to 400FFFFFFFFFFFFF, below 1.0 at BFF0000000000000.
  return (bits & 0x8000000000000000ull) ? ~bits : (bits ^ 0x8000000000000000ull);
}

std::string CdxNumericKey(double value) {
  std::string key(8, '\0');
  PutBe64(key.data(), CdxNumericKeyBits(value));
  return key;
}

double CdxNumericKeyValue(std::string_view key) {
  if (key.size() != 8) return 0.0;
  uint64_t bits = Be64(key.data());
  // A set top bit marks a key made from zero or a positive value.
  bits = (bits & 0x8000000000000000ull) ? (bits ^ 0x8000000000000000ull) : ~bits;
  return std::bit_cast<double>(bits);
}

std::string CdxIntegerKey(int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value) ^ 0x80000000u;
  std::string key(4, '\0');
  PutBe32(key.data(), bits);
  return key;
}

int32_t CdxIntegerKeyValue(std::string_view key) {
  if (key.size() != 4) return 0;
  const uint32_t bits = Be32(key.data());
  return static_cast<int32_t>(bits ^ 0x80000000u);
}

std::string CdxCharacterKey(std::string_view text, size_t key_length) {
  std::string key(text.substr(0, key_length));
  key.resize(key_length, ' ');
  return key;
}

std::string CdxDateKey(double julian_day) { return CdxNumericKey(julian_day); }

std::string CdxLogicalKey(bool value) { return value ? "T" : "F"; }

}  // namespace wrenlow
