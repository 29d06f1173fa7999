// Where the store and the programs read the time of day: the dates stamped into the files they write (a
// table's last-update date, the names of side files, start-up's repair log). Tests put a fixed clock in its
// place (testing/fixed_clock.h). Callers read it once per save or per file written, never per record.
#pragma once

#include <chrono>

namespace wrenlow {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current time (UTC, as the system clock counts it).
  virtual std::chrono::system_clock::time_point Now() = 0;

  // The system's clock. Owned by the library; lives for the whole run.
  static Clock* Real();
};

}  // namespace wrenlow
