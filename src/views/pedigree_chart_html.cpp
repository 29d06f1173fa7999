#include "views/pedigree_chart_html.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "data/durable_writer.h"
#include "data/file_system.h"

namespace wrenlow::views {

namespace {

constexpr std::string_view kEol = "\r";
constexpr std::string_view kEmptyCell = "<TD></TD>";
constexpr std::string_view kBarCell = "<TD>|</TD>";

// One chart position: who stands there, the number shown (0: none) and where its cell text stands in the
// chart's text buffer.
struct Position {
  int64_t id = 0;
  uint64_t number = 0;
  size_t text_at = 0, text_len = 0;
};

void AppendNumber(std::string* out, uint64_t n) {
  char buf[24];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (len > 0) out->push_back(buf[--len]);
}

std::string_view TrimView(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::string_view();
  const size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

void AppendHtml(std::string* out, std::string_view text) {
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '&' && c != '<' && c != '>') continue;
    out->append(text.substr(plain, i - plain));
    out->append(c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;");
    plain = i + 1;
  }
  out->append(text.substr(plain));
}

// Appends the text of a person: title, first name, last name and suffix, and with long data the two dates.
void AppendPersonText(std::string* out, const Person& p, bool long_data) {
  const std::string_view title = TrimView(p.title);
  if (!title.empty()) {
    AppendHtml(out, title);
    out->push_back(' ');
  }
  AppendHtml(out, TrimView(p.f_name));
  out->push_back(' ');
  AppendHtml(out, TrimView(p.l_name));
  out->push_back(' ');
  AppendHtml(out, TrimView(p.sjn));
  if (long_data) {
    const std::string dob = ChartDate(p.dob);
    const std::string dod = ChartDate(p.dod);
    if (!dob.empty() || !dod.empty()) {
      out->append("<BR>&nbsp;&nbsp;&nbsp;");
      AppendHtml(out, dob);
      out->append("&nbsp;-&nbsp;");
      AppendHtml(out, dod);
    }
  }
}

}  // namespace

std::string ChartDate(std::string_view stored) {
  std::string d = Trim(std::string(stored));
  if (d.empty()) return d;
  if (d[0] == '<') return "bef " + d.substr(1);
  if (d[0] == '>') return "aft " + d.substr(1);
  const size_t lt = d.find('<');
  if (lt != std::string::npos) d.replace(lt, 1, "~");
  return d;
}

std::string HtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendHtml(&out, text);
  return out;
}

std::string PedigreeChartHtml(const Database& db, int64_t nBasenum, const ChartOptions& options) {
  const int n = std::clamp(options.generations, kChartMinGenerations, kChartMaxGenerations);
  const int64_t positions = (int64_t{1} << n) - 1;                  // also the number of table rows
  std::vector<Position> chart(static_cast<size_t>(positions) + 1);  // chart[p], p = 1 .. positions

  // Who stands where: the start person, then the parents of every position that has parents in the chart.
  // A person without a recorded father gets neither parent. Each person is read once, as its turn comes.
  const int64_t start = nBasenum > 1 ? nBasenum : 1;
  std::string texts;
  texts.reserve(static_cast<size_t>(positions) * (options.long_data ? 64 : 40));
  Person person;
  for (int64_t p = 1; p <= positions; ++p) {
    Position& pos = chart[static_cast<size_t>(p)];
    if (p == 1) {
      pos.id = db.PersonInto(start, &person) ? start : 0;
    } else if (pos.id > 0) {
      db.PersonInto(pos.id, &person);
    }
    if (pos.id > 0 && 2 * p < positions && person.found() && person.f_num > 0) {
      chart[static_cast<size_t>(2 * p)].id = person.f_num;
      chart[static_cast<size_t>(2 * p + 1)].id = person.m_num;
    }
    switch (options.numbers) {
      case ChartOptions::Numbers::kNone:
        break;
      case ChartOptions::Numbers::kStored:
        pos.number = pos.id > 0 ? db.FirstNumberOf(pos.id) : 0;
        break;
      case ChartOptions::Numbers::kPosition:
        pos.number = static_cast<uint64_t>(p);
        break;
    }
    // A position that points at a missing record shows the blank record's text (PersonInto leaves it).
    if (pos.id > 0) {
      pos.text_at = texts.size();
      AppendPersonText(&texts, person, options.long_data);
      pos.text_len = texts.size() - pos.text_at;
    }
  }
  auto text_of = [&texts](const Position& pos) {
    return std::string_view(texts).substr(pos.text_at, pos.text_len);
  };

  std::string page;
  page.reserve(4096 + texts.size() + static_cast<size_t>(positions) * (2 * (n - 1) * kEmptyCell.size() + 16));
  page +=
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
      "\"http://www.w3.org/TR/html4/loose.dtd\">";
  page += kEol;
  page += "<HTML>\r<head>\r<style type='text/css'>\r";
  page += "body {color: #000000; font-size: 12pt; text-align: left; font-family: Comic Sans MS}\r";
  page += "TD {color: #000000; font-size: ";
  AppendNumber(&page, static_cast<uint64_t>(std::clamp(options.font_size, 6, 20)));
  page += "pt; text-align: left; font-family: arial; white-space: nowrap}\r";
  page += "</style>\r</head>\r<body><font>";
  AppendNumber(&page, static_cast<uint64_t>(n));
  page += " Generation Pedigree Chart for<br>";
  page += text_of(chart[1]);
  page += "</font>\r<table>\r";

  // Row r (1-based) holds the name cell of exactly one generation: the one whose rows are the odd
  // multiples of 2^(n-g-1), i.e. g = n - 1 - (trailing zero bits of r); the middle row (g = 0, the start
  // person) has none. The connector of generation g is a bar strictly between a father's row and his
  // partner's row. Rows are written straight into the page; a row that clean-up drops is cut off again.
  // The page is sized for the longest possible table first, so the row loop copies bytes and nothing else.
  const size_t head = page.size();
  const size_t longest_row = 4 + 2 * static_cast<size_t>(n - 1) * kBarCell.size() + 24 + 6;
  page.resize(head + static_cast<size_t>(positions) * longest_row + texts.size() + 64);
  char* const base = page.data();
  char* out = base + head;
  auto put = [&out](std::string_view v) {
    std::memcpy(out, v.data(), v.size());
    out += v.size();
  };
  for (int64_t r = 1; r <= positions; ++r) {
    const int trailing = std::countr_zero(static_cast<uint64_t>(r));
    const int name_gen = n - 1 - trailing;
    bool recorded = false;
    char* const row_start = out;
    put("<TR>");
    for (int g = 1; g <= n - 1; ++g) {
      const int k = n - g;                                 // rows of generation g: odd multiples of 2^(k-1)
      const int64_t offset = r - (int64_t{1} << (k - 1));  // father of pair s at offset s * 2^(k+1)
      const int64_t within = offset & ((int64_t{1} << (k + 1)) - 1);
      const bool bar = offset > 0 && within >= 1 && within < (int64_t{1} << k);
      put(bar ? kBarCell : kEmptyCell);
      if (g != name_gen) {
        put(kEmptyCell);
        continue;
      }
      const Position& pos = chart[static_cast<size_t>((int64_t{1} << g) + (r >> k))];
      put("<TD>");
      if (pos.number > 1) {
        char digits[24];
        int len = 0;
        for (uint64_t v = pos.number; v != 0; v /= 10) digits[len++] = static_cast<char>('0' + v % 10);
        while (len > 0) *out++ = digits[--len];
        put(") ");
      }
      put(text_of(pos));
      put("</TD>");
      if (pos.id > 0) recorded = true;
    }
    if (options.cleanup && !recorded) {
      out = row_start;
      continue;
    }
    put("</TR>\r");
  }
  page.resize(static_cast<size_t>(out - base));
  page += "\r</table><br></body></HTML>";
  return page;
}

Status WritePedigreeChart(const std::filesystem::path& folder, std::string_view page, FileSystem* fs) {
  if (!fs) fs = FileSystem::Default();
  // The chart is made again from the tables at any time, so it is not synced: what matters is that the
  // browser never finds half a page, which writing a new file and renaming it over the old one gives.
  const std::filesystem::path final_path = folder / kPedigreeChartFile;
  const std::filesystem::path new_path =
      folder / (std::string(kPedigreeChartFile) + std::string(durable::kNewSuffix));
  std::unique_ptr<File> f;
  Status s = fs->Open(new_path, FileSystem::OpenMode::kCreateTruncate, &f);
  if (s.ok()) s = f->WriteAt(0, page.data(), page.size());
  f.reset();
  if (s.ok()) s = fs->Rename(new_path, final_path);
  if (!s.ok()) fs->Remove(new_path);
  return s;
}

}  // namespace wrenlow::views
