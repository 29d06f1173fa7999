/*
 * Describes the fields and index tags of seven tables and turns a table's records into the .cdx
 * index those tags call for. SchemaOf builds the descriptions once, and BindFields matches one to
 * an opened table, giving the map from schema field to table field that the key functions take.
 * WriteTagKeyOf makes the key bytes for building, for a single record and for checking, so the
 * three agree. It is a template, so a table, a snapshot of its key columns or the bytes of one
 * record can feed it. BuildCdxPiecesOf sorts and encodes the tags, and CheckCdx compares a decoded
 * index with the table.
 */
#include "data/schema.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "data/format/cdx_file.h"
#include "data/format/cdx_key.h"
#include "data/format/code_page.h"
#include "data/format/field_integer.h"
#include "data/format/key_sort.h"
#include "data/index/key_columns.h"
#include "data/table.h"
#include "data/util/byte_order.h"
#include "data/util/prefetch.h"
#include "data/util/task_group.h"

namespace wrenlow {
namespace {

using K = FieldKind;
constexpr int N = kNumberWidth;

// The order of the fields is binding: the tags name their fields by position (ind::ID_NUM and so
// on), so a field inserted here shifts the ones after it. A tag's expression goes into the index
// header while its kind decides how the key bytes are made, so the two have to say the same thing.
// A second field of -1 means the key has one field.
TableSchema MakeIndividuals() {
  return {TableId::kIndividuals,
          "individuals",
          {{"ID_NUM", K::kNumber, N, false},
           {"TITLE", K::kText, width::kTitle, false},
           {"F_NAME", K::kText, width::kFName, false},
           {"L_NAME", K::kText, width::kLName, false},
           {"SJN", K::kText, width::kSjn, false},
           {"FULLTITLE", K::kText, width::kFullTitle, false},
           {"SEX", K::kText, width::kSex, false},
           {"DOB", K::kText, width::kDob, false},
           {"B_WHERE", K::kText, width::kBWhere, false},
           {"DOD", K::kText, width::kDod, false},
           {"D_WHERE", K::kText, width::kDWhere, false},
           {"BURIED", K::kText, width::kBuried, false},
           {"F_NUM", K::kNumber, N, false},
           {"M_NUM", K::kNumber, N, false},
           {"ORD", K::kNumber, N, false},
           {"A_FLAG", K::kLogical, 1, false},
           {"PRIV_LVL", K::kNumber, N, false},
           {"DNAMATCH", K::kLogical, 1, false},
           {"NOTABLE", K::kLogical, 1, false},
           {"VETERAN", K::kLogical, 1, false},
           {"VERIFSTAT", K::kText, width::kVerifStat, true},
           {"IND_NOTES", K::kMemo, 4, false}},
          {{"ID_NUM", "ID_NUM", KeyKind::kNumber, ind::ID_NUM, -1, true},
           {"NAME", "UPPER(L_NAME+F_NAME)", KeyKind::kUpperText2, ind::L_NAME, ind::F_NAME},
           {"FATHER", "STR(F_NUM,10)+STR(ORD,10)", KeyKind::kStrStr, ind::F_NUM, ind::ORD, true},
           {"MOTHER", "STR(M_NUM,10)+STR(ORD,10)", KeyKind::kStrStr, ind::M_NUM, ind::ORD, true},
           {"FIRSTNAME", "UPPER(F_NAME+L_NAME)", KeyKind::kUpperText2, ind::F_NAME, ind::L_NAME},
           {"ID_NUM2", "ID_NUM", KeyKind::kNumber, ind::ID_NUM, -1}}};
}

// The four named fields come first and INFO1 to INFO14 are appended after them, so the positions
// used by the FAMYEAR tag hold and the INFO fields take positions 4 to 17.
TableSchema MakeCensus() {
  TableSchema s{TableId::kCensus,
                "census",
                {{"FAM_NUM", K::kNumber, N, false},
                 {"C_YEAR", K::kText, width::kCYear, false},
                 {"C_DATE", K::kText, width::kCDate, false},
                 {"COUNTY", K::kText, width::kCounty, false}},
                {{"FAMYEAR", "STR(FAM_NUM,10)+C_YEAR", KeyKind::kStrText, cen::FAM_NUM, cen::C_YEAR, true}}};
  static const char* kInfo[14] = {"INFO1", "INFO2", "INFO3",  "INFO4",  "INFO5",  "INFO6",  "INFO7",
                                  "INFO8", "INFO9", "INFO10", "INFO11", "INFO12", "INFO13", "INFO14"};
  for (const char* name : kInfo) s.fields.push_back({name, K::kText, width::kInfo, false});
  return s;
}

// The calls below append in the order written, as the comma operator evaluates left to right, so
// their order is the field order. There are no tags, which makes an index build for this table run
// with a tag count of 0.
TableSchema MakePrefs() {
  TableSchema s{TableId::kUserPrefs, "userprefs", {}, {}};
  auto num = [&s](const char* n) { s.fields.push_back({n, K::kNumber, N, false}); };
  // Font names carry the any-width flag, so BindFields takes such a column at whatever length the
  // table has; the width here is the one used when a table is created.
  auto font = [&s](const char* n) { s.fields.push_back({n, K::kText, width::kFontName, true}); };
  auto logical = [&s](const char* n) { s.fields.push_back({n, K::kLogical, 1, false}); };
  num("FORMCOLOR"), num("PGFCOLOR"), num("EDBCOLOR"), num("TEXTCOLOR");
  font("TEXTFONT"), num("TEXTSIZE"), font("TEXTFONT2"), num("TEXTSIZE2");
  num("SHOWFIND"), num("SHOWCONFRM"), num("SHOWSPLASH"), num("STARTMAX");
  logical("A_FLAGPREF");
  num("DISP_MARR"), num("DISP_CHILD"), num("DISP_CENS"), num("PRNHIST"), num("PRNMISC"), num("PRN_MARR");
  num("PRN_CHILD"), num("PRN_CENS"), num("USESPACER"), num("PRNLEVEL"), num("PRNCOUSIN"), num("PRNSPOUSE");
  logical("PRIV_RULES");
  num("DEFAULTPRN");
  font("RPTFONT"), num("RPTSIZE"), font("RPTFONT2"), num("RPTSIZE2"), font("RPTFONT3"), num("RPTSIZE3");
  num("RPTCOLOR"), num("RPTCOLOR2");
  return s;
}

// The tables have to be pushed in the order of their TableId values, starting at 1, because
// SchemaOf finds one by its position.
std::vector<TableSchema> MakeAll() {
  std::vector<TableSchema> all;
  all.push_back(MakeIndividuals());
  all.push_back({TableId::kAhnentafel,
                 "ahnentafel",
                 {{"ID_NUM", K::kNumber, N, false}, {"AHNEN", K::kNumber, kAhnenWidth, false}},
                 {{"AHNEN", "AHNEN", KeyKind::kUnsigned, ahn::AHNEN, -1, true},
                  {"ID_NUM", "ID_NUM", KeyKind::kNumber, ahn::ID_NUM, -1, true}}});
  all.push_back(
      {TableId::kMarriages,
       "marriages",
       {{"G_NUM", K::kNumber, N, false},
        {"B_NUM", K::kNumber, N, false},
        {"M_ORDER", K::kNumber, N, false},
        {"DOM", K::kText, width::kDom, false},
        {"M_WHERE", K::kText, width::kMWhere, false},
        {"M_NOTES", K::kMemo, 4, false}},
       {{"GROOM", "STR(G_NUM,10)+STR(M_ORDER,10)", KeyKind::kStrStr, mar::G_NUM, mar::M_ORDER, true},
        {"BRIDE", "STR(B_NUM,10)+STR(M_ORDER,10)", KeyKind::kStrStr, mar::B_NUM, mar::M_ORDER, true}}});
  all.push_back(MakeCensus());
  all.push_back(MakePrefs());
  all.push_back({TableId::kFamGroups,
                 "famgroups",
                 {{"FAM_NUM", K::kNumber, N, false}, {"ID_NUM", K::kNumber, N, false}},
                 {{"FAM_NUM", "FAM_NUM", KeyKind::kNumber, fgr::FAM_NUM, -1, true},
                  {"ID_NUM", "ID_NUM", KeyKind::kNumber, fgr::ID_NUM, -1, true}}});
  all.push_back({TableId::kNotes,
                 "notes",
                 {{"FAM_NUM", K::kNumber, N, false},
                  {"HISTNOTES", K::kMemo, 4, false},
                  {"MISCNOTES", K::kMemo, 4, false}},
                 {{"FAM_NUM", "FAM_NUM", KeyKind::kNumber, nts::FAM_NUM, -1, true}}});
  return all;
}

// Supplies the end of the type mismatch message in BindFields. The empty string after the switch
// is reached for a value outside the enumerators.
const char* KindName(FieldKind k) {
  switch (k) {
    case FieldKind::kText:
      return "a text (C)";
    case FieldKind::kNumber:
      return "a number (N)";
    case FieldKind::kLogical:
      return "a logical (L)";
    case FieldKind::kMemo:
      return "a memo (M)";
  }
  return "";
}

}  // namespace

bool TableSchema::has_memo() const {
  for (const auto& f : fields) {
    if (f.kind == FieldKind::kMemo) return true;
  }
  return false;
}

const char* TableBaseName(TableId t) { return SchemaOf(t).base; }

// The list is made on the first call and lives until the program ends, so references and pointers
// into it stay valid meanwhile. Ids start at 1: id 1 reads element 0 and id 7 the last element.
const TableSchema& SchemaOf(TableId t) {
  static const std::vector<TableSchema> all = MakeAll();
  return all[static_cast<int>(t) - 1];
}

// Picks out the tags flagged in_memory, in schema order. The eight slots are indexed by the id
// itself, so slot 0 stays empty. The pointers lead into SchemaOf's static list, which is why they
// can be kept instead of copies.
const std::vector<const SchemaTag*>& MemoryTags(TableId t) {
  static const std::array<std::vector<const SchemaTag*>, 8> all = [] {
    std::array<std::vector<const SchemaTag*>, 8> out;
    for (TableId id : kAllTables) {
      for (const SchemaTag& tag : SchemaOf(id).tags) {
        if (tag.in_memory) out[static_cast<int>(id)].push_back(&tag);
      }
    }
    return out;
  }();
  return all[static_cast<int>(t)];
}

// Gives the columns for creating a table, in schema order. Text and number columns take the
// schema's width, while a logical is 1 byte and a memo reference 4 whatever width the schema
// states.
std::vector<DbfField> NewTableFields(const TableSchema& s) {
  std::vector<DbfField> out;
  for (const auto& f : s.fields) {
    DbfField d;
    d.name = f.name;
    switch (f.kind) {
      case FieldKind::kText:
        d.type = 'C';
        d.length = f.width;
        break;
      case FieldKind::kNumber:
        d.type = 'N';
        d.length = f.width;
        break;
      case FieldKind::kLogical:
        d.type = 'L';
        d.length = 1;
        break;
      case FieldKind::kMemo:
        d.type = 'M';
        d.length = 4;
        break;
    }
    out.push_back(d);
  }
  return out;
}

// On success (*map)[i] is the table's column for schema field i, so the table may hold its columns
// in another order and have extra ones. On failure *map is left as it was.
Status BindFields(const TableSchema& s, const Table& t, std::vector<int>* map) {
  // Texts are code page 1252 bytes everywhere; a table marked with another code page would mix two.
  if (t.code_page_mark() != 0 && t.code_page_mark() != 0x03) {
    // When no code page number is known for the mark (cp is 0), the message gives the mark itself.
    int cp = t.code_page();
    return Status::NotSupported(t.file_name() + ": the table is marked with code page " +
                                (cp ? std::to_string(cp) : "mark " + std::to_string(t.code_page_mark())) +
                                "; Wrenlow's tables hold code page 1252");
  }
  std::vector<int> m;
  for (size_t i = 0; i < t.fields().size(); ++i) {
    // The lookup by name has to lead back to the same position. If it gives another, a second
    // column has the same name, and binding by name could pick the wrong one. Columns the schema
    // doesn't use are checked too.
    if (t.FieldIndex(t.fields()[i].name) != static_cast<int>(i)) {
      return Status::Corruption(t.file_name() + ": the field name " + t.fields()[i].name + " appears twice");
    }
  }
  for (const auto& f : s.fields) {
    int i = t.FieldIndex(f.name);
    std::string where = t.file_name() + ": field " + f.name;
    if (i < 0) return Status::Corruption(where + " is missing");
    const DbfField& d = t.fields()[i];
    bool ok = false;
    switch (f.kind) {
      case FieldKind::kText:
        ok = d.type == 'C';
        break;
      case FieldKind::kNumber:
        // Four storage types pass as numbers, and their width is not compared. WriteStr10Of copes
        // with this by formatting from the value wherever the stored text can't be used as it is.
        ok = d.type == 'N' || d.type == 'F' || d.type == 'I' || d.type == 'B';
        break;
      case FieldKind::kLogical:
        ok = d.type == 'L';
        break;
      case FieldKind::kMemo:
        ok = d.type == 'M';
        break;
    }
    if (!ok) {
      return Status::Corruption(where + " has type " + std::string(1, d.type) + " but must be " +
                                KindName(f.kind));
    }
    // Text columns are held to the exact width because text goes into keys at its full column
    // length. The fields exempt by any_width are not part of a tag.
    if (f.kind == FieldKind::kText && !f.any_width && d.length != f.width) {
      return Status::Corruption(where + " is " + std::to_string(d.length) + " characters wide but must be " +
                                std::to_string(f.width));
    }
    m.push_back(i);
  }
  *map = std::move(m);
  return Status::OK();
}

namespace {

// Makes names and expressions comparable whatever their case and spacing: "upper(L_Name + F_Name)"
// becomes "UPPER(L_NAME+F_NAME)". The cast to unsigned char is needed because toupper is undefined
// for negative values other than EOF.
std::string NormalExpression(std::string_view e) {
  std::string out;
  for (char c : e) {
    if (c != ' ') out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return out;
}

}  // namespace

// Writes exactly ten bytes, right-aligned with blanks and without a terminating null. Values from
// -999999999 to 9999999999 fit; others come out as ten asterisks.
void FormatStr10(int64_t v, char* out) {
  if (v >= 0 && v < 100000000) {
    // The usual case (identifiers, orders): two digits at a time from a table.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char buf[10];
    std::memset(buf, ' ', 10);
    uint32_t a = static_cast<uint32_t>(v);
    int i = 10;
    // Takes pairs from the right until fewer than three digits are left. For 1234 the pair 34 goes
    // to buf[8..9], and the 12 left over is written to buf[6..7] below. Eight digits at most reach
    // down to buf[2], so there is always room.
    while (a >= 100) {
      i -= 2;
      std::memcpy(buf + i, kPairs + (a % 100) * 2, 2);
      a /= 100;
    }
    // A last single digit is written alone, because the table would give it a leading zero: 507
    // puts 07 in buf[8..9] and then 5 in buf[7].
    if (a >= 10) {
      std::memcpy(buf + i - 2, kPairs + a * 2, 2);
    } else {
      buf[i - 1] = static_cast<char>('0' + a);
    }
    std::memcpy(out, buf, 10);
    return;
  }
  char buf[10];
  // The sign is dropped in unsigned arithmetic, since negating the smallest int64_t as a signed
  // value would overflow.
  uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  int i = 10;
  do {
    buf[--i] = static_cast<char>('0' + a % 10);
    a /= 10;
  } while (a != 0 && i > 0);
  // Digits still left over mean more than ten were needed. A negative number that used all ten
  // places has none for its minus: -1000000000 gives asterisks, -999999999 just fits.
  if (a != 0 || (v < 0 && i == 0)) {
    std::memset(out, '*', 10);
    return;
  }
  if (v < 0) buf[--i] = '-';
  while (i > 0) buf[--i] = ' ';
  std::memcpy(out, buf, 10);
}

// A tag with a FOR expression is refused because it may leave records out, while the tags here
// list every record of the table.
bool TagHeaderIs(const SchemaTag& want, const CdxTag& got) {
  return NormalExpression(got.name) == NormalExpression(want.name) &&
         NormalExpression(got.key_expression) == NormalExpression(want.expression) &&
         got.for_expression.empty();
}

namespace {

// Rows: the table, or a snapshot of its key fields (KeyColumns::Snapshot), read through the same calls.
template <class Rows>
size_t TagKeyLengthOf(const SchemaTag& tag, const Rows& t, const std::vector<int>& map) {
  // Text lengths come from the bound columns, not the schema. WriteTagKeyOf writes this many
  // bytes, so a change to one has to be made in the other as well.
  switch (tag.kind) {
    case KeyKind::kNumber:
    case KeyKind::kUnsigned:
      return 8;
    case KeyKind::kStrStr:
      return 20;
    case KeyKind::kStrText:
      return 10 + static_cast<size_t>(t.fields()[map[tag.field2]].length);
    case KeyKind::kUpperText2:
      return static_cast<size_t>(t.fields()[map[tag.field1]].length + t.fields()[map[tag.field2]].length);
  }
  return 0;
}

// Whether the ten bytes `s` are what STR(value, 10) gives for the number they hold: blanks, an optional
// minus, digits without a leading zero (or a lone 0).
bool IsStr10Text(std::string_view s) {
  // The caller passes exactly ten bytes; the tests against 10 keep the reads inside them.
  size_t i = 0;
  while (i < 10 && s[i] == ' ') ++i;
  const bool minus = i < 10 && s[i] == '-';
  if (minus) ++i;
  const size_t first = i;
  // Blanks alone, or a minus in the last place, leave no digit. The field is then formatted from
  // its value.
  if (first == 10) return false;
  for (; i < 10; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  // "         0" passes, while "        05" and "        -0" don't. Copied as they stand, they
  // would give a key different from the one FormatStr10 makes for the same number.
  return s[first] != '0' || (first == 9 && !minus);
}

// STR(field, 10): the field's text itself where it already is that (as this program writes numbers), made
// from its value otherwise.
template <class Rows>
void WriteStr10Of(const Rows& t, RecNo r, int field, char* out) {
  const DbfField& f = t.fields()[static_cast<size_t>(field)];
  // Only a ten-character numeric column can already hold the wanted text. The binary types and
  // other widths go through the value.
  if ((f.type == 'N' || f.type == 'F') && f.length == 10) {
    const std::string_view raw = t.Raw(r, field);
    if (IsStr10Text(raw)) {
      std::memcpy(out, raw.data(), 10);
      return;
    }
  }
  FormatStr10(t.Integer(r, field), out);
}

// Writes the key bytes of `tag` for record r (TagKeyLengthOf bytes) to `out`.
template <class Rows>
void WriteTagKeyOf(const SchemaTag& tag, const Rows& t, const std::vector<int>& map, RecNo r, char* out) {
  switch (tag.kind) {
    case KeyKind::kNumber:
      // The eight bytes are stored with the most significant first, so that comparing keys byte by
      // byte starts at the top of the number.
      PutBe64(out, CdxNumericKeyBits(static_cast<double>(t.Integer(r, map[tag.field1]))));
      return;
    case KeyKind::kUnsigned:
      PutBe64(out, CdxNumericKeyBits(static_cast<double>(t.Unsigned(r, map[tag.field1]))));
      return;
    case KeyKind::kStrStr:
      WriteStr10Of(t, r, map[tag.field1], out);
      WriteStr10Of(t, r, map[tag.field2], out + 10);
      return;
    case KeyKind::kStrText: {
      WriteStr10Of(t, r, map[tag.field1], out);
      // The text is taken at full column width with its padding and without a change of case,
      // which fills the length TagKeyLengthOf counted after the ten bytes of the number.
      const std::string_view text = t.Raw(r, map[tag.field2]);
      std::memcpy(out + 10, text.data(), text.size());
      return;
    }
    case KeyKind::kUpperText2: {
      // Neither part is trimmed, so the second always starts at the first column's full width.
      // With columns of 20 and 15 the second name begins at byte 20, however short the first name
      // is.
      std::string_view a = t.Raw(r, map[tag.field1]), b = t.Raw(r, map[tag.field2]);
      UpperCp1252Copy(a.data(), a.size(), out);
      UpperCp1252Copy(b.data(), b.size(), out + a.size());
      return;
    }
  }
}

template <class Rows>
void AppendTagKeyOf(const SchemaTag& tag, const Rows& t, const std::vector<int>& map, RecNo r,
                    std::string* out) {
  // Grows the string first and then writes the key in place, so what the caller had already
  // collected stays in front of it.
  const size_t start = out->size();
  out->resize(start + TagKeyLengthOf(tag, t, map));
  WriteTagKeyOf(tag, t, map, r, out->data() + start);
}

}  // namespace

size_t TagKeyLength(const SchemaTag& tag, const Table& t, const std::vector<int>& map) {
  return TagKeyLengthOf(tag, t, map);
}

// The tags built with STR count as character keys although they come from numbers, since their key
// bytes are text.
uint8_t TagTrailByte(const SchemaTag& tag) {
  bool numeric = tag.kind == KeyKind::kNumber || tag.kind == KeyKind::kUnsigned;
  return CdxTrailByte(numeric ? CdxKeyKind::kNumeric : CdxKeyKind::kCharacter);
}

void AppendTagKey(const SchemaTag& tag, const Table& t, const std::vector<int>& map, RecNo r,
                  std::string* out) {
  AppendTagKeyOf(tag, t, map, r, out);
}

namespace {

// Whether `hint` lists `kept` records, each kept by `renumber` and none twice (their order is left to the
// making of the leaves to check).
bool HintFits(const std::vector<uint32_t>& hint, const std::vector<uint32_t>& renumber, uint32_t kept) {
  // With the right length, no record twice and each one kept, the list must hold all the kept
  // records, so no second pass is needed to look for missing ones.
  if (hint.size() != kept) return false;
  std::vector<char> seen(renumber.size(), 0);
  for (uint32_t r : hint) {
    // The range test has to come before the two lookups, as the numbers come from an index that
    // may not match this table.
    if (r == 0 || r >= renumber.size() || renumber[r] == 0 || seen[r]) return false;
    seen[r] = 1;
  }
  return true;
}

// The record numbers of each tag of a .cdx, in the order it lists them.
class RecnoCollector : public CdxVisitor {
 public:
  // Sizes the lists from the counts before entries arrive. Entries copies into them by position
  // without growing them, so it relies on this call having come first.
  void Tags(const std::vector<CdxTag>&, const std::vector<size_t>& counts) override {
    recnos.assign(counts.size(), {});
    for (size_t i = 0; i < counts.size(); ++i) recnos[i].assign(counts[i], 0);
  }
  void Entries(size_t tag, size_t first, const char*, const uint32_t* numbers, size_t n) override {
    std::memcpy(recnos[tag].data() + first, numbers, n * sizeof(uint32_t));
  }
  std::vector<std::vector<uint32_t>> recnos;
};

// One record of a table given as its bytes, read like the table's records (the record number is ignored).
struct OneRecord {
  const Table& t;
  std::string_view rec;
  const std::vector<DbfField>& fields() const { return t.fields(); }
  std::string_view Raw(RecNo, int field) const {
    const DbfField& f = t.fields()[static_cast<size_t>(field)];
    // The record has to be laid out as the table's own records are, since the column's offset and
    // length are applied to it directly.
    return rec.substr(f.offset, f.length);
  }
  int64_t Integer(RecNo r, int field) const {
    return FieldInteger(t.fields()[static_cast<size_t>(field)], Raw(r, field));
  }
  uint64_t Unsigned(RecNo r, int field) const {
    return FieldUnsigned(t.fields()[static_cast<size_t>(field)], Raw(r, field));
  }
};

}  // namespace

void AppendTagKeyOfRecord(const SchemaTag& tag, const Table& t, const std::vector<int>& map,
                          std::string_view record, std::string* out) {
  // Makes a key for a record that need not be stored in the table; the 1 merely fills the record
  // number argument.
  AppendTagKeyOf(tag, OneRecord{t, record}, map, 1, out);
}

namespace {

// From this many records a tag's keys are made and sorted on several threads.
constexpr uint32_t kParallelRecords = 20000;
constexpr unsigned kThreads = 8;

// The .cdx of every tag of the schema over every record, tag after tag: a tag's records are put in key
// order, then its pages are made from the keys asked for again in that order, so no tag's keys are ever
// held whole (the memory a tag needs beyond its pages is 20 bytes a record). In a large table the next
// tag's records are sorted while this tag's pages are made.
// With `renumber`, the tags list only the records r with (*renumber)[r] != 0, each as record
// (*renumber)[r], a numbering that keeps their order (a pack's): their order is the one found for all the
// records, without the others.
//
// `hints` (with `renumber` only), where not empty, are the record orders the tags are likely to have, each
// of the records kept (as records of `t`): a tag whose hint lists every record kept, once, in ascending
// (key, record) order takes it instead of sorting, which the making of its leaves checks on the way.
template <class Rows>
Status BuildCdxPiecesOf(const TableSchema& s, const Rows& t, const std::vector<int>& map,
                        std::vector<std::string>* pieces, const CdxPieceEncoder::Sink& sink = nullptr,
                        const std::vector<uint32_t>* renumber = nullptr,
                        const std::vector<std::vector<uint32_t>>* hints = nullptr) {
  // Without `renumber`, records marked as deleted are listed too, for the count runs over all the
  // table's records.
  const uint32_t n = t.record_count();
  const bool large = n >= kParallelRecords;
  const unsigned threads = large ? kThreads : 1;
  const size_t count = s.tags.size();
  std::vector<CdxTagInput> headers(count);
  std::vector<RecordKeys> keys(count);
  for (size_t i = 0; i < count; ++i) {
    const SchemaTag& tag = s.tags[i];
    headers[i].name = tag.name;
    headers[i].key_expression = tag.expression;
    headers[i].trail_byte = TagTrailByte(tag);
    headers[i].entries.key_length = TagKeyLengthOf(tag, t, map);
    // The function keeps references to the tag, the rows and the map, so these must outlive the
    // sorting and encoding. The tag is an element of s.tags, not a loop copy, so the reference
    // holds after this pass.
    keys[i].key_of = [&tag, &t, &map](uint32_t r, char* out) { WriteTagKeyOf(tag, t, map, r, out); };
    // Asks for the key fields' bytes ahead of their use. A tag with one field has -1 as its
    // second, which must be skipped before it is used as an index.
    keys[i].touch = [&tag, &t, &map](uint32_t r) {
      for (int f : {tag.field1, tag.field2}) {
        if (f < 0) continue;
        const std::string_view bytes = t.Raw(r, map[static_cast<size_t>(f)]);
        PrefetchBytes(bytes.data(), bytes.size());
      }
    };
  }
  // STR(a,10)+STR(b,10) of numbers from 0 to 2^32 - 1 orders as (a, b) does: such a tag's records are
  // sorted on that pair (found by a pass over the records) rather than on its key bytes.
  for (size_t i = 0; i < count; ++i) {
    const SchemaTag& tag = s.tags[i];
    if (tag.kind != KeyKind::kStrStr) continue;
    const int f1 = map[static_cast<size_t>(tag.field1)], f2 = map[static_cast<size_t>(tag.field2)];
    // An empty range passes, which covers a table without records: fits(1, 0) is true.
    auto fits = [&t, f1, f2](uint32_t from, uint32_t to) {
      for (RecNo r = from; r <= to; ++r) {
        const int64_t a = t.Integer(r, f1), b = t.Integer(r, f2);
        // A negative number rules the pair out because its text doesn't sort by value: as text
        // "-10" and "-9" don't compare as the numbers do, and a minus sorts between blank and
        // digits. Up to 4294967295 a number has at most ten digits, so its right-aligned text
        // sorts by value.
        if (a < 0 || a > int64_t{UINT32_MAX} || b < 0 || b > int64_t{UINT32_MAX}) return false;
      }
      return true;
    };
    bool all = true;
    if (large) {
      // A vector of char gives each worker its own byte to write. The packed bits of vector<bool>
      // would share memory between threads.
      std::vector<char> ok(threads, 1);
      TaskGroup workers;
      for (unsigned p = 0; p < threads; ++p) {
        // The ranges join up without gap or overlap: with 20000 records and 8 threads the first is
        // 1 to 2500 and the second 2501 to 5000. The product is taken in 64 bits because n times p
        // may not fit in 32.
        const uint32_t from = static_cast<uint32_t>(static_cast<uint64_t>(n) * p / threads) + 1;
        const uint32_t to = static_cast<uint32_t>(static_cast<uint64_t>(n) * (p + 1) / threads);
        workers.Run([&ok, &fits, p, from, to] { ok[p] = fits(from, to); });
      }
      workers.Wait();
      all = std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
    } else {
      all = fits(1, n);
    }
    if (all) {
      keys[i].rank = [&t, f1, f2](uint32_t r) {
        // The first number fills the upper half, so the second decides only between equal first
        // ones: (3, 2) gives 3 * 4294967296 + 2 = 12884901890, below (4, 0). The range check above
        // keeps either number from spilling into the other half.
        return (static_cast<uint64_t>(t.Integer(r, f1)) << 32) | static_cast<uint64_t>(t.Integer(r, f2));
      };
    }
  }
  auto sort = [&](size_t i, unsigned on) {
    return SortRecordsByKey(n, headers[i].entries.key_length, keys[i], on);
  };
  // The records of tag i's entries in key order (`order`, as the sort found it), renumbered into *from and
  // *to (the records kept and the numbers they are written under) when the tag lists only some.
  struct Entries {
    const uint32_t* recnos = nullptr;
    uint32_t count = 0;
    const uint32_t* written = nullptr;
  };
  // The result points into `order`, *from or *to, so these must stay alive and unchanged while the
  // entries are in use. An empty `order` stands for plain record order, 1 to n.
  auto entries_of = [&](const std::vector<uint32_t>& order, std::vector<uint32_t>* from,
                        std::vector<uint32_t>* to) {
    if (!renumber) return Entries{order.empty() ? nullptr : order.data(), n, nullptr};
    from->reserve(n);
    to->reserve(n);
    // With record 2 of 4 dropped, the order 3, 1, 2, 4 gives from = 3, 1, 4 and to = 2, 1, 3. Keys
    // are read by the old numbers and written under the new ones. As the numbering keeps the
    // records' order, records with equal keys stay in the right sequence.
    auto keep = [&](uint32_t r) {
      const uint32_t now = (*renumber)[r];
      if (now == 0) return;
      from->push_back(r);
      to->push_back(now);
    };
    if (order.empty()) {
      for (uint32_t r = 1; r <= n; ++r) keep(r);
    } else {
      for (uint32_t r : order) keep(r);
    }
    return Entries{from->data(), static_cast<uint32_t>(from->size()), to->data()};
  };
  uint32_t kept_count = 0;
  // The count is what HintFits compares a hint's length with.
  if (renumber) {
    for (uint32_t r = 1; r <= n; ++r) kept_count += (*renumber)[r] != 0;
  }
  CdxPieceEncoder encoder(count, sink);
  if (large && !sink && count > 1) {
    // The whole file is wanted at once: every tag is sorted and put in its leaves side by side (the
    // threads shared out among them), then the tags are placed one after the other.
    std::vector<CdxPieceEncoder::LeavesPtr> made(count);
    std::vector<Status> results(count);
    // Making a tag's keys, most of its work, takes in proportion to their length: the threads (three times
    // kThreads, as the tags wait on memory more than on the processor) are shared out so, from 2 to
    // kThreads a tag.
    std::vector<unsigned> share(count);
    {
      size_t total = 0;
      for (const CdxTagInput& h : headers) total += h.entries.key_length;
      for (size_t i = 0; i < count; ++i) {
        // Half the total is added to round to the nearest. With keys of 100 bytes in all, a tag of
        // 8 bytes gets (192 + 50) / 100 = 2 threads and one of 20 bytes (480 + 50) / 100 = 5. The
        // max keeps the divisor from being 0.
        const size_t want =
            (3 * kThreads * headers[i].entries.key_length + total / 2) / std::max<size_t>(total, 1);
        share[i] = static_cast<unsigned>(std::clamp<size_t>(want, 2, kThreads));
      }
    }
    {
      // The leaves and results are read right after this block, so every task has to be finished
      // when the group goes out of scope.
      TaskGroup tags;
      for (size_t i = 0; i < count; ++i) {
        // The tag's number is captured by value, since the loop moves on while the task runs. Each
        // task writes only its own slots of `results` and `made`.
        tags.Run([&, i] {
          const unsigned each = share[i];
          const std::vector<uint32_t>* hint = hints && i < hints->size() ? &(*hints)[i] : nullptr;
          if (hint && renumber && HintFits(*hint, *renumber, kept_count)) {
            std::vector<uint32_t> to(hint->size());
            // The hint keeps the table's present record numbers, by which the keys are read; `to`
            // has the numbers they are written under.
            for (size_t j = 0; j < hint->size(); ++j) to[j] = (*renumber)[(*hint)[j]];
            results[i] =
                CdxPieceEncoder::MakeLeaves(headers[i], hint->data(), static_cast<uint32_t>(hint->size()),
                                            keys[i], each, to.data(), &made[i]);
            // A failure here is not final: a hint out of order is dropped, and the sort below
            // replaces both the result and the leaves.
            if (results[i].ok()) return;
          }
          const std::vector<uint32_t> order = sort(i, each);
          std::vector<uint32_t> from, to;
          const Entries e = entries_of(order, &from, &to);
          results[i] =
              CdxPieceEncoder::MakeLeaves(headers[i], e.recnos, e.count, keys[i], each, e.written, &made[i]);
        });
      }
    }
    // The tags are added in schema order whichever finished first, as CheckCdx compares them by
    // position. If several failed, the first in that order is reported.
    for (size_t i = 0; i < count; ++i) {
      WRENLOW_RETURN_IF_ERROR(results[i]);
      WRENLOW_RETURN_IF_ERROR(encoder.AddLeaves(headers[i], std::move(made[i])));
    }
    return encoder.Finish(pieces);
  }
  // The first tag has nothing to overlap with, so it is sorted before the loop; later ones are
  // sorted during the pass before their own.
  std::vector<uint32_t> order = count > 0 ? sort(0, threads) : std::vector<uint32_t>();
  for (size_t i = 0; i < count; ++i) {
    // Declared outside the inner block because the sorting task writes to it until the group is
    // done.
    std::vector<uint32_t> next;
    Status st;
    {
      TaskGroup sorting;
      if (i + 1 < count) {
        // A small table sorts the next tag right here, one step after the other, without starting
        // a thread.
        if (large)
          sorting.Run([&] { next = sort(i + 1, threads); });
        else
          next = sort(i + 1, threads);
      }
      std::vector<uint32_t> from, to;
      const Entries e = entries_of(order, &from, &to);
      st = encoder.AddTag(headers[i], e.recnos, e.count, keys[i], threads, e.written);
    }
    // Checked after the block, when the sort running alongside has ended, so an early return
    // doesn't pull `next` away from under it.
    WRENLOW_RETURN_IF_ERROR(st);
    order = std::move(next);
  }
  return encoder.Finish(pieces);
}

// Each piece is freed as soon as it is copied, so the pieces and the joined file are not both held
// in full at the end. The vector keeps its length, with empty strings in it.
std::string Joined(std::vector<std::string>* pieces) {
  size_t total = 0;
  for (const std::string& p : *pieces) total += p.size();
  std::string out;
  out.reserve(total);
  for (std::string& p : *pieces) {
    out.append(p);
    // Swapping with a temporary gives the memory back; clear() would usually keep the capacity.
    std::string().swap(p);
  }
  return out;
}

template <class Rows>
Status BuildCdxBytesOf(const TableSchema& s, const Rows& t, const std::vector<int>& map, std::string* out) {
  std::vector<std::string> pieces;
  WRENLOW_RETURN_IF_ERROR(BuildCdxPiecesOf(s, t, map, &pieces));
  *out = Joined(&pieces);
  return Status::OK();
}

}  // namespace

Status BuildCdxBytes(const TableSchema& s, const Table& t, const std::vector<int>& map, std::string* out) {
  return BuildCdxBytesOf(s, t, map, out);
}

Status BuildPackedCdxBytes(const TableSchema& s, const Table& t, const std::vector<int>& map,
                           std::string_view old_cdx, std::string* out) {
  std::vector<std::string> pieces;
  WRENLOW_RETURN_IF_ERROR(BuildPackedCdxPieces(s, t, map, old_cdx, &pieces));
  *out = Joined(&pieces);
  return Status::OK();
}

Status BuildPackedCdxPieces(const TableSchema& s, const Table& t, const std::vector<int>& map,
                            std::string_view old_cdx, std::vector<std::string>* pieces) {
  // Indexed by record number, so element 0 is unused. With record 2 of 4 deleted it holds 0, 1, 0,
  // 2, 3, where 0 means not kept.
  std::vector<uint32_t> renumber(static_cast<size_t>(t.record_count()) + 1, 0);
  uint32_t kept = 0;
  for (RecNo r = 1; r <= t.record_count(); ++r) {
    if (!t.IsDeleted(r)) renumber[r] = ++kept;
  }
  // The old index's orders, of the records kept, where it decodes and has the schema's tags: where they are
  // still right, the tags need no sorting.
  std::vector<std::vector<uint32_t>> hints;
  // Hints are used only on the side-by-side path for large tables, so decoding the old index for a
  // smaller one would be wasted work.
  if (!old_cdx.empty() && t.record_count() >= kParallelRecords) {
    RecnoCollector collected;
    // An old index that doesn't decode, or has another number of tags, is no error: the hints stay
    // empty and the tags are sorted.
    if (DecodeCdx(old_cdx, &collected, SchemaCdxOptions(s, t.paths().cdx.filename().string())).ok() &&
        collected.recnos.size() == s.tags.size()) {
      hints = std::move(collected.recnos);
      for (std::vector<uint32_t>& h : hints) {
        // Deleted records and numbers beyond the table are taken out, so that the list can match
        // the kept records one for one. The order 3, 1, 2, 4 without record 2 becomes 3, 1, 4,
        // still in old numbers.
        std::erase_if(h, [&renumber](uint32_t r) { return r >= renumber.size() || renumber[r] == 0; });
      }
    }
  }
  pieces->clear();
  return BuildCdxPiecesOf(s, t, map, pieces, nullptr, &renumber, &hints);
}

// Lists the table columns the tags read, each once and in order of first use. For marriages these
// are the columns of G_NUM, M_ORDER and B_NUM, as M_ORDER serves both tags.
std::vector<int> KeyFieldsOf(const TableSchema& s, const std::vector<int>& map) {
  std::vector<int> fields;
  auto add = [&](int schema_field) {
    if (schema_field < 0) return;
    const int index = map[static_cast<size_t>(schema_field)];
    if (std::find(fields.begin(), fields.end(), index) == fields.end()) fields.push_back(index);
  };
  for (const SchemaTag& tag : s.tags) {
    add(tag.field1);
    add(tag.field2);
  }
  return fields;
}

namespace {

// The schema's fields as columns of the snapshot (-1: not copied, and used by no tag).
Status SnapshotColumns(const TableSchema& s, const KeyColumns::Snapshot& rows, const std::vector<int>& map,
                       std::vector<int>* columns) {
  // A snapshot numbers its columns by their place in the copied list. With map = 4, 0, 7 and the
  // table's columns 7 and 4 copied, the result is 1, -1, 0.
  const std::vector<int>& copied = rows.table_fields();
  columns->assign(map.size(), -1);
  for (size_t i = 0; i < map.size(); ++i) {
    auto it = std::find(copied.begin(), copied.end(), map[i]);
    if (it != copied.end()) (*columns)[i] = static_cast<int>(it - copied.begin());
  }
  for (const SchemaTag& tag : s.tags) {
    for (int f : {tag.field1, tag.field2}) {
      // This check is what allows the key functions to index with the columns unchecked: a -1 can
      // remain only for a field that no tag uses.
      if (f >= 0 && (*columns)[static_cast<size_t>(f)] < 0)
        return Status::InvalidArgument(std::string(s.base) + ": a key field was not copied");
    }
  }
  return Status::OK();
}

}  // namespace

Status BuildCdxBytes(const TableSchema& s, const KeyColumns::Snapshot& rows, const std::vector<int>& map,
                     std::string* out) {
  std::vector<int> columns;
  WRENLOW_RETURN_IF_ERROR(SnapshotColumns(s, rows, map, &columns));
  // Passes `columns` where the table version passes `map`, because the snapshot's fields are found
  // by its own numbering.
  return BuildCdxBytesOf(s, rows, columns, out);
}

Status WriteCdx(const TableSchema& s, const Table& t, const std::vector<int>& map,
                const CdxPieceEncoder::Sink& sink) {
  std::vector<std::string> none;
  // A sink that is set keeps BuildCdxPiecesOf on its tag-by-tag path, even for a large table.
  return BuildCdxPiecesOf(s, t, map, &none, sink);
}

Status WriteCdx(const TableSchema& s, const KeyColumns::Snapshot& rows, const std::vector<int>& map,
                const CdxPieceEncoder::Sink& sink) {
  std::vector<int> columns;
  WRENLOW_RETURN_IF_ERROR(SnapshotColumns(s, rows, map, &columns));
  std::vector<std::string> none;
  return BuildCdxPiecesOf(s, rows, columns, &none, sink);
}

Status CheckCdxBytes(const TableSchema& s, const Table& t, const std::vector<int>& map,
                     std::string_view bytes) {
  CdxFile cdx;
  WRENLOW_RETURN_IF_ERROR(DecodeSchemaCdx(s, bytes, t.paths().cdx.filename().string(), &cdx));
  return CheckCdx(s, t, map, cdx);
}

CdxDecodeOptions SchemaCdxOptions(const TableSchema& s, const std::string& file_name) {
  CdxDecodeOptions opt;
  opt.file_name = file_name;
  // The function refers to the schema, which therefore has to outlive the options; those from
  // SchemaOf do.
  opt.trail_byte = [&s](const CdxTag& h) -> uint8_t {
    for (const auto& tag : s.tags) {
      if (NormalExpression(tag.name) == NormalExpression(h.name)) return TagTrailByte(tag);
    }
    // A tag the schema doesn't know gets a blank as its trail byte. Whether such a tag is
    // acceptable is left to CheckCdx.
    return 0x20;
  };
  return opt;
}

Status DecodeSchemaCdx(const TableSchema& s, std::string_view bytes, const std::string& file_name,
                       CdxFile* out) {
  return DecodeCdx(bytes, out, SchemaCdxOptions(s, file_name));
}

// Tags are compared by position, so the right tags in another order are reported as corrupt.
Status CheckCdx(const TableSchema& s, const Table& t, const std::vector<int>& map, const CdxFile& cdx) {
  if (cdx.tags.size() != s.tags.size()) {
    return Status::Corruption("it holds " + std::to_string(cdx.tags.size()) + " tags instead of " +
                              std::to_string(s.tags.size()));
  }
  const uint32_t n = t.record_count();
  auto check_tag = [&](size_t i) -> Status {
    const SchemaTag& want = s.tags[i];
    const CdxTag& got = cdx.tags[i];
    std::string where = "tag " + std::to_string(i + 1) + " (" + got.name + ")";
    if (!TagHeaderIs(want, got)) {
      return Status::Corruption(where + " is not " + want.name + " on " + want.expression);
    }
    size_t kl = TagKeyLength(want, t, map);
    if (got.entries.key_length != kl) return Status::Corruption(where + " has keys of the wrong length");
    // Exactly n entries, none out of range and none repeated, leave no record out, so missing
    // records need no search of their own.
    if (got.entries.size() != n) {
      return Status::Corruption(where + " holds " + std::to_string(got.entries.size()) + " keys for " +
                                std::to_string(n) + " records");
    }
    // The decoder checked the (key, record) order; each record once with its own key makes the tag exact.
    std::vector<bool> seen(static_cast<size_t>(n) + 1, false);
    std::string key;
    key.reserve(kl);
    for (size_t e = 0; e < got.entries.size(); ++e) {
      uint32_t r = got.entries.recno(e);
      // The range is tested before `seen` is read, since the number comes from the file and serves
      // as an index.
      if (r < 1 || r > n || seen[r])
        return Status::Corruption(where + " lists record " + std::to_string(r) + " wrongly");
      seen[r] = true;
      key.clear();
      AppendTagKey(want, t, map, r, &key);
      // Catches a record that changed without its index entry being updated: the key made from the
      // record now differs from the one stored.
      if (got.entries.key(e) != key) {
        return Status::Corruption(where + " holds a stale key for record " + std::to_string(r));
      }
    }
    return Status::OK();
  };
  // Large tables check their tags side by side.
  std::vector<Status> results(s.tags.size());
  // Each task writes its own element of `results`, and Wait has to return before they are read.
  if (n >= 20000 && s.tags.size() > 1) {
    TaskGroup workers;
    for (size_t i = 0; i < s.tags.size(); ++i) workers.Run([&, i] { results[i] = check_tag(i); });
    workers.Wait();
  } else {
    for (size_t i = 0; i < s.tags.size(); ++i) results[i] = check_tag(i);
  }
  // Goes through the results in schema order, so the tag reported is the same whichever thread
  // finished first.
  for (const auto& r : results) WRENLOW_RETURN_IF_ERROR(r);
  return Status::OK();
}

}  // namespace wrenlow
