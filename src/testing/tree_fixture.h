// For GoogleTest rule tests: a fixture that gives each test a new FamilyTree (family_tree.h).
//
//   class SaveTest : public testing::TreeTest {};
//   TEST_F(SaveTest, Something) {
//     int64_t tom = AddPerson("Tom", "M");
//     ...
//     Reopen();
//     EXPECT_EQ(T(db().PersonById(tom).f_name), "Tom");
//   }
//
// A test that needs a fault-injecting file system overrides file_system().
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/family_tree.h"

namespace wrenlow::testing {

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override { tree_ = std::make_unique<FamilyTree>(file_system()); }
  void TearDown() override { tree_.reset(); }

  // The file system the tables are opened with; nullptr for the real one.
  virtual FileSystem* file_system() { return nullptr; }

  FamilyTree& tree() { return *tree_; }
  Database& db() { return tree_->db(); }
  void Reopen() { tree_->Reopen(); }

  // The shorter calls most rule tests use; the rest are on tree().
  // A person with the next identifier and the surname "Lark".
  int64_t AddPerson(const std::string& f_name, const std::string& sex, int64_t f_num = 0, int64_t m_num = 0,
                    int64_t ord = 0) {
    return tree_->AddPerson(f_name, "Lark", sex, f_num, m_num, ord);
  }
  RecNo Marry(int64_t groom, int64_t bride, int64_t m_order, const std::string& dom = "") {
    return tree_->Marry(groom, bride, m_order, dom);
  }
  RecNo AddCensus(int64_t fam, const std::string& c_year, const std::string& county) {
    return tree_->AddCensus(fam, c_year, county);
  }
  void SetSex(int64_t id, const std::string& sex) { tree_->SetSex(id, sex); }

 private:
  std::unique_ptr<FamilyTree> tree_;
};

}  // namespace wrenlow::testing
