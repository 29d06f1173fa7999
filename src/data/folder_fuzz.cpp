// Fuzz target: a whole family tree opened the way the program opens it, with its tables, indexes and
// memo files damaged together. The input is a list of edits to a small sound tree (a few persons with
// notes, marriages, numbers, a group with census returns and notes):
//   [file][op][offset: 2 bytes][length][bytes...]   repeated
// where `file` picks one of the tree's files, `op` writes the bytes at the offset, cuts the file there,
// or removes it. The damaged folder is opened read-only, then read-write (which repairs what it can),
// every query is run on every person, and the tables are closed. A tree that opened read-write must open
// again afterwards: a repair never leaves something the next start refuses.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"

namespace {

namespace fs = std::filesystem;
using wrenlow::Database;

fs::path Scratch(const char* what) {
  std::error_code ec;
  fs::path root = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  return root / ("wrenlow-folder-fuzz-" + std::to_string(::getpid()) + "-" + what);
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files of the sound tree, by name.
const std::map<std::string, std::string>& SeedFiles() {
  static const std::map<std::string, std::string> files = [] {
    const fs::path dir = Scratch("seed");
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
      std::unique_ptr<Database> db;
      if (!Database::Open(dir, Database::Mode::kReadWrite, &db).ok()) __builtin_trap();
      wrenlow::Person root = db->PersonById(1);
      root.f_name = "Anna";
      root.l_name = "Moreau";
      root.sex = "F";
      root.ind_notes = "Born in the mill house.";
      root.f_num = 2;
      root.m_num = 3;
      (void)db->UpdatePerson(root);
      wrenlow::Person father;
      father.id_num = 2;
      father.f_name = "Jean";
      father.l_name = "Moreau";
      father.sex = "M";
      father.a_flag = true;
      father.ind_notes = std::string(200, 'j');
      (void)db->AppendPerson(father);
      wrenlow::Person mother;
      mother.id_num = 3;
      mother.f_name = "Marie";
      mother.l_name = "Roux";
      mother.sex = "F";
      mother.a_flag = true;
      (void)db->AppendPerson(mother);
      wrenlow::Person brother;
      brother.id_num = 4;
      brother.f_name = "Luc";
      brother.l_name = "Moreau";
      brother.sex = "M";
      brother.f_num = 2;
      brother.m_num = 3;
      brother.ord = 2;
      (void)db->AppendPerson(brother);
      (void)db->AppendNumber(2, 2);
      (void)db->AppendNumber(3, 3);
      wrenlow::Marriage m;
      m.g_num = 2;
      m.b_num = 3;
      m.m_order = 1;
      m.dom = "1850";
      m.m_notes = "Banns read.";
      (void)db->AppendMarriage(m);
      (void)db->AppendFamilyMember(1, 2);
      (void)db->AppendFamilyMember(1, 3);
      for (const char* year : {"1851", "1861"}) {
        wrenlow::CensusReturn c;
        c.fam_num = 1;
        c.c_year = year;
        c.county = "Kent";
        c.info[0] = "Jean Moreau, head";
        (void)db->AppendCensus(c);
      }
      wrenlow::Notes n;
      n.fam_num = 1;
      n.histnotes = "They came from Rouen.";
      n.miscnotes = "Check the parish register.";
      (void)db->AppendNotes(n);
      if (!db->Close().ok()) __builtin_trap();
    }
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = ReadAll(e.path());
    fs::remove_all(dir);
    return out;
  }();
  return files;
}

void Exercise(const Database& db) {
  const int64_t top = db.HighestPersonId();
  for (int64_t id = 0; id <= top + 1 && id < 64; ++id) {
    wrenlow::Person p = db.PersonById(id);
    (void)db.ChildrenOf(p);
    (void)db.MarriagesOf(p);
    for (const wrenlow::Marriage& m : db.MarriagesOf(p)) (void)db.PersonById(Database::PartnerIn(m, p));
    (void)db.NumbersOf(id);
    const int64_t fam = db.FamilyOf(id);
    (void)db.FamilyMembers(fam);
    (void)db.CensusOf(fam);
    (void)db.NotesOf(fam);
  }
  for (uint64_t n = 0; n < 8; ++n) (void)db.PersonWithNumber(n);
  (void)db.GetPrefs();
  (void)db.PersonCount();
  (void)db.HighestFamNum();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::map<std::string, std::string>& seed = SeedFiles();
  std::vector<std::string> names;
  std::map<std::string, std::string> files = seed;
  for (const auto& [name, bytes] : seed) names.push_back(name);

  size_t i = 0;
  int edits = 0;
  while (i + 5 <= size && edits < 32) {
    const std::string& name = names[data[i] % names.size()];
    const uint8_t op = data[i + 1] % 8;
    const size_t offset = static_cast<size_t>(data[i + 2]) | static_cast<size_t>(data[i + 3]) << 8;
    const size_t len = data[i + 4];
    i += 5;
    const size_t take = len < size - i ? len : size - i;
    auto it = files.find(name);
    if (it != files.end()) {
      std::string& f = it->second;
      if (op == 6) {
        if (offset < f.size()) f.resize(offset);  // cut short
      } else if (op == 7) {
        files.erase(it);  // file missing
      } else {
        if (f.size() < offset + take) f.resize(offset + take, '\0');
        f.replace(offset, take, reinterpret_cast<const char*>(data + i), take);
      }
    }
    i += take;
    ++edits;
  }

  static const fs::path dir = Scratch("tree");
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  for (const auto& [name, bytes] : files) {
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  {
    std::unique_ptr<Database> db;
    if (Database::Open(dir, Database::Mode::kReadOnly, &db).ok()) Exercise(*db);
  }
  bool opened = false;
  {
    std::unique_ptr<Database> db;
    Database::OpenReport report;
    if (Database::Open(dir, Database::Mode::kReadWrite, &db, &report).ok()) {
      opened = true;
      Exercise(*db);
      (void)db->Close();
    }
  }
  if (opened) {
    std::unique_ptr<Database> again;
    if (!Database::Open(dir, Database::Mode::kReadWrite, &again).ok()) __builtin_trap();
    Exercise(*again);
    (void)again->Close();
  }
  return 0;
}
