// Small family trees for the maintenance rule tests: a new tree in a fresh temporary folder (the root
// person is record 1), helpers to add rows, and Reopen to read back what is on disk.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "shell/common_dialog.h"

namespace wrenlow::maintenance::testing {

// A fresh folder, removed with everything in it when the object goes.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("wrenlow-maint-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = root_.path() / "work";
    std::filesystem::create_directories(work_);
    Open();
  }
  void TearDown() override {
    if (db_) (void)db_->Close();
    db_.reset();
  }
  virtual FileSystem* file_system() { return nullptr; }
  void Open() {
    Status s = Database::Open(work_, Database::Mode::kReadWrite, &db_, nullptr, file_system());
    ASSERT_TRUE(s.ok()) << s.ToString();
  }
  void Reopen() {
    if (db_) {
      Status s = db_->Close();
      ASSERT_TRUE(s.ok()) << s.ToString();
    }
    db_.reset();
    Open();
  }
  Database& db() { return *db_; }

  int64_t AddPerson(const std::string& f_name, const std::string& sex, int64_t f_num = 0, int64_t m_num = 0) {
    Person p = Person::Blank();
    p.id_num = db_->HighestPersonId() + 1;
    p.f_name = f_name;
    p.l_name = "Lark";
    p.sex = sex;
    p.f_num = f_num;
    p.m_num = m_num;
    Status s = db_->AppendPerson(p);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return p.id_num;
  }
  RecNo Marry(int64_t groom, int64_t bride, int64_t m_order) {
    Marriage m = Marriage::Blank();
    m.g_num = groom;
    m.b_num = bride;
    m.m_order = m_order;
    RecNo r = 0;
    Status s = db_->AppendMarriage(m, &r);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return r;
  }
  void Check(const Status& s) { ASSERT_TRUE(s.ok()) << s.ToString(); }

  TempFolder root_;
  std::filesystem::path work_;
  std::unique_ptr<Database> db_;
};

// A folder dialog for rule tests (the shell's scripted one lives with its windows): answers from a queue,
// an empty queue answering "cancelled", and keeps what it was asked.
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

// Text as stored, without its blank padding.
inline std::string T(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

}  // namespace wrenlow::maintenance::testing
