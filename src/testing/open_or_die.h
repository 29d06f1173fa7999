// For tests and benchmarks that cannot go on without the family tree they open.
#pragma once

#include <filesystem>
#include <memory>

#include "data/database.h"

namespace wrenlow {
class Clock;
class FileSystem;
}  // namespace wrenlow

namespace wrenlow::testing {

// Database::Open with the same arguments. Returns the open tree; when it cannot be opened, prints the
// folder and the Status and aborts the program (a test or benchmark without its tree has nothing to check).
std::unique_ptr<Database> OpenOrDie(const std::filesystem::path& dir,
                                    Database::Mode mode = Database::Mode::kReadWrite,
                                    Database::OpenReport* report = nullptr, FileSystem* fs = nullptr,
                                    Database::IndexCheck check = Database::IndexCheck::kTrustStamp,
                                    Clock* clock = nullptr);

}  // namespace wrenlow::testing
