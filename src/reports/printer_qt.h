// The real Printer: lays out the two report layouts with QPainter.
//
//   "rptPrint"        the report text in a fixed-width font (the job's font when it is fixed-width,
//                     else "Liberation Mono", else the system's fixed font), portrait, with margins, the
//                     report's name and "Page n of N" at the foot of each page; a line too long for the
//                     page is wrapped (at its last blank that fits, else at the edge), no other.
//   "rptPedPageView"  one landscape page: the boxes in columns by generation (slot n in column
//                     floor(log2 n)), each child joined to its two parents' boxes by a bracket of lines; an
//                     empty slot is an empty dashed box.
//
// Where the pages go follows the job's target (the print dialog's choice): a chosen PDF file is written
// there and nowhere else; a chosen printer is printed on; without a choice, the printer set up in File >
// Printer (else the system's default). The target's pages, copies and orientation apply to either. Where no
// printer is installed and no file was chosen, the pages go to "<report name>.pdf" (Letter where the locale
// measures in inches, else A4) in the working folder, the PDF is opened with the LinkOpener and a message
// says where it is. A PDF is written under a temporary name beside its final one, synced, and renamed into
// place through the FileSystem, so that a failed print leaves no half-written file under the final name and
// an older file of that name unchanged. A failure is returned with its reason for the caller to tell the
// user; nothing failed is reported as done.
#pragma once

#include <filesystem>
#include <string>

#include "shell/printer.h"

class QPagedPaintDevice;
class QPrinter;

namespace wrenlow {

class CommonDialog;
class FileSystem;
class LinkOpener;
class Prompter;

class QtPrinter : public Printer {
 public:
  // `dialogs` (may be null) tells which printer the user set up. `folder`: where the PDF goes when there
  // is no printer; empty means the program's current folder at the time of printing. `files`: what PDFs are
  // written through (null: the real file system). The services are not owned and must outlive this.
  QtPrinter(Prompter* prompter, LinkOpener* links, const CommonDialog* dialogs = nullptr,
            std::filesystem::path folder = {}, FileSystem* files = nullptr);

  Status Print(const PrintJob& job) override;

  // Tests and benchmarks: act as if no printer were installed (the PDF path), whatever the machine has.
  void set_force_pdf(bool on) { force_pdf_ = on; }
  // The last PDF written (empty when none).
  const std::filesystem::path& last_pdf() const { return last_pdf_; }

  // Lays the job out on `printer` (already set up: format, file or printer name); the orientation (the
  // layout's, or the target's), the margins, copies and page range are set here. Returns the pages drawn
  // (only those of the target's range), 0 when the range holds none of the report's pages (nothing is
  // drawn), or -1 when the printer could not be started.
  static int Render(const PrintJob& job, QPrinter* printer);
  // The PDF file name for a report name (PrintFileName): the name's own characters, those no file name can
  // hold written as "_".
  static std::string PdfFileName(const std::string& title);

 private:
  // The working folder's PDF, when no printer is installed and no file was chosen.
  Status ToPdf(const PrintJob& job);
  // Writes the job as a PDF at `final_path` (temporary name, sync, rename). `what` begins each failure.
  Status WritePdf(const PrintJob& job, const std::filesystem::path& final_path, const std::string& what);
  Status ToPrinter(const PrintJob& job);
  Status Fail(const PrintJob& job, const std::string& reason);

  Prompter* prompter_;
  LinkOpener* links_;
  const CommonDialog* dialogs_;
  std::filesystem::path folder_;
  FileSystem* files_;
  bool force_pdf_ = false;
  std::filesystem::path last_pdf_;
};

}  // namespace wrenlow
