#include "views/pedigree_chart_html.h"

#include <algorithm>
#include <vector>

#include "data/durable_writer.h"
#include "data/file_system.h"

namespace wrenlow::views {

namespace {

constexpr std::string_view kEol = "\r";

// One chart position: who stands there, the number shown (0: none) and the cell text.
struct Position {
  int64_t id = 0;
  uint64_t number = 0;
  std::string text;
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

// The text of a person: title, first name, last name and suffix, and with long data the two dates.
std::string PersonText(const Person& p, bool long_data) {
  std::string text;
  const std::string title = Trim(p.title);
  if (!title.empty()) text += HtmlText(title) + " ";
  text += HtmlText(Trim(p.f_name));
  text += ' ';
  text += HtmlText(Trim(p.l_name));
  text += ' ';
  text += HtmlText(Trim(p.sjn));
  if (long_data) {
    const std::string dob = ChartDate(p.dob);
    const std::string dod = ChartDate(p.dod);
    if (!dob.empty() || !dod.empty()) {
      text += "<BR>&nbsp;&nbsp;&nbsp;";
      text += HtmlText(dob);
      text += "&nbsp;-&nbsp;";
      text += HtmlText(dod);
    }
  }
  return text;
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
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string PedigreeChartHtml(const Database& db, int64_t nBasenum, const ChartOptions& options) {
  const int n = std::clamp(options.generations, kChartMinGenerations, kChartMaxGenerations);
  const int64_t positions = (int64_t{1} << n) - 1;                  // also the number of table rows
  std::vector<Position> chart(static_cast<size_t>(positions) + 1);  // chart[p], p = 1 .. positions

  // Who stands where: the start person, then the parents of every position that has parents in the chart.
  // A person without a recorded father gets neither parent.
  const int64_t start = nBasenum > 1 ? nBasenum : 1;
  std::vector<Person> people(static_cast<size_t>(positions) + 1);
  people[1] = db.PersonById(start);
  chart[1].id = people[1].found() ? start : 0;
  for (int64_t p = 1; p <= positions; ++p) {
    Position& pos = chart[static_cast<size_t>(p)];
    if (p > 1 && pos.id > 0) people[static_cast<size_t>(p)] = db.PersonById(pos.id);
    const Person& person = people[static_cast<size_t>(p)];
    if (2 * p < positions && pos.id > 0 && person.found() && person.f_num > 0) {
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
    // A position that points at a missing record shows the blank record's text.
    if (pos.id > 0) pos.text = PersonText(person, options.long_data);
  }

  std::string page;
  page.reserve(options.cleanup ? 4096 + 256 * static_cast<size_t>(positions) / 8
                               : 4096 + static_cast<size_t>(positions) * (24 * 10 + 64));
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
  page += chart[1].text;
  page += "</font>\r<table>\r";

  // Row r (1-based) holds the name cell of exactly one generation: the one whose rows are the odd
  // multiples of 2^(n-g-1), i.e. g = n - 1 - (trailing zero bits of r); the middle row (g = 0, the start
  // person) has none. The connector of generation g is a bar strictly between a father's row and his
  // partner's row.
  std::string row;
  for (int64_t r = 1; r <= positions; ++r) {
    int trailing = 0;
    while (((r >> trailing) & 1) == 0) ++trailing;
    const int name_gen = n - 1 - trailing;
    bool recorded = false;
    row.assign("<TR>");
    for (int g = 1; g <= n - 1; ++g) {
      const int k = n - g;  // rows of generation g: odd multiples of 2^(k-1)
      const int64_t first = int64_t{1} << (k - 1);
      const int64_t offset = r - first;  // father of pair s at offset s * 2^(k+1)
      const int64_t within = offset % (int64_t{1} << (k + 1));
      const bool bar = offset > 0 && within >= 1 && within <= (int64_t{1} << k) - 1;
      row += bar ? "<TD>|</TD>" : "<TD></TD>";
      if (g != name_gen) {
        row += "<TD></TD>";
        continue;
      }
      const int64_t p = (int64_t{1} << g) + (r >> k);
      const Position& pos = chart[static_cast<size_t>(p)];
      row += "<TD>";
      if (pos.number > 1) {
        AppendNumber(&row, pos.number);
        row += ") ";
      }
      row += pos.text;
      row += "</TD>";
      if (pos.id > 0) recorded = true;
    }
    if (options.cleanup && !recorded) continue;
    page += row;
    page += "</TR>\r";
  }
  page += "\r</table><br></body></HTML>";
  return page;
}

Status WritePedigreeChart(const std::filesystem::path& folder, std::string_view page, FileSystem* fs) {
  return durable::ReplaceFile(fs ? fs : FileSystem::Default(), folder, kPedigreeChartFile, page);
}

}  // namespace wrenlow::views
