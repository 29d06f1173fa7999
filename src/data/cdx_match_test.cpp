// The check of a .cdx at open, made from the fields read once, agrees with the full check (CheckCdxBytes)
// on every index: the ones that match and each way of not matching, with the full check's message.
#include "data/cdx_match.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/durable/file_system.h"
#include "data/format/cdx_file.h"
#include "data/schema.h"
#include "data/table.h"
#include "data/tag_numbers.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

using testing::TempDir;

// One table of a new tree, opened on its own with records written straight into it.
struct OneTable {
  TempDir dir;
  TableId id;
  std::unique_ptr<Table> table;
  std::vector<int> map;

  explicit OneTable(TableId t) : id(t) {
    std::unique_ptr<Database> db;
    EXPECT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
    EXPECT_TRUE(db->Close().ok());
    db.reset();
    Reopen();
  }
  void Reopen() {
    table.reset();
    const std::filesystem::path dbf = dir / (std::string(SchemaOf(id).base) + ".dbf");
    ASSERT_TRUE(Table::OpenFile(FileSystem::Default(), dbf, Table::Mode::kReadWrite, &table).ok());
    ASSERT_TRUE(BindFields(SchemaOf(id), *table, &map).ok());
  }
  // A record with `numbers` and `texts` put into schema fields (by position).
  std::string Record(const std::vector<std::pair<int, int64_t>>& numbers,
                     const std::vector<std::pair<int, std::string>>& texts = {}) const {
    std::string rec = table->BlankRecord();
    for (const auto& [f, v] : numbers) EXPECT_TRUE(table->PutInteger(&rec, map[f], v).ok()) << f << " " << v;
    for (const auto& [f, v] : texts) EXPECT_TRUE(table->PutText(&rec, map[f], v).ok()) << f << " " << v;
    return rec;
  }
  void Add(const std::string& rec) { ASSERT_TRUE(table->Append(rec, nullptr).ok()); }
  std::string Cdx() const {
    std::string bytes;
    EXPECT_TRUE(BuildCdxBytes(SchemaOf(id), *table, map, &bytes).ok());
    return bytes;
  }
  // Both checks of `cdx` against the table as it is now: the same outcome, and the same message.
  void ExpectAgreement(const std::string& cdx, bool matches, const std::string& what) const {
    SCOPED_TRACE(what);
    TagNumbers columns;
    columns.Build(SchemaOf(id), *table, map);
    const Status full = CheckCdxBytes(SchemaOf(id), *table, map, cdx);
    const Status fast = MatchCdxBytes(SchemaOf(id), *table, map, columns, cdx);
    EXPECT_EQ(fast.ToString(), full.ToString());
    EXPECT_EQ(full.ok(), matches) << full.ToString();
  }
};

// The index re-encoded with one tag's entries changed by `edit` (which keeps them in order).
std::string EditedCdx(const OneTable& t, const std::string& cdx, size_t tag,
                      const std::function<void(CdxEntries*)>& edit) {
  CdxFile file;
  EXPECT_TRUE(DecodeSchemaCdx(SchemaOf(t.id), cdx, "x.cdx", &file).ok());
  std::vector<CdxTagInput> in;
  for (const CdxTag& got : file.tags) {
    CdxTagInput i;
    i.name = got.name;
    i.key_expression = got.key_expression;
    i.for_expression = got.for_expression;
    i.trail_byte = got.trail_byte;
    i.entries = got.entries;
    in.push_back(std::move(i));
  }
  edit(&in[tag].entries);
  std::string out;
  EXPECT_TRUE(EncodeCdx(in, &out).ok());
  return out;
}

// STR(n,10) as the keys hold it: right-aligned in ten bytes, ten asterisks when it does not fit; the
// quick path for small numbers and the general one agree with printf on both sides of every edge.
TEST(CdxMatchTest, Str10TextIsPrintfsOrAsterisks) {
  auto want = [](int64_t v) {
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%10lld", static_cast<long long>(v));
    return n > 10 ? std::string(10, '*') : std::string(buf, 10);
  };
  std::vector<int64_t> values;
  for (int64_t v = -1100; v <= 1100; ++v) values.push_back(v);
  for (int64_t p = 10; p <= 100000000000LL; p *= 10) {
    for (int64_t v : {p - 1, p, p + 1, -p + 1, -p, -p - 1}) values.push_back(v);
  }
  for (int64_t v = 0; v < 100000000; v += 9973) values.push_back(v);
  values.push_back(std::numeric_limits<int64_t>::max());
  values.push_back(std::numeric_limits<int64_t>::min());
  for (int64_t v : values) {
    char got[10];
    FormatStr10(v, got);
    ASSERT_EQ(std::string(got, 10), want(v)) << v;
  }
}

TEST(CdxMatchTest, PersonsTagsOfNumbersAndNames) {
  OneTable t(TableId::kIndividuals);  // record 1 is the root person
  // Numbers of every sign and width STR(,10) can show, and names in mixed case with code page letters.
  t.Add(t.Record({{ind::ID_NUM, 2}, {ind::F_NUM, 0}, {ind::M_NUM, 0}, {ind::ORD, -5}},
                 {{ind::F_NAME, "anna"}, {ind::L_NAME, "\xe9tienne"}}));
  t.Add(t.Record({{ind::ID_NUM, 3}, {ind::F_NUM, 1}, {ind::M_NUM, 2}, {ind::ORD, -999999999}},
                 {{ind::F_NAME, "Bo"}, {ind::L_NAME, "O'Neil"}}));
  t.Add(t.Record({{ind::ID_NUM, 9999999999}, {ind::F_NUM, 1}, {ind::M_NUM, 2}, {ind::ORD, 1}},
                 {{ind::F_NAME, "Zo\xeb"}, {ind::L_NAME, "smith"}}));
  t.Add(t.Record({{ind::ID_NUM, 3}, {ind::F_NUM, -1}, {ind::M_NUM, 9999999999}, {ind::ORD, 0}}));
  const std::string cdx = t.Cdx();
  t.ExpectAgreement(cdx, true, "as built");

  // Each change of a record, made after the index was built, against that index.
  struct Case {
    const char* what;
    RecNo r;
    std::vector<std::pair<int, int64_t>> numbers;
    std::vector<std::pair<int, std::string>> texts;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"an identifier changed",
       3,
       {{ind::ID_NUM, 4}, {ind::F_NUM, 1}, {ind::M_NUM, 2}, {ind::ORD, -999999999}},
       {{ind::F_NAME, "Bo"}, {ind::L_NAME, "O'Neil"}},
       false},
      {"a father changed",
       2,
       {{ind::ID_NUM, 2}, {ind::F_NUM, 7}, {ind::M_NUM, 0}, {ind::ORD, -5}},
       {{ind::F_NAME, "anna"}, {ind::L_NAME, "\xe9tienne"}},
       false},
      {"an order number changed sign",
       2,
       {{ind::ID_NUM, 2}, {ind::F_NUM, 0}, {ind::M_NUM, 0}, {ind::ORD, 5}},
       {{ind::F_NAME, "anna"}, {ind::L_NAME, "\xe9tienne"}},
       false},
      {"a name changed in case only",
       2,
       {{ind::ID_NUM, 2}, {ind::F_NUM, 0}, {ind::M_NUM, 0}, {ind::ORD, -5}},
       {{ind::F_NAME, "ANNA"}, {ind::L_NAME, "\xc9TIENNE"}},
       true},
      {"a name changed",
       4,
       {{ind::ID_NUM, 9999999999}, {ind::F_NUM, 1}, {ind::M_NUM, 2}, {ind::ORD, 1}},
       {{ind::F_NAME, "Zoe"}, {ind::L_NAME, "smith"}},
       false},
      {"a blank name given",
       5,
       {{ind::ID_NUM, 3}, {ind::F_NUM, -1}, {ind::M_NUM, 9999999999}, {ind::ORD, 0}},
       {{ind::L_NAME, "X"}},
       false},
  };
  for (const Case& c : cases) {
    const std::string before(t.table->Record(c.r));
    ASSERT_TRUE(t.table->Rewrite(c.r, t.Record(c.numbers, c.texts)).ok());
    t.ExpectAgreement(cdx, c.matches, c.what);
    ASSERT_TRUE(t.table->Rewrite(c.r, before).ok());
  }
  // A record marked deleted keeps its keys in the index.
  ASSERT_TRUE(t.table->SetDeleted(2, true).ok());
  t.ExpectAgreement(cdx, true, "a record marked deleted");
  ASSERT_TRUE(t.table->SetDeleted(2, false).ok());

  // Changes of the index itself.
  t.ExpectAgreement(EditedCdx(t, cdx, 0, [](CdxEntries* e) { e->recnos[1] = e->recnos[0]; }), false,
                    "a record listed twice");
  t.ExpectAgreement(EditedCdx(t, cdx, 5, [](CdxEntries* e) { e->recnos.back() = 99; }), false,
                    "a record that is not there");
  t.ExpectAgreement(EditedCdx(t, cdx, 1,
                              [](CdxEntries* e) {
                                e->keys.resize(e->keys.size() - e->key_length);
                                e->recnos.pop_back();
                              }),
                    false, "an entry missing");
  t.ExpectAgreement(std::string(), false, "an empty file");
  t.Add(t.Record({{ind::ID_NUM, 10}}));
  t.ExpectAgreement(cdx, false, "a record added");
  t.ExpectAgreement(t.Cdx(), true, "rebuilt");
}

TEST(CdxMatchTest, NumbersBeyondWhatTheKeysHoldExactly) {
  // AHNEN is read as an unsigned number of up to 20 digits; its key is a double, which holds only 53 bits:
  // numbers that differ beyond them have one key, and both checks take the one for the other.
  OneTable t(TableId::kAhnentafel);
  std::string rec = t.Record({{ahn::ID_NUM, 1}});
  ASSERT_TRUE(t.table->PutUnsigned(&rec, t.map[ahn::AHNEN], (uint64_t{1} << 60) + 1).ok());
  t.Add(rec);
  ASSERT_TRUE(t.table->PutUnsigned(&rec, t.map[ahn::AHNEN], 18446744073709551615ull).ok());
  t.Add(rec);
  const std::string cdx = t.Cdx();
  t.ExpectAgreement(cdx, true, "as built");
  ASSERT_TRUE(t.table->PutUnsigned(&rec, t.map[ahn::AHNEN], (uint64_t{1} << 60) + 3).ok());
  ASSERT_TRUE(t.table->Rewrite(2, rec).ok());
  t.ExpectAgreement(cdx, true, "a number changed beyond the key's precision");
  ASSERT_TRUE(t.table->PutUnsigned(&rec, t.map[ahn::AHNEN], 3).ok());
  ASSERT_TRUE(t.table->Rewrite(2, rec).ok());
  t.ExpectAgreement(cdx, false, "a number changed");
}

TEST(CdxMatchTest, CensusTagOfANumberAndAText) {
  OneTable t(TableId::kCensus);
  t.Add(t.Record({{cen::FAM_NUM, 1}}, {{cen::C_YEAR, "1881"}}));
  t.Add(t.Record({{cen::FAM_NUM, -2}}, {{cen::C_YEAR, "18"}}));
  t.Add(t.Record({{cen::FAM_NUM, 1}}, {{cen::C_YEAR, "1871"}}));
  const std::string cdx = t.Cdx();
  t.ExpectAgreement(cdx, true, "as built");
  ASSERT_TRUE(t.table->Rewrite(2, t.Record({{cen::FAM_NUM, -2}}, {{cen::C_YEAR, "1B"}})).ok());
  t.ExpectAgreement(cdx, false, "a year changed");
  ASSERT_TRUE(t.table->Rewrite(2, t.Record({{cen::FAM_NUM, 2}}, {{cen::C_YEAR, "18"}})).ok());
  t.ExpectAgreement(cdx, false, "a family changed sign");
}

}  // namespace
}  // namespace wrenlow
