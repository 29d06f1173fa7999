/*
 * Pins the key encodings to exact bytes and checks what an index relies on: byte order follows
 * value order, and decoding gives the value back. Numbers and integers are compared with hex
 * tables, while the order test compares neighbours in one ascending list, which is enough because
 * the order is transitive.
 */
#include "data/format/cdx_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace wrenlow {
namespace {

std::string Hex(std::string_view s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(CdxKeyTest, NumericKeysHaveKnownBytes) {
  struct Case {
    double value;
    const char* hex;
  };
  // For example, -2.5 is C004000000000000 as a double, and inverting all its bits gives
  // 3FFBFFFFFFFFFFFF.
  const Case cases[] = {
      {0.0, "8000000000000000"},  {-0.0, "8000000000000000"}, {1.0, "BFF0000000000000"},
      {-1.0, "400FFFFFFFFFFFFF"}, {2.0, "C000000000000000"},  {2450269.0, "C142B1AE80000000"},  // 1996-07-04
      {-2.5, "3FFBFFFFFFFFFFFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(CdxNumericKey(c.value)), c.hex) << c.value;
    EXPECT_EQ(Hex(CdxDateKey(c.value)), c.hex) << c.value;
  }
}

TEST(CdxKeyTest, NumericKeysSortLikeTheirValues) {
  const double inf = std::numeric_limits<double>::infinity();
  // The list must rise strictly, so -0.0 is left out: its key equals that of 0.0.
  const std::vector<double> ascending = {-inf,  -1e300, -123456789.0, -2.0,        -1.5,     -1.0, -1e-300,
                                         0.0,   1e-300, 0.5,          1.0,         1.000001, 2.0,  10.0,
                                         255.0, 256.0,  1e6,          999999999.0, 1e300,    inf};
  for (size_t i = 0; i + 1 < ascending.size(); ++i) {
    std::string a = CdxNumericKey(ascending[i]), b = CdxNumericKey(ascending[i + 1]);
    ASSERT_EQ(a.size(), 8u);
    EXPECT_LT(std::memcmp(a.data(), b.data(), 8), 0) << ascending[i] << " vs " << ascending[i + 1];
  }
  for (double v : ascending) EXPECT_EQ(CdxNumericKeyValue(CdxNumericKey(v)), v);
  // -0.0 and 0.0 compare equal, so only the sign bit shows which one came back.
  EXPECT_FALSE(std::signbit(CdxNumericKeyValue(CdxNumericKey(-0.0))));
  EXPECT_EQ(CdxNumericKey(std::nan("")), CdxNumericKey(0.0));
  EXPECT_EQ(CdxNumericKeyValue("short"), 0.0);
}

TEST(CdxKeyTest, IntegerKeysFlipTheSignBit) {
  struct Case {
    int32_t value;
    const char* hex;
  };
  // The extremes map to all zeros and all ones, and -1 and 0 become neighbours, so unsigned order
  // runs through the change of sign without a break.
  const Case cases[] = {{std::numeric_limits<int32_t>::min(), "00000000"},
                        {-1, "7FFFFFFF"},
                        {0, "80000000"},
                        {1, "80000001"},
                        {256, "80000100"},
                        {std::numeric_limits<int32_t>::max(), "FFFFFFFF"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(CdxIntegerKey(c.value)), c.hex) << c.value;
    EXPECT_EQ(CdxIntegerKeyValue(CdxIntegerKey(c.value)), c.value);
  }
  EXPECT_EQ(CdxIntegerKeyValue("abc"), 0);
}

TEST(CdxKeyTest, CharacterKeysArePaddedOrCutToTheKeyLength) {
  EXPECT_EQ(CdxCharacterKey("SMITH", 8), "SMITH   ");
  EXPECT_EQ(CdxCharacterKey("SMITHSON", 5), "SMITH");
  EXPECT_EQ(CdxCharacterKey("", 3), "   ");
  // The escape ends before r, which is no hex digit, so the text is five bytes and gets one blank.
  EXPECT_EQ(CdxCharacterKey("\xC4rger", 6), "\xC4rger ");  // code page bytes pass unchanged
}

TEST(CdxKeyTest, TrailBytesAndLogicalKeys) {
  EXPECT_EQ(CdxTrailByte(CdxKeyKind::kCharacter), 0x20);
  for (CdxKeyKind k : {CdxKeyKind::kNumeric, CdxKeyKind::kInteger, CdxKeyKind::kDate, CdxKeyKind::kLogical}) {
    EXPECT_EQ(CdxTrailByte(k), 0x00);
  }
  EXPECT_EQ(CdxLogicalKey(true), "T");
  EXPECT_EQ(CdxLogicalKey(false), "F");
}

}  // namespace
}  // namespace wrenlow
