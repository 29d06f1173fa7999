// For the tests of the sweep of work folders: what a run killed while it worked leaves beside its target.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "data/durable/work_folder.h"
#include "testing/temp_dir.h"

namespace wrenlow::testing {

// A work folder at `folder` as a killed run leaves it: some files and the lock file, the lock not held.
inline void LeaveKilledWorkFolder(const std::filesystem::path& folder) {
  std::unique_ptr<WorkFolder> w;
  ASSERT_TRUE(WorkFolder::Create(folder, &w).ok());
  WriteFileBytes(folder / "INDIVIDUALS.DBF", std::string(40000, ' '));
}

}  // namespace wrenlow::testing
