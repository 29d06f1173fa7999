/*
 * Builds random or hand-made tags, encodes them with EncodeCdx, decodes the bytes again and
 * compares, then looks at single bytes and pages where the layout itself matters. The tag builders
 * all end in MakeTag, which puts entries into the strict order the encoder demands, and TrailsOf
 * hands the decoder the one fact it asks the caller for, the trail byte of a tag. ExpectRoundTrip
 * joins these steps and decodes a second time in parts through a CdxCollector. Random data comes
 * from generators with fixed seeds that are passed by reference, so the order in which tags are
 * built decides what they hold.
 */
#include "data/format/cdx_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <mutex>
#include <random>
#include <set>

#include "data/format/cdx_collector.h"
#include "data/format/cdx_key.h"
#include "data/util/byte_order.h"

namespace wrenlow {
namespace {

using Entry = std::pair<std::string, uint32_t>;

// The encoder refuses entries that are out of order or given twice, so random input has to pass
// through here. The pairs are sorted by key and then by record number, and equal pairs are
// dropped; a tag can therefore hold fewer entries than were drawn.
CdxTagInput MakeTag(std::string name, size_t key_length, uint8_t trail, std::vector<Entry> entries) {
  // std::string compares its characters as unsigned bytes, so a key starting with 0xC4 sorts after
  // the ASCII ones.
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  CdxTagInput tag;
  tag.name = std::move(name);
  // Reads tag.name because `name` has just been moved from.
  tag.key_expression = tag.name;
  tag.trail_byte = trail;
  tag.entries.key_length = key_length;
  for (const Entry& e : entries) tag.entries.Add(e.first, e.second);
  return tag;
}

// Numeric keys with many duplicates; record numbers drawn up to `max_recno`.
CdxTagInput NumericTag(std::string name, size_t n, uint32_t max_recno, std::mt19937& rng) {
  std::vector<Entry> entries;
  std::uniform_int_distribution<uint32_t> recno(1, max_recno);
  for (size_t i = 0; i < n; ++i) {
    // Both parts become double before the subtraction, since unsigned numbers would wrap below
    // zero. With n = 300 the values run from 0 - 9 = -9 to 38 - 9 = 29, so 300 entries share 39
    // keys; negative values first appear at n = 32.
    double value = static_cast<double>(rng() % (n / 8 + 2)) - static_cast<double>(n / 32);  // negatives too
    entries.emplace_back(CdxNumericKey(value), recno(rng));
  }
  return MakeTag(std::move(name), 8, 0x00, std::move(entries));
}

// Character keys with shared prefixes, trailing blanks of every length, and exact duplicates.
CdxTagInput CharacterTag(std::string name, size_t n, size_t key_length, std::mt19937& rng) {
  // The index below is rng() % 8, so the list must keep eight stems. The empty one can give a key
  // of nothing but blanks.
  static const char* stems[] = {"SMITH", "SMITHSON", "SMYTHE", "JONES", "JOHNSON", "", "\xC4RGER", "O'NEIL"};
  std::vector<Entry> entries;
  for (size_t i = 0; i < n; ++i) {
    std::string text = stems[rng() % 8];
    size_t extra = rng() % 4;
    for (size_t k = 0; k < extra; ++k) text += static_cast<char>('A' + rng() % 3);
    if (rng() % 5 == 0) text += std::string(rng() % 3, ' ') + "X";  // blanks inside the key
    // The record number i + 1 is unique, so entries with equal keys stay apart and none is dropped
    // by MakeTag. With a key length of 1 nearly everything rests on this.
    entries.emplace_back(CdxCharacterKey(text, key_length), static_cast<uint32_t>(i + 1));
  }
  return MakeTag(std::move(name), key_length, 0x20, std::move(entries));
}

CdxDecodeOptions TrailsOf(const std::vector<CdxTagInput>& tags) {
  CdxDecodeOptions o;
  o.file_name = "test.cdx";
  // Captures a copy of the tags, so the options stay valid after the argument is gone. The name
  // must match exactly; 0xEE is the trail byte of no tag here and makes an unknown name show up in
  // the comparison.
  o.trail_byte = [tags](const CdxTag& header) -> uint8_t {
    for (const CdxTagInput& t : tags) {
      if (t.name == header.name) return t.trail_byte;
    }
    return 0xEE;
  };
  return o;
}

// A failed ASSERT leaves only this helper, and the calling test carries on. Options are not
// compared here, because the encoder may add the FOR bit to what it was given.
void ExpectRoundTrip(const std::vector<CdxTagInput>& tags) {
  std::string bytes;
  Status s = EncodeCdx(tags, &bytes);
  ASSERT_TRUE(s.ok()) << s.ToString();
  EXPECT_EQ(bytes.size() % 512, 0u);
  CdxFile file;
  s = DecodeCdx(bytes, &file, TrailsOf(tags));
  ASSERT_TRUE(s.ok()) << s.ToString();
  ASSERT_EQ(file.tags.size(), tags.size());
  for (size_t t = 0; t < tags.size(); ++t) {
    const CdxTagInput& in = tags[t];
    const CdxTag& out = file.tags[t];
    SCOPED_TRACE(in.name);
    EXPECT_EQ(out.name, in.name);
    EXPECT_EQ(out.key_expression, in.key_expression);
    EXPECT_EQ(out.for_expression, in.for_expression);
    EXPECT_EQ(out.descending, in.descending);
    EXPECT_EQ(out.trail_byte, in.trail_byte);
    EXPECT_EQ(out.entries.key_length, in.entries.key_length);
    ASSERT_EQ(out.entries.size(), in.entries.size());
    EXPECT_TRUE(out.entries == in.entries);
  }
  // Decoded in parts side by side (small parts, so that every tree here is cut into several), the file
  // hands over the same tags and entries, each entry once.
  for (size_t part : {size_t{1}, size_t{97}, size_t{0}}) {
    SCOPED_TRACE(part);
    CdxDecodeOptions o = TrailsOf(tags);
    o.part_entries = part;
    // Parts may finish on different threads, so the lock guards the sum in the callback.
    std::mutex mu;
    size_t released = 0;
    o.done_with = [&](size_t from, size_t to) {
      std::lock_guard<std::mutex> l(mu);
      EXPECT_LT(from, to);
      EXPECT_LE(to, bytes.size());
      released += to - from;
    };
    CdxCollector seen;
    s = DecodeCdx(bytes, &seen, o);
    ASSERT_TRUE(s.ok()) << s.ToString();
    // One tag with entries is enough to expect released bytes; a file whose tags are all empty
    // makes no such demand.
    for (const CdxTagInput& t : tags) {
      if (!t.entries.empty()) {
        EXPECT_GT(released, 0u);  // the leaves read are let go
      }
    }
    ASSERT_EQ(seen.file.tags.size(), file.tags.size());
    for (size_t t = 0; t < tags.size(); ++t) {
      EXPECT_EQ(seen.file.tags[t].name, file.tags[t].name);
      // Equal header offsets show that both ways of decoding found the same tag, not just one with
      // the same name.
      EXPECT_EQ(seen.file.tags[t].header_offset, file.tags[t].header_offset);
      EXPECT_TRUE(seen.file.tags[t].entries == file.tags[t].entries);
    }
  }
}

TEST(CdxFileTest, RoundTripOfManySizes) {
  std::mt19937 rng(20261222);
  for (size_t n : {0u, 1u, 2u, 7u, 300u, 10000u}) {
    SCOPED_TRACE(n);
    // The upper bound n + 1 keeps the range 1 to max valid for n = 0, because
    // uniform_int_distribution needs min <= max. The braced list is evaluated from left to right,
    // so the three tags draw from the generator in a fixed order.
    ExpectRoundTrip({NumericTag("NUM", n, static_cast<uint32_t>(n + 1), rng),
                     CharacterTag("NAME", n, 30, rng), CharacterTag("SHORT", n, 1, rng)});
  }
}

TEST(CdxFileTest, RoundTripOfLargeTreesWithInteriorLevels) {
  std::mt19937 rng(7);
  // 200,000 numeric entries make three levels; 240-byte keys leave only two entries per interior node.
  ExpectRoundTrip({NumericTag("BIG", 200000, 200000, rng)});
  // The 500 bytes of an interior node hold two entries of 240 + 8 bytes, 496 in all, so the tree
  // grows deep with few entries.
  ExpectRoundTrip({CharacterTag("WIDE", 3000, 240, rng)});
}

TEST(CdxFileTest, RoundTripOfRecordNumbersOfEveryWidth) {
  std::mt19937 rng(3);
  // The largest possible record numbers need 2, 8, 17, 25 and 32 bits.
  for (uint32_t max : {3u, 200u, 70000u, 20000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(max);
    ExpectRoundTrip({NumericTag("N", 2000, max, rng), CharacterTag("C", 50, 100, rng)});
  }
  // Integer keys, a record number of 2^32 - 1 beside small ones in one leaf.
  ExpectRoundTrip({MakeTag("I", 4, 0x00,
                           {{CdxIntegerKey(-5), 1},
                            {CdxIntegerKey(0), 0xFFFFFFFFu},
                            {CdxIntegerKey(0), 2},
                            {CdxIntegerKey(1 << 30), 77}})});
}

TEST(CdxFileTest, TagsKeepTheirCreationOrderAndHeaders) {
  std::mt19937 rng(11);
  std::vector<CdxTagInput> tags = {NumericTag("ZETA", 50, 50, rng), CharacterTag("ALPHA", 50, 12, rng),
                                   NumericTag("MID_1", 30, 30, rng)};
  // The text does not fit the 8-byte numeric keys of this tag, which does no harm: the encoder
  // stores expressions without evaluating them.
  tags[0].key_expression = "STR(FAM_NUM,10)+C_YEAR";
  tags[1].for_expression = ".NOT.DELETED()";
  // Gives 0x64, without the FOR bit 0x08, which the encoder has to add to reach the 0x6C expected
  // below.
  tags[1].options = cdx::kOptRegular | cdx::kOptCandidate;
  tags[2].descending = true;
  ExpectRoundTrip(tags);

  std::string bytes;
  ASSERT_TRUE(EncodeCdx(tags, &bytes).ok());
  CdxFile file;
  ASSERT_TRUE(DecodeCdx(bytes, &file, TrailsOf(tags)).ok());
  EXPECT_EQ(file.tags[0].options, 0x60);
  EXPECT_EQ(file.tags[1].options, 0x6C);  // the FOR bit follows the FOR expression
  EXPECT_EQ(file.Find("MID_1"), &file.tags[2]);
  EXPECT_EQ(file.Find("NOPE"), nullptr);
  // Directory header and first tag where other tools expect them.
  EXPECT_EQ(static_cast<uint8_t>(bytes[14]), 0xE0);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x04);  // directory root at 1024
  // The directory header takes 1024 bytes and three names fit one 512-byte leaf, which puts the
  // first tag header at 1536.
  EXPECT_EQ(file.tags[0].header_offset, 1536u);
}

// Each leaf takes the narrowest entries its own record numbers allow, and is filled before the next begins.
TEST(CdxFileTest, LeavesAreNarrowAndFull) {
  std::vector<Entry> entries;
  for (uint32_t i = 1; i <= 20000; ++i) entries.emplace_back(CdxIntegerKey(static_cast<int32_t>(i * 3)), i);
  std::vector<CdxTagInput> tags = {MakeTag("I", 4, 0x00, entries)};
  std::string b;
  ASSERT_TRUE(EncodeCdx(tags, &b).ok());
  auto u8 = [&](size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(b[at])); };
  auto le16 = [&](size_t at) { return Le16(&b[at]); };
  std::set<unsigned> widths;
  size_t leaves = 0, keys = 0;
  // Directory header (1024), directory leaf (512) and the header of the single tag (1024) end at
  // 2560; from there on each page is a node of its tree.
  for (size_t page = 2560; page < b.size(); page += 512) {
    if (!(le16(page) & 2)) continue;
    ++leaves;
    const unsigned n = le16(page + 2), nbytes = u8(page + 23), rec_bits = u8(page + 20),
                   dup_bits = u8(page + 21);
    const unsigned free = le16(page + 12);
    // A count from 0 to 4 needs 3 bits. An entry holds two such counts, so 2 bytes leave 16 - 6 =
    // 10 bits for the record number and 3 bytes leave 18.
    EXPECT_EQ(dup_bits, 3u);  // key length 4
    EXPECT_EQ(rec_bits, 8 * nbytes - 2 * dup_bits);
    uint32_t max_recno = 0;
    for (unsigned i = 0; i < n; ++i) {
      const uint64_t v = LeN(&b[page + 24 + i * nbytes], nbytes);
      // The record number sits in the low bits of the little-endian entry, below the two counts.
      max_recno = std::max<uint32_t>(max_recno, static_cast<uint32_t>(v & ((uint64_t{1} << rec_bits) - 1)));
    }
    const unsigned need = static_cast<unsigned>(std::bit_width(max_recno));
    EXPECT_GE(rec_bits, need);
    // An entry one byte narrower must be too small for the largest record number. The guard keeps
    // 8 * 0 - 6 from wrapping in unsigned arithmetic.
    if (nbytes > 1) {
      EXPECT_LT(8 * (nbytes - 1) - 2 * dup_bits, need) << "leaf at " << page;
    }
    widths.insert(nbytes);
    keys += n;
    if (page + 512 < b.size()) {  // every leaf but the last is full
      // The next entry would need at most 4 key bytes and nbytes more, plus one byte for each of
      // the n + 1 entries if its record number forces the leaf to a wider entry.
      EXPECT_LT(free, 4 + nbytes + n + 1) << "leaf at " << page;
    }
  }
  EXPECT_EQ(keys, 20000u);
  EXPECT_GT(leaves, 50u);
  EXPECT_EQ(widths, (std::set<unsigned>{2, 3}));  // record numbers below 1024 fit 10 bits, the rest 18
}

TEST(CdxFileTest, AFileWithoutTags) {
  std::string bytes;
  ASSERT_TRUE(EncodeCdx({}, &bytes).ok());
  EXPECT_EQ(bytes.size(), 1536u);  // directory header and its empty root leaf
  CdxFile file;
  ASSERT_TRUE(DecodeCdx(bytes, &file).ok());
  EXPECT_TRUE(file.tags.empty());
}

// The padding of a key tells nothing of its kind: decoding a numeric tag as character gives keys whose
// dropped trailing zeros come back as blanks, and in a tree with interior nodes it is refused.
TEST(CdxFileTest, TheTrailByteMatters) {
  std::mt19937 rng(2);
  std::vector<CdxTagInput> one_leaf = {MakeTag("N", 8, 0x00, {{CdxNumericKey(1.0), 1}})};
  std::string bytes;
  ASSERT_TRUE(EncodeCdx(one_leaf, &bytes).ok());
  CdxFile file;
  ASSERT_TRUE(DecodeCdx(bytes, &file).ok());
  // The key of 1.0 is BF F0 and six zero bytes. The zeros are trimmed in the leaf, and a decoder
  // without a trail_byte callback pads with blanks.
  EXPECT_EQ(file.tags[0].entries.key(0), std::string("\xBF\xF0      ", 8));

  std::vector<CdxTagInput> tree = {NumericTag("N", 5000, 5000, rng)};
  ASSERT_TRUE(EncodeCdx(tree, &bytes).ok());
  // Interior nodes hold keys at full length, so leaf keys padded with the wrong byte no longer
  // agree with them.
  EXPECT_TRUE(DecodeCdx(bytes, &file).IsCorruption());
  EXPECT_TRUE(DecodeCdx(bytes, &file, TrailsOf(tree)).ok());
}

TEST(CdxFileTest, LowerCaseNamesAreStoredUpperCase) {
  std::mt19937 rng(5);
  // ExpectRoundTrip does not suit this tag, as it compares names exactly and the stored name
  // differs from the input.
  std::vector<CdxTagInput> tags = {NumericTag("id_num", 10, 10, rng)};
  std::string bytes;
  ASSERT_TRUE(EncodeCdx(tags, &bytes).ok());
  CdxFile file;
  ASSERT_TRUE(DecodeCdx(bytes, &file).ok());
  ASSERT_EQ(file.tags.size(), 1u);
  EXPECT_EQ(file.tags[0].name, "ID_NUM");
}

TEST(CdxFileTest, ManyTagsSpreadTheDirectoryOverSeveralPages) {
  std::mt19937 rng(9);
  std::vector<CdxTagInput> tags;
  std::set<std::string> names;
  // Random ten-letter names share little with their neighbours, so 80 of them need far more than
  // the 488 bytes of one leaf.
  while (tags.size() < 80) {
    std::string name(1, static_cast<char>('A' + rng() % 26));
    for (int k = 0; k < 9; ++k) name += static_cast<char>('A' + rng() % 26);
    // The encoder refuses two tags with one name, so a repeated name is drawn again.
    if (!names.insert(name).second) continue;
    tags.push_back(NumericTag(name, 20, 20, rng));
  }
  ExpectRoundTrip(tags);
}

TEST(CdxFileTest, RefusesBrokenInput) {
  std::mt19937 rng(1);
  const CdxTagInput good = NumericTag("GOOD", 10, 10, rng);
  struct Case {
    const char* what;
    std::function<void(std::vector<CdxTagInput>&)> spoil;
  };
  // Each case changes one thing in a fresh copy of a valid tag. The long expressions miss the
  // 512-byte pool by one byte: "GOOD" with its NUL takes 5 and the FOR text 507 + 1, together 513.
  const Case cases[] = {
      {"empty name", [](auto& t) { t[0].name = ""; }},
      {"name of 11 characters", [](auto& t) { t[0].name = "ABCDEFGHIJK"; }},
      {"blank in name", [](auto& t) { t[0].name = "A B"; }},
      {"name starting with a digit", [](auto& t) { t[0].name = "1ABC"; }},
      {"two tags with one name",
       [&](auto& t) {
         t.push_back(t[0]);
         // Differs from the first name by case alone; names are stored in upper case, so the two
         // would collide.
         t[1].name = "good";
       }},
      {"empty key expression", [](auto& t) { t[0].key_expression = ""; }},
      {"expressions too long", [](auto& t) { t[0].for_expression = std::string(507, 'X'); }},
      {"NUL in expression", [](auto& t) { t[0].key_expression = std::string("A\0B", 3); }},
      {"directory option", [](auto& t) { t[0].options = 0xE0; }},
      {"key length 0", [](auto& t) { t[0].entries = CdxEntries{}; }},
      {"key length 241",
       [](auto& t) {
         t[0].entries = CdxEntries{241, {}, {}};
       }},
      {"key of the wrong length", [](auto& t) { t[0].entries.keys.pop_back(); }},
      {"entries out of order",
       [](auto& t) {
         // Equal keys throughout leave the record numbers to decide the order, and 5 before 4
         // breaks it.
         t[0].entries.keys = std::string(t[0].entries.keys.size(), 'k');
         t[0].entries.recnos[0] = 5;
         t[0].entries.recnos[1] = 4;
       }},
      {"one entry twice",
       [](auto& t) {
         CdxEntries& e = t[0].entries;
         const std::string last_key(e.key(e.size() - 1));
         // Keeps the order intact, so what is tested is the repetition alone.
         e.Add(last_key, e.recno(e.size() - 1));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CdxTagInput> tags = {good};
    c.spoil(tags);
    // A refused encode must leave the output as it was, and this marker shows whether it did.
    std::string out = "untouched";
    Status s = EncodeCdx(tags, &out);
    EXPECT_TRUE(s.IsInvalidArgument()) << s.ToString();
    EXPECT_EQ(out, "untouched");
  }
}

}  // namespace
}  // namespace wrenlow
