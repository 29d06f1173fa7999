// The real printer's PDF path (this machine has no printer, and the tests force it anyway) and the File >
// Print procedures, with scripted message boxes and link opener.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <QRegularExpression>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "data/durable/fault_file_system.h"
#include "reports/descendant_outline.h"
#include "reports/family_exports.h"
#include "reports/printer_qt.h"
#include "reports/report_texts.h"
#include "reports/reports_registration_qt.h"
#include "shell/startup_qt.h"
#include "testing/test_app_qt.h"

using namespace wrenlow;

namespace {

using testing::ScriptedLinkOpener;
using testing::ScriptedPrompter;

// Binary mode keeps each "\r\n" as it stands, so exports can be compared byte for byte. A file
// that cannot be opened reads as an empty string: an empty result alone does not show that the
// file is there.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 150 lines fill three portrait pages, which the page range cases below rely on. With 0 lines the
// job still has its layout, title and font, for a test that puts in its own text.
PrintJob TextJob(int lines) {
  PrintJob job;
  job.layout = "rptPrint";
  job.title = "Family Sheet 2";
  job.font = "Courier New";
  job.size = 10;
  // Report text is single-byte code page 1252 with a lone "\r" after each line. The hex escape
  // ends at the "l" because that is no hex digit; a letter from a to f there would be read as part
  // of the number.
  for (int i = 0; i < lines; ++i) job.text += "Line " + std::to_string(i) + " M\xFCller\r";
  return job;
}

// The title is UTF-8 but the box lines are code page 1252 bytes, so a printout of this job
// exercises both encodings. Four generations make slots 1 to 15, of which only 1 and 2 are filled;
// the other thirteen are laid out as empty boxes.
PrintJob PedigreeJob() {
  PrintJob job;
  job.layout = "rptPedPageView";
  job.title = "Pedigree of Martí Line";
  job.generations = 4;
  job.boxes.push_back({1, {"Mart\xED Line", "1901 - 1970"}});
  job.boxes.push_back({2, {"Fred M\xFCller"}});
  return job;
}

// The names in `folder`, as UTF-8.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(PathUtf8(e.path().filename()));
  // A directory iterator promises no order, so the names are sorted to let a test compare the
  // whole list.
  std::sort(names.begin(), names.end());
  return names;
}

// The pages of a PDF Qt wrote (one "/Type /Page" object each) and the first page's width and height.
struct PdfPages {
  int count = 0;
  double width = 0, height = 0;
};
// Reads the raw bytes of the file without a PDF parser, so it depends on how Qt spells these
// objects. Width and height stay 0 when no MediaBox is found.
PdfPages ReadPages(const std::string& pdf) {
  PdfPages p;
  // Latin-1 turns each byte into exactly one character, so the binary streams inside the PDF
  // cannot upset the decoding.
  const QString text = QString::fromLatin1(pdf.data(), static_cast<qsizetype>(pdf.size()));
  // The page tree's own "/Type /Pages" object must not count, or a report of three pages would
  // give four; the word boundary after "Page" rules it out.
  p.count = static_cast<int>(text.count(QRegularExpression("/Type /Page\\b(?!s)")));
  const QRegularExpressionMatch box =
      QRegularExpression("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]").match(text);
  if (box.hasMatch()) {
    p.width = box.captured(1).toDouble();
    p.height = box.captured(2).toDouble();
  }
  return p;
}

// The text of a PDF as a reader gets it; nullopt where pdftotext (poppler-utils) is not installed.
std::optional<QString> PdfText(const std::filesystem::path& pdf) {
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  if (pdftotext.isEmpty()) return std::nullopt;
  QProcess run;
  // The final "-" sends the text to standard output, where it is read back without another file in
  // the folder under test.
  run.start(pdftotext, {"-layout", QString::fromStdString(PathUtf8(pdf)), "-"});
  // The timeout comes back as text, not as nullopt: the caller's search for a name then fails and
  // shows this sentence, instead of the check being skipped.
  if (!run.waitForFinished(60000)) return QString("pdftotext did not finish");
  return QString::fromUtf8(run.readAllStandardOutput());
}

}  // namespace

// Qt Test runs each private slot as one test. The class holds no data, so every slot builds its
// own folder, prompter and printer. QVERIFY and QCOMPARE return from the slot when they fail, so
// later checks may index what an earlier one has counted.
class PrinterTest : public QObject {
  Q_OBJECT

 private slots:
  void pdfWrittenOpenedAndAnnounced() {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    ScriptedLinkOpener links;
    QtPrinter printer(&prompter, &links, nullptr, dir.path().toStdString());
    printer.set_force_pdf(true);
    Status s = printer.Print(TextJob(150));
    QVERIFY2(s.ok(), s.ToString().c_str());
    const std::filesystem::path pdf = std::filesystem::path(dir.path().toStdString()) / "Family Sheet 2.pdf";
    QCOMPARE(printer.last_pdf(), pdf);
    QVERIFY(Slurp(pdf).rfind("%PDF", 0) == 0);
    // The temporary name is the final name plus ".new"; after a successful rename nothing may be
    // left under it.
    QVERIFY(!std::filesystem::exists(pdf.string() + ".new"));
    QCOMPARE(links.opened, (std::vector<std::string>{pdf.string()}));
    QCOMPARE(prompter.asked().size(), size_t{1});
    const Prompt& p = prompter.asked()[0];
    QCOMPARE(p.title, std::string("Print"));
    QCOMPARE(p.icon, PromptIcon::kInformation);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    QCOMPARE(p.lines, (std::vector<std::string>{
                          "No printer is installed, so the report was saved as a PDF file:", pdf.string()}));
  }

  void pdfThatCannotBeOpenedSaysSo() {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    ScriptedLinkOpener links;
    // The scripted opener reports failure for the one PDF. Printing still counts as done, because
    // the file is written; only the message gains a third line.
    links.answers.push_back(false);
    QtPrinter printer(&prompter, &links, nullptr, dir.path().toStdString());
    printer.set_force_pdf(true);
    QVERIFY(printer.Print(TextJob(3)).ok());
    QCOMPARE(prompter.asked().size(), size_t{1});
    QCOMPARE(prompter.asked()[0].lines.size(), size_t{3});
    QCOMPARE(prompter.asked()[0].lines[2],
             std::string("No program to show it could be started; open the file from its folder."));
  }

  void failureIsReturnedNeverDone() {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    ScriptedPrompter prompter;
    ScriptedLinkOpener links;
    // A folder that does not exist, and a PDF name taken by a folder that cannot be replaced.
    std::filesystem::create_directories(root / "Family Sheet 2.pdf" / "inside");
    // The first pass fails because nothing can be created in a folder that does not exist. In the
    // second the folder is writable, but a rename cannot replace a directory that has something in
    // it.
    for (const std::filesystem::path& folder : {root / "missing", root}) {
      QtPrinter printer(&prompter, &links, nullptr, folder);
      printer.set_force_pdf(true);
      Status s = printer.Print(TextJob(3));
      QVERIFY(!s.ok());
      QVERIFY(s.message().find("Family Sheet 2.pdf") != std::string::npos);
      // The printer is new in each pass, so an empty path here speaks for this job alone.
      QVERIFY(printer.last_pdf().empty());
    }
    // The caller tells the user; the printer announces nothing it did not do.
    QVERIFY(prompter.asked().empty());
    // The prompter and opener are shared by both passes, so checking them once after the loop
    // covers both failures.
    QVERIFY(links.opened.empty());
    QVERIFY(!std::filesystem::exists(root / "Family Sheet 2.pdf.new"));
    PrintJob odd = TextJob(1);
    // A layout that is neither of the two known ones must come back as a failure, not be drawn as
    // one of them.
    odd.layout = "rptOther";
    QtPrinter printer(&prompter, &links, nullptr, root);
    QVERIFY(!printer.Print(odd).ok());
  }

  void failedPrintoutIsTold() {
    // Declared before the TestApp, which keeps a pointer to it, so that it is destroyed after the
    // TestApp.
    struct FailingPrinter : Printer {
      Status Print(const PrintJob&) override { return Status::IOError("Family Sheet 2.pdf: disk full"); }
    } failing;
    testing::TestApp t;
    RegisterReportsWindows(t.registry());
    t.app().printer = &failing;
    t.app().current.number = 1;
    QVERIFY(t.registry().Call("PrintFamily", 1));
    QCOMPARE(t.prompter().asked().size(), size_t{1});
    const Prompt& p = t.prompter().asked()[0];
    QCOMPARE(p.icon, PromptIcon::kStop);
    // The first line comes from the job's title, the second is the status message word for word:
    // it names sheet 2 although sheet 1 was asked for, which shows that the reason is passed on
    // unchanged.
    QCOMPARE(p.lines, (std::vector<std::string>{"\"Family Sheet 1\" was not printed.",
                                                "Family Sheet 2.pdf: disk full"}));
  }

  void pedigreePageFromAHandMadeJob() {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    ScriptedLinkOpener links;
    QtPrinter printer(&prompter, &links, nullptr, dir.path().toStdString());
    printer.set_force_pdf(true);
    PrintJob job;
    job.layout = "rptPedPageView";
    job.title = "Pedigree of John Smith";
    job.generations = 5;
    // Five generations make 2^5 - 1 = 31 slots, the parents of slot n being 2n and 2n + 1.
    for (int slot = 1; slot <= 31; ++slot) {
      // Slot 5 is left out with both its parents, 10 and 11, and so is 23, a parent of 11. Slots
      // 20, 21 and 22 stay filled, so the layout also meets people whose child's box is empty. 27
      // boxes remain.
      if (slot == 5 || slot == 10 || slot == 11 || slot == 23) continue;  // unknown ancestors
      job.boxes.push_back({slot, {std::to_string(slot) + " Ancestor M\xFCller", "b. 1800 York", "d. 1870"}});
    }
    QVERIFY(printer.Print(job).ok());
    QVERIFY(Slurp(printer.last_pdf()).rfind("%PDF", 0) == 0);
    QCOMPARE(printer.last_pdf().filename().string(), std::string("Pedigree of John Smith.pdf"));
  }

  void programPrinterIsTheRealOne() {
    Startup s;
    // A fresh Startup has no printer until OwnPrinter hands it one. The cast below then tells the
    // real printer from any other Printer.
    QVERIFY(s.app().printer == nullptr);
    s.OwnPrinter(MakeSystemPrinter(s.app()));
    QVERIFY(dynamic_cast<QtPrinter*>(s.app().printer) != nullptr);
  }

  // Read back as a reader would: the columns of the printed family sheet are the rule's columns.
  void printedColumnsMatchTheText() {
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
    testing::TestApp t;
    t.Put(testing::Someone(2, "John", "Smith", "M", 0, 0, 0, true));
    t.Number(2, 2);
    t.Put(testing::Someone(3, "Ellen", "Brown", "F", 0, 0, 0, true));
    t.Put(testing::Someone(1, "Mary Ann", "Smith", "F", 2, 3, 1, true));
    t.Put(testing::Someone(8, "William Henry", "Smith", "M", 2, 3, 2, false));
    t.Put(testing::Someone(9, "Rose", "White", "F", 0, 0, 0, false));
    t.Put(testing::Someone(10, "Kate", "Grey", "F", 0, 0, 0, false));
    t.Marry(2, 3, 1);
    t.Marry(8, 9, 1);
    t.Marry(8, 10, 2);
    // The sheet finds its census returns through the person's family group. Without this
    // membership the group would be 0 and none of the four returns below would be printed.
    QVERIFY(t.db().AppendFamilyMember(1, 2).ok());
    for (const char* year : {"1851", "1861", "1871", "1881"}) {
      CensusReturn c;
      c.fam_num = 1;
      c.c_year = year;
      c.county = "Yorkshire West Riding";
      for (size_t i = 0; i < c.info.size(); ++i) c.info[i] = "Smith household " + std::to_string(i + 1);
      QVERIFY(t.db().AppendCensus(c).ok());
    }
    Prefs prefs;
    // Mode 2 allows up to 20 returns, so all four appear.
    prefs.prn_cens = 2;
    PrintJob job = TextJob(0);
    job.text = FamilySheetText(t.db(), prefs, 2, 2);
    ScriptedPrompter prompter;
    ScriptedLinkOpener links;
    QtPrinter printer(&prompter, &links, nullptr, t.folder());
    printer.set_force_pdf(true);
    QVERIFY(printer.Print(job).ok());

    QProcess run;
    // With "-fixed 6" pdftotext places characters on a grid 6 points wide. That fits the job's 10
    // point type, since Courier and fonts of its widths advance 0.6 of their size: 10 x 0.6 = 6.
    // Another font size needs another number here, or the columns drift.
    run.start(pdftotext, {"-fixed", "6", QString::fromStdString(printer.last_pdf().string()), "-"});
    QVERIFY(run.waitForFinished(60000));
    auto right_trimmed = [](QString l) {
      while (!l.isEmpty() && l.back().isSpace()) l.chop(1);
      return l;
    };
    QStringList printed;
    for (const QString& l : QString::fromUtf8(run.readAllStandardOutput()).split('\n')) {
      // pdftotext ends a page with a form feed, which would otherwise stick to the next line or
      // count as one of its own.
      const QString r = right_trimmed(QString(l).remove('\f'));
      // Blank lines are dropped on both sides, since the vertical spacing on paper need not come
      // back as the same number of empty lines. Only the foot "Page 1 of 1" is taken out, so a
      // sheet that ran to two pages would keep its feet and fail the count below.
      if (!r.isEmpty() && !r.contains("Page 1 of 1")) printed << r;
    }
    qsizetype margin = 1000;
    // The lines are already trimmed on the right, so the difference is the indent, and the
    // smallest indent is the page margin. If it is 9, a line indented by 12 is compared from
    // column 9 on and keeps its own 3 blanks. This needs at least one sheet line that starts in
    // column 0, such as a rule.
    for (const QString& l : printed) margin = std::min(margin, l.size() - l.trimmed().size());
    QStringList expected;
    for (const QString& l : QString::fromStdString(job.text).split('\r')) {
      if (!right_trimmed(l).isEmpty()) expected << right_trimmed(l);
    }
    // Equal counts come first: the loop indexes both lists by the same number.
    QCOMPARE(printed.size(), expected.size());
    for (qsizetype i = 0; i < printed.size(); ++i) QCOMPARE(printed[i].mid(margin), expected[i]);
  }

  // A file chosen in the print dialog is where the PDF goes, under the user's characters, printer or not:
  // not the working folder, no notice, nothing opened; an older file there is replaced.
  void chosenFileIsWrittenThereAndNowhereElse() {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    std::filesystem::create_directories(root / "work");
    std::filesystem::create_directories(root / "chosen");
    const std::filesystem::path file = root / "chosen" / Utf8Path("Pedigree Martí €.pdf");
    // The stream is a temporary, closed at the end of this statement, so the older file is
    // complete on disk before the printer replaces it.
    std::ofstream(file) << "an older file";
    ScriptedPrompter prompter;
    ScriptedLinkOpener links;
    QtPrinter printer(&prompter, &links, nullptr, root / "work");
    // Even with the no-printer path forced, the chosen file must win over the working folder.
    printer.set_force_pdf(true);
    PrintJob job = PedigreeJob();
    job.target.output_file = PathUtf8(file);
    const Status s = printer.Print(job);
    QVERIFY2(s.ok(), s.ToString().c_str());
    QCOMPARE(printer.last_pdf(), file);
    // Comparing the whole folder shows three things at once: the accented name and the euro sign
    // survived, no temporary file stayed, and no second copy was written.
    QCOMPARE(Names(root / "chosen"), std::vector<std::string>{"Pedigree Martí €.pdf"});
    QVERIFY(Names(root / "work").empty());
    QVERIFY(Slurp(file).rfind("%PDF", 0) == 0);
    QVERIFY(prompter.asked().empty());
    QVERIFY(links.opened.empty());
    if (const std::optional<QString> text = PdfText(file)) {
      // The box holds the single byte ED for this letter, so finding it here shows that the bytes
      // were decoded as code page 1252 and not as UTF-8.
      QVERIFY2(text->contains(QString::fromUtf8("Martí Line")), qPrintable(*text));
      QVERIFY2(text->contains(QString::fromUtf8("Fred Müller")), qPrintable(*text));
    }
  }

  // The target's pages and orientation: only the pages chosen are printed, the orientation chosen wins
  // over the layout's, and a range outside the report prints nothing and says so.
  void pagesAndOrientationOfTheTarget() {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    ScriptedPrompter prompter;
    ScriptedLinkOpener links;
    QtPrinter printer(&prompter, &links, nullptr, root);
    struct Case {
      PrintJob job;
      int from, to;
      PrintTarget::Orientation orientation;
      int pages;  // pages in the PDF; 0: refused, no file
      bool landscape;
    };
    // A range of 0, 0 prints the whole report. The text job has three portrait pages: 2 to 2 gives
    // one, and 5 to 6 lies past the end and is refused. Turned to landscape, a page is less high
    // and the report no shorter, so pages 2 and 3 both exist. The pedigree is one landscape page,
    // so 2 to 3 is refused, while portrait turns it.
    const Case cases[] = {
        {TextJob(150), 0, 0, PrintTarget::Orientation::kLayout, 3, false},
        {TextJob(150), 2, 2, PrintTarget::Orientation::kLayout, 1, false},
        {TextJob(150), 2, 3, PrintTarget::Orientation::kLandscape, 2, true},
        {TextJob(150), 5, 6, PrintTarget::Orientation::kLayout, 0, false},
        {PedigreeJob(), 0, 0, PrintTarget::Orientation::kLayout, 1, true},
        {PedigreeJob(), 1, 1, PrintTarget::Orientation::kPortrait, 1, false},
        {PedigreeJob(), 2, 3, PrintTarget::Orientation::kLayout, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
      // Numbered from 1 in table order; the check after the loop reads "case 2.pdf", so a row put
      // in before the second one changes what that check sees.
      const std::filesystem::path file = root / ("case " + std::to_string(++n) + ".pdf");
      PrintJob job = c.job;
      job.target.output_file = PathUtf8(file);
      job.target.from_page = c.from;
      job.target.to_page = c.to;
      job.target.orientation = c.orientation;
      const Status s = printer.Print(job);
      if (c.pages == 0) {
        // A refused range must leave nothing on disk, neither the final name nor the temporary
        // one.
        QVERIFY(!s.ok());
        QVERIFY2(s.message().find("nothing was printed") != std::string::npos, s.message().c_str());
        QVERIFY(!std::filesystem::exists(file));
        QVERIFY(!std::filesystem::exists(file.string() + ".new"));
        continue;
      }
      QVERIFY2(s.ok(), s.ToString().c_str());
      const PdfPages got = ReadPages(Slurp(file));
      QCOMPARE(got.count, c.pages);
      QVERIFY2((got.width > got.height) == c.landscape, qPrintable(QString::number(n)));
    }
    // The pages printed keep their numbers in the report.
    if (const std::optional<QString> second = PdfText(root / "case 2.pdf")) {
      // Only page 2 was drawn, yet its foot still counts all three pages: the range picks pages
      // and does not renumber them.
      QVERIFY2(second->contains("Page 2 of 3"), qPrintable(*second));
      QVERIFY(!second->contains("Page 1 of 3"));
    }
  }

  // Every PDF is written through the FileSystem under a temporary name and renamed into place: when the
  // rename fails, the file of the final name is the older one, untouched, and no temporary file is left.
  void failedPdfLeavesNoHalfFileUnderItsName() {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    // Both ways to a PDF are tried, the chosen file and the working folder's own name.
    for (const bool chosen : {true, false}) {
      FaultFileSystem fs(FileSystem::Default());
      // The wrapper passes work on to the real file system but fails the first rename. It is made
      // anew in each pass, so the count of renames starts at zero again.
      fs.FailNthRename(1);
      ScriptedPrompter prompter;
      ScriptedLinkOpener links;
      QtPrinter printer(&prompter, &links, nullptr, root, &fs);
      printer.set_force_pdf(true);
      PrintJob job = PedigreeJob();
      const std::filesystem::path file =
          chosen ? root / Utf8Path("chosen í.pdf") : root / Utf8Path("Pedigree of Martí Line.pdf");
      if (chosen) job.target.output_file = PathUtf8(file);
      std::ofstream(file) << "an older file";
      const Status s = printer.Print(job);
      QVERIFY(!s.ok());
      QVERIFY2(s.message().find(PathUtf8(file)) != std::string::npos, s.message().c_str());
      QCOMPARE(Slurp(file), std::string("an older file"));
      QVERIFY(!std::filesystem::exists(file.string() + ".new"));
      // One rename shows that the print got as far as the last step and did not try again after
      // the failure.
      QCOMPARE(fs.counts().renames, 1);
      QVERIFY(printer.last_pdf().empty());
      QVERIFY(prompter.asked().empty());
      QVERIFY(links.opened.empty());
      std::filesystem::remove(file);
    }
  }

  void pdfNames() {
    QCOMPARE(QtPrinter::PdfFileName("Family Sheet 2"), std::string("Family Sheet 2.pdf"));
    QCOMPARE(QtPrinter::PdfFileName("Pedigree of María"), std::string("Pedigree of María.pdf"));
    // The leading dots go and each "/" and ":" becomes "_", so the name cannot lead out of the
    // folder. An empty title falls back to "Report".
    QCOMPARE(QtPrinter::PdfFileName("../a/b:c"), std::string("_a_b_c.pdf"));
    QCOMPARE(QtPrinter::PdfFileName(""), std::string("Report.pdf"));
  }

  void menuProceduresPrintAndExport() {
    testing::TestApp t;
    t.Put(testing::Someone(2, "John", "Smith & Sons", "M", 0, 0, 0, true));
    t.Number(2, 2);
    t.Put(testing::Someone(1, "Mary", "Smith", "F", 2, 0, 1, true));
    RegisterReportsWindows(t.registry());
    for (const char* name : {"PrintFamily", "FamilyToText", "FamilyToHtml", "PrintHistory", "HistoryToHtml",
                             "PrintMisc", "MiscToHtml", "PrintOutline"}) {
      QVERIFY2(t.registry().HasProc(name), name);
    }
    t.app().current.id = 2;
    t.app().current.number = 2;
    const std::filesystem::path folder = t.folder();

    // Printouts: the texts of the rules, in the report fonts.
    QVERIFY(t.registry().Call("PrintFamily", 2));
    QVERIFY(t.registry().Call("PrintHistory", 2));
    QVERIFY(t.registry().Call("PrintMisc", 2));
    QVERIFY(t.registry().Call("PrintOutline", 2));
    // TestApp's printer records the jobs instead of printing them, so their text and font can be
    // compared directly.
    QCOMPARE(t.printer().jobs.size(), size_t{4});
    const Prefs prefs = t.db().GetPrefs();
    QCOMPARE(t.printer().jobs[0].layout, std::string("rptPrint"));
    QCOMPARE(t.printer().jobs[0].text, FamilySheetText(t.db(), prefs, 2, 2));
    QCOMPARE(t.printer().jobs[0].font, std::string("Courier New"));
    // No family group was stored for this person, so the page's "not found" sentence is what gets
    // printed, and it is no error.
    QCOMPARE(t.printer().jobs[1].text, std::string("No family history file was found."));
    QCOMPARE(t.printer().jobs[1].font, std::string("Arial"));
    QCOMPARE(t.printer().jobs[2].text, std::string("No research notes file was found."));
    QCOMPARE(t.printer().jobs[3].text, DescendantOutline(t.db(), prefs, 2));
    QCOMPARE(t.printer().jobs[3].font, std::string("Courier"));
    QVERIFY(t.prompter().asked().empty());

    // Off the direct line the outline has no start: told, nothing printed.
    t.app().current.number = 0;
    QVERIFY(t.registry().Call("PrintOutline", 2));
    QCOMPARE(t.printer().jobs.size(), size_t{4});
    QCOMPARE(t.prompter().asked().size(), size_t{1});
    // Cleared so that the checks for an empty list further down see only messages from the
    // exports.
    t.prompter().Clear();
    t.app().current.number = 2;

    // Exports, the root person included; nothing for no person.
    QVERIFY(t.registry().Call("FamilyToText", 0));
    QVERIFY(!std::filesystem::exists(folder / "0.txt"));
    QVERIFY(t.registry().Call("FamilyToText", 1));
    QVERIFY(t.registry().Call("FamilyToText", 2));
    QVERIFY(t.registry().Call("FamilyToHtml", 2));
    QVERIFY(t.registry().Call("HistoryToHtml", 2));
    QVERIFY(t.registry().Call("MiscToHtml", 2));
    QVERIFY(std::filesystem::exists(folder / "1.txt"));
    const SheetRoles roles = FamilySheetRoles(t.db(), prefs, 2, 2);
    // The builders' own line ends are not what goes to disk: the export writes "\r\n", so the
    // expected text is converted the same way.
    QCOMPARE(Slurp(folder / "2.txt"), WithLineEnds(FamilySheetTextFile(roles), "\r\n"));
    QCOMPARE(Slurp(folder / "2.htm"), WithLineEnds(FamilySheetHtml(roles), "\r\n"));
    QVERIFY(Slurp(folder / "2.htm").find("Smith &amp; Sons") != std::string::npos);
    QVERIFY(std::filesystem::exists(folder / "2h.htm"));  // no notes: an empty file
    QCOMPARE(Slurp(folder / "2h.htm"), std::string());
    QCOMPARE(Slurp(folder / "2m.htm"), std::string());
    QVERIFY(t.prompter().asked().empty());

    // A file that cannot be replaced: told with its name and the reason; nothing else changes.
    std::filesystem::create_directories(folder / "2.txt.blocked" / "x");
    // The folder was built under another name because 2.txt still exists as a file from the export
    // above. It holds a subfolder, so the export cannot replace it by a rename.
    std::filesystem::remove(folder / "2.txt");
    std::filesystem::rename(folder / "2.txt.blocked", folder / "2.txt");
    QVERIFY(t.registry().Call("FamilyToText", 2));
    QCOMPARE(t.prompter().asked().size(), size_t{1});
    const Prompt& p = t.prompter().asked()[0];
    QCOMPARE(p.icon, PromptIcon::kStop);
    QCOMPARE(p.lines[0], std::string("The file 2.txt could not be written."));
    // The reason's wording comes from the system and differs between platforms, so only its
    // presence is checked.
    QVERIFY(!p.lines[1].empty());
    QVERIFY(std::filesystem::is_directory(folder / "2.txt" / "x"));
  }
};

// Laying out text needs fonts, and Qt offers them only once a GUI application object exists; this
// macro creates it before the first slot runs.
QTEST_MAIN(PrinterTest)
#include "printer_qt_test.moc"
