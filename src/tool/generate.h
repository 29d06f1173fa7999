// The synthetic family tree generator: a tree of realistic shape, deterministic for a seed, written through
// the store into a new folder. Used by `wrenlow-tool generate`, by the tests and by the benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/status.h"

namespace wrenlow {
class FileSystem;
}

namespace wrenlow::tool {

struct GenerateOptions {
  int64_t persons = 1000;  // persons in the tree, the root person included; at least 1
  uint64_t seed = 1;
  // False: every write is synced as it is made (the store's normal durability). True: the tree is written
  // in one bulk load and synced once at the end, which is what makes large trees quick to build.
  bool bulk = true;
  // The file system the tables are written and moved through; null: the real one. Tests pass one that
  // stops the run at a chosen change.
  FileSystem* files = nullptr;
};

// What was written.
struct GenerateStats {
  int64_t persons = 0;
  int64_t numbers = 0;  // AHNENTAFEL rows
  int64_t marriages = 0;
  int64_t group_rows = 0;  // FAMGROUPS rows
  int64_t census = 0;
  int64_t notes = 0;           // NOTES rows
  int64_t max_generation = 0;  // the deepest generation of the direct line (the root person is 0)
  // What the run did beside the tree, one line each: "Removed the unfinished folder
  // .tree.generating-1-9041 left by a generate run that ended early."
  std::vector<std::string> notices;
};

// Writes a tree of exactly `opt.persons` persons into `folder`, which must not exist yet or hold no .dbf
// file; it is created when missing. The tree: the root person (identifier 1, number 1) and a direct line of
// ancestors, each direct couple holding 2n and 2n + 1 with the direct-line flag, married (M_ORDER 1) and
// sharing one family group; a few couples reached by two lines of descent, so that some persons hold
// several numbers; the siblings of every direct-line child, with ORD 1..k; descendants of the siblings with
// spouses, some of them married two or three times (M_ORDER 1, 2, ...), and their children; census returns
// and history and miscellaneous notes for some family groups; individual notes for some persons. Names and
// places come from fixed lists (some with code page 1252 letters such as "é" and "ü"). The same options
// always give the same tables.
// The tables are written in a hidden folder beside `folder` (".NAME.generating-...") and moved into place
// only when the tree is whole: one rename when `folder` did not exist, else the files one by one, data
// files last, so that a run cut short leaves no tree or one the store refuses, never one that looks sound.
// The hidden folders that runs into the same `folder` were building when they were killed (no longer locked
// by their run) are removed first and said in `stats->notices`, also when the run is then refused or fails.
// Fails with InvalidArgument for a bad count or a folder that already holds tables, or with the store's
// Status when a write fails (the hidden folder is then removed and `folder` is left as it was).
Status GenerateTree(const std::filesystem::path& folder, const GenerateOptions& opt, GenerateStats* stats);

}  // namespace wrenlow::tool
