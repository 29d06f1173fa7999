/*
 * Renders a Status as text: the kind in words, a colon and the message.
 */
#include "data/status.h"

namespace wrenlow {

std::string Status::ToString() const {
  const char* kind = "OK";
  // No default case, so a compiler that warns about unhandled enumerators can point at a Code
  // added without a name here.
  switch (code_) {
    case Code::kOk:
      return "OK";
    case Code::kNotFound:
      kind = "Not found";
      break;
    case Code::kCorruption:
      kind = "Corruption";
      break;
    case Code::kIOError:
      kind = "I/O error";
      break;
    case Code::kInvalidArgument:
      kind = "Invalid argument";
      break;
    case Code::kNotSupported:
      kind = "Not supported";
      break;
    case Code::kBusy:
      kind = "Busy";
      break;
    case Code::kCancelled:
      kind = "Cancelled";
      break;
  }
  return std::string(kind) + ": " + message_;
}

}  // namespace wrenlow
