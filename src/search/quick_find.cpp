/*
 * Turns typed text into a number and finds who holds it. QuickFind reads the text with
 * LeadingNumber, sorts out values below 1, fractions and values of 2^64 or more without touching
 * the database, and looks up the rest. It reports a kind and shows nothing itself; the two prompts
 * are built separately for the caller to show.
 */
#include "search/quick_find.h"

#include <cctype>
#include <cmath>
#include <string>

namespace wrenlow {

double LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // The accepted characters are copied so that strtod sees nothing else: "1e5" gives 1, and
  // hexadecimal or "inf" is not read. The copy also supplies the ending null that a string_view
  // may lack.
  std::string num;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) num += text[i++];
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    num += text[i++];
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    std::string frac;
    size_t j = i + 1;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) frac += text[j++];
    // A point needs a digit on at least one side: "3." is 3 and ".5" is 0.5, while a lone "."
    // leaves digits at 0.
    if (!frac.empty() || digits > 0) {
      num += '.';
      num += frac;
      digits += frac.size();
    }
  }
  if (digits == 0) return 0;
  return std::strtod(num.c_str(), nullptr);
}

QuickFindResult QuickFind(const Database& db, std::string_view text) {
  QuickFindResult r;
  const double v = LeadingNumber(text);
  if (!(v >= 1)) {
    r.kind = QuickFindResult::Kind::kInvalid;
    return r;
  }
  // Stored numbers are whole and fit in 64 bits; anything else is held by nobody.
  if (v != std::floor(v) || v >= 18446744073709551616.0) {
    r.kind = QuickFindResult::Kind::kNotFound;
    return r;
  }
  r.number = static_cast<uint64_t>(v);
  // Beyond 2^53 a double no longer holds every whole number: take the digits themselves.
  if (v > 9007199254740992.0) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '+')) ++i;
    // The sum cannot wrap, because a text whose value reaches 2^64 was turned away above.
    uint64_t n = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
      n = n * 10 + (text[i++] - '0');
    r.number = n;
  }
  const AhnenRow row = db.RowWithNumber(r.number);
  if (row.found()) {
    r.kind = QuickFindResult::Kind::kFound;
    r.id = row.id_num;
  } else if (r.number == 1) {
    r.kind = QuickFindResult::Kind::kNoRoot;
    r.id = 1;
  } else {
    r.kind = QuickFindResult::Kind::kNotFound;
  }
  return r;
}

Prompt InvalidNumberPrompt() {
  return Prompt{"Warning: Not Found",
                {"That number is not valid."},
                PromptIcon::kStop,
                PromptButtons::kOk,
                Answer::kOk};
}

Prompt NotFoundPrompt() {
  return Prompt{"Warning: Not Found",
                {"That person was not found."},
                PromptIcon::kStop,
                PromptButtons::kOk,
                Answer::kOk};
}

}  // namespace wrenlow
