// Where a print job goes and how, as the print dialog chose it, and the name a printout is written under
// when it becomes a file. Plain values: the window's dialog fills a PrintTarget, the job carries it and
// the Printer follows it.
#pragma once

#include <filesystem>
#include <string>

namespace wrenlow {

struct PrintTarget {
  enum class Orientation { kLayout, kPortrait, kLandscape };

  // The printer to print on (UTF-8); empty: the printer set up in File > Printer, else the system's
  // default, else (no printer installed) a PDF in the working folder.
  std::string printer;
  // A PDF file to write instead of printing (UTF-8 path); empty: print on `printer`. When set, `printer`
  // is not used and the file is written where it says, nowhere else.
  std::string output_file;
  // The pages to print, counted from 1; 0 and 0: all of them.
  int from_page = 0;
  int to_page = 0;
  int copies = 1;
  // kLayout: the layout's own (portrait for reports, landscape for the pedigree page).
  Orientation orientation = Orientation::kLayout;

  bool all_pages() const { return from_page <= 0 && to_page <= 0; }
};

// A file name (UTF-8) for a printout called `title`: the title's own characters, with only those no file
// name on Windows or Linux can hold (/ \ : * ? " < > |, control characters) written as "_"; blanks and dots
// at either end dropped (Windows refuses trailing ones, a leading dot hides a file); "Report" when nothing
// is left; then ".pdf".
std::string PrintFileName(const std::string& title);

// `utf8` as a path of this platform (a std::string is read in the system code page on Windows, not UTF-8).
std::filesystem::path Utf8Path(const std::string& utf8);
// `p` as UTF-8.
std::string PathUtf8(const std::filesystem::path& p);

}  // namespace wrenlow
