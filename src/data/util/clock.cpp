/*
 * Supplies the system's time behind the Clock interface, through one shared instance made on first
 * use.
 */
#include "data/util/clock.h"

namespace wrenlow {
namespace {

class SystemClock : public Clock {
 public:
  std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
};

}  // namespace

Clock* Clock::Real() {
  static SystemClock clock;
  return &clock;
}

}  // namespace wrenlow
