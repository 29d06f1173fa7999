// The family sheet as a text file (`PRINTTOFILE`) and as an HTML file (`PRINTMAINH`), and the history and
// miscellany as HTML files (`PRINTHISTH`, `PRINTMISCH`): the texts and the names of the files. Texts are
// code page 1252 bytes with lines ended by a single "\r"; the caller chooses the line ends of the file
// (WithLineEnds) and writes it (ReplaceExport).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/durable/file_system.h"
#include "data/records.h"
#include "data/status.h"

namespace wrenlow {

// Who fills the family sheet of the exports.
//   person: `id`, numbered with `number`, the number the main window shows, when on the direct line;
//   marriage and partner: the default marriage and spouse (A_FLAGPREF), blank when the person has none;
//     the partner numbered with the partner's first stored number when on the direct line;
//   children: the couple's children (the person's and the partner's; all the person's children when there
//     is no partner) in ORD; the direct-line child (A_FLAG, lowest identifier) comes first, the others
//     follow; each child with the trimmed first and last name of its first spouse (lowest M_ORDER), empty
//     when it has none or that person's record is missing;
//   census: the returns of the person's family group in C_YEAR order, all of them.
struct SheetChild {
  Person child;
  std::string spouse_first, spouse_last;  // trimmed; empty when there is no spouse
  bool has_spouse() const { return !spouse_first.empty() || !spouse_last.empty(); }
};
struct SheetRoles {
  Person person;
  std::string number;  // 10 characters right-aligned, or empty
  Marriage marriage;
  Person partner;
  std::string partner_number;
  std::optional<SheetChild> direct_child;
  std::vector<SheetChild> further_children;
  std::vector<CensusReturn> census;
};
SheetRoles FamilySheetRoles(const Database& db, const Prefs& prefs, int64_t id, uint64_t number);

// The text family sheet: row 0 empty, every further row begun with one blank, each row ended by "\r".
std::string FamilySheetTextFile(const SheetRoles& r);
// The HTML family sheet; texts from the tables with "&", "<", ">" written as entities. Its first line
// declares the code page (kHtmlCharsetMeta) after "<HTML>".
std::string FamilySheetHtml(const SheetRoles& r);

// The history or miscellany HTML: "<HTML>" with the charset declaration (kHtmlCharsetMeta),
// "<BODY><FONT face=courier size=2>", the source text with "&", "<", ">" written as entities (its line
// breaks kept) and "<BR></FONT></BODY></HTML>", joined by single carriage returns; empty when there is no
// source.
std::string NotesHtml(const std::optional<std::string>& source);
// The source of that export: the per-person text file in `folder` when one exists (named by the identifier
// right-aligned in 10 characters, or without the blanks, followed by "h.txt" / "m.txt"), else the NOTES
// text of the person's family group as the editor stored it; nullopt when neither exists. A source file
// that exists but cannot be read is an error naming it.
Status NotesExportSource(const Database& db, FileSystem* fs, const std::filesystem::path& folder, int64_t id,
                         bool history, std::optional<std::string>* source);
// The names of the per-person source files, in the order they are looked for.
std::vector<std::string> NotesSourceFileNames(int64_t id, bool history);

// File names: "2.txt", "2.htm", "2h.htm", "2m.htm".
std::string FamilyTextFileName(int64_t id);
std::string FamilyHtmlFileName(int64_t id);
std::string NotesHtmlFileName(int64_t id, bool history);

// `text` with every "\r" replaced by `line_end`.
std::string WithLineEnds(const std::string& text, const std::string& line_end);
// `s` with "&", "<" and ">" replaced by "&amp;", "&lt;" and "&gt;".
std::string HtmlEscape(const std::string& s);

}  // namespace wrenlow
