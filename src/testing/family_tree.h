// For tests of every folder: a family tree in a fresh temporary folder, and short calls to fill it.
//
//   testing::FamilyTree tree;                        // a new tree: the root person, identifier 1, number 1
//   int64_t tom = tree.AddPerson("Tom", "Lark", "M");
//   int64_t ann = tree.AddPerson("Ann", "Wren", "F");
//   tree.Marry(tom, ann, 1, "1850");
//   int64_t kid = tree.AddChild(tom, ann, "Kid", "M");  // CHILD order 1, the next one gets 2
//   tree.Put(testing::Someone(7, "Eve", "Lark", "F").Parents(tom, ann).Order(2).Direct())
//       .Number(7, 3)
//       .Group(1, 7);
//   tree.Reopen();                                   // closes the tables and reads them back from disk
//
// It is plain C++ (no test framework, no Qt), so rule tests (GoogleTest) and window tests (Qt Test) use the
// same builder; window tests use testing::TestApp (test_app_qt.h), which puts an application around it.
// The builder is for setting up: a store call of it that fails is a broken test, so it prints what failed
// and the Status, and aborts the test program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "data/database.h"
#include "data/records.h"
#include "testing/temp_dir.h"

namespace wrenlow {
class FileSystem;
}

namespace wrenlow::testing {

// A person to Put: the given fields, everything else blank (blank-padded like a new record). Converts to
// the Person it describes; the setters chain.
class Someone {
 public:
  Someone(int64_t id, const std::string& f_name, const std::string& l_name, const std::string& sex,
          int64_t f_num = 0, int64_t m_num = 0, int64_t ord = 0, bool a_flag = false);

  Someone& Father(int64_t id);
  Someone& Mother(int64_t id);
  Someone& Parents(int64_t father, int64_t mother);
  Someone& Order(int64_t ord);          // ORD, the place among the parents' children
  Someone& Direct(bool a_flag = true);  // A_FLAG, the direct-line flag
  Someone& Born(const std::string& dob, const std::string& where = "");
  Someone& Died(const std::string& dod, const std::string& where = "");
  Someone& Notes(const std::string& ind_notes);

  operator const Person&() const { return person_; }
  const Person& person() const { return person_; }
  Person& person() { return person_; }  // for any other field

 private:
  Person person_;
};

class FamilyTree {
 public:
  // Opens a new family tree in a fresh temporary folder (under /dev/shm when `in_memory`), through `fs`
  // (nullptr: the real file system; it must outlive the tree).
  explicit FamilyTree(FileSystem* fs = nullptr, bool in_memory = false);
  // Closes the tables (errors are ignored) and removes the folder.
  virtual ~FamilyTree();
  FamilyTree(const FamilyTree&) = delete;
  FamilyTree& operator=(const FamilyTree&) = delete;

  Database& db() { return *db_; }
  const std::filesystem::path& folder() const { return dir_.path(); }

  // Closes the tables and opens them again from the files. `db()` is then a new object.
  virtual void Reopen();

  // Persons. Put writes `p` as person p.id_num: rewrites the live person of that identifier (keeping its
  // record) or appends a new one. AddPerson appends a person with the next free identifier and returns it.
  FamilyTree& Put(const Person& p);
  int64_t AddPerson(const std::string& f_name, const std::string& l_name, const std::string& sex,
                    int64_t f_num = 0, int64_t m_num = 0, int64_t ord = 0);
  // Appends a child of `father` and `mother` (either may be 0) under the father's surname, with the next
  // CHILD order among the children of the father (or of the mother when there is no father).
  int64_t AddChild(int64_t father, int64_t mother, const std::string& f_name, const std::string& sex);
  // Rewrites one field of a live person.
  FamilyTree& SetSex(int64_t id, const std::string& sex);
  FamilyTree& Edit(int64_t id, const std::function<void(Person&)>& change);

  // Ahnentafel numbers, family groups (FAMGROUPS rows), marriages, census returns and notes.
  FamilyTree& Number(int64_t id, uint64_t ahnen);
  FamilyTree& Group(int64_t fam, int64_t id);
  RecNo Marry(int64_t groom, int64_t bride, int64_t m_order, const std::string& dom = "",
              const std::string& m_where = "");
  RecNo AddCensus(int64_t fam, const std::string& c_year, const std::string& county);
  RecNo AddNotes(int64_t fam, const std::string& histnotes, const std::string& miscnotes = "");

  // The preference row, changed by `change`.
  FamilyTree& SetPrefs(const std::function<void(Prefs&)>& change);
  // SHOWCONFRM: whether the editor asks before it saves.
  FamilyTree& SetConfirmations(bool on);

  // Aborts the test program with `what` and the Status when `s` is not ok.
  static void Check(const Status& s, const std::string& what = "store call");

 private:
  void Open();

  TempDir dir_;
  FileSystem* fs_;
  std::unique_ptr<Database> db_;
};

// Text as read from the store, without its blank padding.
inline std::string T(const std::string& s) { return TrimRight(s); }

}  // namespace wrenlow::testing
