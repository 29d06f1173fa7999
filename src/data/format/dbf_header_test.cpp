/*
 * Builds headers, memo blocks and a small table in memory, alters chosen bytes and hands them back
 * to the parsers, so no file is opened. Sample supplies the fields for most header tests, and
 * BuildDbfHeader has to run on them first, because it fills in the lengths that the later checks
 * use. Refusals are judged by the kind of status and by the file name in the message.
 */
#include "data/format/dbf_header.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "data/format/fpt_memo.h"

namespace wrenlow {
namespace {

DbfHeader Sample(uint8_t type) {
  DbfHeader h;
  h.type = type;
  auto add = [&h](const char* name, char t, int len, int dec = 0, uint8_t flags = 0) {
    DbfField f;
    f.name = name;
    f.type = t;
    f.length = len;
    f.decimals = dec;
    f.flags = flags;
    h.fields.push_back(f);
  };
  add("NAME", 'C', 20);
  add("NUM", 'N', 10, 2);
  add("FLAG", 'L', 1);
  // Makes the record 36 bytes long with the 4-byte pointer and 42 with the 10-digit one, the
  // deleted mark included.
  add("NOTES", 'M', type == 0xF5 ? 10 : 4);
  return h;
}

TEST(DbfHeaderTest, BuiltHeadersParseBackToTheSameLayout) {
  for (uint8_t type : {uint8_t{0x30}, uint8_t{0xF5}}) {
    SCOPED_TRACE(static_cast<int>(type));
    DbfHeader h = Sample(type);
    h.record_count = 0;
    std::string bytes = BuildDbfHeader(&h, std::chrono::system_clock::now());
    // Prefix, four descriptors and the terminator make 161 bytes; type 0x30 has 263 more, 424 in
    // all.
    EXPECT_EQ(bytes.size(), 32u + 32 * 4 + 1 + (type == 0x30 ? 263 : 0));
    DbfHeader back;
    ASSERT_TRUE(ParseDbfHeader(bytes, "t.dbf", &back).ok());
    EXPECT_EQ(back.header_length, bytes.size());
    EXPECT_EQ(back.record_length, 1 + 20 + 10 + 1 + (type == 0xF5 ? 10 : 4));
    ASSERT_EQ(back.fields.size(), 4u);
    // NUM follows the deleted mark (1 byte) and NAME (20 bytes).
    EXPECT_EQ(back.fields[1].offset, 21);
    EXPECT_EQ(back.fields[1].decimals, 2);
    EXPECT_EQ(back.fields[3].name, "NOTES");
    EXPECT_TRUE(back.has_memo_fields());
  }
}

TEST(DbfHeaderTest, DamagedHeadersAreRefusedNamingTheFile) {
  DbfHeader h = Sample(0x30);
  const std::string good = BuildDbfHeader(&h, std::chrono::system_clock::now());
  struct Case {
    const char* what;
    std::function<void(std::string*)> edit;
    bool not_supported;
  };
  // Bytes 8-9 hold the header length and 10-11 the record length, low byte first; descriptor i
  // starts at 32 + 32 * i, with the type at +11 and the length at +16. An edit should break one
  // rule at a time: the logical of length 2 also raises the record length, so that the sum still
  // matches and the field itself must be refused.
  const Case cases[] = {
      {"too short", [](std::string* b) { b->resize(20); }, false},
      {"header length past the end", [](std::string* b) { (*b)[9] = 0x7F; }, false},
      {"header length one short", [](std::string* b) { (*b)[8] = static_cast<char>((*b)[8] - 1); }, false},
      {"record length off by one", [](std::string* b) { (*b)[10] = static_cast<char>((*b)[10] + 1); }, false},
      {"no terminator", [](std::string* b) { (*b)[32 + 32 * 4] = 'X'; }, false},
      {"field of length 0", [](std::string* b) { (*b)[32 + 16] = 0; }, false},
      {"logical of length 2",
       [](std::string* b) {
         (*b)[32 + 64 + 16] = 2;
         (*b)[10] = static_cast<char>((*b)[10] + 1);
       },
       false},
      {"unknown type", [](std::string* b) { (*b)[32 + 11] = 'Z'; }, true},
      {"dBASE 7", [](std::string* b) { (*b)[0] = 0x04; }, true},
      {"dBASE IV with memo", [](std::string* b) { (*b)[0] = static_cast<char>(0x8B); }, true},
      {"not a table", [](std::string* b) { (*b)[0] = 'P'; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = good;
    c.edit(&b);
    DbfHeader out;
    Status s = ParseDbfHeader(b, "broken.dbf", &out);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.IsNotSupported(), c.not_supported) << s.ToString();
    // rfind from position 0 can match at the start alone, so this tests for a prefix.
    EXPECT_EQ(s.message().rfind("broken.dbf: ", 0), 0u) << s.message();
  }
}

TEST(DbfHeaderTest, WideTextFieldThroughTheDecimalsByte) {
  DbfHeader h;
  h.type = 0xF5;
  DbfField f;
  f.name = "NOTE";
  f.type = 'C';
  f.length = 44;
  h.fields.push_back(f);
  std::string b = BuildDbfHeader(&h, std::chrono::system_clock::now());
  b[32 + 17] = 1;  // 44 + 256 = 300
  // The record length must follow the wider field, 1 + 300, or the parser would refuse the header
  // for a mismatch.
  b[10] = static_cast<char>(301 & 0xFF);
  b[11] = static_cast<char>(301 >> 8);
  DbfHeader out;
  ASSERT_TRUE(ParseDbfHeader(b, "wide.dbf", &out).ok());
  EXPECT_EQ(out.fields[0].length, 300);
}

TEST(DbfHeaderTest, RecordCountIsCheckedAgainstTheFileSize) {
  DbfHeader h = Sample(0x30);
  // Called for the lengths it stores in h (424 and 36); the bytes are not needed.
  BuildDbfHeader(&h, std::chrono::system_clock::now());
  h.record_count = 3;
  uint64_t extra = 0;
  uint64_t exact = h.header_length + 3u * h.record_length;
  EXPECT_TRUE(CheckDbfSize(h, exact, "t.dbf", &extra).ok());
  EXPECT_EQ(extra, 0u);
  EXPECT_TRUE(CheckDbfSize(h, exact + 1, "t.dbf", &extra).ok());
  EXPECT_EQ(extra, 1u);
  // One byte short of 532 leaves 107 bytes of records, which is two whole ones.
  Status s = CheckDbfSize(h, exact - 1, "t.dbf", &extra);
  EXPECT_TRUE(s.IsCorruption());
  EXPECT_EQ(s.message(), "t.dbf: record count 3 is larger than the file holds (2)");
  // In 32 bits, 424 + count * 36 would wrap to 388 and seem to fit the 532 bytes, so the sum has
  // to be done in 64.
  h.record_count = 0xFFFFFFFFu;
  EXPECT_TRUE(CheckDbfSize(h, exact, "t.dbf", &extra).IsCorruption());
}

TEST(FptMemoTest, MemosAreReadWithinTheFileOnly) {
  std::string fpt = BuildFptHeader(10, 64);
  fpt += BuildMemoBlock(1, "hello");
  // Pads to byte 576 so that the second memo starts exactly at block 9; the header takes blocks 0
  // to 7.
  fpt.resize(9 * 64, '\0');
  fpt += BuildMemoBlock(1, "second memo");
  FptHeader h;
  ASSERT_TRUE(ParseFptHeader(fpt, "m.fpt", &h).ok());
  EXPECT_EQ(h.next_free, 10u);
  EXPECT_EQ(h.block_size, 64u);
  EXPECT_EQ(h.header_blocks(), 8u);
  std::string out;
  // A start value other than 1 shows that ReadMemo really sets the type.
  uint32_t type = 9;
  ASSERT_TRUE(ReadMemo(fpt, 64, 8, "m.fpt", &out, &type).ok());
  EXPECT_EQ(out, "hello");
  EXPECT_EQ(type, 1u);
  ASSERT_TRUE(ReadMemo(fpt, 64, 9, "m.fpt", &out).ok());
  EXPECT_EQ(out, "second memo");
  EXPECT_EQ(MemoEndBlock(9, 11, 64), 10u);
  // With its 8-byte block header this memo takes 65 bytes, one more than a block, so it ends a
  // block later.
  EXPECT_EQ(MemoEndBlock(8, 57, 64), 10u);
  // The refused reads below must leave this text alone.
  out = "unchanged";
  EXPECT_TRUE(ReadMemo(fpt, 64, 10, "m.fpt", &out).IsCorruption());
  EXPECT_TRUE(ReadMemo(fpt, 64, uint64_t{1} << 40, "m.fpt", &out).IsCorruption());
  std::string cut = fpt.substr(0, fpt.size() - 1);
  Status s = ReadMemo(cut, 64, 9, "m.fpt", &out);
  EXPECT_TRUE(s.IsCorruption());
  EXPECT_NE(s.message().find("m.fpt"), std::string::npos);
  EXPECT_EQ(out, "unchanged");
  EXPECT_TRUE(ParseFptHeader(std::string(8, '\0'), "z.fpt", &h).IsCorruption());  // block size 0
}

}  // namespace
}  // namespace wrenlow

#include "data/table.h"

namespace wrenlow {
namespace {

TEST(TableBytesTest, ATableInMemoryReadsLikeAFile) {
  std::string dbf, fpt;
  DbfField c;
  c.name = "NAME";
  c.type = 'C';
  c.length = 5;
  DbfField m;
  m.name = "NOTES";
  m.type = 'M';
  m.length = 4;
  Table::NewTableBytes({c, m}, std::chrono::system_clock::now(), &dbf, &fpt);
  // One record by hand: live, "Ann  ", memo at block 8.
  dbf.pop_back();
  // Low byte of the record count.
  dbf[4] = 1;
  // The leading blank marks the record as live; the pointer needs its explicit length because it
  // contains zero bytes.
  dbf += std::string(" Ann  ") + std::string("\x08\0\0\0", 4) + "\x1A";
  // The next free block is stored high byte first, so byte 3 is its low byte.
  fpt[3] = 9;
  fpt += BuildMemoBlock(1, "memo text");
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::FromBytes(dbf, fpt, "mem.dbf", &t).ok());
  std::string v;
  // Records count from 1 and fields from 0, so this is NOTES.
  ASSERT_TRUE(t->Value(1, 1, &v).ok());
  EXPECT_EQ(v, "memo text");
  // The same record pointing past the memo file is refused, naming it.
  std::string bad = dbf;
  // Fifth byte from the end: the pointer's low byte, just before the four that end with the 0x1A.
  bad[bad.size() - 5] = 0x40;
  Status s = Table::FromBytes(bad, fpt, "mem.dbf", &t);
  EXPECT_TRUE(s.IsCorruption());
  EXPECT_NE(s.message().find("mem.fpt"), std::string::npos) << s.message();
}

}  // namespace
}  // namespace wrenlow
