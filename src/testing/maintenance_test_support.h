// What the maintenance rule tests share beyond the common family-tree builder: a fixture with a second
// temporary folder for backup sets.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "data/database.h"
#include "testing/temp_dir.h"
#include "testing/tree_fixture.h"

namespace wrenlow::maintenance::testing {

using ::wrenlow::testing::ReadFileBytes;
using ::wrenlow::testing::T;
using ::wrenlow::testing::TempDir;
using ::wrenlow::testing::WriteFileBytes;

class MaintenanceTest : public ::wrenlow::testing::TreeTest {
 protected:
  const std::filesystem::path& work() { return tree().folder(); }
  void Check(const Status& s) { ASSERT_TRUE(s.ok()) << s.ToString(); }

  TempDir root_;  // backup sets and other folders beside the tree
};

}  // namespace wrenlow::maintenance::testing
