// Checking the tables of a folder as the store checks them when it opens a family tree, without opening
// the tree: used before a set of table files (a backup) replaces the working tables.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/status.h"
#include "data/table_id.h"

namespace wrenlow {

class FileSystem;

// The files of one table as they were found (actual names; a switch of files left committed by a killed
// process already taken into account). `fpt` is empty for a table without memo fields, `cdx` for a table
// without index orders.
struct TableFileSet {
  TableId table = TableId::kIndividuals;
  std::filesystem::path dbf, fpt, cdx;
};

struct TableSetCheck {
  std::vector<TableFileSet> files;  // one per table asked for, in the order asked
  std::vector<std::string> notes;   // what the store would mend by itself at open (a stale .cdx)
};

// Checks each table of `tables` in `folder` without changing anything:
//  - every file of the table is present: the .dbf, the .fpt of a table with memo fields, the .cdx of a
//    table with index orders (file names compared ignoring letter case, as the store finds them);
//    NotFound "<folder>: <file> is missing" otherwise;
//  - the table opens as the store opens it at start-up (header, record count, memo file and every memo
//    pointer, the fields of its layout, code page 1252); the store's own Status otherwise, which names the
//    file and the fault;
//  - a .cdx that does not describe its table is only noted, as the store rebuilds it at open.
// A committed switch of files that a killed process left unfinished is read through its new files, as a
// read-only open of the store reads it. The tables are checked side by side; the first failure in the order
// of `tables` is returned. `fs` defaults to the real file system.
Status CheckTableSet(const std::filesystem::path& folder, const std::vector<TableId>& tables,
                     TableSetCheck* out, FileSystem* fs = nullptr);

}  // namespace wrenlow
