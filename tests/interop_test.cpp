// Interop with an independent xBase implementation (Debian's python3-dbf, driven by interop/xbase_peer.py):
// tables Wrenlow writes are read back by it with every value equal, deleted records included, and tables it
// writes in the Visual FoxPro layout with the seven tables' fields are opened by Wrenlow with every value
// equal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/format/code_page.h"
#include "data/format/fpt_memo.h"
#include "data/table.h"
#include "testing/temp_dir.h"
#include "tool/dump.h"
#include "tool/generate.h"

namespace wrenlow {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

using ::testing::HasSubstr;

const char kPython[] = "/usr/bin/python3";
const char kPeer[] = WRENLOW_SOURCE_DIR "/tests/interop/xbase_peer.py";

// Single-quoted for the shell; the paths here are the tests' own temporary folders.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the peer and returns its standard output; *rc is its exit status.
std::string RunPeer(const std::string& args, int* rc) {
  std::string cmd = std::string(kPython) + " " + Quote(kPeer) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    *rc = -1;
    return "";
  }
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *rc = pclose(p);
  return out;
}

bool PeerAvailable() {
  std::string cmd = std::string(kPython) + " -c 'import dbf' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string PeerDump(const std::filesystem::path& dbf) {
  int rc = 0;
  std::string out = RunPeer("dump " + Quote(dbf.string()), &rc);
  EXPECT_EQ(rc, 0) << out;
  return out;
}

std::string WrenlowDump(const std::filesystem::path& dir, TableId t) {
  std::ostringstream out;
  Status s = tool::DumpTable(dir, TableBaseName(t), /*with_deleted=*/true, out);
  EXPECT_TRUE(s.ok()) << s.ToString();
  return out.str();
}

// Where the two dumps part, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  size_t from = i < 80 ? 0 : i - 80;
  return "at byte " + std::to_string(i) + ":\n  wrenlow: " + a.substr(from, 160) +
         "\n  peer:    " + b.substr(from, 160);
}

class InteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PeerAvailable()) GTEST_SKIP() << "python3-dbf is not installed";
  }
};

// A tree written by Wrenlow: a generated one, persons and memos with code page 1252 letters, quotes, commas
// and line breaks, and a deleted record in every table but the preferences.
TEST_F(InteropTest, TablesWrenlowWritesReadTheSameInThePeer) {
  TempDir tmp;
  std::filesystem::path dir = tmp / "tree";
  tool::GenerateOptions opt;
  opt.persons = 300;
  opt.seed = 4;
  ASSERT_TRUE(tool::GenerateTree(dir, opt, nullptr).ok());
  {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(dir, Database::Mode::kReadWrite, &db).ok());
    Person p;
    p.id_num = db->HighestPersonId() + 1;
    p.f_name = "Zo\xEB";
    p.l_name = "M\xFCller";
    p.b_where =
        "Caf\xE9 \x80 Stra\xDF"
        "e, K\xF6ln";
    p.sex = "F";
    p.a_flag = true;
    p.ind_notes = "Costs \x80 12,50; \"quoted\"\r\nsecond line \xE9\xE8\xEA";
    ASSERT_TRUE(db->AppendPerson(p).ok());
    Marriage m;
    m.g_num = 2;
    m.b_num = p.id_num;
    m.m_order = 9;
    m.m_notes = std::string(3000, 'x') + "\x80 end";  // a memo over several blocks
    ASSERT_TRUE(db->AppendMarriage(m).ok());
    Notes n;
    n.fam_num = db->HighestFamNum() + 1;
    n.histnotes = "History, \xAB in quotes \xBB";
    n.miscnotes = "";
    ASSERT_TRUE(db->AppendNotes(n).ok());
    ASSERT_TRUE(db->AppendFamilyMember(n.fam_num, p.id_num).ok());
    for (TableId t : kAllTables) {
      if (t == TableId::kUserPrefs) continue;
      ASSERT_TRUE(db->SetDeleted(t, 1, true).ok()) << TableBaseName(t);
    }
    ASSERT_TRUE(db->Close().ok());
  }
  for (TableId t : kAllTables) {
    SCOPED_TRACE(TableBaseName(t));
    std::string ours = WrenlowDump(dir, t);
    std::string theirs = PeerDump(dir / (std::string(TableBaseName(t)) + ".dbf"));
    EXPECT_TRUE(ours == theirs) << FirstDifference(ours, theirs);
    if (t != TableId::kUserPrefs) {
      EXPECT_THAT(theirs, HasSubstr("\r\n*,")) << "the deleted record";
    }
  }
  std::string persons = PeerDump(dir / "individuals.dbf");
  EXPECT_THAT(persons, HasSubstr(",Zo\xC3\xAB,M\xC3\xBC"
                                 "ller,"));
  EXPECT_THAT(
      persons,
      HasSubstr("\"Costs \xE2\x82\xAC 12,50; \"\"quoted\"\"\r\nsecond line \xC3\xA9\xC3\xA8\xC3\xAA\""));
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Code page 1252 texts the peer's records are made of.
const char* const kTexts[] = {"Zo\xEB M\xFCller", "\x80 100, \"quoted\"", "Ren\xE9\x65", "plain", "",
                              "O'Brien",          "Fran\xE7ois-Andr\xE9"};

// A value for field f of record i, as JSON, fitting the field.
std::string Value(const DbfField& f, int i, int j) {
  switch (f.type) {
    case 'N':
      // Identifiers count up; other numbers vary; AHNEN gets numbers beyond 32 bits too.
      if (f.length >= 20) return std::to_string((uint64_t{1} << (i * 7 % 60)) + static_cast<uint64_t>(i));
      return std::to_string(i == 0 ? 1 : (i * 37 + j) % 100000);
    case 'L':
      return (i + j) % 3 == 0 ? "true" : "false";
    case 'M': {
      if ((i + j) % 4 == 3) return "\"\"";
      std::string t = std::string(kTexts[(i + j) % std::size(kTexts)]) + "\r\nline two of record " +
                      std::to_string(i) + (i % 2 ? std::string(700, '-') : "");
      return JsonString(Cp1252ToUtf8(t));
    }
    default: {  // C
      std::string t = kTexts[(i * 3 + j) % std::size(kTexts)];
      if (static_cast<int>(t.size()) > f.length) t.resize(f.length);
      return JsonString(Cp1252ToUtf8(t));
    }
  }
}

// The peer's own field list for one of the seven tables: the same names and kinds, its own numeric widths.
std::string PeerFields(const Table& t) {
  std::string list;
  for (const DbfField& f : t.fields()) {
    if (!list.empty()) list += "; ";
    list += f.name + " ";
    switch (f.type) {
      case 'N':
        list += f.length >= 20 ? "N(20,0)" : "N(12,0)";
        break;
      case 'L':
        list += "L";
        break;
      case 'M':
        list += "M";
        break;
      default:
        list += "C(" + std::to_string(f.length) + ")";
    }
  }
  return list;
}

TEST_F(InteropTest, TablesThePeerWritesOpenInWrenlowWithEveryValueEqual) {
  TempDir tmp;
  // The seven tables' fields, taken from a tree Wrenlow made.
  std::filesystem::path model = tmp / "model";
  std::filesystem::create_directories(model);
  std::string tables_json = "{\"tables\": [";
  {
    std::unique_ptr<Database> db;
    ASSERT_TRUE(Database::Open(model, Database::Mode::kReadWrite, &db).ok());
    bool first = true;
    for (TableId t : kAllTables) {
      const Table& table = db->GetTable(t);
      int records = t == TableId::kUserPrefs ? 1 : 6;
      tables_json += std::string(first ? "" : ", ") + "{\"name\": " + JsonString(TableBaseName(t)) +
                     ", \"fields\": " + JsonString(PeerFields(table)) + ", \"records\": [";
      first = false;
      for (int i = 0; i < records; ++i) {
        tables_json += i ? ", [" : "[";
        for (size_t j = 0; j < table.fields().size(); ++j) {
          tables_json += (j ? ", " : "") + Value(table.fields()[j], i, static_cast<int>(j));
        }
        tables_json += "]";
      }
      // Memo block sizes other than Wrenlow's own 64: 512, 1 and the peer's default of 128.
      const char* memo_size = t == TableId::kIndividuals ? "512" : t == TableId::kMarriages ? "1" : "128";
      tables_json += std::string("], \"deleted\": [") + (records > 1 ? "4" : "") +
                     "], \"memo_size\": " + memo_size + "}";
    }
    tables_json += "]}";
  }
  std::filesystem::path dir = tmp / "peer";
  std::filesystem::create_directories(dir);
  WriteFileBytes(tmp / "tables_json.json", tables_json);
  int rc = 0;
  std::string out =
      RunPeer("write " + Quote(dir.string()) + " " + Quote((tmp / "tables_json.json").string()), &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_FALSE(std::filesystem::exists(dir / "individuals.cdx")) << "the peer writes no index";
  for (auto [file, block] :
       {std::pair{"individuals.fpt", 512u}, {"marriages.fpt", 1u}, {"notes.fpt", 128u}}) {
    FptHeader h;
    ASSERT_TRUE(ParseFptHeader(ReadFileBytes(dir / file), file, &h).ok());
    EXPECT_EQ(h.block_size, block) << file;
  }

  std::vector<std::string> theirs;
  for (TableId t : kAllTables) theirs.push_back(PeerDump(dir / (std::string(TableBaseName(t)) + ".dbf")));

  // Opened the way the program opens its folder: read-write, which builds the missing orders.
  {
    std::unique_ptr<Database> db;
    Status s = Database::Open(dir, Database::Mode::kReadWrite, &db);
    ASSERT_TRUE(s.ok()) << s.ToString();
    Person first = db->PersonById(1);
    EXPECT_EQ(TrimRight(first.title), "\x80 100");  // cut to the width of TITLE
    ASSERT_TRUE(db->Close().ok());
  }
  for (size_t i = 0; i < std::size(kAllTables); ++i) {
    TableId t = kAllTables[i];
    SCOPED_TRACE(TableBaseName(t));
    std::string ours = WrenlowDump(dir, t);
    EXPECT_TRUE(ours == theirs[i]) << FirstDifference(ours, theirs[i]);
    // And the peer still reads the same after Wrenlow had the folder open.
    std::string again = PeerDump(dir / (std::string(TableBaseName(t)) + ".dbf"));
    EXPECT_TRUE(again == theirs[i]) << FirstDifference(again, theirs[i]);
  }
  EXPECT_THAT(theirs[0], HasSubstr("Zo\xC3\xAB M\xC3\xBCller"));
  EXPECT_THAT(theirs[0], HasSubstr("\r\n*,"));
}

}  // namespace
}  // namespace wrenlow
