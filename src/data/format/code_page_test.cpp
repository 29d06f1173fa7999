#include "data/format/code_page.h"

#include <gtest/gtest.h>

namespace wrenlow {
namespace {

TEST(CodePageTest, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string utf8 = Cp1252ToUtf8(all);
  std::string back;
  ASSERT_TRUE(Utf8ToCp1252(utf8, &back).ok());
  EXPECT_EQ(back, all);
}

TEST(CodePageTest, HighBytesMapAsWindows1252) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x80, "\u20AC"}, {0x81, "\u0081"}, {0x8A, "\u0160"}, {0x8D, "\u008D"}, {0x8F, "\u008F"},
      {0x90, "\u0090"}, {0x93, "\u201C"}, {0x9D, "\u009D"}, {0x9F, "\u0178"}, {0xA0, "\u00A0"},
      {0xE9, "\u00E9"}, {0xFF, "\u00FF"}, {'A', "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(Cp1252ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
    std::string back;
    ASSERT_TRUE(Utf8ToCp1252(c.utf8, &back).ok());
    EXPECT_EQ(back, std::string(1, static_cast<char>(c.byte)));
  }
}

TEST(CodePageTest, UnencodableCharacterIsNamedAndNothingIsConverted) {
  std::string out = "unchanged";
  Status s = Utf8ToCp1252("Ma\u0100x", &out);
  EXPECT_TRUE(s.IsInvalidArgument());
  EXPECT_EQ(s.message(), "the character \"\u0100\" (U+0100) cannot be stored in code page 1252");
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(FirstUnencodable("abc\u00E9\U0001F600x"), "\U0001F600");
  EXPECT_EQ(FirstUnencodable("caf\u00E9 \u20AC"), "");
  s = Utf8ToCp1252("x\U0001F600", &out);
  EXPECT_NE(s.message().find("U+1F600"), std::string::npos) << s.message();
}

TEST(CodePageTest, MalformedUtf8IsRefused) {
  const char* cases[] = {"\xC3", "a\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"};
  for (const char* c : cases) {
    std::string out = "unchanged";
    EXPECT_TRUE(Utf8ToCp1252(c, &out).IsInvalidArgument()) << c;
    EXPECT_EQ(out, "unchanged");
  }
}

TEST(CodePageTest, ForeignCodePagesDecode) {
  EXPECT_EQ(CodePageToUtf8("\x82\xE1", 437), "\u00E9\u00DF");
  EXPECT_EQ(CodePageToUtf8("\x9B\xD5", 850), "\u00F8\u0131");
  EXPECT_EQ(CodePageToUtf8("\x8A\xE3\xBA", 1250), "\u0160\u0103\u015F");
  EXPECT_EQ(CodePageToUtf8("\x80", 0), "\u20AC");  // unknown: read as 1252
}

}  // namespace
TEST(CodePageTest, UpperCaseFollowsTheIndexExpression) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"m\xFCller", "M\xDCLLER"},                // u with diaeresis
      {"\xE9t\xE9", "\xC9T\xC9"},                // e acute
      {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},  // s, oe, z with caron; y with diaeresis
      {"\xF7\xDF\xB5", "\xF7\xDF\xB5"},          // division sign, sharp s, micro stay
      {"O'Brien 12_%", "O'BRIEN 12_%"},
  };
  for (const Case& c : cases) EXPECT_EQ(UpperCp1252(c.in), c.out) << c.in;
}

// The copy that takes eight ASCII bytes at once gives each byte what the byte-by-byte upper case gives
// it: every byte value at every place of texts of every length up to three words, among ASCII neighbours
// (the word-at-a-time path) and beside a high byte (the byte-by-byte path), in place and into another
// buffer.
TEST(CodePageTest, UpperCaseCopyMatchesByteByByte) {
  for (const char neighbour : {'q', '\xE9'}) {
    for (size_t n = 1; n <= 24; ++n) {
      for (size_t at = 0; at < n; ++at) {
        for (int c = 0; c < 256; ++c) {
          std::string in(n, neighbour);
          in[at] = static_cast<char>(c);
          std::string want = in;
          for (char& ch : want) ch = UpperCp1252(ch);
          std::string out(n, '\0');
          UpperCp1252Copy(in.data(), n, out.data());
          ASSERT_EQ(out, want) << "length " << n << " byte " << c << " at " << at;
          UpperCp1252Copy(in.data(), n, in.data());
          ASSERT_EQ(in, want) << "in place, length " << n << " byte " << c << " at " << at;
        }
      }
    }
  }
}

}  // namespace wrenlow
