/*
 * Draws report jobs through Qt, either on an installed printer or into a PDF file. Print picks the
 * way: a file named in the job comes first, then a printer, then a PDF in the working folder when
 * no printer is installed. Both ways meet in Render, which sends the pedigree layout to
 * RenderPedigree and the text layout to RenderText. These return the number of pages drawn, 0 when
 * none of the chosen pages exists and -1 when painting could not begin, and the callers turn that
 * into a Status. WritePdf draws into a temporary file and renames it at the end, so the final name
 * is touched only after the drawing has succeeded.
 */
#include "reports/printer_qt.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <system_error>

#include "data/durable/file_system.h"
#include "data/format/code_page.h"
#include "shell/common_dialog.h"
#include "shell/link_opener.h"
#include "shell/prompter.h"

namespace wrenlow {

namespace {

// Report texts are code page 1252 bytes, so "\xF6" must pass through here to be drawn as "ö";
// titles and printer names skip this step and are read as UTF-8.
QString FromCp1252(const std::string& s) { return QString::fromStdString(Cp1252ToUtf8(s)); }

std::string PathText(const std::filesystem::path& p) { return PathUtf8(p); }

// The layout's orientation unless the target chose one.
QPageLayout::Orientation OrientationFor(const PrintJob& job, QPageLayout::Orientation layout) {
  switch (job.target.orientation) {
    case PrintTarget::Orientation::kPortrait:
      return QPageLayout::Portrait;
    case PrintTarget::Orientation::kLandscape:
      return QPageLayout::Landscape;
    case PrintTarget::Orientation::kLayout:
      break;
  }
  return layout;
}

// Whether page `page` (counted from 1) is among the target's pages.
bool Wanted(const PrintTarget& target, int page) {
  if (target.all_pages()) return true;
  // A first page below 1 counts as 1, and a last page of 0 or less leaves the range open: from 3
  // to 0 means page 3 and all that follow. A reversed range such as 5 to 3 matches no page.
  const int from = std::max(1, target.from_page);
  const int to = target.to_page > 0 ? target.to_page : std::numeric_limits<int>::max();
  return page >= from && page <= to;
}

// The job's font when it is fixed-width, else a fixed-width face that exists.
QFont FixedFont(const std::string& family, int size) {
  const int points = size > 0 ? size : 10;
  QFont f(QString::fromStdString(family), points);
  f.setStyleHint(QFont::TypeWriter);
  // QFontInfo describes the face Qt really matched, not the one asked for, so a missing family
  // that was replaced by a proportional face is caught here. Columns lined up with blanks need a
  // fixed pitch.
  if (!family.empty() && QFontInfo(f).fixedPitch()) return f;
  QFont mono("Liberation Mono", points);
  mono.setStyleHint(QFont::TypeWriter);
  if (QFontInfo(mono).fixedPitch()) return mono;
  QFont sys = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  sys.setPointSize(points);
  return sys;
}

// The report text's lines; a memo's "\r\n" or "\n" ends a line as "\r" does.
QStringList TextLines(const std::string& text) {
  QStringList out;
  QString all = FromCp1252(text);
  QString cur;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const QChar c = all[i];
    if (c == '\r' || c == '\n') {
      out << cur;
      cur.clear();
      // The "\n" of a "\r\n" pair is skipped, so the pair ends one line instead of leaving an
      // empty one behind it.
      if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  // A line end at the very end of the text adds no further line: "a\rb\r" gives two lines. An
  // empty text still gives one empty line, so the report has a page.
  if (!cur.isEmpty() || out.isEmpty()) out << cur;
  return out;
}

// `line` cut into pieces no wider than `width`: at the last blank that fits when there is one past the
// first third of the piece, else at the edge. A line that fits stays whole.
void Wrap(const QString& line, const QFontMetricsF& fm, qreal width, QStringList* out) {
  QString rest = line;
  while (fm.horizontalAdvance(rest) > width && rest.size() > 1) {
    // Binary search on the prefix length. The middle is rounded up so that lo = mid always moves
    // on. The lower bound of 1 stands even when a single character is wider than the page, so each
    // pass takes something off and the outer loop ends.
    qsizetype lo = 1, hi = rest.size() - 1;  // the longest prefix that fits
    while (lo < hi) {
      qsizetype mid = (lo + hi + 1) / 2;
      if (fm.horizontalAdvance(rest.left(mid)) <= width)
        lo = mid;
      else
        hi = mid - 1;
    }
    qsizetype cut = lo;
    // One character more than fits is searched, so a blank just after the prefix counts: with room
    // for 3 characters, "abc def" is cut at 3 into "abc" and "def". With 30 that fit and the last
    // blank at 8, the cut stays at 30, because 8 is not past 30 / 3.
    const qsizetype blank = rest.left(lo + 1).lastIndexOf(' ');
    if (blank > lo / 3) cut = blank;
    *out << rest.left(cut);
    rest = rest.mid(cut);
    // The blank at the cut is dropped, so that the next piece does not begin one column in.
    if (cut == blank) rest = rest.mid(1);
  }
  *out << rest;
}

int RenderText(const PrintJob& job, QPrinter* printer) {
  // The layout must be set before the paint area is measured below, since orientation and margins
  // decide both the width for wrapping and the lines on a page.
  printer->setPageLayout(QPageLayout(printer->pageLayout().pageSize(),
                                     OrientationFor(job, QPageLayout::Portrait), QMarginsF(14, 14, 12, 12),
                                     QPageLayout::Millimeter));
  const QFont font = FixedFont(job.font, job.size);
  // Measured against the printer, so that widths and heights are in its pixels, as the paint area
  // is; screen metrics would wrap at the wrong place.
  const QFontMetricsF fm(font, printer);
  const QRectF area = printer->pageLayout().paintRectPixels(printer->resolution());
  const qreal width = area.width();
  const qreal line_height = fm.lineSpacing();
  // Two line heights are kept free at the bottom for the row with the title and the page number.
  const qreal foot = line_height * 2;
  const int per_page = std::max(1, static_cast<int>((area.height() - foot) / line_height));

  QStringList lines;
  for (const QString& l : TextLines(job.text)) Wrap(l, fm, width, &lines);
  // Rounded up: 120 lines at 50 to a page give (120 + 49) / 50 = 3 pages. Wrapping comes first
  // because it decides the number of lines.
  const int pages = std::max(1, static_cast<int>((lines.size() + per_page - 1) / per_page));
  int drawn = 0;
  for (int page = 1; page <= pages; ++page) drawn += Wanted(job.target, page) ? 1 : 0;
  if (drawn == 0) return 0;  // nothing begun, so no file or printer job is started

  QPainter painter;
  if (!painter.begin(printer)) return -1;
  painter.setFont(font);
  const QString title = QString::fromStdString(job.title);
  bool first = true;
  for (int page = 0; page < pages; ++page) {
    // Skipped pages still count, so a print of page 3 alone reads "Page 3 of 5" and holds the same
    // lines as in the full report.
    if (!Wanted(job.target, page + 1)) continue;
    // The painter begins on a fresh page, so a new one is asked for only between drawn pages;
    // otherwise the print would start with a blank sheet.
    if (!first) printer->newPage();
    first = false;
    qreal y = fm.ascent();
    const qsizetype end = std::min<qsizetype>(lines.size(), static_cast<qsizetype>(page + 1) * per_page);
    for (qsizetype i = static_cast<qsizetype>(page) * per_page; i < end; ++i) {
      painter.drawText(QPointF(0, y), lines[i]);
      y += line_height;
    }
    const qreal foot_y = area.height() - fm.descent();
    painter.drawText(QPointF(0, foot_y), title);
    const QString number = QString("Page %1 of %2").arg(page + 1).arg(pages);
    painter.drawText(QPointF(width - fm.horizontalAdvance(number), foot_y), number);
  }
  painter.end();
  return drawn;
}

// The generation of a slot, counted from 0: the root is slot 1 and the parents of slot n are 2n
// and 2n + 1, so slot 1 is in column 0, 2 and 3 in column 1, 4 to 7 in column 2, and 16 to 31 in
// column 4.
int Column(int slot) {
  int g = 0;
  while ((slot >> (g + 1)) > 0) ++g;
  return g;
}

int RenderPedigree(const PrintJob& job, QPrinter* printer) {
  printer->setPageLayout(QPageLayout(printer->pageLayout().pageSize(),
                                     OrientationFor(job, QPageLayout::Landscape), QMarginsF(12, 12, 12, 12),
                                     QPageLayout::Millimeter));
  if (!Wanted(job.target, 1)) return 0;  // the page is the only one
  QPainter painter;
  if (!painter.begin(printer)) return -1;
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = printer->pageLayout().paintRectPixels(printer->resolution());
  // Printer pixels to a millimetre, about 23.6 at 600 dots per inch; it keeps gaps, pens and
  // corners the same size on paper at any resolution.
  const qreal mm = printer->resolution() / 25.4;

  // Points into job.boxes, which must stay unchanged while the page is drawn. Slots outside 1 to
  // 31 are passed over, and of two boxes with the same slot the later one is kept.
  std::map<int, const PrintBox*> boxes;
  int max_slot = 1;
  for (const PrintBox& b : job.boxes) {
    if (b.slot < 1 || b.slot > 31) continue;
    boxes[b.slot] = &b;
    max_slot = std::max(max_slot, b.slot);
  }
  // Without a 4 or 5 in the job, the highest filled slot decides: slot 6 is in column 2, so 3
  // generations are drawn and last_slot becomes 7.
  int generations = job.generations == 4 || job.generations == 5 ? job.generations : Column(max_slot) + 1;
  generations = std::clamp(generations, 1, 5);
  const int last_slot = (1 << generations) - 1;

  // Title across the top.
  QFont title_font("Liberation Sans", 14, QFont::Bold);
  painter.setFont(title_font);
  const QFontMetricsF tfm(title_font, printer);
  painter.setPen(Qt::black);
  painter.drawText(QPointF(0, tfm.ascent()), QString::fromStdString(job.title));
  const qreal top = tfm.lineSpacing() + 3 * mm;
  const qreal height = area.height() - top;

  const qreal col_w = area.width() / generations;
  const qreal gap = std::min(col_w * 0.14, 9 * mm);
  const qreal box_w = col_w - gap;
  const qreal rows_last = std::pow(2.0, generations - 1);
  // The last column has the most rows, 16 with 5 generations, so it sets the height for all boxes;
  // the 0.86 leaves space between neighbours there.
  const qreal box_h = std::min(height / rows_last * 0.86, 30 * mm);

  // One text size for every box, the largest (up to 10 points) at which the fullest box fits.
  size_t most_lines = 1;
  for (const auto& [slot, b] : boxes) most_lines = std::max(most_lines, b->lines.size());
  qreal points = 10;
  // If no size fits the height, the loop ends at 5 points, and the width loop below then changes
  // nothing.
  for (; points > 5; points -= 0.5) {
    QFont f("Liberation Sans", 10);
    f.setPointSizeF(points);
    if (QFontMetricsF(f, printer).lineSpacing() * most_lines + 2 * mm <= box_h) break;
  }
  // Smaller still (not below 7 points) while the longest line would be cut; then lines are elided.
  for (; points > 7; points -= 0.5) {
    // Measured in bold, the wider style in which the first line of a box is drawn. The 3 mm taken
    // off the box width below are the 1.5 mm padding on each side.
    QFont f("Liberation Sans", 10, QFont::Bold);
    f.setPointSizeF(points);
    const QFontMetricsF m(f, printer);
    qreal widest = 0;
    for (const auto& [slot, b] : boxes) {
      for (const std::string& l : b->lines) widest = std::max(widest, m.horizontalAdvance(FromCp1252(l)));
    }
    if (widest <= box_w - 3 * mm) break;
  }
  QFont text_font("Liberation Sans", 10);
  text_font.setPointSizeF(points);
  QFont name_font = text_font;
  name_font.setBold(true);
  const QFontMetricsF fm(text_font, printer), nfm(name_font, printer);

  // Each column divides the full height into equal rows, and a box stands in the middle of its
  // row. Slot 5 is the second of 4 rows, at (5 - 4 + 0.5) / 4 = 0.375 of the height; slot 4 is at
  // 0.125, and their child, slot 2, lies midway at 0.25.
  auto centre_y = [&](int slot) {
    const int g = Column(slot);
    const qreal rows = std::pow(2.0, g);
    return top + (slot - rows + 0.5) * height / rows;
  };
  auto box_rect = [&](int slot) {
    return QRectF(Column(slot) * col_w, centre_y(slot) - box_h / 2, box_w, box_h);
  };

  const QPen line_pen(Qt::black, 0.3 * mm);
  const QPen empty_pen(Qt::gray, 0.25 * mm, Qt::DashLine);
  // Connecting lines: from the child's right edge to a bar between the two parents, then to each parent.
  for (int child = 1; 2 * child + 1 <= last_slot; ++child) {
    const QRectF c = box_rect(child);
    const qreal bar_x = c.right() + gap / 2;
    const qreal yf = centre_y(2 * child), ym = centre_y(2 * child + 1);
    // The child's stub and the bar are solid as soon as one parent is known; the branch to each
    // parent is then judged by itself, so an unknown parent gets a dashed branch from a solid bar.
    const bool known = boxes.count(child) && (boxes.count(2 * child) || boxes.count(2 * child + 1));
    painter.setPen(known ? line_pen : empty_pen);
    painter.drawLine(QPointF(c.right(), c.center().y()), QPointF(bar_x, c.center().y()));
    painter.drawLine(QPointF(bar_x, yf), QPointF(bar_x, ym));
    for (int parent : {2 * child, 2 * child + 1}) {
      painter.setPen(boxes.count(child) && boxes.count(parent) ? line_pen : empty_pen);
      painter.drawLine(QPointF(bar_x, centre_y(parent)), QPointF(box_rect(parent).left(), centre_y(parent)));
    }
  }
  for (int slot = 1; slot <= last_slot; ++slot) {
    const QRectF r = box_rect(slot);
    auto it = boxes.find(slot);
    if (it == boxes.end()) {
      painter.setPen(empty_pen);
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(r, 1.5 * mm, 1.5 * mm);
      continue;
    }
    painter.setPen(line_pen);
    painter.setBrush(slot == 1 ? QColor(235, 242, 250) : QColor(Qt::white));
    painter.drawRoundedRect(r, 1.5 * mm, 1.5 * mm);
    const qreal pad = 1.5 * mm;
    const qreal inner = r.width() - 2 * pad;
    const size_t n = it->second->lines.size();
    // The lines are centred as a block in the box: y starts half the block's height above the
    // middle and moves down by the plain font's spacing, also after the bold first line.
    qreal y = r.center().y() - (fm.lineSpacing() * static_cast<qreal>(n)) / 2;
    for (size_t i = 0; i < n; ++i) {
      const bool name = i == 0;
      painter.setFont(name ? name_font : text_font);
      const QFontMetricsF& m = name ? nfm : fm;
      const QString s = m.elidedText(FromCp1252(it->second->lines[i]), Qt::ElideRight, inner);
      painter.setPen(Qt::black);
      painter.drawText(QPointF(r.left() + pad, y + m.ascent()), s);
      y += fm.lineSpacing();
    }
  }
  painter.end();
  return 1;
}

}  // namespace

// Prompter, link opener and dialogs may be null, and each is tested before use; without a file
// system the default one is taken.
QtPrinter::QtPrinter(Prompter* prompter, LinkOpener* links, const CommonDialog* dialogs,
                     std::filesystem::path folder, FileSystem* files)
    : prompter_(prompter),
      links_(links),
      dialogs_(dialogs),
      folder_(std::move(folder)),
      files_(files ? files : FileSystem::Default()) {}

int QtPrinter::Render(const PrintJob& job, QPrinter* printer) {
  printer->setDocName(QString::fromStdString(job.title));
  printer->setCopyCount(std::max(1, job.target.copies));
  // Any other layout is drawn as text; Print has already refused names it does not know.
  if (job.layout == "rptPedPageView") return RenderPedigree(job, printer);
  return RenderText(job, printer);
}

std::string QtPrinter::PdfFileName(const std::string& title) { return PrintFileName(title); }

Status QtPrinter::Fail(const PrintJob& job, const std::string& reason) {
  (void)job;
  return Status::IOError(reason);
}

namespace {

std::string NoPagesReason(const PrintTarget& t) {
  return "None of the pages chosen (" + std::to_string(t.from_page) + " to " + std::to_string(t.to_page) +
         ") is in the report; nothing was printed.";
}

}  // namespace

Status QtPrinter::Print(const PrintJob& job) {
  if (job.layout != "rptPrint" && job.layout != "rptPedPageView")
    return Fail(job, "The report layout \"" + job.layout + "\" is not known.");
  // A file the user chose is written there, printer or not.
  if (!job.target.output_file.empty()) {
    const std::filesystem::path file = Utf8Path(job.target.output_file);
    const Status s = WritePdf(job, file, "The file " + PathText(file));
    if (s.ok()) last_pdf_ = file;
    return s;
  }
  // With force_pdf_ set, the printers present are ignored and the report goes to a PDF file.
  const bool installed = !force_pdf_ && !QPrinterInfo::availablePrinterNames().isEmpty();
  if (!installed) return ToPdf(job);
  return ToPrinter(job);
}

Status QtPrinter::ToPrinter(const PrintJob& job) {
  QPrinter printer(QPrinter::HighResolution);
  // The job's own printer goes before the one in the dialogs; with neither, QPrinter keeps the
  // system's default.
  const std::string name =
      !job.target.printer.empty() ? job.target.printer : (dialogs_ ? dialogs_->printer : std::string());
  if (!name.empty()) printer.setPrinterName(QString::fromStdString(name));
  if (!printer.isValid())
    return Fail(job, "The printer \"" + printer.printerName().toStdString() + "\" is not available.");
  const int pages = Render(job, &printer);
  if (pages == 0) return Fail(job, NoPagesReason(job.target));
  if (pages < 0)
    return Fail(job, "The printer \"" + printer.printerName().toStdString() + "\" could not be started.");
  return Status::OK();
}

Status QtPrinter::WritePdf(const PrintJob& job, const std::filesystem::path& final_path,
                           const std::string& what) {
  // The temporary file stands beside the final one, so the rename stays within one folder and
  // replaces the old file in one step.
  std::filesystem::path temp_path = final_path;
  temp_path += ".new";
  {
    // Made here first, so that a folder that cannot be written is reported with its reason.
    std::unique_ptr<File> probe;
    const Status s = files_->Open(temp_path, FileSystem::OpenMode::kCreateTruncate, &probe);
    if (!s.ok()) return Fail(job, what + " cannot be written: " + s.message() + ".");
  }
  auto fail = [&](const std::string& reason) {
    (void)files_->Remove(temp_path);  // what was written goes; the failure told is the first one
    return Fail(job, what + reason);
  };
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(PathText(temp_path)));
  // The paper of the user's country: Letter where inches are the measure, A4 elsewhere.
  printer.setPageSize(QPageSize(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                           : QPageSize::A4));
  // QPrinter gives no reason when it fails, so the file itself is opened again afterwards and its
  // size is checked.
  const int pages = Render(job, &printer);
  // No page was begun, so only the empty file made by the probe has to go; an earlier report under
  // the final name stays as it was.
  if (pages == 0) {
    (void)files_->Remove(temp_path);
    return Fail(job, NoPagesReason(job.target));
  }
  uint64_t size = 0;
  {
    std::unique_ptr<File> written;
    Status s = files_->Open(temp_path, FileSystem::OpenMode::kReadWrite, &written);
    if (s.ok()) s = written->Size(&size);
    // Synced before the rename, so that the final name does not come to stand for data that has
    // not reached the disk.
    if (s.ok() && pages > 0 && size > 0) s = written->Sync();
    if (!s.ok()) return fail(" could not be written: " + s.message() + ".");
  }
  // Tested after the file was opened again, so that a file error with its own message is told
  // rather than this bare one.
  if (pages < 0 || size == 0) return fail(" could not be written.");
  const Status renamed = files_->Rename(temp_path, final_path);
  if (!renamed.ok()) return fail(" could not be written: " + renamed.message() + ".");
  // The file is in place; a folder whose names cannot be synced is no reason to call the print failed.
  (void)files_->SyncDir(final_path.parent_path().empty() ? std::filesystem::path(".")
                                                         : final_path.parent_path());
  return Status::OK();
}

Status QtPrinter::ToPdf(const PrintJob& job) {
  std::error_code ec;
  // The current folder is asked for only when none was given, so ec can hold an error only in that
  // case.
  std::filesystem::path folder = folder_.empty() ? std::filesystem::current_path(ec) : folder_;
  if (ec) return Fail(job, "The working folder cannot be found: " + ec.message() + ".");
  const std::filesystem::path final_path = folder / Utf8Path(PdfFileName(job.title));
  const Status s = WritePdf(job, final_path, "No printer is installed, and the file " + PathText(final_path));
  if (!s.ok()) return s;
  last_pdf_ = final_path;
  const std::string where = PathText(std::filesystem::absolute(final_path, ec));
  // The report counts as printed even when no viewer opens: the notice then adds a line, and the
  // status stays OK because the file has been saved.
  const bool opened = links_ && links_->Open(where);
  std::vector<std::string> lines = {"No printer is installed, so the report was saved as a PDF file:", where};
  if (!opened) lines.push_back("No program to show it could be started; open the file from its folder.");
  if (prompter_) prompter_->Notice("Print", lines);
  return Status::OK();
}

}  // namespace wrenlow
