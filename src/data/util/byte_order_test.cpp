/*
 * Checks the fixed-width loads and stores against literal bytes: reads at an even and an odd start
 * first, then stores that partly overwrite one another in a string.
 */
#include "data/util/byte_order.h"

#include <gtest/gtest.h>

#include <string>

namespace wrenlow {
namespace {

using namespace std::string_literals;

// The file formats' byte orders, pinned to literal bytes (the tests of the formats read through these).
TEST(ByteOrder, ReadsAndWritesBothOrdersAtAnyAlignment) {
  const std::string bytes = "\x00\x01\x02\x03\x04\x05\x06\x07\x08\xFF"s;
  // Bytes 0 to 8 each hold their own index, so at start 1 Le16 must give 0x0201 and Be16 0x0102.
  for (size_t at : {0u, 1u}) {
    const char* p = bytes.data() + at;
    const uint64_t b = at;
    EXPECT_EQ(Le16(p), (b + 1) << 8 | b);
    EXPECT_EQ(Be16(p), b << 8 | (b + 1));
    EXPECT_EQ(Le32(p), (b + 3) << 24 | (b + 2) << 16 | (b + 1) << 8 | b);
    EXPECT_EQ(Be32(p), b << 24 | (b + 1) << 16 | (b + 2) << 8 | (b + 3));
    EXPECT_EQ(Le64(p), Le32(p) | uint64_t{Le32(p + 4)} << 32);
    EXPECT_EQ(Be64(p), uint64_t{Be32(p)} << 32 | Be32(p + 4));
    EXPECT_EQ(LeN(p, 3), (b + 2) << 16 | (b + 1) << 8 | b);
    EXPECT_EQ(BeN(p, 3), b << 16 | (b + 1) << 8 | (b + 2));
  }
  EXPECT_EQ(Le16(bytes.data() + 8), 0xFF08);
  EXPECT_EQ(Be16(bytes.data() + 8), 0x08FF);

  std::string out(10, '\0');
  PutLe32(&out[1], 0x11223344);
  PutBe16(&out[5], 0xAABB);
  PutLeN(&out[7], 0x010203, 3);
  EXPECT_EQ(out, "\x00\x44\x33\x22\x11\xAA\xBB\x03\x02\x01"s);
  PutBe64(&out[0], 0x0102030405060708);
  PutLe16(&out[8], 0x0A09);
  EXPECT_EQ(out, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A"s);
  PutLe64(&out[0], 0x0102030405060708);
  PutBe32(&out[6], 0xCAFEBABE);
  // PutBe32 filled bytes 6 to 9; this two-byte store replaces CA FE with 0B 0C and must leave BA
  // BE alone.
  PutBeN(&out[6], 0x0B0C, 2);
  EXPECT_EQ(out, "\x08\x07\x06\x05\x04\x03\x0B\x0C\xBA\xBE"s);
}

}  // namespace
}  // namespace wrenlow
