// Decodes the .cdx files written by other xBase tools and checks every tag against a scan of its table,
// read here with a small reader of its own so that the check does not lean on the store's code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "data/durable/file_names.h"
#include "data/format/cdx_file.h"
#include "data/format/cdx_key.h"
#include "data/util/byte_order.h"
#include "testing/shared_fixtures.h"

namespace wrenlow {
namespace {

const std::filesystem::path kXbase = std::filesystem::path(WRENLOW_SHARED_FIXTURES) / "xbase";

// Binary mode keeps each byte as it is. A file that cannot be opened gives an empty string, not an
// error, hence the checks for empty data in the first test.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The wrenlow:: prefix selects the functions from byte_order.h; without it the name would find
// these wrappers instead. The caller sees to it that the bytes from `at` on exist.
uint32_t Le32(const std::string& s, size_t at) { return wrenlow::Le32(&s[at]); }
uint16_t Le16(const std::string& s, size_t at) { return wrenlow::Le16(&s[at]); }

// ---- a minimal table reader: header, field descriptors, records ----
struct Field {
  std::string name;  // upper case
  char type;
  size_t offset;  // in the record, after the deleted mark
  size_t length;
};

// Parsed terms keep pointers into `fields`, so a table must outlive them and its field list must
// not change after parsing.
struct Table {
  std::vector<Field> fields;
  std::vector<std::string> records;  // each with its deleted mark at byte 0
  // Tables of a database container keep long field names in the container and only the first 10
  // characters in the table ("expensecategoryid" is EXPENSECAT), so names match on 10 characters.
  const Field* FindField(std::string name) const {
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    name = name.substr(0, 10);
    for (const Field& f : fields) {
      if (f.name == name) return &f;
    }
    return nullptr;
  }
};

// Takes the record count from byte 4, the header length from byte 8 and the record length from
// byte 10, then walks the 32-byte field descriptors and cuts the rest into records of fixed
// length.
Table ReadTable(const std::filesystem::path& p) {
  const std::string b = ReadAll(p);
  Table t;
  const uint32_t count = Le32(b, 4);
  const size_t header = Le16(b, 8), record = Le16(b, 10);
  // Byte 0 of a record is its deleted mark, so the first field starts at 1.
  size_t offset = 1;
  // The list ends at a 0x0D byte or at the end of the header, whichever comes first.
  for (size_t at = 32; at + 32 <= header && b[at] != '\x0D'; at += 32) {
    Field f;
    // The name takes up to 11 bytes and may fill them without a NUL, which strnlen allows for.
    f.name = std::string(b.data() + at, strnlen(b.data() + at, 11));
    f.type = b[at + 11];
    // The cast keeps lengths above 127 from turning negative where char is signed.
    f.length = static_cast<uint8_t>(b[at + 16]);
    f.offset = offset;
    offset += f.length;
    t.fields.push_back(f);
  }
  for (uint32_t r = 0; r < count; ++r) t.records.push_back(b.substr(header + r * record, record));
  return t;
}

// Julian day number of a Gregorian date.
int64_t JulianDay(int y, int m, int d) {
  // Here `a` is 1 for January and February and counts them to the year before, so that a leap day
  // falls at the end of the shifted year. For 2000-01-01: a = 1, yy = 6799, mm = 10, and the sum 1
  // + 306 + 2481635 + 1699 - 67 + 16 - 32045 gives 2451545.
  int a = (14 - m) / 12;
  int64_t yy = y + 4800 - a, mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// ---- the key expressions these fixtures use: a field, STR(field[,n]), UPPER/LOWER(field), and '+' ----
struct Term {
  enum Kind { kField, kStr, kUpper, kLower } kind;
  const Field* field;
  // Used by STR alone, where it is the length the digits are padded to.
  size_t width;
};

// Splits the expression at '+' and turns each part into a term. Gives nullopt for what EvalKey
// could not work out, such as an unknown field; the caller then skips the comparison with the
// table.
std::optional<std::vector<Term>> ParseKey(const std::string& expr, const Table& table) {
  std::vector<Term> terms;
  std::stringstream ss(expr);
  std::string part;
  while (std::getline(ss, part, '+')) {
    std::string up = part;
    std::transform(up.begin(), up.end(), up.begin(), ::toupper);
    // STR without a second argument is 10 characters wide.
    Term t{Term::kField, nullptr, 10};
    std::string inner = up;
    for (auto [prefix, kind] :
         {std::pair{"STR(", Term::kStr}, {"UPPER(", Term::kUpper}, {"LOWER(", Term::kLower}}) {
      // rfind with position 0 tests the start of the text alone. An empty part fails that test, so
      // back() is not reached for it.
      if (up.rfind(prefix, 0) == 0 && up.back() == ')') {
        t.kind = kind;
        inner = up.substr(strlen(prefix), up.size() - strlen(prefix) - 1);
      }
    }
    // "STR(ID,5)" arrives here as "ID,5" and leaves with width 5 and the field name "ID".
    if (size_t comma = inner.find(','); comma != std::string::npos) {
      t.width = std::stoul(inner.substr(comma + 1));
      inner = inner.substr(0, comma);
    }
    t.field = table.FindField(inner);
    if (!t.field) return std::nullopt;
    if ((t.kind == Term::kUpper || t.kind == Term::kLower) && t.field->type != 'C') return std::nullopt;
    terms.push_back(t);
  }
  // Between character values '+' joins, between numbers it adds, so a plain field in a longer
  // expression must be of type C.
  if (terms.size() > 1) {
    for (const Term& t : terms) {
      if (t.kind == Term::kField && t.field->type != 'C') return std::nullopt;  // numeric sums: not here
    }
  }
  return terms;
}

// ParseKey lets several terms through only if each gives text, so their number alone settles the
// question. STR, UPPER and LOWER give text as well; what remains is a single plain field.
bool IsCharacterKey(const std::vector<Term>& terms) {
  return terms.size() > 1 || terms[0].kind != Term::kField || terms[0].field->type == 'C';
}

// Builds the key a record should have in the index, term by term. The result must have the length
// and byte order of the stored keys, since the test compares them as plain strings.
std::optional<std::string> EvalKey(const std::vector<Term>& terms, const std::string& rec) {
  std::string key;
  for (const Term& t : terms) {
    // Field offsets already count the deleted mark, so they index the record directly.
    const std::string raw = rec.substr(t.field->offset, t.field->length);
    const char type = t.field->type;
    if (t.kind == Term::kStr) {
      int64_t v = 0;
      if (type == 'I')
        v = static_cast<int32_t>(Le32(raw, 0));
      else if (type == 'N')
        v = std::llround(std::stod(raw));
      else
        return std::nullopt;
      std::string digits = std::to_string(v);
      // Aligns to the right: 42 at width 10 becomes eight blanks and "42". The comparison keeps
      // the unsigned subtraction from wrapping when the digits are wider than the field.
      key += std::string(t.width > digits.size() ? t.width - digits.size() : 0, ' ') + digits;
    } else if (t.kind == Term::kUpper || t.kind == Term::kLower) {
      std::string s = raw;
      for (char& c : s) c = static_cast<char>(t.kind == Term::kUpper ? toupper(c) : tolower(c));
      key += s;
    } else if (type == 'C') {
      key += raw;
    } else if (type == 'I') {
      key += CdxIntegerKey(static_cast<int32_t>(Le32(raw, 0)));
    } else if (type == 'T') {
      // The field holds a day number and the milliseconds since midnight, 4 bytes each; 43200000
      // ms adds half a day.
      key += CdxDateKey(Le32(raw, 0) + Le32(raw, 4) / 86400000.0);
    } else if (type == 'D') {
      // The field is the text YYYYMMDD, so "20000101" becomes day 2451545, the same scale as the
      // day number of type T.
      key += CdxDateKey(static_cast<double>(
          JulianDay(std::stoi(raw.substr(0, 4)), std::stoi(raw.substr(4, 2)), std::stoi(raw.substr(6, 2)))));
    } else if (type == 'N') {
      key += CdxNumericKey(std::stod(raw));
    } else if (type == 'L') {
      key += CdxLogicalKey(raw == "T" || raw == "t" || raw == "Y" || raw == "y");
    } else {
      return std::nullopt;
    }
  }
  return key;
}

struct Fixture {
  const char* cdx;
  const char* dbf;
  // The index holds fewer records than the table (another tool appended rows without updating it):
  // every entry must still be right, but some records are missing.
  bool stale;
};

// BulkBuiltFilesAreReproducedByteForByte picks entries 1, 2 and 5 by position, so new fixtures
// belong at the end.
const Fixture kFixtures[] = {
    {"go-dbase/database/EXPENSES.DCX", "go-dbase/database/EXPENSES.DBC", false},
    {"go-dbase/database/employees.CDX", "go-dbase/database/employees.DBF", false},
    {"go-dbase/database/expense categories.CDX", "go-dbase/database/expense categories.dbf", false},
    {"go-dbase/database/expense details.CDX", "go-dbase/database/expense details.dbf", false},
    {"go-dbase/database/expense reports.CDX", "go-dbase/database/expense reports.dbf", false},
    {"php-xbase/foxpro/issue115.cdx", "php-xbase/foxpro/issue115.dbf", true},
};

// The trail byte of each tag, from the type of its key expression.
CdxDecodeOptions OptionsFor(const Table& table, const std::string& name) {
  CdxDecodeOptions o;
  o.file_name = name;
  // Holds the table by reference, so the table must live until decoding is over. An expression
  // that ParseKey cannot handle is taken as character.
  o.trail_byte = [&table](const CdxTag& tag) -> uint8_t {
    auto terms = ParseKey(tag.key_expression, table);
    return !terms || IsCharacterKey(*terms) ? 0x20 : 0x00;
  };
  return o;
}

// Table names can differ in case from the names listed above, which matters on file systems that
// tell case apart. The exact name wins; without a match the path comes back unchanged.
std::filesystem::path FindCaseInsensitive(const std::filesystem::path& p) {
  if (std::filesystem::exists(p)) return p;
  for (const auto& e : std::filesystem::directory_iterator(p.parent_path())) {
    if (SameFileName(e.path().filename().string(), p.filename().string())) return e.path();
  }
  return p;
}

class CdxFixtureTest : public testing::SharedFixtureTest {};

TEST_F(CdxFixtureTest, EveryTagAgreesWithItsTable) {
  size_t tags_compared = 0;
  for (const Fixture& fx : kFixtures) {
    SCOPED_TRACE(fx.cdx);
    const Table table = ReadTable(FindCaseInsensitive(kXbase / fx.dbf));
    ASSERT_FALSE(table.records.empty());
    const std::string bytes = ReadAll(kXbase / fx.cdx);
    ASSERT_FALSE(bytes.empty());
    CdxFile file;
    Status s = DecodeCdx(bytes, &file, OptionsFor(table, fx.cdx));
    ASSERT_TRUE(s.ok()) << s.ToString();
    ASSERT_FALSE(file.tags.empty());
    // The directory tree is sorted by tag name, so rising header offsets show that the decoder
    // does not simply hand tags over in directory order.
    for (size_t t = 1; t < file.tags.size(); ++t)
      EXPECT_LT(file.tags[t - 1].header_offset, file.tags[t].header_offset);

    for (const CdxTag& tag : file.tags) {
      SCOPED_TRACE(tag.name);
      const CdxEntries& e = tag.entries;
      // Whatever the expression: sorted, each record at most once, record numbers inside the table.
      std::set<uint32_t> seen;
      for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_GE(e.recno(i), 1u);
        EXPECT_LE(e.recno(i), table.records.size());
        EXPECT_TRUE(seen.insert(e.recno(i)).second) << "record " << e.recno(i) << " twice";
        if (i > 0) {
          // Equal neighbours are allowed, as several records can share a key.
          EXPECT_LE(e.key(i - 1), e.key(i));
        }
      }
      auto terms = ParseKey(tag.key_expression, table);
      if (!terms) continue;
      std::string for_expr = tag.for_expression;
      std::transform(for_expr.begin(), for_expr.end(), for_expr.begin(), ::toupper);
      ASSERT_TRUE(for_expr.empty() || for_expr == ".NOT.DELETED()") << for_expr;
      std::vector<std::pair<std::string, uint32_t>> expected;
      for (size_t r = 0; r < table.records.size(); ++r) {
        const std::string& rec = table.records[r];
        // '*' marks a deleted record. A tag without a FOR expression indexes deleted records too,
        // so they are left out only when the filter asks for it.
        if (!for_expr.empty() && rec[0] == '*') continue;
        auto key = EvalKey(*terms, rec);
        ASSERT_TRUE(key.has_value());
        ASSERT_EQ(key->size(), e.key_length);
        // Record numbers start at 1, positions in the vector at 0.
        expected.emplace_back(*key, static_cast<uint32_t>(r + 1));
      }
      std::sort(expected.begin(), expected.end());
      std::vector<std::pair<std::string, uint32_t>> actual;
      // Kept in the order of the index and not sorted, so the comparison below also proves that
      // equal keys follow their record numbers.
      for (size_t i = 0; i < e.size(); ++i) actual.emplace_back(std::string(e.key(i)), e.recno(i));
      if (fx.stale) {
        // Were the sizes equal, the index would no longer be stale and the fixture would belong
        // under the full comparison. The search relies on `expected` being sorted above.
        EXPECT_LT(actual.size(), expected.size());
        for (const auto& entry : actual) {
          EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), entry))
              << "record " << entry.second;
        }
      } else {
        EXPECT_EQ(actual, expected);
      }
      ++tags_compared;
    }
  }
  EXPECT_EQ(tags_compared, 16u);  // every tag of these files has an expression evaluated above
}

TEST_F(CdxFixtureTest, HeadersOfKnownTags) {
  struct Want {
    const char* cdx;
    const char* dbf;
    std::vector<std::string> names;  // creation order
    const char* tag;
    const char* key_expression;
    const char* for_expression;
    uint8_t options;
    size_t key_length;
  };
  // The options add up from 0x60 for a regular tag, 0x08 for a FOR expression and 0x04 for a
  // candidate key, so 0x6C has all three. Of the 148 key bytes in the second case, STR(parentid)
  // takes 10 and the two character fields the other 138.
  const Want wants[] = {
      {"php-xbase/foxpro/issue115.cdx",
       "php-xbase/foxpro/issue115.dbf",
       {"DENUMIRE", "COD"},
       "COD",
       "cod",
       ".NOT.DELETED()",
       0x6C,
       4},
      {"go-dbase/database/EXPENSES.DCX",
       "go-dbase/database/EXPENSES.DBC",
       {"OBJECTNAME", "OBJECTTYPE"},
       "OBJECTNAME",
       "STR(parentid)+objecttype+LOWER(objectname)",
       ".NOT.DELETED()",
       0x68,
       148},
      {"go-dbase/database/employees.CDX",
       "go-dbase/database/employees.DBF",
       {"PRIMARYKEY", "DEPARTMENT", "LASTNAME", "EMAILNAME", "POSTALCODE"},
       "POSTALCODE",
       "postalcode",
       "",
       0x60,
       20},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.cdx);
    const Table table = ReadTable(FindCaseInsensitive(kXbase / w.dbf));
    CdxFile file;
    ASSERT_TRUE(DecodeCdx(ReadAll(kXbase / w.cdx), &file, OptionsFor(table, w.cdx)).ok());
    std::vector<std::string> names;
    for (const CdxTag& t : file.tags) names.push_back(t.name);
    EXPECT_EQ(names, w.names);
    const CdxTag* tag = file.Find(w.tag);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->key_expression, w.key_expression);
    EXPECT_EQ(tag->for_expression, w.for_expression);
    EXPECT_EQ(tag->options, w.options);
    EXPECT_EQ(tag->entries.key_length, w.key_length);
    EXPECT_FALSE(tag->descending);
  }
}

// Sets to zero what the writer leaves zero but other tools fill: the directory's change counter, the
// statistics area of tag headers, bit 0x04 of node attributes, and the unused gap inside leaves.
std::string Normalise(std::string b, const CdxFile& decoded) {
  std::memset(b.data() + 8, 0, 4);
  std::set<size_t> header_pages = {0, 1};
  for (const CdxTag& t : decoded.tags) {
    // Clears bytes 16 to 35 of the tag header. The offsets come from the decoded original even
    // when the encoder's output is cleaned; should the layouts differ, the byte comparison fails.
    std::memset(b.data() + t.header_offset + 16, 0, 20);
    header_pages.insert(t.header_offset / 512);
    // A header is 1024 bytes and covers two pages: offset 1536 gives pages 3 and 4.
    header_pages.insert(t.header_offset / 512 + 1);
  }
  for (size_t p = 0; p < b.size() / 512; ++p) {
    // Header pages start with a root offset, not with node attributes, and clearing a bit there
    // would change that offset.
    if (header_pages.count(p)) continue;
    char* page = b.data() + p * 512;
    page[0] = static_cast<char>(page[0] & ~0x04);
    if (page[0] & 0x02) {
      // Entries grow up from byte 24 and key bytes grow down from 512, with the gap in between.
      // With 100 entries of 3 bytes the array ends at 324, and a gap of 50 clears bytes 324 to
      // 373.
      const size_t used = 24 + Le16(b, p * 512 + 2) * static_cast<uint8_t>(page[23]);
      const size_t gap = Le16(b, p * 512 + 12);
      // Keeps the clearing inside the page when the counts do not add up; such a page is compared
      // as it stands.
      if (used + gap <= 512) std::memset(page + used, 0, gap);
    }
  }
  return b;
}

// Copies the tags and leaves the file as it was, because callers still compare against it. The
// trail byte goes along, since the encoder must trim the same byte the decoder filled in.
std::vector<CdxTagInput> AsInput(const CdxFile& file) {
  std::vector<CdxTagInput> in;
  for (const CdxTag& t : file.tags) {
    CdxTagInput x;
    x.name = t.name;
    x.key_expression = t.key_expression;
    x.for_expression = t.for_expression;
    x.options = t.options;
    x.descending = t.descending;
    x.trail_byte = t.trail_byte;
    x.entries = t.entries;
    in.push_back(std::move(x));
  }
  return in;
}

TEST_F(CdxFixtureTest, ReEncodingGivesTheSameTags) {
  for (const Fixture& fx : kFixtures) {
    SCOPED_TRACE(fx.cdx);
    const Table table = ReadTable(FindCaseInsensitive(kXbase / fx.dbf));
    CdxFile first;
    ASSERT_TRUE(DecodeCdx(ReadAll(kXbase / fx.cdx), &first, OptionsFor(table, fx.cdx)).ok());
    std::string encoded;
    ASSERT_TRUE(EncodeCdx(AsInput(first), &encoded).ok());
    EXPECT_EQ(encoded.size() % 512, 0u);
    CdxFile second;
    // The trail bytes are worked out from the key expressions of the new file, so these have to
    // survive encoding for the entries to match.
    Status s = DecodeCdx(encoded, &second, OptionsFor(table, fx.cdx));
    ASSERT_TRUE(s.ok()) << s.ToString();
    ASSERT_EQ(second.tags.size(), first.tags.size());
    for (size_t t = 0; t < first.tags.size(); ++t) {
      const CdxTag &a = first.tags[t], &b = second.tags[t];
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.key_expression, b.key_expression);
      EXPECT_EQ(a.for_expression, b.for_expression);
      EXPECT_EQ(a.options, b.options);
      EXPECT_EQ(a.entries, b.entries) << a.name;
    }
  }
}

// Files whose tags were built in one go have exactly the layout the encoder writes: the same pages, the
// same entry widths, the same compressed keys.
TEST_F(CdxFixtureTest, BulkBuiltFilesAreReproducedByteForByte) {
  // One of these is the stale fixture: being behind its table does not affect how the index file
  // itself is laid out.
  const Fixture bulk[] = {kFixtures[1], kFixtures[2], kFixtures[5]};
  for (const Fixture& fx : bulk) {
    SCOPED_TRACE(fx.cdx);
    const Table table = ReadTable(FindCaseInsensitive(kXbase / fx.dbf));
    const std::string original = ReadAll(kXbase / fx.cdx);
    CdxFile decoded;
    ASSERT_TRUE(DecodeCdx(original, &decoded, OptionsFor(table, fx.cdx)).ok());
    std::string encoded;
    ASSERT_TRUE(EncodeCdx(AsInput(decoded), &encoded).ok());
    // Equal sizes also let one index run over both strings below.
    ASSERT_EQ(encoded.size(), original.size());
    const std::string a = Normalise(encoded, decoded), b = Normalise(original, decoded);
    for (size_t i = 0; i < a.size(); ++i) {
      // Stops at the first difference and names its position, where comparing whole strings would
      // print pages of binary data.
      ASSERT_EQ(static_cast<uint8_t>(a[i]), static_cast<uint8_t>(b[i])) << "first difference at byte " << i;
    }
  }
}

}  // namespace
}  // namespace wrenlow
