#include "data/format/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>

#include "data/database.h"
#include "data/durable/file_system.h"
#include "data/format/cdx_file.h"
#include "data/format/cdx_key.h"
#include "data/schema.h"
#include "data/table.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

// Keys of n records, made to tie: a few stems that share their first bytes, at every place a 12-byte
// prefix can end, so that the sort has to look past one, two and more prefixes.
struct Keys {
  size_t length;
  std::vector<std::string> of;  // of[recno - 1]
  RecordKeys Source() const {
    RecordKeys k;
    k.key_of = [this](uint32_t r, char* out) { std::memcpy(out, of[r - 1].data(), length); };
    k.touch = [](uint32_t) {};
    return k;
  }
};

enum class Shape { kRandom, kAllEqual, kLongTies, kSorted, kReversed, kFewValues };

Keys MakeKeys(uint32_t n, size_t length, Shape shape, uint32_t seed) {
  std::mt19937 rng(seed);
  Keys k{length, {}};
  k.of.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    std::string key(length, ' ');
    switch (shape) {
      case Shape::kRandom:
        for (char& c : key) c = static_cast<char>(rng() % 256);
        break;
      case Shape::kAllEqual:
        key.assign(length, 'Q');
        break;
      case Shape::kLongTies: {
        // Equal up to a place drawn anywhere in the key, then one of two bytes, then blanks or noise.
        const size_t tie = rng() % length;
        for (size_t b = 0; b < tie; ++b) key[b] = static_cast<char>('A' + b % 7);
        key[tie] = (rng() & 1) ? 'x' : '\xF0';
        for (size_t b = tie + 1; b < length; ++b) key[b] = (rng() % 3 == 0) ? static_cast<char>(rng()) : ' ';
        break;
      }
      case Shape::kSorted:
      case Shape::kReversed: {
        const uint32_t v = shape == Shape::kSorted ? i / 3 : (n - i) / 3;
        std::string digits = std::to_string(v);
        digits.insert(0, 12 - std::min<size_t>(12, digits.size()), '0');
        for (size_t b = 0; b < length; ++b) key[b] = b < digits.size() ? digits[b] : ' ';
        break;
      }
      case Shape::kFewValues:
        key.assign(length, static_cast<char>('a' + rng() % 3));
        break;
    }
    k.of.push_back(std::move(key));
  }
  return k;
}

std::vector<uint32_t> ReferenceOrder(const Keys& k) {
  std::vector<uint32_t> order(k.of.size());
  std::iota(order.begin(), order.end(), 1u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::lexicographical_compare(
        k.of[a - 1].begin(), k.of[a - 1].end(), k.of[b - 1].begin(), k.of[b - 1].end(),
        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
  });
  return order;
}

struct SortCase {
  uint32_t n;
  size_t length;
  Shape shape;
};

TEST(SortRecordsByKeyTest, GivesTheOrderOfTheWholeKeysThenTheRecordNumber) {
  const SortCase cases[] = {
      {0, 8, Shape::kRandom},        {1, 8, Shape::kRandom},         {2, 20, Shape::kReversed},
      {500, 8, Shape::kRandom},      {500, 12, Shape::kFewValues},   {700, 55, Shape::kLongTies},
      {3000, 240, Shape::kLongTies}, {5000, 20, Shape::kAllEqual},   {5000, 55, Shape::kSorted},
      {5000, 13, Shape::kReversed},  {90000, 55, Shape::kLongTies},  {90000, 20, Shape::kFewValues},
      {90000, 8, Shape::kRandom},    {150000, 30, Shape::kAllEqual}, {150000, 55, Shape::kSorted},
  };
  for (const SortCase& c : cases) {
    const Keys keys = MakeKeys(c.n, c.length, c.shape, c.n + static_cast<uint32_t>(c.length));
    const std::vector<uint32_t> want = ReferenceOrder(keys);
    bool in_record_order = true;
    for (uint32_t i = 0; i < c.n; ++i) in_record_order = in_record_order && want[i] == i + 1;
    for (unsigned threads : {1u, 4u}) {
      SCOPED_TRACE("n " + std::to_string(c.n) + ", key length " + std::to_string(c.length) + ", shape " +
                   std::to_string(static_cast<int>(c.shape)) + ", threads " + std::to_string(threads));
      const std::vector<uint32_t> got = SortRecordsByKey(c.n, c.length, keys.Source(), threads);
      if (in_record_order) {
        EXPECT_TRUE(got.empty());  // "already in order" is said, not spelled out
      } else {
        EXPECT_EQ(got, want);
      }
    }
  }
}

// The encoder that asks for keys in tree order writes the very bytes of the one that is handed all
// entries, for tags of every shape: empty, one leaf, many leaves, several interior levels, keys of one
// to 240 bytes, numeric keys with a zero trail byte, large record numbers, a tag in record order.
TEST(CdxPieceEncoderTest, WritesWhatTheWholeEncoderWrites) {
  struct TagCase {
    const char* name;
    uint32_t n;
    size_t length;
    Shape shape;
    uint8_t trail;
  };
  const std::vector<std::vector<TagCase>> files = {
      {},
      {{"EMPTY", 0, 10, Shape::kRandom, 0x20}},
      {{"ONE", 1, 8, Shape::kRandom, 0x00}, {"few", 40, 20, Shape::kFewValues, 0x20}},
      {{"ID_NUM", 70000, 8, Shape::kSorted, 0x00},
       {"NAME", 70000, 55, Shape::kLongTies, 0x20},
       {"FATHER", 70000, 20, Shape::kFewValues, 0x20},
       {"WIDE", 9000, 240, Shape::kLongTies, 0x20},
       {"SAME", 30000, 1, Shape::kAllEqual, 0x20},
       {"NOISE", 140000, 12, Shape::kRandom, 0x00}},
  };
  for (size_t f = 0; f < files.size() * 2; ++f) {
    // Each file twice: as pieces, and through a sink that writes at offsets.
    SCOPED_TRACE("file " + std::to_string(f / 2) + (f % 2 ? " through a sink" : " as pieces"));
    const std::vector<TagCase>& cases = files[f / 2];
    std::string sunk;
    CdxPieceEncoder::Sink sink = [&sunk](uint64_t offset, std::string_view bytes) {
      if (sunk.size() < offset + bytes.size()) sunk.resize(offset + bytes.size(), '\x55');
      sunk.replace(offset, bytes.size(), bytes);
      return Status::OK();
    };
    std::vector<CdxTagInput> whole;
    CdxPieceEncoder encoder(cases.size(), f % 2 ? sink : nullptr);
    for (const TagCase& c : cases) {
      const Keys keys = MakeKeys(c.n, c.length, c.shape, c.n * 7 + static_cast<uint32_t>(c.length));
      CdxTagInput tag;
      tag.name = c.name;
      tag.key_expression = std::string(c.name) + "+X";
      tag.trail_byte = c.trail;
      tag.entries.key_length = c.length;
      const std::vector<uint32_t> order = SortRecordsByKey(c.n, c.length, keys.Source(), 3);
      ASSERT_TRUE(encoder.AddTag(tag, order.empty() ? nullptr : order.data(), c.n, keys.Source(), 3).ok());
      for (uint32_t i = 0; i < c.n; ++i) {
        const uint32_t r = order.empty() ? i + 1 : order[i];
        tag.entries.Add(keys.of[r - 1], r);
      }
      whole.push_back(std::move(tag));
    }
    std::vector<std::string> pieces;
    ASSERT_TRUE(encoder.Finish(&pieces).ok());
    std::string joined = sunk;
    EXPECT_TRUE(f % 2 == 0 || pieces.empty());
    for (const std::string& p : pieces) joined += p;
    std::string want;
    ASSERT_TRUE(EncodeCdx(whole, &want).ok());
    EXPECT_EQ(joined.size(), want.size());
    EXPECT_TRUE(joined == want);
  }
}

TEST(CdxPieceEncoderTest, RefusesWhatTheWholeEncoderRefuses) {
  const Keys keys = MakeKeys(6000, 10, Shape::kFewValues, 3);
  const RecordKeys source = keys.Source();
  CdxTagInput tag;
  tag.name = "T";
  tag.key_expression = "T";
  tag.entries.key_length = 10;
  const std::vector<uint32_t> order = SortRecordsByKey(6000, 10, source, 1);
  ASSERT_FALSE(order.empty());

  {  // Entries out of order, far into the tag (past the first chunk of keys).
    std::vector<uint32_t> bad = order;
    std::swap(bad[5000], bad[5999]);
    CdxPieceEncoder e(1);
    Status s = e.AddTag(tag, bad.data(), 6000, source, 2);
    EXPECT_EQ(s.code(), Status::Code::kInvalidArgument);
    EXPECT_NE(s.message().find("not in ascending"), std::string::npos) << s.ToString();
    std::vector<std::string> pieces;
    EXPECT_FALSE(e.Finish(&pieces).ok());
  }
  {  // A sink that fails fails the tag.
    CdxPieceEncoder e(1, [](uint64_t, std::string_view) { return Status::IOError("disk full"); });
    EXPECT_EQ(e.AddTag(tag, order.data(), 6000, source).code(), Status::Code::kIOError);
  }
  {  // A record twice, in a small tag and in one large enough to have its keys made record by record.
    std::vector<uint32_t> twice = order;
    twice[1] = twice[0];
    CdxPieceEncoder e(1);
    EXPECT_FALSE(e.AddTag(tag, twice.data(), 6000, source).ok());
    const Keys many = MakeKeys(140000, 10, Shape::kFewValues, 5);
    std::vector<uint32_t> large = SortRecordsByKey(140000, 10, many.Source(), 2);
    ASSERT_FALSE(large.empty());
    large[100000] = large[99999];
    CdxPieceEncoder big(1);
    EXPECT_FALSE(big.AddTag(tag, large.data(), 140000, many.Source(), 2).ok());
  }
  {  // Names: empty, too long, taken; and more or fewer tags than announced.
    CdxPieceEncoder e(3);
    CdxTagInput bad = tag;
    bad.name = "";
    EXPECT_FALSE(CdxPieceEncoder(1).AddTag(bad, order.data(), 6000, source).ok());
    bad.name = "ELEVENCHARS";
    EXPECT_FALSE(CdxPieceEncoder(1).AddTag(bad, order.data(), 6000, source).ok());
    ASSERT_TRUE(e.AddTag(tag, order.data(), 6000, source).ok());
    bad.name = "t";  // stored upper case: the same name
    EXPECT_FALSE(e.AddTag(bad, order.data(), 6000, source).ok());
    CdxPieceEncoder one(1);
    ASSERT_TRUE(one.AddTag(tag, order.data(), 6000, source).ok());
    bad.name = "U";
    EXPECT_FALSE(one.AddTag(bad, order.data(), 6000, source).ok());
    CdxPieceEncoder two(2);
    ASSERT_TRUE(two.AddTag(tag, order.data(), 6000, source).ok());
    std::vector<std::string> pieces;
    EXPECT_FALSE(two.Finish(&pieces).ok());
  }
}

// The persons' .cdx as the store builds it, against one made the plain way (every record's key, sorted,
// handed whole to EncodeCdx), for trees of 30,000 persons (made on threads) whose parents' numbers fit
// the quick order of the father and mother tags, and whose numbers do not (negative, above 2^32).
TEST(BuildCdxTest, ThePersonsIndexIsTheOneMadeThePlainWay) {
  for (const bool odd_numbers : {false, true}) {
    SCOPED_TRACE(odd_numbers ? "numbers beyond the quick order" : "ordinary numbers");
    testing::TempDir dir;
    {
      std::unique_ptr<Database> db;
      ASSERT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
      ASSERT_TRUE(db->BeginBulk().ok());
      std::mt19937 rng(odd_numbers ? 7 : 8);
      static const char* const kSurnames[] = {"Smith", "smith", "SMITHSON", "O'Neil", "\xC4rger", "", "Lee"};
      for (int64_t id = 1; id <= 30000; ++id) {
        Person p;
        p.id_num = id;
        p.l_name = kSurnames[rng() % 7];
        p.f_name = "Given" + std::to_string(rng() % 300);
        p.f_num = rng() % 3 == 0 ? 0 : static_cast<int64_t>(rng() % 20000);
        p.m_num = static_cast<int64_t>(rng() % 25000);
        p.ord = static_cast<int64_t>(rng() % 9);
        if (odd_numbers && id % 1000 == 0) p.f_num = -static_cast<int64_t>(id);
        if (odd_numbers && id % 1500 == 0) p.m_num = int64_t{5000000000} + id;
        ASSERT_TRUE(db->AppendPerson(p).ok());
      }
      ASSERT_TRUE(db->EndBulk().ok());
      ASSERT_TRUE(db->Close().ok());
    }
    const TableSchema& schema = SchemaOf(TableId::kIndividuals);
    std::unique_ptr<Table> table;
    ASSERT_TRUE(
        Table::OpenFile(FileSystem::Default(), dir.path() / "individuals.dbf", Table::Mode::kReadOnly, &table)
            .ok());
    std::vector<int> map;
    ASSERT_TRUE(BindFields(schema, *table, &map).ok());
    std::vector<CdxTagInput> plain;
    for (const SchemaTag& tag : schema.tags) {
      std::vector<std::pair<std::string, uint32_t>> entries;
      for (RecNo r = 1; r <= table->record_count(); ++r) {
        std::string key;
        AppendTagKey(tag, *table, map, r, &key);
        entries.emplace_back(std::move(key), r);
      }
      std::sort(entries.begin(), entries.end());
      CdxTagInput in;
      in.name = tag.name;
      in.key_expression = tag.expression;
      in.trail_byte = TagTrailByte(tag);
      in.entries.key_length = TagKeyLength(tag, *table, map);
      for (const auto& [key, r] : entries) in.entries.Add(key, r);
      plain.push_back(std::move(in));
    }
    std::string want, got;
    ASSERT_TRUE(EncodeCdx(plain, &want).ok());
    ASSERT_TRUE(BuildCdxBytes(schema, *table, map, &got).ok());
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    // The file Close wrote is those bytes too.
    std::string on_disk;
    ASSERT_TRUE(FileSystem::Default()->ReadAll(dir.path() / "individuals.cdx", &on_disk).ok());
    EXPECT_TRUE(on_disk == want);
  }
}

}  // namespace
}  // namespace wrenlow
