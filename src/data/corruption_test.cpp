// Damaged and foreign files under the names of the seven tables: each is refused with a Status naming the
// file, or repaired silently where that is the designed behaviour (a stale or damaged .cdx, a torn append),
// and none crashes. A refused folder is left exactly as it was.
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "data/database.h"
#include "data/durable/file_system.h"
#include "data/format/dbf_header.h"
#include "data/format/fpt_memo.h"
#include "data/table.h"
#include "data/util/byte_order.h"

namespace wrenlow {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A temporary directory that exists as long as the object. The process number keeps test processes
// running side by side apart, and the counter keeps the folders of one process apart.
class Folder {
 public:
  Folder() {
    static std::atomic<int> n{0};
    path_ = fs::temp_directory_path() /
            ("wrenlow-corruption-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    // A directory of the same name may remain from an earlier process with the same number; its
    // files would mix with those of this test.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() {
    // With an error_code a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Binary mode keeps each byte as stored. A file that can't be opened reads as an empty string.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Replaces the whole file, so a shorter text leaves no tail of the old one.
void Write(const fs::path& p, const std::string& b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
}

// Holds names as well as bytes, so a file added or removed shows up as a difference just as an
// edited one does.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(dir)) m[e.path().filename().string()] = Read(e.path());
  return m;
}

// These helpers overwrite bytes in place and never grow the string: the offset plus the width must
// lie within it. Table headers, memo pointers in records and index page headers are little-endian
// here; memo block lengths and the entries of interior index pages are big-endian.
void Put16(std::string* b, size_t off, uint16_t v) { PutLe16(&(*b)[off], v); }
void Put32(std::string* b, size_t off, uint32_t v) { PutLe32(&(*b)[off], v); }
void Put32BE(std::string* b, size_t off, uint32_t v) { PutBe32(&(*b)[off], v); }
uint32_t Get32(const std::string& b, size_t off) { return Le32(&b[off]); }

// The parsed header of a table file, for finding offsets.
DbfHeader Header(const std::string& bytes) {
  // Parses the bytes as they stand, so an edit must call this before it damages them. A failure is
  // recorded with EXPECT, since gtest's ASSERT macros can't be used in a function that returns a
  // value.
  DbfHeader h;
  Status s = ParseDbfHeader(bytes, "x.dbf", &h);
  EXPECT_TRUE(s.ok()) << s.ToString();
  return h;
}
int Field(const DbfHeader& h, const std::string& name) {
  for (size_t i = 0; i < h.fields.size(); ++i) {
    if (h.fields[i].name == name) return static_cast<int>(i);
  }
  // An unknown name fails the test but still returns a valid index, so the caller's lookup stays
  // inside the field list.
  ADD_FAILURE() << "no field " << name;
  return 0;
}
// Descriptors of 32 bytes follow a 32-byte table header, so field 2 starts at 96. Inside a
// descriptor the cases below use the name at 0, the type at 11, the offset within the record at 12
// and the length at 16.
size_t DescriptorOffset(int field) { return 32 + 32 * static_cast<size_t>(field); }

// A tree with memos in every memo table, made once.
const fs::path& Pristine() {
  static Folder* folder = new Folder();  // lives for the whole run
  // The initializer of a static runs once, so later calls find the finished files and only check
  // `made` again. The cases work on copies; an edit in this folder would reach all later cases.
  static bool made = [] {
    std::unique_ptr<Database> db;
    Status s = Database::Open(folder->path(), Database::Mode::kReadWrite, &db);
    EXPECT_TRUE(s.ok()) << s.ToString();
    if (!s.ok()) return false;
    // The new tree already has person 1. Persons 3 to 6 get father 2, which makes the four
    // children expected further down, and each memo has its own length: person 5 has 500 dots.
    for (int i = 2; i <= 6; ++i) {
      Person p;
      p.id_num = i;
      p.f_name = "Person " + std::to_string(i);
      // A byte above 0x7F puts text beyond ASCII into the table.
      p.l_name = "Kr\xE4mer";
      p.sex = i % 2 ? "F" : "M";
      p.f_num = i > 2 ? 2 : 0;
      p.ind_notes = "Notes of person " + std::to_string(i) + std::string(100 * i, '.');
      EXPECT_TRUE(db->AppendPerson(p).ok());
    }
    // Enough further persons for the index orders to need more than one page.
    EXPECT_TRUE(db->BeginBulk().ok());
    for (int i = 7; i <= 700; ++i) {
      Person p;
      p.id_num = i;
      p.f_name = "Filler";
      // Father 4 keeps these 694 persons out of the children of person 2.
      p.f_num = 4;
      EXPECT_TRUE(db->AppendPerson(p).ok());
    }
    EXPECT_TRUE(db->EndBulk().ok());
    EXPECT_TRUE(db->AppendNumber(2, 2).ok());
    EXPECT_TRUE(db->AppendNumber(3, 3).ok());
    Marriage m;
    m.g_num = 2;
    m.b_num = 3;
    m.m_order = 1;
    m.m_notes = "Married in church";
    EXPECT_TRUE(db->AppendMarriage(m).ok());
    EXPECT_TRUE(db->AppendFamilyMember(1, 2).ok());
    EXPECT_TRUE(db->AppendFamilyMember(1, 3).ok());
    CensusReturn c;
    c.fam_num = 1;
    c.c_year = "1881";
    c.county = "Kent";
    c.info[0] = "Person 2, head";
    EXPECT_TRUE(db->AppendCensus(c).ok());
    Notes n;
    n.fam_num = 1;
    n.histnotes = "A history";
    n.miscnotes = "Misc";
    EXPECT_TRUE(db->AppendNotes(n).ok());
    // Close before anything is copied, so that the copies are of a tree that was shut properly.
    EXPECT_TRUE(db->Close().ok());
    return true;
  }();
  EXPECT_TRUE(made);
  return folder->path();
}

// What a case must lead to. A kRepaired case has to open in read-only mode too; just the check for
// its note is limited to read-write.
enum class Expect {
  kRefused,   // Open fails with a Status whose message names the file; nothing in the folder changes
  kRepaired,  // Open succeeds (read-write) and its report notes what was repaired, naming the file
  kEither,    // either of the two; what matters is that nothing crashes and a refusal names the file
};

// One kind of damage and its expected outcome. `file` is matched as a substring, so "individuals"
// accepts a message about the .dbf or the .fpt. `apply` gets a private copy of the pristine folder
// and may change or remove anything in it.
struct Corruption {
  const char* what;
  const char* file;  // the file the Status or note must name
  Expect expect;
  std::function<void(const fs::path& dir)> apply;
};

// Mutates the bytes of one file of the folder.
std::function<void(const fs::path&)> Edit(const char* file, std::function<void(std::string*)> f) {
  // Captures by value because the function runs long after Edit has returned; `file` is just a
  // pointer, so it has to be a string literal or something else that lives as long.
  return [file, f](const fs::path& dir) {
    std::string b = Read(dir / file);
    f(&b);
    Write(dir / file, b);
  };
}

// The files of individuals.dbf rebuilt with the fields changed by `change` (no records).
std::function<void(const fs::path&)> Refield(std::function<void(std::vector<DbfField>*)> change) {
  return [change](const fs::path& dir) {
    std::unique_ptr<Table> t;
    ASSERT_TRUE(
        Table::OpenFile(FileSystem::Default(), dir / "individuals.dbf", Table::Mode::kReadOnly, &t).ok());
    // The fields are copied out, so the table can be closed before its files are overwritten.
    std::vector<DbfField> fields = t->fields();
    t.reset();
    change(&fields);
    std::string dbf, fpt;
    Table::NewTableBytes(fields, std::chrono::system_clock::now(), &dbf, &fpt);
    Write(dir / "individuals.dbf", dbf);
    if (!fpt.empty()) Write(dir / "individuals.fpt", fpt);
    // The old index belongs to the former table. A missing index alone gets repaired, as the
    // notes.cdx case shows, so a refusal here comes from the changed fields.
    fs::remove(dir / "individuals.cdx");
  };
}

// A dBASE 7 header: type 0x04, 68-byte table header, 48-byte field descriptors.
std::string DBase7Table() {
  // 117 bytes: header, one descriptor and the closing 0x0D at offset 116, with no records. The
  // header length at 8 is therefore 117, and the record length at 10 is 11, one byte for the
  // deleted mark and ten for the field.
  std::string b(68 + 48 + 1, '\0');
  b[0] = 0x04;
  Put32(&b, 4, 0);
  Put16(&b, 8, static_cast<uint16_t>(b.size()));
  Put16(&b, 10, 11);
  std::memcpy(&b[68], "ID_NUM", 6);
  // The name takes the first 32 bytes of such a descriptor, so type and length sit at 32 and 33
  // instead of 11 and 16.
  b[68 + 32] = 'N';
  b[68 + 33] = 10;
  b[68 + 48] = 0x0D;
  return b;
}

// The rows only store functions; nothing is damaged until the test calls `apply`. Each row should
// break one thing, so that the outcome can be put down to it.
const Corruption kCorruptions[] = {
    {"a header cut short", "individuals.dbf", Expect::kRefused,
     Edit("individuals.dbf", [](std::string* b) { b->resize(20); })},
    {"a file cut inside the field descriptors", "individuals.dbf", Expect::kRefused,
     Edit("individuals.dbf", [](std::string* b) { b->resize(100); })},
    {"an empty file", "marriages.dbf", Expect::kRefused,
     Edit("marriages.dbf", [](std::string* b) { b->clear(); })},
    {"a record count larger than the file holds", "individuals.dbf", Expect::kRefused,
     Edit("individuals.dbf", [](std::string* b) { Put32(b, 4, Get32(*b, 4) + 1000); })},
    {"a record count of four billion", "ahnentafel.dbf", Expect::kRefused,
     Edit("ahnentafel.dbf", [](std::string* b) { Put32(b, 4, 0xFFFFFFFFu); })},
    {"a header length one byte short", "individuals.dbf", Expect::kRefused,
     Edit("individuals.dbf",
          [](std::string* b) { Put16(b, 8, static_cast<uint16_t>(Header(*b).header_length - 1)); })},
    {"a header length past the end of the file", "census.dbf", Expect::kRefused,
     Edit("census.dbf", [](std::string* b) { Put16(b, 8, 0xFFFF); })},
    {"a record length that does not match the fields", "individuals.dbf", Expect::kRefused,
     Edit("individuals.dbf",
          [](std::string* b) { Put16(b, 10, static_cast<uint16_t>(Header(*b).record_length + 1)); })},
    {"a field of length zero", "individuals.dbf", Expect::kRefused,
     Edit("individuals.dbf",
          [](std::string* b) { (*b)[DescriptorOffset(Field(Header(*b), "F_NAME")) + 16] = 0; })},
    {"a field of an unknown type", "individuals.dbf", Expect::kRefused,
     Edit("individuals.dbf",
          [](std::string* b) { (*b)[DescriptorOffset(Field(Header(*b), "SEX")) + 11] = 'X'; })},
    {"overlapping field offsets", "individuals.dbf", Expect::kEither,
     Edit("individuals.dbf",
          [](std::string* b) {
            DbfHeader h = Header(*b);
            // L_NAME now claims the same place in the record as F_NAME, while both lengths and the
            // record length still add up.
            Put32(b, DescriptorOffset(Field(h, "L_NAME")) + 12, h.fields[Field(h, "F_NAME")].offset);
          })},
    {"a duplicate field name", "individuals.dbf", Expect::kRefused,
     Edit("individuals.dbf",
          [](std::string* b) {
            // Six bytes cover the name and its terminating zero. The table then has M_NUM twice
            // and no F_NUM.
            std::memcpy(&(*b)[DescriptorOffset(Field(Header(*b), "F_NUM"))], "M_NUM\0", 6);
          })},
    {"no 0x0D after the field descriptors", "famgroups.dbf", Expect::kRefused,
     Edit("famgroups.dbf",
          [](std::string* b) {
            DbfHeader h = Header(*b);
            (*b)[32 + 32 * h.fields.size()] = 'X';
          })},
    {"a memo pointer past the end of the memo file", "individuals", Expect::kRefused,
     Edit("individuals.dbf",
          [](std::string* b) {
            DbfHeader h = Header(*b);
            const DbfField& f = h.fields[Field(h, "IND_NOTES")];
            // Record numbers start at 1, and record 2 is person 2, the first one with notes. The
            // pointer is a 4-byte block number, here far beyond the last block.
            Put32(b, h.RecordOffset(2) + f.offset, 0x00FFFFFF);
          })},
    {"a memo pointer into the memo file's header", "individuals", Expect::kRefused,
     Edit("individuals.dbf",
          [](std::string* b) {
            DbfHeader h = Header(*b);
            const DbfField& f = h.fields[Field(h, "IND_NOTES")];
            // Block 1 starts one block size into the file, which is inside the 512-byte memo
            // header whenever blocks are smaller than that.
            Put32(b, h.RecordOffset(2) + f.offset, 1);
          })},
    {"a memo length past the end of the memo file", "individuals.fpt", Expect::kRefused,
     [](const fs::path& dir) {
       std::string dbf = Read(dir / "individuals.dbf");
       DbfHeader h = Header(dbf);
       // The memo is found as a reader would find it: the block number from record 2, times the
       // block size from the memo header.
       uint32_t block = Get32(dbf, h.RecordOffset(2) + h.fields[Field(h, "IND_NOTES")].offset);
       std::string fpt = Read(dir / "individuals.fpt");
       FptHeader fh;
       ASSERT_TRUE(ParseFptHeader(fpt, "f", &fh).ok());
       // A memo block starts with a 4-byte type, then its length. The value is just below 2^31, so
       // adding even a small offset to it in signed 32-bit arithmetic would overflow.
       Put32BE(&fpt, static_cast<size_t>(block) * fh.block_size + 4, 0x7FFFFFF0);
       Write(dir / "individuals.fpt", fpt);
     }},
    {"a memo block size of 0", "notes.fpt", Expect::kRefused,
     Edit("notes.fpt", [](std::string* b) { (*b)[6] = (*b)[7] = 0; })},
    {"a memo file cut to 4 bytes", "marriages.fpt", Expect::kRefused,
     Edit("marriages.fpt", [](std::string* b) { b->resize(4); })},
    {"a memo file missing", "individuals.fpt", Expect::kRefused,
     [](const fs::path& dir) { fs::remove(dir / "individuals.fpt"); }},
    {"a type byte of no xBase table", "individuals.dbf", Expect::kRefused,
     Edit("individuals.dbf", [](std::string* b) { (*b)[0] = static_cast<char>(0x99); })},
    {"a dBASE 7 table under a table name", "famgroups.dbf", Expect::kRefused,
     [](const fs::path& dir) {
       Write(dir / "famgroups.dbf", DBase7Table());
       fs::remove(dir / "famgroups.cdx");
     }},
    {"a table with a field missing", "individuals.dbf", Expect::kRefused,
     Refield([](std::vector<DbfField>* f) {
       f->erase(std::remove_if(f->begin(), f->end(), [](const DbfField& x) { return x.name == "SEX"; }),
                f->end());
     })},
    {"a field of the wrong kind", "individuals.dbf", Expect::kRefused, Refield([](std::vector<DbfField>* f) {
       for (DbfField& x : *f) {
         // Only the type changes and the length stays, so the record layout is as before and the
         // kind of the field is all that is wrong.
         if (x.name == "ID_NUM") x.type = 'C';
       }
     })},
    {"a memo field stored as text", "individuals.dbf", Expect::kRefused,
     Refield([](std::vector<DbfField>* f) {
       for (DbfField& x : *f) {
         if (x.name == "IND_NOTES") {
           x.type = 'C';
           x.length = 10;
         }
       }
     })},
    {"one of the seven tables missing", "famgroups.dbf", Expect::kRefused,
     [](const fs::path& dir) { fs::remove(dir / "famgroups.dbf"); }},
    {"a code page mark of another code page", "individuals.dbf", Expect::kEither,
     Edit("individuals.dbf", [](std::string* b) { (*b)[29] = static_cast<char>(0xC9); })},
    {"a deleted mark that is neither blank nor star", "individuals.dbf", Expect::kEither,
     Edit("individuals.dbf", [](std::string* b) { (*b)[Header(*b).RecordOffset(2)] = 'X'; })},
    {"a half-written record after the last one", "individuals.dbf", Expect::kRepaired,
     Edit("individuals.dbf",
          [](std::string* b) {
            DbfHeader h = Header(*b);
            // RecordOffset(record_count + 1) is the end of the last record. Cutting there drops
            // whatever followed, and the half record then starts where the next append would go.
            // The count in the header stays as it was.
            b->resize(h.RecordOffset(h.record_count + 1));
            b->append(h.record_length / 2, 'Z');
          })},
    {"a half-written memo after the last one", "individuals.fpt", Expect::kRepaired,
     Edit("individuals.fpt",
          [](std::string* b) {
            // A block header promising 4096 bytes at the next free block, and only 4 of them written.
            FptHeader fh;
            ASSERT_TRUE(ParseFptHeader(*b, "f", &fh).ok());
            // Pads or cuts the file to exactly the next free block, so that the torn memo begins
            // where the next one would be written.
            b->resize(static_cast<size_t>(fh.next_free) * fh.block_size, '\0');
            // Type 1 and length 0x1000, both big-endian, then four bytes of text. The explicit 12
            // is needed because the literal contains zero bytes, at the first of which the string
            // would otherwise end.
            b->append(std::string("\0\0\0\1\0\0\x10\0half", 12));
          })},
    {"an index file cut short", "individuals.cdx", Expect::kRepaired,
     Edit("individuals.cdx", [](std::string* b) { b->resize(b->size() > 700 ? 700 : b->size() / 2); })},
    {"an index file of garbage", "marriages.cdx", Expect::kRepaired,
     Edit("marriages.cdx", [](std::string* b) { *b = std::string(2048, '\xAB'); })},
    {"index pages that link to themselves", "individuals.cdx", Expect::kRepaired,
     Edit("individuals.cdx",
          [](std::string* b) {
            // Every leaf page names itself as its right-hand sibling: a walk along the leaves never ends.
            int looped = 0;
            // Starts beyond the 1024-byte file header and the first page after it, then goes on by
            // pages of 512 bytes.
            for (size_t off = 1536; off + 512 <= b->size(); off += 512) {
              uint16_t attr = Le16(&(*b)[off]);
              uint16_t keys = Le16(&(*b)[off + 2]);
              // Attribute 2 marks a leaf and 3 a leaf that is also the root. The limits on the key
              // count pass over blocks that aren't key pages but happen to hold such a value.
              // Offset 8 is the right-hand sibling.
              if ((attr == 2 || attr == 3) && keys > 0 && keys < 500) {
                Put32(b, off + 8, static_cast<uint32_t>(off));
                ++looped;
              }
            }
            // Without this check the case would still pass as a repair if the scan matched no page
            // and left the index whole.
            EXPECT_GT(looped, 2);
          })},
    {"an interior index page that is its own child", "individuals.cdx", Expect::kRepaired,
     Edit("individuals.cdx",
          [](std::string* b) {
            // The root of the first tag with interior pages (more than one page of keys) points at itself.
            int looped = 0;
            for (size_t off = 1536; off + 512 <= b->size() && looped == 0; off += 512) {
              uint16_t attr = Le16(&(*b)[off]);
              uint16_t keys = Le16(&(*b)[off + 2]);
              // Attribute 1 is a root that isn't a leaf, so its entries point to other pages.
              if (attr == 1 && keys >= 2 && keys < 60) {
                // Each entry is key, record number (4, BE), child (4, BE); the last entry ends at 12 + keys
                // * (keylen + 8). The child of the last entry is the last 4 bytes before the free space,
                // found by trying key lengths of the orders of this table (8 for numbers, 60 for the name
                // order).
                for (size_t keylen : {8u, 10u, 12u, 16u, 18u, 20u, 40u, 55u, 56u, 60u}) {
                  // With two keys of length 8 the entries end at 12 + 2 * 16 = 44, and the last
                  // child is at 40.
                  size_t child = off + 12 + keys * (keylen + 8) - 4;
                  const uint32_t v = Be32(&(*b)[child]);
                  // A wrong key length reads unrelated bytes, so the value is taken as a child
                  // only if it is the offset of another whole page inside the file and past the
                  // header.
                  if (v >= 1024 && v % 512 == 0 && v < b->size() && v != off) {
                    Put32BE(b, child, static_cast<uint32_t>(off));
                    ++looped;
                    break;
                  }
                }
              }
            }
            EXPECT_EQ(looped, 1);
          })},
    {"an index file missing", "notes.cdx", Expect::kRepaired,
     [](const fs::path& dir) { fs::remove(dir / "notes.cdx"); }},
    {"an index of a record that was packed away", "individuals.cdx", Expect::kRepaired,
     [](const fs::path& dir) {
       // The .cdx of a larger table beside a .dbf of fewer records: a stale index.
       std::string dbf = Read(dir / "individuals.dbf");
       DbfHeader h = Header(dbf);
       Put32(&dbf, 4, h.record_count - 1);
       // h still has the old count, so this is the start of the last record: with 700 records the
       // count becomes 699 and record 700 is cut off, while the index goes on naming it.
       dbf.resize(h.RecordOffset(h.record_count));
       Write(dir / "individuals.dbf", dbf);
     }},
};

// Runs each case in both modes, each time on a fresh copy, because a read-write open may repair
// the files and so hide the damage from the next one.
TEST(Corruption, EachIsRefusedNamingTheFileOrRepaired) {
  ASSERT_FALSE(Pristine().empty());
  for (const Corruption& c : kCorruptions) {
    SCOPED_TRACE(c.what);
    for (Database::Mode mode : {Database::Mode::kReadOnly, Database::Mode::kReadWrite}) {
      const bool rw = mode == Database::Mode::kReadWrite;
      SCOPED_TRACE(rw ? "read-write" : "read-only");
      Folder f;
      for (const auto& e : fs::directory_iterator(Pristine()))
        fs::copy_file(e.path(), f.path() / e.path().filename());
      c.apply(f.path());
      // Taken after the damage: the folder must stay as the open found it.
      auto before = Snapshot(f.path());
      std::unique_ptr<Database> db;
      Database::OpenReport report;
      Status s = Database::Open(f.path(), mode, &db, &report);
      if (!s.ok()) {
        EXPECT_NE(c.expect, Expect::kRepaired) << s.ToString();
        EXPECT_THAT(s.message(), HasSubstr(c.file));
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing the contents of all
        // the files.
        EXPECT_TRUE(Snapshot(f.path()) == before) << "a refused folder must not change";
        continue;
      }
      EXPECT_NE(c.expect, Expect::kRefused) << "opened";
      if (c.expect == Expect::kRepaired && rw) {
        std::string notes;
        for (const std::string& n : report.notes) notes += n + "\n";
        EXPECT_THAT(notes, HasSubstr(c.file));
      }
      // What opens must be usable: every person reads, and a read-write tree takes a write and reopens.
      for (int64_t id = 1; id <= db->HighestPersonId(); ++id) (void)db->PersonById(id);
      if (!rw) {
        EXPECT_TRUE(Snapshot(f.path()) == before) << "a read-only open must not write";
        continue;
      }
      Person p;
      // The new person has a memo, so the append writes to the table, its memo file and its index,
      // whichever of them was repaired.
      p.id_num = db->HighestPersonId() + 1;
      p.f_name = "After";
      p.ind_notes = "written after the repair";
      ASSERT_TRUE(db->AppendPerson(p).ok());
      ASSERT_TRUE(db->Close().ok());
      // Releases the first Database before the same folder is opened again.
      db.reset();
      Status again = Database::Open(f.path(), Database::Mode::kReadWrite, &db, &report);
      ASSERT_TRUE(again.ok()) << again.ToString();
      EXPECT_EQ(db->PersonById(p.id_num).ind_notes, "written after the repair");
      if (c.expect == Expect::kRepaired) {
        // No notes the second time means that the repair reached the files and isn't redone at
        // each open. The streamed notes[0] is evaluated only when the check fails, and then there
        // is at least one note.
        EXPECT_TRUE(report.notes.empty()) << report.notes[0];
      }
    }
  }
}

// The records of a repaired tree are what was written before the damage.
TEST(Corruption, ARepairedIndexGivesTheSameAnswers) {
  Folder f;
  for (const auto& e : fs::directory_iterator(Pristine()))
    fs::copy_file(e.path(), f.path() / e.path().filename());
  for (const char* cdx : {"individuals.cdx", "ahnentafel.cdx", "marriages.cdx", "famgroups.cdx"}) {
    // The check for existence keeps Write from creating an index for a table that has none.
    if (fs::exists(f.path() / cdx)) Write(f.path() / cdx, std::string(1024, '\0'));
  }
  std::unique_ptr<Database> db;
  ASSERT_TRUE(Database::Open(f.path(), Database::Mode::kReadWrite, &db).ok());
  EXPECT_EQ(db->PersonWithNumber(3), 3);
  // Persons 3 to 6. The fillers have father 4, so a rebuild that mixed up the keys would show in
  // this number.
  EXPECT_EQ(db->ChildrenOfFather(2).size(), 4u);
  EXPECT_EQ(db->MarriagesAsGroom(2).size(), 1u);
  EXPECT_EQ(db->FamilyOf(3), 1);
  // 100 * 5 dots, as Pristine wrote them; only index files were overwritten, so the memo must be
  // unchanged.
  EXPECT_EQ(db->PersonById(5).ind_notes, "Notes of person 5" + std::string(500, '.'));
}

}  // namespace
}  // namespace wrenlow
