// The outcome of a store operation: ok, or a kind of failure with a message that names the file.
// Every store call that can fail returns one; no exception crosses the store's interface.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace wrenlow {

// [[nodiscard]]: a Status that is not looked at is a failure that nobody hears of. Where a caller really has
// nothing to do with one (a clean-up after an earlier failure), it drops it with `(void)` and says why.
class [[nodiscard]] Status {
 public:
  enum class Code {
    kOk = 0,
    kNotFound,
    kCorruption,
    kIOError,
    kInvalidArgument,
    kNotSupported,
    kBusy,
    kCancelled
  };  // kBusy: another process holds what the call needs (the folder lock); kCancelled: the caller asked
      // a long call to stop, and it did, leaving nothing behind

  Status() = default;  // ok
  static Status OK() { return Status(); }
  static Status NotFound(std::string msg) { return Status(Code::kNotFound, std::move(msg)); }
  static Status Corruption(std::string msg) { return Status(Code::kCorruption, std::move(msg)); }
  static Status IOError(std::string msg) { return Status(Code::kIOError, std::move(msg)); }
  static Status InvalidArgument(std::string msg) { return Status(Code::kInvalidArgument, std::move(msg)); }
  static Status NotSupported(std::string msg) { return Status(Code::kNotSupported, std::move(msg)); }
  static Status Busy(std::string msg) { return Status(Code::kBusy, std::move(msg)); }
  static Status Cancelled(std::string msg) { return Status(Code::kCancelled, std::move(msg)); }

  bool ok() const { return code_ == Code::kOk; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  bool IsCorruption() const { return code_ == Code::kCorruption; }
  bool IsIOError() const { return code_ == Code::kIOError; }
  bool IsInvalidArgument() const { return code_ == Code::kInvalidArgument; }
  bool IsNotSupported() const { return code_ == Code::kNotSupported; }
  bool IsBusy() const { return code_ == Code::kBusy; }
  bool IsCancelled() const { return code_ == Code::kCancelled; }

  Code code() const { return code_; }
  // The message alone, e.g. "individuals.dbf: record count 12 is larger than the file holds (9)".
  const std::string& message() const { return message_; }
  // "OK", or the kind and the message: "Corruption: individuals.dbf: ...".
  std::string ToString() const;

 private:
  Status(Code c, std::string msg) : code_(c), message_(std::move(msg)) {}
  Code code_ = Code::kOk;
  std::string message_;
};

}  // namespace wrenlow

// Returns from the enclosing function when the expression yields a failed Status.
#define WRENLOW_RETURN_IF_ERROR(expr)        \
  do {                                       \
    ::wrenlow::Status _wrenlow_s = (expr);   \
    if (!_wrenlow_s.ok()) return _wrenlow_s; \
  } while (0)
