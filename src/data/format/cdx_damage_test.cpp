// Damaged .cdx files: each one is refused as corrupt, with a message naming the file, and none crashes
// or hangs the decoder.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "data/format/cdx_collector.h"
#include "data/format/cdx_file.h"
#include "data/format/cdx_key.h"
#include "data/util/byte_order.h"

namespace wrenlow {
namespace {

// Integers at byte `at` of a file image.
uint32_t Le32(const std::string& b, size_t at) { return wrenlow::Le32(&b[at]); }
// The wrenlow:: qualifier matters: an unqualified call would stop at this wrapper, which hides the
// pointer version. Nothing checks `at` against the size, so the caller must pass an offset inside
// the image.
uint16_t Le16(const std::string& b, size_t at) { return wrenlow::Le16(&b[at]); }
uint32_t Be32(const std::string& b, size_t at) { return wrenlow::Be32(&b[at]); }
void PutLe32(std::string& b, size_t at, uint32_t v) { wrenlow::PutLe32(&b[at], v); }
void PutLe16(std::string& b, size_t at, uint16_t v) { wrenlow::PutLe16(&b[at], v); }
void PutBe32(std::string& b, size_t at, uint32_t v) { wrenlow::PutBe32(&b[at], v); }

// Rewrites the packed entry `i` of the leaf at `page` with `fn` applied to its value.
void EditLeafEntry(std::string& b, size_t page, size_t i, const std::function<uint64_t(uint64_t)>& fn) {
  // The width is read from the page itself, since the encoder picks it per leaf from the largest
  // record number. Entry `i` is not checked against the leaf's count.
  const unsigned nbytes = static_cast<uint8_t>(b[page + 23]);
  const size_t at = page + 24 + i * nbytes;
  PutLeN(&b[at], fn(LeN(&b[at], nbytes)), nbytes);
}
void SetLeafRecno(std::string& b, size_t page, size_t i, uint32_t recno) {
  // The record number fills the low bits of an entry, so clearing just the mask leaves the shared
  // and trailing counts as they were. Bits of `recno` above the mask are dropped. In the
  // directory's leaf the record number is the tag's header offset, which is how the cases below
  // redirect a tag.
  const uint64_t mask = Le32(b, page + 14);
  EditLeafEntry(b, page, i, [&](uint64_t v) { return (v & ~mask) | (recno & mask); });
}

constexpr size_t kKeyLength = 8;  // the BIG tag's keys

// Where the first stored byte of the first key of a leaf lies: key bytes are packed down from the page end.
size_t FirstKeyByte(const std::string& b, size_t page) {
  // A leaf's first key shares nothing with a predecessor, so it stores the key length less its
  // trailing count. With 5 trailing bytes, 3 of 8 are stored and the result is page + 509.
  const unsigned nbytes = static_cast<uint8_t>(b[page + 23]), rec_bits = static_cast<uint8_t>(b[page + 20]);
  const unsigned dup_bits = static_cast<uint8_t>(b[page + 21]);
  uint64_t v = 0;
  for (unsigned k = 0; k < nbytes; ++k)
    v |= static_cast<uint64_t>(static_cast<uint8_t>(b[page + 24 + k])) << (8 * k);
  // The trailing count sits above the record and shared fields; its mask is at byte 19 of the
  // page.
  const size_t trail = (v >> (rec_bits + dup_bits)) & static_cast<uint8_t>(b[page + 19]);
  return page + 512 - (kKeyLength - trail);
}
// Where the stored bytes of the last key of a leaf begin: just above the free space.
size_t LastKeyByte(const std::string& b, size_t page) {
  // Entries grow up from byte 24 and key bytes grow down from the page end, with the free bytes
  // between. 100 entries of 3 bytes and 5 free bytes give 24 + 300 + 5 = 329.
  return page + 24 + Le16(b, page + 2) * static_cast<uint8_t>(b[page + 23]) + Le16(b, page + 12);
}

// An interior entry is the key, a 4-byte record number and a 4-byte child offset, both big-endian.
// The child offset of entry `i` is therefore at 12 + i * 16 + 12, and the 500 bytes after the node
// header hold 31 entries.
constexpr size_t kInteriorEntry = kKeyLength + 8;

// A file with a three-level tag BIG (root, two interior nodes, many leaves) and a one-leaf tag SMALL.
struct Sample {
  std::string bytes;
  uint32_t big_header, root, small_header, small_root;
  std::vector<uint32_t> interior;  // the level below the root
  std::vector<uint32_t> leaves;    // left to right
};

// The file name must match the message prefix the tests look for. A leaf stores how many trailing
// bytes were dropped but not which byte, so the callback has to name the one each tag was encoded
// with.
CdxDecodeOptions SampleOptions() {
  CdxDecodeOptions o;
  o.file_name = "damaged.cdx";
  o.trail_byte = [](const CdxTag& t) -> uint8_t { return t.name == "BIG" ? 0x00 : 0x20; };
  return o;
}

Sample MakeSample() {
  std::vector<CdxTagInput> tags(2);
  tags[0].name = "BIG";
  tags[0].key_expression = "BIG";
  tags[0].trail_byte = 0;
  tags[0].entries.key_length = kKeyLength;
  for (uint32_t i = 1; i <= 5000; ++i) tags[0].entries.Add(CdxNumericKey(i * 7.25), i);
  tags[1].name = "SMALL";
  tags[1].key_expression = "SMALL";
  tags[1].entries.key_length = 4;
  // Single digits sort alike as text and as numbers, so these keys are already in the ascending
  // order the encoder demands.
  for (uint32_t i = 1; i <= 5; ++i) tags[1].entries.Add(CdxCharacterKey(std::to_string(i), 4), i);
  Sample s;
  // EXPECT is used because the fatal ASSERT macros need a function returning void.
  EXPECT_TRUE(EncodeCdx(tags, &s.bytes).ok());
  CdxFile file;
  // Decoding the intact bytes with the same options shows that a later refusal comes from the
  // damage alone.
  EXPECT_TRUE(DecodeCdx(s.bytes, &file, SampleOptions()).ok());
  // Find returns null for a missing name, so these lines depend on the decode above having
  // succeeded.
  s.big_header = file.Find("BIG")->header_offset;
  s.small_header = file.Find("SMALL")->header_offset;
  // A header begins with its root's offset in little-endian, unlike the child offsets inside
  // interior nodes.
  s.root = Le32(s.bytes, s.big_header);
  s.small_root = Le32(s.bytes, s.small_header);
  for (size_t i = 0; i < Le16(s.bytes, s.root + 2); ++i) {
    s.interior.push_back(Be32(s.bytes, s.root + 12 + i * kInteriorEntry + kKeyLength + 4));
  }
  for (uint32_t node : s.interior) {
    // This reads each child of the root as an interior node, which holds only while BIG has
    // exactly three levels.
    for (size_t i = 0; i < Le16(s.bytes, node + 2); ++i) {
      s.leaves.push_back(Be32(s.bytes, node + 12 + i * kInteriorEntry + kKeyLength + 4));
    }
  }
  return s;
}

TEST(CdxDamageTest, TheSampleIsSound) {
  Sample s = MakeSample();
  // At 31 children to a node, two interior nodes mean 32 to 62 leaves. A change to the keys or
  // their number that leaves this range breaks the offsets the damage cases use.
  EXPECT_EQ(s.interior.size(), 2u);
  EXPECT_GT(s.leaves.size(), 30u);
  // Attribute bit 2 marks a leaf, so this confirms that two steps down from the root end at one.
  EXPECT_EQ(Le16(s.bytes, s.leaves[0]) & 2, 2);
  EXPECT_LT(s.bytes.size(), 65536u);  // the damage below writes offsets into 16-bit record fields
}

TEST(CdxDamageTest, EveryDamageIsReportedAsCorruption) {
  const Sample s = MakeSample();
  using Damage = std::function<void(std::string&)>;
  struct Case {
    const char* what;
    Damage damage;
  };
  // The directory's root is the leaf at 1024, and its entry 0 is BIG because names are sorted.
  // Offsets come from the intact sample captured by reference, while each edit goes to a copy.
  const Case cases[] = {
      {"empty file", [](std::string& b) { b.clear(); }},
      {"shorter than the header", [](std::string& b) { b.resize(1000); }},
      {"cut in the middle", [](std::string& b) { b.resize(b.size() / 2); }},
      {"last page cut short", [](std::string& b) { b.resize(b.size() - 1); }},
      {"directory root past the end", [](std::string& b) { PutLe32(b, 0, static_cast<uint32_t>(b.size())); }},
      {"directory root far past the end", [](std::string& b) { PutLe32(b, 0, 0xFFFFFE00u); }},
      {"directory root not on a page", [](std::string& b) { PutLe32(b, 0, 1024 + 100); }},
      {"directory root inside the header", [](std::string& b) { PutLe32(b, 0, 0); }},
      {"directory key length", [](std::string& b) { PutLe16(b, 12, 8); }},
      {"tag header past the end",
       [](std::string& b) { SetLeafRecno(b, 1024, 0, static_cast<uint32_t>(b.size() / 512 * 512)); }},
      {"tag header overlapping the other",
       [&](std::string& b) { SetLeafRecno(b, 1024, 0, s.small_header + 512); }},
      {"two tags with one header", [&](std::string& b) { SetLeafRecno(b, 1024, 0, s.small_header); }},
      {"tag header at a node", [&](std::string& b) { SetLeafRecno(b, 1024, 0, s.root); }},
      {"key length 0", [&](std::string& b) { PutLe16(b, s.big_header + 12, 0); }},
      {"key length 241", [&](std::string& b) { PutLe16(b, s.big_header + 12, 241); }},
      {"key length larger than stored", [&](std::string& b) { PutLe16(b, s.big_header + 12, 9); }},
      {"key expression outside the pool", [&](std::string& b) { PutLe16(b, s.big_header + 510, 600); }},
      {"FOR expression outside the pool", [&](std::string& b) { PutLe16(b, s.big_header + 504, 512); }},
      {"tag root past the end", [&](std::string& b) { PutLe32(b, s.big_header, 0x7FFFFE00u); }},
      {"two tags share a root", [&](std::string& b) { PutLe32(b, s.small_header, s.root); }},
      {"looping sibling links", [&](std::string& b) { PutLe32(b, s.leaves[1] + 8, s.leaves[0]); }},
      {"left link to the wrong leaf", [&](std::string& b) { PutLe32(b, s.leaves[2] + 4, s.leaves[0]); }},
      {"last leaf links onwards", [&](std::string& b) { PutLe32(b, s.leaves.back() + 8, s.leaves[0]); }},
      {"interior siblings unlinked", [&](std::string& b) { PutLe32(b, s.interior[0] + 8, 0xFFFFFFFFu); }},
      {"child pointer to itself", [&](std::string& b) { PutBe32(b, s.root + 12 + kKeyLength + 4, s.root); }},
      {"child pointer to an ancestor",
       [&](std::string& b) { PutBe32(b, s.interior[1] + 12 + kKeyLength + 4, s.root); }},
      {"child pointer to a tag header",
       [&](std::string& b) { PutBe32(b, s.root + 12 + kKeyLength + 4, s.small_header); }},
      {"child pointer past the end",
       [&](std::string& b) { PutBe32(b, s.root + 12 + kKeyLength + 4, 0xFFFFFFFFu); }},
      {"two parents share a child",
       [&](std::string& b) { PutBe32(b, s.interior[1] + 12 + kKeyLength + 4, s.leaves[0]); }},
      {"leaves at different depths",
       [&](std::string& b) { PutBe32(b, s.root + 12 + kKeyLength + 4, s.leaves[0]); }},
      {"interior node without keys", [&](std::string& b) { PutLe16(b, s.interior[0] + 2, 0); }},
      {"interior count larger than the page holds", [&](std::string& b) { PutLe16(b, s.root + 2, 32); }},
      {"interior key below its child", [&](std::string& b) { b[s.root + 12] = 0; }},
      {"interior keys out of order", [&](std::string& b) { b[s.root + 12] = '\xFF'; }},
      {"leaf count larger than the page holds", [&](std::string& b) { PutLe16(b, s.leaves[3] + 2, 200); }},
      {"leaf count one too many",
       [&](std::string& b) { PutLe16(b, s.leaves[3] + 2, Le16(b, s.leaves[3] + 2) + 1); }},
      {"leaf entry width 0", [&](std::string& b) { b[s.leaves[3] + 23] = 0; }},
      {"leaf entry width 9", [&](std::string& b) { b[s.leaves[3] + 23] = 9; }},
      {"bit counts wider than the entry", [&](std::string& b) { b[s.leaves[3] + 20] = 30; }},
      {"record bits over 32",
       [&](std::string& b) {
         // With 4-bit counts for 8-byte keys the fields need 33 + 4 + 4 = 41 bits. Six bytes hold
         // 48, so the limit of 32 record bits is what refuses the leaf, not the entry width.
         b[s.leaves[3] + 20] = 33;
         b[s.leaves[3] + 23] = 6;
       }},
      {"record mask not matching its bits", [&](std::string& b) { PutLe32(b, s.leaves[3] + 14, 0x7FF); }},
      {"duplicate mask not matching its bits", [&](std::string& b) { b[s.leaves[3] + 18] = 0x3F; }},
      {"free space count wrong",
       [&](std::string& b) { PutLe16(b, s.leaves[3] + 12, Le16(b, s.leaves[3] + 12) + 1); }},
      {"first key shares bytes",
       [&](std::string& b) {
         // Bit `rec_bits` is the lowest bit of the shared count, so the first key's count goes
         // from 0 to 1 with no key before it to share with.
         const unsigned rec_bits = static_cast<uint8_t>(b[s.leaves[3] + 20]);
         EditLeafEntry(b, s.leaves[3], 0, [&](uint64_t v) { return v | (uint64_t{1} << rec_bits); });
       }},
      {"key claims more bytes than the key length",
       [&](std::string& b) {
         // Setting all four bits makes the shared count 15, more than the key length of 8 whatever
         // the trailing count is.
         const unsigned rec_bits = static_cast<uint8_t>(b[s.leaves[3] + 20]);
         EditLeafEntry(b, s.leaves[3], 1, [&](uint64_t v) { return v | (uint64_t{0xF} << rec_bits); });
       }},
      {"keys out of order in a leaf", [&](std::string& b) { b[LastKeyByte(b, s.leaves[3])] = 0; }},
      {"keys out of order across leaves", [&](std::string& b) { b[FirstKeyByte(b, s.leaves[4])] = 0; }},
      {"directory out of order", [&](std::string& b) { b[1024 + 509] = 'Z'; }},  // "BIG" becomes "ZIG"
      {"all zero", [](std::string& b) { b.assign(b.size(), '\0'); }},
      {"all ones", [](std::string& b) { b.assign(b.size(), '\xFF'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = s.bytes;
    c.damage(b);
    CdxFile file;
    // A leftover tag is planted so that the emptiness check below shows the output is cleared on
    // failure too.
    file.tags.resize(1);
    Status st = DecodeCdx(b, &file, SampleOptions());
    EXPECT_TRUE(st.IsCorruption()) << st.ToString();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(st.message().rfind("damaged.cdx: ", 0), 0u) << st.message();
    EXPECT_TRUE(file.tags.empty());
    // Decoded in small parts side by side, the same damage is found and named the same way.
    for (size_t part : {size_t{1}, size_t{150}, size_t{0}}) {
      CdxDecodeOptions o = SampleOptions();
      // A size of 1 makes each non-empty leaf its own part, leaving order between leaves to the
      // check that runs after the parts. 150 groups a few leaves, and 0 selects the default of
      // 65536, which takes all 5000 entries in one part.
      o.part_entries = part;
      // Parts may arrive from several threads at once. The collector sizes its storage when the
      // tags are announced, and each part then copies into its own range.
      CdxCollector seen;
      // When streaming fails, the whole decode runs again and its status is returned, so the texts
      // must be equal. Damage that streaming let through would show up here as OK.
      EXPECT_EQ(DecodeCdx(b, &seen, o).ToString(), st.ToString()) << part;
    }
  }
}

// A chain of interior nodes, one key each: ten levels decode, seventy are refused as too deep.
TEST(CdxDamageTest, DepthIsLimited) {
  for (size_t levels : {10u, 70u}) {
    SCOPED_TRACE(levels);
    std::vector<CdxTagInput> tags(1);
    tags[0].name = "T";
    tags[0].key_expression = "T";
    tags[0].entries.key_length = kKeyLength;
    tags[0].entries.Add("ABCDEFGH", 1);
    std::string b;
    ASSERT_TRUE(EncodeCdx(tags, &b).ok());
    // The first tag's header follows the 1024-byte file header and one 512-byte directory page.
    // With a single entry, the tag's root is a leaf.
    const uint32_t header = 1536, leaf = Le32(b, header);
    uint32_t child = leaf;
    for (size_t l = 0; l < levels; ++l) {
      // The size before appending is the new node's offset. It stays a multiple of 512, as the
      // decoder requires of node offsets.
      const uint32_t page = static_cast<uint32_t>(b.size());
      std::string node(512, '\0');
      // The chain is built from the bottom up, so the node added last is the root and alone gets
      // the root flag.
      PutLe16(node, 0, l + 1 == levels ? 1 : 0);
      PutLe16(node, 2, 1);
      // Each level has one node, so both sibling links must say there is none.
      PutLe32(node, 4, 0xFFFFFFFFu);
      PutLe32(node, 8, 0xFFFFFFFFu);
      // Key and record equal the leaf's only entry, because an interior key must not come before
      // the last entry under it. Equality is accepted.
      node.replace(12, kKeyLength, "ABCDEFGH");
      PutBe32(node, 12 + kKeyLength, 1);
      PutBe32(node, 12 + kKeyLength + 4, child);
      b += node;
      child = page;
    }
    // The header now points at the top of the chain. The old leaf keeps its root flag, which the
    // decoder does not look at.
    PutLe32(b, header, child);
    CdxFile file;
    Status st = DecodeCdx(b, &file);
    if (levels < 64) {
      ASSERT_TRUE(st.ok()) << st.ToString();
      EXPECT_EQ(file.tags[0].entries.size(), 1u);
    } else {
      // Every page in the chain is distinct and in bounds, so the depth limit is what refuses it,
      // not the check for pages used twice.
      EXPECT_TRUE(st.IsCorruption()) << st.ToString();
    }
  }
}

// Random byte damage to a small file: every outcome is OK or Corruption.
TEST(CdxDamageTest, RandomDamageNeverCrashes) {
  std::vector<CdxTagInput> tags(2);
  for (size_t t = 0; t < 2; ++t) {
    tags[t].name = t ? "B" : "A";
    tags[t].key_expression = tags[t].name;
    std::vector<std::pair<std::string, uint32_t>> v;
    for (uint32_t i = 1; i <= 400; ++i) v.emplace_back(CdxCharacterKey(std::to_string(i * (t + 3)), 6), i);
    // As text, "12" comes before "3", so the multiples must be sorted. Pairs compare by key and
    // then record, the order the encoder requires.
    std::sort(v.begin(), v.end());
    tags[t].entries.key_length = 6;
    for (auto& [k, r] : v) tags[t].entries.Add(k, r);
  }
  std::string pristine;
  ASSERT_TRUE(EncodeCdx(tags, &pristine).ok());
  // The fixed seed repeats the same damage on each run, so a reported round number can be
  // reproduced.
  std::mt19937 rng(99);
  size_t refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string b = pristine;
    const int flips = 1 + static_cast<int>(rng() % 4);
    // A write may hit the same place twice or put back the byte already there, so an undamaged
    // file and an OK result are possible.
    for (int f = 0; f < flips; ++f) b[rng() % b.size()] = static_cast<char>(rng());
    CdxFile file;
    Status st = DecodeCdx(b, &file);
    ASSERT_TRUE(st.ok() || st.IsCorruption()) << st.ToString();
    refused += !st.ok();
    // The decoder that works in parts accepts exactly what the whole decode accepts, with the same
    // entries, and refuses the rest with the same message.
    CdxDecodeOptions parts;
    // This draws from the same generator as the damage, so adding or removing a draw changes every
    // later round. Parts keep leaves whole and may hold more entries than asked for.
    parts.part_entries = 1 + rng() % 200;
    CdxCollector seen;
    Status streamed = DecodeCdx(b, &seen, parts);
    ASSERT_EQ(streamed.ToString(), st.ToString()) << "round " << round;
    if (st.ok()) {
      // This must be fatal, since the loop below indexes both lists by the same `t`.
      ASSERT_EQ(seen.file.tags.size(), file.tags.size());
      for (size_t t = 0; t < file.tags.size(); ++t) {
        EXPECT_EQ(seen.file.tags[t].name, file.tags[t].name);
        EXPECT_TRUE(seen.file.tags[t].entries == file.tags[t].entries) << "round " << round;
      }
    }
  }
  // Without a single refusal the rounds would have exercised only files that decode.
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace wrenlow
