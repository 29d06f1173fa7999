// A growable byte array whose growth does not zero-fill: a table's records and memo file are read straight
// into it, so opening a large table touches its memory once.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace wrenlow {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  char& operator[](size_t i) { return data_[i]; }
  char operator[](size_t i) const { return data_[i]; }
  std::string_view view() const { return std::string_view(data_.get(), size_); }

  // New bytes are left as they are (the caller fills them).
  void ResizeUninitialized(size_t n) {
    Reserve(n);
    size_ = n;
  }
  // New bytes are set to `fill`.
  void Resize(size_t n, char fill) {
    size_t old = size_;
    ResizeUninitialized(n);
    if (n > old) std::memset(data_.get() + old, fill, n - old);
  }
  void Append(std::string_view s) {
    size_t old = size_;
    ResizeUninitialized(old + s.size());
    if (!s.empty()) std::memcpy(data_.get() + old, s.data(), s.size());
  }

 private:
  void Reserve(size_t n) {
    if (n <= cap_) return;
    size_t cap = cap_ == 0 ? n : cap_ + cap_ / 2;
    if (cap < n) cap = n;
    std::unique_ptr<char[]> d(new char[cap]);
    if (size_ > 0) std::memcpy(d.get(), data_.get(), size_);
    data_ = std::move(d);
    cap_ = cap;
  }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0, cap_ = 0;
};

}  // namespace wrenlow
