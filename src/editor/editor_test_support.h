// Small family trees for the editor's rule tests: a new tree in a fresh temporary folder (the root person
// is record 1), helpers to add persons, marriages and returns, and Reopen to read back what is on disk.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "data/database.h"

namespace wrenlow::editor::testing {

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("wrenlow_editor_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    Status s = Database::Open(dir_, Database::Mode::kReadWrite, &db_, nullptr, file_system());
    ASSERT_TRUE(s.ok()) << s.ToString();
  }
  // The file system the tables are opened with; nullptr for the real one.
  virtual FileSystem* file_system() { return nullptr; }
  void TearDown() override {
    if (db_) db_->Close();
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Closes the tables and opens them again from the files.
  void Reopen() {
    Status s = db_->Close();
    ASSERT_TRUE(s.ok()) << s.ToString();
    db_.reset();
    s = Database::Open(dir_, Database::Mode::kReadWrite, &db_, nullptr, file_system());
    ASSERT_TRUE(s.ok()) << s.ToString();
  }

  Database& db() { return *db_; }

  // Appends a person with the next identifier and returns it.
  int64_t AddPerson(const std::string& f_name, const std::string& sex, int64_t f_num = 0, int64_t m_num = 0,
                    int64_t ord = 0) {
    Person p = Person::Blank();
    p.id_num = db_->HighestPersonId() + 1;
    p.f_name = f_name;
    p.l_name = "Lark";
    p.sex = sex;
    p.f_num = f_num;
    p.m_num = m_num;
    p.ord = ord;
    Status s = db_->AppendPerson(p);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return p.id_num;
  }

  RecNo Marry(int64_t groom, int64_t bride, int64_t m_order, const std::string& dom = "") {
    Marriage m = Marriage::Blank();
    m.g_num = groom;
    m.b_num = bride;
    m.m_order = m_order;
    m.dom = dom;
    RecNo r = 0;
    Status s = db_->AppendMarriage(m, &r);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return r;
  }

  RecNo AddCensus(int64_t fam, const std::string& year, const std::string& county) {
    CensusReturn c = CensusReturn::Blank();
    c.fam_num = fam;
    c.c_year = year;
    c.county = county;
    RecNo r = 0;
    Status s = db_->AppendCensus(c, &r);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return r;
  }

  void SetSex(int64_t id, const std::string& sex) {
    Person p = db_->PersonById(id);
    p.sex = sex;
    ASSERT_TRUE(db_->UpdatePerson(p).ok());
  }

  std::filesystem::path dir_;
  std::unique_ptr<Database> db_;
};

// Text as read from the store, without its blank padding.
inline std::string T(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

}  // namespace wrenlow::editor::testing
