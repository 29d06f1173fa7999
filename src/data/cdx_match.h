// The check at open that a table's .cdx matches its records, made in one pass over the index's entries as
// they are decoded, against the table's fields as TagNumbers read them: no key is formatted as text for a
// numeric tag, and the decoded index is never held in memory whole.
#pragma once

#include <string_view>
#include <vector>

#include "data/status.h"

namespace wrenlow {

class FileView;
class TagNumbers;
class Table;
struct TableSchema;

// OK when `bytes` is a .cdx that CheckCdxBytes finds to match table t; otherwise CheckCdxBytes' own
// status, which says what does not match. `columns` were built from t (TagNumbers::Build with s and map).
// When `bytes` are the contents of `view`, the memory of what has been checked is let go on the way.
Status MatchCdxBytes(const TableSchema& s, const Table& t, const std::vector<int>& map,
                     const TagNumbers& columns, std::string_view bytes, FileView* view = nullptr);

}  // namespace wrenlow
