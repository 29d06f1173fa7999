#include "data/format/decimal_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace wrenlow {
namespace {

// Numbers as the fields store them, and texts that only a careful reader gets right.
TEST(DecimalTextTest, ReadsStoredNumbersAndOddTexts) {
  struct Row {
    std::string text;
    uint64_t digits;
    bool negative, overflow;
    int64_t whole;
  };
  const Row rows[] = {
      {"", 0, false, false, 0},
      {"          ", 0, false, false, 0},
      {"         0", 0, false, false, 0},
      {"         7", 7, false, false, 7},
      {"   1234567", 1234567, false, false, 1234567},
      {"1234567890", 1234567890, false, false, 1234567890},
      {"0000000042", 42, false, false, 42},
      {"42        ", 42, false, false, 42},
      {"  12  34  ", 12, false, false, 12},
      {"   -123456", 123456, true, false, -123456},
      {"      +12 ", 12, false, false, 12},
      {"        -0", 0, true, false, 0},
      {"    -", 0, true, false, 0},
      {"   12.75  ", 12, false, false, 12},
      {"  12x", 12, false, false, 12},
      {"x12", 0, false, false, 0},
      {" - 5", 0, true, false, 0},
      {"\t12", 0, false, false, 0},
      {std::string("\0\0"
                   "12",
                   4),
       0, false, false, 0},
      {"\xB2", 0, false, false, 0},
      {"9223372036854775807", 9223372036854775807ULL, false, false, INT64_MAX},
      {"9223372036854775808", 9223372036854775808ULL, false, false, 0},  // beyond a signed number
      {"-9223372036854775807", 9223372036854775807ULL, true, false, -INT64_MAX},
      {"9999999999999999999", 9999999999999999999ULL, false, false, 0},
      {"18446744073709551615", 18446744073709551615ULL, false, false, 0},
      {"18446744073709551616", 0, false, true, 0},
      {" 00000000000000000000000012", 12, false, false, 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("\"" + row.text + "\"");
    bool negative = true, overflow = true;
    EXPECT_EQ(ParseDigits(row.text, &negative, &overflow), row.digits);
    EXPECT_EQ(negative, row.negative);
    EXPECT_EQ(overflow, row.overflow);
    EXPECT_EQ(ParseWhole(row.text), row.whole);
  }
}

// The reading of blanks and digits, written the plain way: leading blanks, then digits up to the first
// byte that is not one.
uint64_t PlainReading(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  uint64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + static_cast<uint64_t>(s[i++] - '0');
  return v;
}

// Texts of blanks and digits in every arrangement read the same by the quick path as the plain way, and
// a text with any other byte is left to the careful reader.
TEST(DecimalTextTest, QuickReadingOfBlanksAndDigitsAgreesWithThePlainOne) {
  std::mt19937_64 rng(3);
  for (int round = 0; round < 20000; ++round) {
    const size_t length = rng() % 20;  // up to 19 bytes, so that no run of digits overflows
    std::string s;
    for (size_t i = 0; i < length; ++i) s += rng() % 3 == 0 ? ' ' : static_cast<char>('0' + rng() % 10);
    uint64_t quick = 0;
    ASSERT_TRUE(ParsePlainDigits(s, &quick)) << s;
    ASSERT_EQ(quick, PlainReading(s)) << s;
    if (length > 0) {
      std::string odd = s;
      odd[rng() % length] = "-+.x\t\0"[rng() % 6];
      EXPECT_FALSE(ParsePlainDigits(odd, &quick)) << odd;
    }
  }
  uint64_t v = 0;
  EXPECT_FALSE(ParsePlainDigits(std::string(20, '1'), &v));  // long enough to overflow: not quick
}

// Ten bytes read a word at a time: every right-aligned number is read, and any other text either reads
// the same as the plain way or is left to the careful reader.
TEST(DecimalTextTest, TenBytesAtOnceAgreeWithThePlainReading) {
  std::mt19937_64 rng(4);
  for (int blanks = 0; blanks <= 10; ++blanks) {
    for (int round = 0; round < 200; ++round) {
      std::string s(static_cast<size_t>(blanks), ' ');
      while (s.size() < 10) s += static_cast<char>('0' + rng() % 10);
      uint64_t v = 0;
      ASSERT_TRUE(ParseTenDigits(s.data(), &v)) << s;
      ASSERT_EQ(v, PlainReading(s)) << s;
    }
  }
  // Bytes next to the digits and the blank in the code table, and the other kinds of byte.
  std::string alphabet = " 0123456789-+.x\t/:!\x80\xFF";
  alphabet += '\0';
  for (int round = 0; round < 200000; ++round) {
    std::string s;
    const bool plain = round % 2 == 0;  // half of the texts of blanks and digits only
    for (int i = 0; i < 10; ++i) s += plain ? " 0123456789"[rng() % 11] : alphabet[rng() % alphabet.size()];
    uint64_t v = 0;
    if (ParseTenDigits(s.data(), &v)) {
      ASSERT_EQ(s.find_first_not_of(" 0123456789"), std::string::npos) << s;
      ASSERT_EQ(v, PlainReading(s)) << s;
    }
  }
}

}  // namespace
}  // namespace wrenlow
