// `wrenlow-tool dump`: one table's records as CSV.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "data/status.h"

namespace wrenlow {
class Table;
}

namespace wrenlow::tool {

// One CSV field (RFC 4180): the text as it is when it holds no comma, double quote, carriage return or line
// feed; otherwise enclosed in double quotes with each double quote doubled.
std::string CsvField(std::string_view text);

// Writes the live records of the table `table` (a base name such as "individuals" or a table name such as
// "INDIVIDUALS", any case) of the tree in `folder` to `out` as CSV in UTF-8: a header row of the field
// names, then one row per record in physical order, rows ending in CR LF. Character fields lose their
// trailing blanks, numbers are written as stored without padding, logical fields as "T", "F" or empty,
// memo fields as their whole text. With `with_deleted`, records carrying the deleted mark are written too,
// and a first column `_DELETED` holds "*" for them and is empty for live ones. Only that table is read
// (Database::OpenTable), read-only.
// Fails with InvalidArgument for an unknown table name, or with the store's Status when the folder does not
// open (nothing is written to `out` then) or a memo cannot be read (the rows before it may have been
// written).
Status DumpTable(const std::filesystem::path& folder, std::string_view table, bool with_deleted,
                 std::ostream& out);

// The same CSV for any xBase table the store reads (`dbf` with its .fpt found beside it, whatever the case
// of its name), one of the seven or not; texts are converted from the code page the table is marked with.
// A file the store cannot read, or a field type it does not know, gives its Status (NotSupported,
// Corruption, IOError) and nothing is written.
Status DumpDbfFile(const std::filesystem::path& dbf, bool with_deleted, std::ostream& out);

// The rows of an open table as CSV (the form above).
Status DumpRows(const Table& t, bool with_deleted, std::ostream& out);

}  // namespace wrenlow::tool
