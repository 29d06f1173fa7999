// What the maintenance rule tests share beyond the common family-tree builder (src/testing): a fixture
// with a second temporary folder for backup sets, and a scripted folder dialog (the shell's scripted one
// lives with its windows, which rule tests do not link).
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "data/database.h"
#include "shell/common_dialog.h"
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

// Answers from a queue, an empty queue answering "cancelled", and keeps what it was asked.
class ScriptedFolders : public CommonDialog {
 public:
  struct Request {
    std::string title, start, file_name, filter;
  };
  std::string PickFolder(const std::string& title, const std::string& start, const std::string& file_name,
                         const std::string& filter = std::string()) override {
    folder_requests.push_back({title, start, file_name, filter});
    asked.push_back("folder:" + title);
    if (folders.empty()) return std::string();
    std::string f = folders.front();
    folders.pop_front();
    return f;
  }
  bool PickColor(int64_t*) override { return false; }
  bool PickFont(FontChoice*) override { return false; }
  bool PrinterSetup() override { return false; }

  std::deque<std::string> folders;
  std::vector<Request> folder_requests;
  std::vector<std::string> asked;
};

}  // namespace wrenlow::maintenance::testing
