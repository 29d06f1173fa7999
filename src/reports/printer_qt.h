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
// Output goes to the printer chosen in the set-up dialog (else the system's default) without a dialog,
// or after the platform's print dialog when the job asks for it. Where no printer is installed the pages
// go to "<report name>.pdf" (Letter where the locale measures in inches, else A4) in the working folder
// (written under a temporary name, then renamed over an older one), the PDF is opened with the LinkOpener and
// a message says where it is. A failure is told to the user through the Prompter and returned; nothing failed
// is reported as done.
#pragma once

#include <filesystem>
#include <string>

#include "shell/printer.h"

class QPagedPaintDevice;
class QPrinter;

namespace wrenlow {

class CommonDialog;
class LinkOpener;
class Prompter;

class QtPrinter : public Printer {
 public:
  // `dialogs` (may be null) tells which printer the user set up. `folder`: where PDFs go; empty means the
  // program's current folder at the time of printing. The services are not owned and must outlive this.
  QtPrinter(Prompter* prompter, LinkOpener* links, const CommonDialog* dialogs = nullptr,
            std::filesystem::path folder = {});

  Status Print(const PrintJob& job) override;

  // Tests and benchmarks: act as if no printer were installed (the PDF path), whatever the machine has.
  void set_force_pdf(bool on) { force_pdf_ = on; }
  // The last PDF written (empty when none).
  const std::filesystem::path& last_pdf() const { return last_pdf_; }

  // Lays the job out on `printer` (already set up: format, file or printer name); the page size and
  // orientation are set here. Returns the pages drawn, or -1 when the printer could not be started.
  static int Render(const PrintJob& job, QPrinter* printer);
  // The PDF file name for a report name: letters, digits, blanks, "-", "_" and "." kept, any other
  // character written as "_"; "Report" when nothing is left.
  static std::string PdfFileName(const std::string& title);

 private:
  Status ToPdf(const PrintJob& job);
  Status Fail(const PrintJob& job, const std::string& reason);

  Prompter* prompter_;
  LinkOpener* links_;
  const CommonDialog* dialogs_;
  std::filesystem::path folder_;
  bool force_pdf_ = false;
  std::filesystem::path last_pdf_;
};

}  // namespace wrenlow
