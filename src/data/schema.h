// The seven tables of a family tree as Wrenlow writes them: field names, kinds and widths in table order,
// and the index tags with their key expressions. Also the check that a table found on disk (perhaps written
// by another tool) has these fields.
#pragma once

#include <string>
#include <vector>

#include "data/format/cdx_file.h"
#include "data/format/dbf_header.h"
#include "data/index/key_columns.h"
#include "data/status.h"
#include "data/table_id.h"

namespace wrenlow {

class Table;
struct CdxFile;
struct CdxTag;
struct CdxDecodeOptions;

enum class FieldKind { kText, kNumber, kLogical, kMemo };

struct SchemaField {
  const char* name;
  FieldKind kind;
  int width;       // for new tables; texts must have exactly this width unless `any_width`
  bool any_width;  // a text whose width is Wrenlow's choice (VERIFSTAT, font names): any width is read
};

// How the .cdx key of a tag, and the key of its in-memory order where the store keeps one, are made from a
// record. In memory: kNumber and kStrStr are the fields' signed values, kUnsigned the field's unsigned
// value, kStrText the number and the text's first 8 bytes; kUpperText2 tags have no in-memory order.
enum class KeyKind {
  kNumber,      // one numeric field: `field1`
  kUnsigned,    // one numeric field read as an unsigned 64-bit number (AHNEN)
  kStrStr,      // STR(field1,10)+STR(field2,10)
  kStrText,     // STR(field1,10)+field2 (a text field)
  kUpperText2,  // UPPER(field1+field2), two text fields
};

struct SchemaTag {
  const char* name;  // at most 10 characters
  const char* expression;
  KeyKind kind;
  int field1;  // positions in the table's schema fields
  int field2;  // -1 when unused
  // The store keeps this order in memory as well, updated on every write, for its lookups (never scans).
  bool in_memory = false;
};

struct TableSchema {
  TableId id;
  const char* base;  // "individuals"
  std::vector<SchemaField> fields;
  std::vector<SchemaTag> tags;  // tag n is tags[n-1]
  bool has_memo() const;
};

const TableSchema& SchemaOf(TableId t);

// The tags of table t kept in memory (in_memory set), in tag order: the table's in-memory orders.
const std::vector<const SchemaTag*>& MemoryTags(TableId t);

// Field descriptors of a new table of this schema (N(w,0), C(w), L, M with 4-byte pointers).
std::vector<DbfField> NewTableFields(const TableSchema& s);

// Maps the schema's fields to the table's by name (ignoring case): (*map)[i] is the table's index of schema
// field i. A missing field, or one of the wrong kind or width, is Corruption naming the file and the field;
// a table marked with a code page other than 1252 (or unmarked) is NotSupported.
Status BindFields(const TableSchema& s, const Table& t, std::vector<int>* map);

// ---- the structural index (.cdx) of a table ----
size_t TagKeyLength(const SchemaTag& tag, const Table& t, const std::vector<int>& map);
// Whether a tag read from a .cdx is `want`: its name and key expression (ignoring case and blanks), and no
// FOR expression.
bool TagHeaderIs(const SchemaTag& want, const CdxTag& got);
// STR(v,10): v right-aligned in 10 characters, or ten stars when it does not fit; writes out[0..9].
void FormatStr10(int64_t v, char* out);
// The options DecodeSchemaCdx decodes with (each tag with its key's trail byte).
CdxDecodeOptions SchemaCdxOptions(const TableSchema& s, const std::string& file_name);
uint8_t TagTrailByte(const SchemaTag& tag);  // 0x00 for numeric keys, 0x20 for character keys
// Appends the key bytes of `tag` for record r (TagKeyLength bytes) to *out.
void AppendTagKey(const SchemaTag& tag, const Table& t, const std::vector<int>& map, RecNo r,
                  std::string* out);
// The same for a record given as its bytes (a whole record of t, perhaps not yet in it).
void AppendTagKeyOfRecord(const SchemaTag& tag, const Table& t, const std::vector<int>& map,
                          std::string_view record, std::string* out);
// The whole .cdx of the table: every tag of the schema over every record (deleted ones included).
Status BuildCdxBytes(const TableSchema& s, const Table& t, const std::vector<int>& map, std::string* out);
// The .cdx that BuildCdxBytes makes for a packed copy of `t` (its live records only, the n-th of them as
// record n; Table::PackedTable), made from `t` itself, so that it needs no copy to be made first.
// `old_cdx` (may be empty) is the table's .cdx as found, trusted in nothing: the order in which a tag of it
// lists the records kept is taken where the keys of `t` show it right, which spares sorting them.
Status BuildPackedCdxBytes(const TableSchema& s, const Table& t, const std::vector<int>& map,
                           std::string_view old_cdx, std::string* out);
// The same .cdx as pieces that follow one another, so that it can be written without being joined first.
Status BuildPackedCdxPieces(const TableSchema& s, const Table& t, const std::vector<int>& map,
                            std::string_view old_cdx, std::vector<std::string>* pieces);
// The table's fields (indices into its fields, as `map` gives them) that the schema's tags make keys from.
std::vector<int> KeyFieldsOf(const TableSchema& s, const std::vector<int>& map);
// The same .cdx made from a snapshot of those fields (KeyFieldsOf) instead of the table: byte for byte what
// the table's records give. Reads nothing but the snapshot, so it may run on any thread.
Status BuildCdxBytes(const TableSchema& s, const KeyColumns::Snapshot& rows, const std::vector<int>& map,
                     std::string* out);
// The same .cdx handed to `sink` tag by tag as it is made (see CdxPieceEncoder), never whole in memory.
Status WriteCdx(const TableSchema& s, const Table& t, const std::vector<int>& map,
                const CdxPieceEncoder::Sink& sink);
Status WriteCdx(const TableSchema& s, const KeyColumns::Snapshot& rows, const std::vector<int>& map,
                const CdxPieceEncoder::Sink& sink);
// Decodes a .cdx written for this schema (each tag decoded with its key's trail byte).
Status DecodeSchemaCdx(const TableSchema& s, std::string_view bytes, const std::string& file_name,
                       CdxFile* out);
// OK when `cdx` holds exactly the schema's tags, in order, with the keys of the table's records; otherwise a
// Status whose message says what does not match.
Status CheckCdx(const TableSchema& s, const Table& t, const std::vector<int>& map, const CdxFile& cdx);
// OK when `bytes` is a .cdx that holds exactly the schema's tags, in order, with the keys of the table's
// records; otherwise a Status whose message says what does not match.
Status CheckCdxBytes(const TableSchema& s, const Table& t, const std::vector<int>& map,
                     std::string_view bytes);

// Field positions in each schema, in table order.
namespace ind {
enum {
  ID_NUM,
  TITLE,
  F_NAME,
  L_NAME,
  SJN,
  FULLTITLE,
  SEX,
  DOB,
  B_WHERE,
  DOD,
  D_WHERE,
  BURIED,
  F_NUM,
  M_NUM,
  ORD,
  A_FLAG,
  PRIV_LVL,
  DNAMATCH,
  NOTABLE,
  VETERAN,
  VERIFSTAT,
  IND_NOTES
};
}
namespace ahn {
enum { ID_NUM, AHNEN };
}
namespace mar {
enum { G_NUM, B_NUM, M_ORDER, DOM, M_WHERE, M_NOTES };
}
namespace cen {
enum { FAM_NUM, C_YEAR, C_DATE, COUNTY, INFO1 };  // INFO1 .. INFO14 follow
}
namespace prf {
enum {
  FORMCOLOR,
  PGFCOLOR,
  EDBCOLOR,
  TEXTCOLOR,
  TEXTFONT,
  TEXTSIZE,
  TEXTFONT2,
  TEXTSIZE2,
  SHOWFIND,
  SHOWCONFRM,
  SHOWSPLASH,
  STARTMAX,
  A_FLAGPREF,
  DISP_MARR,
  DISP_CHILD,
  DISP_CENS,
  PRNHIST,
  PRNMISC,
  PRN_MARR,
  PRN_CHILD,
  PRN_CENS,
  USESPACER,
  PRNLEVEL,
  PRNCOUSIN,
  PRNSPOUSE,
  PRIV_RULES,
  DEFAULTPRN,
  RPTFONT,
  RPTSIZE,
  RPTFONT2,
  RPTSIZE2,
  RPTFONT3,
  RPTSIZE3,
  RPTCOLOR,
  RPTCOLOR2
};
}
namespace fgr {
enum { FAM_NUM, ID_NUM };
}
namespace nts {
enum { FAM_NUM, HISTNOTES, MISCNOTES };
}

// Numeric widths of new tables.
inline constexpr int kNumberWidth = 10;  // identifiers, orders, colours, sizes, flags
inline constexpr int kAhnenWidth = 20;   // AHNEN, read into uint64

}  // namespace wrenlow
