// For tests: a Clock that always tells the time it was set to, so that the dates stamped into files can be
// compared.
#pragma once

#include <chrono>

#include "data/util/clock.h"

namespace wrenlow::testing {

class FixedClock : public Clock {
 public:
  explicit FixedClock(std::chrono::system_clock::time_point now) : now_(now) {}
  // The given calendar day (UTC) at `hour`:`minute`:`second`.
  FixedClock(std::chrono::year_month_day day, int hour = 0, int minute = 0, int second = 0)
      : now_(std::chrono::sys_days(day) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
             std::chrono::seconds(second)) {}

  std::chrono::system_clock::time_point Now() override { return now_; }
  void Set(std::chrono::system_clock::time_point now) { now_ = now; }

 private:
  std::chrono::system_clock::time_point now_;
};

}  // namespace wrenlow::testing
