// The number typed into a record-number box.
#pragma once

#include <cstdint>
#include <string_view>

namespace wrenlow::maintenance {

// The whole number at the start of `text` after leading blanks (an optional sign, then digits; "12b" is
// 12); 0 for text that does not start with a number or whose number does not fit.
int64_t RecordNumberOf(std::string_view text);

}  // namespace wrenlow::maintenance
