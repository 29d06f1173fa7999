#include "gedcom/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace wrenlow::gedcom {
namespace {

std::string Head(const std::string& charset) {
  return "0 HEAD\r\n1 GEDC\r\n2 VERS 5.5.1\r\n" + (charset.empty() ? "" : "1 CHAR " + charset + "\r\n") +
         "0 @I1@ INDI\r\n1 NAME ";
}

TEST(DecodeGedcomBytes, HeaderAndBytesDecideTogether) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string encoding;
    std::string name;  // UTF-8 expected after "1 NAME "
    bool note;         // the header and the bytes disagree
  };
  const Case cases[] = {
      {"UTF-8 said and used", Head("UTF-8") + "Jos\xC3\xA9", "UTF-8", "Jos\xC3\xA9", false},
      {"no CHAR line, UTF-8", Head("") + "Jos\xC3\xA9", "UTF-8", "Jos\xC3\xA9", false},
      {"ANSEL: acute before e",
       Head("ANSEL") + "Jos\xE2"
                       "e \xA1ukasz",
       "ANSEL", "Jos\xC3\xA9 \xC5\x81ukasz", false},
      {"ANSEL said, UTF-8 bytes", Head("ANSEL") + "Jos\xC3\xA9", "UTF-8", "Jos\xC3\xA9", true},
      {"ASCII said, 1252 bytes", Head("ASCII") + "Jos\xE9", "CP1252", "Jos\xC3\xA9", true},
      {"ASCII said and used", Head("ASCII") + "Jose", "ASCII", "Jose", false},
      {"ANSI said and used", Head("ANSI") + "\x80 Jos\xE9", "CP1252", "\xE2\x82\xAC Jos\xC3\xA9", false},
      {"UTF-8 said, 1252 bytes", Head("UTF-8") + "Jos\xE9", "CP1252", "Jos\xC3\xA9", true},
      {"IBMPC (code page 437)", Head("IBMPC") + "Jos\x82", "CP437", "Jos\xC3\xA9", false},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + Head("UTF-8") + "Jos\xC3\xA9", "UTF-8", "Jos\xC3\xA9",
       false},
      {"a byte order mark, 1252 bytes", "\xEF\xBB\xBF" + Head("UTF-8") + "Jos\xE9", "CP1252", "Jos\xC3\xA9",
       true},
  };
  for (const Case& c : cases) {
    DecodedText d = DecodeGedcomBytes(c.bytes);
    EXPECT_EQ(d.encoding, c.encoding) << c.what;
    const size_t at = d.utf8.find("1 NAME ");
    ASSERT_NE(at, std::string::npos) << c.what;
    EXPECT_EQ(d.utf8.substr(at + 7), c.name) << c.what;
    EXPECT_EQ(!d.notes.empty(), c.note) << c.what;
    // Decoding bytes taken over gives the same (a UTF-8 text without a copy).
    DecodedText owned = DecodeOwnedGedcomBytes(c.bytes);
    EXPECT_EQ(owned.utf8, d.utf8) << c.what;
    EXPECT_EQ(owned.encoding, d.encoding) << c.what;
    EXPECT_EQ(owned.notes, d.notes) << c.what;
  }
}

TEST(DecodeGedcomBytes, ByteOrderMarksAndUtf16) {
  EXPECT_EQ(DecodeGedcomBytes("\xEF\xBB\xBF"
                              "0 HEAD")
                .utf8,
            "0 HEAD");
  const std::string le(
      "\xFF\xFE"
      "0\0 \0H\0\xE9\0",
      10);
  DecodedText d = DecodeGedcomBytes(le);
  EXPECT_EQ(d.encoding, "UTF-16LE");
  EXPECT_EQ(d.utf8, "0 H\xC3\xA9");
  const std::string be_without_mark(
      "\0"
      "0\0 \0H\x01\x41",
      8);  // U+0141 Ł
  d = DecodeGedcomBytes(be_without_mark);
  EXPECT_EQ(d.encoding, "UTF-16BE");
  EXPECT_EQ(d.utf8, "0 H\xC5\x81");
  // A lone surrogate and an odd last byte are noted, not fatal.
  d =
      DecodeGedcomBytes(std::string("\xFF\xFE"
                                    "0\0\x00\xD8"
                                    "x",
                                    7));
  EXPECT_FALSE(d.notes.empty());
}

TEST(DecodeGedcomBytesInPlace, UsesUtf8BytesWhereTheyLie) {
  const std::string utf8 = "\xEF\xBB\xBF" + Head("UTF-8") + "Jos\xC3\xA9";
  std::string_view text;
  DecodedText d = DecodeGedcomBytesInPlace(utf8, &text);
  EXPECT_EQ(d.encoding, "UTF-8");
  EXPECT_TRUE(d.utf8.empty());
  EXPECT_EQ(text.data(), utf8.data() + 3);  // after the byte order mark
  EXPECT_EQ(text, DecodeGedcomBytes(utf8).utf8);

  const std::string ansel = Head("ANSEL") +
                            "Jos\xE2"
                            "e";
  d = DecodeGedcomBytesInPlace(ansel, &text);
  EXPECT_EQ(text.data(), nullptr);
  EXPECT_EQ(d.encoding, "ANSEL");
  EXPECT_EQ(d.utf8, DecodeGedcomBytes(ansel).utf8);
}

TEST(AnselToUtf8, MarksComposeWithTheFollowingLetter) {
  EXPECT_EQ(AnselToUtf8("\xE8u"), "\xC3\xBC");  // ü
  EXPECT_EQ(AnselToUtf8("\xF0"
                        "c"),
            "\xC3\xA7");                                               // ç
  EXPECT_EQ(AnselToUtf8("\xE2n"), "\xC5\x84");                         // ń
  EXPECT_EQ(AnselToUtf8("\xE9q"), "q\xCC\x8C");                        // no composed form: the mark follows
  EXPECT_EQ(AnselToUtf8("\xB1\xB2\xC7"), "\xC5\x82\xC3\xB8\xC3\x9F");  // ł ø ß
  EXPECT_EQ(AnselToUtf8("a\xE2"), "a\xCC\x81");                        // a mark at the end stands alone
}

TEST(Utf8ToClosest1252, ReplacesWhatCodePage1252CannotHold) {
  struct Case {
    std::string in, out, replaced;
  };
  const Case cases[] = {
    {"Jos\xC3\xA9", "Jos\xE9", ""},                   // é is in 1252
    {"\xE2\x82\xAC 5", "\x80 5", ""},                 // so is €
    {"Wi\xC5\x9Bniewski", "Wisniewski", "\xC5\x9B"},  // ś → s
    {"\xC5\x81"
     "\xC3\xB3"
     "d\xC5\xBA",
     "L\xF3"
     "dz",
     "\xC5\x81 \xC5\xBA"},              // Ł → L, ź → z
    {"Ku\xC5\x84", "Kun", "\xC5\x84"},  // ń → n
    {"Jose\xCC\x81", "Jos\xE9", ""},    // a combining acute joins its e
#if !WRENLOW_HAVE_ICU
    {"\xE4\xB8\xAD", "?", "\xE4\xB8\xAD"},  // 中 has no closest letter
#endif
    {"a\xFF"
     "b",
     "a?b", "\xEF\xBF\xBD"},  // bytes that are not UTF-8
  };
  for (const Case& c : cases) {
    std::vector<std::string> replaced;
    EXPECT_EQ(Utf8ToClosest1252(c.in, &replaced), c.out) << c.in;
    std::string list;
    for (const std::string& r : replaced) list += (list.empty() ? "" : " ") + r;
    EXPECT_EQ(list, c.replaced) << c.in;
  }
}

// Other scripts in Latin letters (ICU's Any-Latin), then the closest letters code page 1252 holds; "?" only
// where there is none. Without ICU (the Windows build) the letters the tables know are folded and every
// other character becomes "?".
TEST(Utf8ToClosest1252, OtherScriptsBecomeLatinLetters) {
  struct Case {
    const char* in;
    const char* with_icu;
    const char* without_icu;
  };
  const Case cases[] = {
      {"\xD0\x97\xD1\x8B\xD0\xBA\xD0\xBE\xD0\xB2", "Zykov", "?????"},               // Зыков
      {"\xD0\x96\xD1\x83\xD0\xBA\xD0\xBE\xD0\xB2\xD0\xB0", "\x8Eukova", "??????"},  // Жукова: Ž is in 1252
      {"\xC5\x81\xC3\xB3\x64\xC5\xBA",
       "L\xF3"
       "dz",
       "L\xF3"
       "dz"},                                                           // Łódź
      {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "Athena", "?????"},  // Αθήνα
      {"\xE4\xB8\xAD", "zhong", "?"},                                   // 中
      {"\xC7\xA2, \xE2\x84\x8C, \xE2\x85\xA3, \xEF\xAC\x81", "\xC6, H, IV, fi", "\xC6, H, IV, ?"},  // Ǣ ℌ Ⅳ ﬁ
      {"\xC4\xB8 \xE1\xBA\x9E", "k S", "k S"},  // ĸ ẞ: where ICU answers otherwise, the old answer stays
      {"q\xCC\x83", "q", "q"},                  // a mark without a composed letter is dropped
      {"\xF0\x9F\x98\x80 Ann", "? Ann", "? Ann"},  // 😀 has no letter
  };
  for (const Case& c : cases) {
#if WRENLOW_HAVE_ICU
    EXPECT_EQ(Utf8ToClosest1252(c.in), c.with_icu) << c.in;
#else
    EXPECT_EQ(Utf8ToClosest1252(c.in), c.without_icu) << c.in;
#endif
  }
}

}  // namespace
}  // namespace wrenlow::gedcom
