/*
 * Opens a family tree and hands its ownership to the caller, or ends the program, so a failed
 * Status never reaches the caller.
 */
#include "testing/open_or_die.h"

#include <cstdio>
#include <cstdlib>

namespace wrenlow::testing {

std::unique_ptr<Database> OpenOrDie(const std::filesystem::path& dir, Database::Mode mode,
                                    Database::OpenReport* report, FileSystem* fs, Database::IndexCheck check,
                                    Clock* clock) {
  std::unique_ptr<Database> db;
  const Status s = Database::Open(dir, mode, &db, report, fs, check, clock);
  if (!s.ok()) {
    std::fprintf(stderr, "opening %s failed: %s\n", dir.string().c_str(), s.ToString().c_str());
    // No destructors run on abort, so the caller's temporary folders stay on disk.
    std::abort();
  }
  return db;
}

}  // namespace wrenlow::testing
