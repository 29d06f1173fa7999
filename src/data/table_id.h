// The seven tables of a family tree, by number, and the base names of their files. Kept apart from
// database.h so that what only names a table (a change set, the schema, a check of a table set) does not
// include the whole Database.
#pragma once

namespace wrenlow {

// The seven tables, numbered as their slots.
enum class TableId : int {
  kIndividuals = 1,
  kAhnentafel = 2,
  kMarriages = 3,
  kCensus = 4,
  kUserPrefs = 5,
  kFamGroups = 6,
  kNotes = 7,
};
inline constexpr TableId kAllTables[] = {TableId::kIndividuals, TableId::kAhnentafel, TableId::kMarriages,
                                         TableId::kCensus,      TableId::kUserPrefs,  TableId::kFamGroups,
                                         TableId::kNotes};
// "individuals", "ahnentafel", ... : the base name of the table's files.
const char* TableBaseName(TableId t);

}  // namespace wrenlow
