/*
 * Reads a number in one forward pass over blanks, sign and digits.
 */
#include "maintenance/record_number.h"

#include <limits>

namespace wrenlow::maintenance {

int64_t RecordNumberOf(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t v = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int d = text[i] - '0';
    // Tested before multiplying, so v cannot overflow; the magnitude stops at the int64 maximum,
    // so the text of the int64 minimum also gives 0.
    if (v > (std::numeric_limits<int64_t>::max() - d) / 10) return 0;
    v = v * 10 + d;
    any = true;
  }
  if (!any) return 0;
  return negative ? -v : v;
}

}  // namespace wrenlow::maintenance
