// wrenlow-tool: check, dump and generate family trees from the command line.
//
//   wrenlow-tool check [DIR] [--full]               exit 0 sound, 1 faults found
//   wrenlow-tool dump [DIR] TABLE [--deleted]        CSV on standard output
//   wrenlow-tool dump FILE.dbf [--deleted]           any xBase table, the same CSV
//   wrenlow-tool generate DIR --persons N [--seed S] [--durable]
//   wrenlow-tool export-gedcom [DIR] OUT.ged [--version 5.5.1|7.0]
//   wrenlow-tool import-gedcom IN.ged DIR [--root XREF]
//
// Usage errors exit with 2, failures with 1; every error is one line on standard error.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"
#include "data/durable/file_system.h"
#include "data/durable/folder_lock.h"
#include "gedcom/gedcom_export.h"
#include "gedcom/gedcom_import.h"
#include "tool/check.h"
#include "tool/dump.h"
#include "tool/generate.h"

namespace {

// Given back through Usage alone, so a script can tell a mistyped command line from a check that
// found faults, which ends with 1.
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: wrenlow-tool check [DIR] [--full]\n"
    "       wrenlow-tool dump [DIR] TABLE [--deleted]\n"
    "       wrenlow-tool dump FILE.dbf [--deleted]\n"
    "       wrenlow-tool generate DIR --persons N [--seed S] [--durable]\n"
    "       wrenlow-tool export-gedcom [DIR] OUT.ged [--version 5.5.1|7.0]\n"
    "       wrenlow-tool import-gedcom IN.ged DIR [--root XREF]\n"
    "\n"
    "check     verifies the tree in DIR (default: the current folder) without changing it;\n"
    "          exit 0 when it is sound, 1 when faults are found; an index (.cdx) that the folder's\n"
    "          index stamp shows unchanged since the program wrote or checked it is taken as matching,\n"
    "          as opening the tree takes it; --full checks every index against its table in full\n"
    "dump      writes TABLE (individuals, ahnentafel, marriages, census, userprefs, famgroups, notes)\n"
    "          as CSV in UTF-8; --deleted adds the marked records and a first column _DELETED (\"*\");\n"
    "          FILE.dbf: any xBase table (with its memo file), not only the seven\n"
    "generate  writes a synthetic family tree of N persons into a new folder; --durable syncs every\n"
    "          write instead of once at the end\n"
    "export-gedcom  writes the tree in DIR (default: the current folder) as GEDCOM 5.5.1 (default)\n"
    "          or 7.0, UTF-8\n"
    "import-gedcom  makes a new tree in DIR (absent or empty) from a GEDCOM file; the root person is\n"
    "          XREF (e.g. @I7@) or else the first person; what could not be stored as it was is listed\n"
    "          in DIR/import-report.txt and counted on one line\n";

// Writes the reason and hands back the exit code, so that a command can leave with one return
// statement. The long usage text is not printed here but only pointed to, which keeps the error on
// one line.
int Usage(const std::string& why) {
  std::cerr << "wrenlow-tool: " << why << " (see wrenlow-tool --help)\n";
  return kUsage;
}

template <typename T>
bool ParseNumber(std::string_view s, T* out) {
  // from_chars skips no blanks and takes no plus sign, and a value too large for T is an error.
  // "12x" is read as 12 with p left at the x, so the comparison with the end is what refuses it.
  // By then *out already holds 12, so a caller must not use it after false.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Options may stand before or after the folder, because the loop sorts the arguments into flags
// and positions first and judges their count afterwards.
int Check(const std::vector<std::string>& args) {
  std::vector<std::string> pos;
  bool full = false;
  for (const std::string& a : args) {
    if (a == "--full") {
      full = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      pos.push_back(a);
    }
  }
  if (pos.size() > 1) return Usage("check takes at most one folder");
  std::filesystem::path dir = pos.empty() ? std::filesystem::path(".") : std::filesystem::path(pos[0]);
  // Starts as false, so the exit code is 0 only if CheckReport sets it to true.
  bool sound = false;
  std::cout << wrenlow::tool::CheckReport(dir, &sound, 50, full);
  return sound ? 0 : 1;
}

// With one position the argument is a .dbf file or a table in the current folder; with two it is a
// folder and a table. "dump notes" reads notes in ".", "dump tree notes" reads it in tree, and
// "dump X.DBF" goes to DumpDbfFile. With two positions the extension is not looked at.
int Dump(const std::vector<std::string>& args) {
  std::vector<std::string> pos;
  bool deleted = false;
  for (const std::string& a : args) {
    if (a == "--deleted") {
      deleted = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      pos.push_back(a);
    }
  }
  if (pos.empty() || pos.size() > 2) return Usage("dump needs a table name");
  if (pos.size() == 1 && std::filesystem::path(pos[0]).has_extension()) {
    std::string ext = std::filesystem::path(pos[0]).extension().string();
    // tolower is undefined for negative values, and a plain char above 127 can be negative, hence
    // the cast to unsigned char first. ".DBF" and ".Dbf" both become ".dbf".
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".dbf") {
      wrenlow::Status s = wrenlow::tool::DumpDbfFile(pos[0], deleted, std::cout);
      if (!s.ok()) {
        std::cerr << "wrenlow-tool: " << s.message() << "\n";
        return 1;
      }
      // Flushed before the stream is tested: a full disk or a closed pipe may show only when the
      // buffered rows are really written, and after the return it could no longer change the exit
      // code.
      std::cout.flush();
      return std::cout ? 0 : 1;
    }
  }
  std::filesystem::path dir = pos.size() == 2 ? std::filesystem::path(pos[0]) : std::filesystem::path(".");
  wrenlow::Status s = wrenlow::tool::DumpTable(dir, pos.back(), deleted, std::cout);
  // An invalid argument reported by DumpTable counts as a usage error and ends with 2; other
  // failures end with 1 below.
  if (s.IsInvalidArgument()) return Usage(s.message());
  if (!s.ok()) {
    std::cerr << "wrenlow-tool: " << s.ToString() << "\n";
    return 1;
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}

// Options that are not given keep the values GenerateOptions starts with; only the folder and
// --persons are required.
int Generate(const std::vector<std::string>& args) {
  wrenlow::tool::GenerateOptions opt;
  std::string dir;
  bool have_persons = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--persons" || a == "--seed") {
      if (i + 1 >= args.size()) return Usage(a + " needs a value");
      // Stepping i here takes the value out of the loop's sight. Without it the number would be
      // read as the folder, and a value such as -5 would be refused as an unknown option.
      const std::string& v = args[++i];
      bool ok = a == "--persons" ? ParseNumber(v, &opt.persons) : ParseNumber(v, &opt.seed);
      if (!ok) return Usage("bad value for " + a + ": " + v);
      if (a == "--persons") have_persons = true;
    } else if (a == "--durable") {
      opt.bulk = false;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (dir.empty()) {
      dir = a;
    } else {
      return Usage("generate takes one folder");
    }
  }
  if (dir.empty()) return Usage("generate needs a folder");
  // Tested by its own flag because opt.persons alone can't tell a number the user gave from the
  // one it started with.
  if (!have_persons) return Usage("generate needs --persons N");
  // ParseNumber accepts 0 as a well-formed number, so the range is checked separately.
  if (opt.persons < 1) return Usage("--persons must be at least 1");
  wrenlow::tool::GenerateStats st;
  wrenlow::Status s = wrenlow::tool::GenerateTree(dir, opt, &st);
  // Printed before the status is looked at, so that notices gathered ahead of a failure are not
  // lost.
  for (const std::string& n : st.notices) std::cout << n << "\n";
  if (!s.ok()) {
    std::cerr << "wrenlow-tool: " << s.message() << "\n";
    return 1;
  }
  std::cout << dir << ": " << st.persons << " persons, " << st.numbers << " numbers over "
            << st.max_generation << " generations, " << st.marriages << " marriages, " << st.group_rows
            << " group members, " << st.census << " census returns, " << st.notes << " notes\n";
  return 0;
}

int ExportGedcom(const std::vector<std::string>& args) {
  std::vector<std::string> pos;
  wrenlow::gedcom::ExportOptions opt;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--version") {
      if (i + 1 >= args.size()) return Usage("--version needs a value");
      // Only the spellings listed here pass: "7" stands for 7.0, but "5.5" is refused. Without the
      // option, ExportOptions decides the version.
      const std::string& v = args[++i];
      if (v == "5.5.1") {
        opt.major_version = 5;
      } else if (v == "7.0" || v == "7") {
        opt.major_version = 7;
      } else {
        return Usage("--version must be 5.5.1 or 7.0, not " + v);
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      pos.push_back(a);
    }
  }
  if (pos.empty() || pos.size() > 2) return Usage("export-gedcom needs [DIR] OUT.ged");
  std::filesystem::path dir = pos.size() == 2 ? std::filesystem::path(pos[0]) : std::filesystem::path(".");
  // Like dump: only a tree that no program is writing, so that no half-made change is exported.
  std::unique_ptr<wrenlow::FolderLock> lock;
  // From here each step runs only if s is still ok, so the first failure skips the rest and its
  // message is the one printed. The lock comes before the opening, so the files are read only once
  // the folder is held.
  wrenlow::Status s = wrenlow::FolderLock::Acquire(dir, wrenlow::FolderLock::Kind::kShared, &lock);
  // Declared after the lock and therefore destroyed before it: the database is gone before the
  // lock object goes, on every return.
  std::unique_ptr<wrenlow::Database> db;
  if (s.ok()) s = wrenlow::Database::Open(dir, wrenlow::Database::Mode::kReadOnly, &db);
  wrenlow::gedcom::ExportStats st;
  // db may be dereferenced only behind this test, since it is still null when the lock or the
  // opening failed.
  if (s.ok()) s = wrenlow::gedcom::ExportGedcomFile(*db, pos.back(), opt, &st);
  if (!s.ok()) {
    std::cerr << "wrenlow-tool: " << s.message() << "\n";
    return 1;
  }
  std::cout << pos.back() << ": " << st.persons << " persons, " << st.families << " families ("
            << st.couples_without_marriage << " without a marriage), " << st.numbers
            << " Ahnentafel numbers, " << st.census_events << " census events\n";
  return 0;
}

// Both positions are required, unlike in export-gedcom: the target folder has no default, so a
// forgotten DIR can't turn the current folder into the target.
int ImportGedcom(const std::vector<std::string>& args) {
  std::vector<std::string> pos;
  wrenlow::gedcom::ImportOptions opt;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--root") {
      if (i + 1 >= args.size()) return Usage("--root needs a person's identifier");
      // Taken as it stands, even with a leading dash; whether such a person exists is not checked
      // here.
      opt.root_xref = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      pos.push_back(a);
    }
  }
  if (pos.size() != 2) return Usage("import-gedcom needs IN.ged DIR");
  wrenlow::gedcom::ImportReport report;
  wrenlow::Status s = wrenlow::gedcom::ImportGedcomFile(pos[0], pos[1], opt, &report);
  // As in Generate, the notices come out even when the import failed.
  for (const std::string& n : report.notices) std::cout << n << "\n";
  if (!s.ok()) {
    std::cerr << "wrenlow-tool: " << s.message() << "\n";
    return 1;
  }
  std::cout << pos[1] << ": " << report.Summary() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  wrenlow::ReturnLargeFreedBlocks();
  // Must come before the lines below: with argc 1, argv[1] is a null pointer, and the range from
  // argv + 2 to argv + 1 would run backwards.
  if (argc < 2) return Usage("no command");
  std::string cmd = argv[1];
  // Holds only what follows the command's name; with argc 2 both ends are equal and the list is
  // empty.
  std::vector<std::string> args(argv + 2, argv + argc);
  if (cmd == "check") return Check(args);
  if (cmd == "dump") return Dump(args);
  if (cmd == "generate") return Generate(args);
  if (cmd == "export-gedcom") return ExportGedcom(args);
  if (cmd == "import-gedcom") return ImportGedcom(args);
  // Help is known only in the command's place. "check --help" goes to Check, which refuses it as
  // an unknown option and ends with 2.
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::cout << kUsageText;
    return 0;
  }
  return Usage("unknown command " + cmd);
}
