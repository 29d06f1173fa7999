// A growable byte array whose growth does not zero-fill: a table's records and memo file are read straight
// into it, so opening a large table touches its memory once.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#ifdef _WIN32
#include <malloc.h>
#endif
#include <string_view>

#include "data/file_system.h"

namespace wrenlow {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  char& operator[](size_t i) { return data_.get()[i]; }
  char operator[](size_t i) const { return data_.get()[i]; }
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
  // Blocks from this size up are aligned to, and advised as, large pages: a table of a million records
  // spans hundreds of megabytes, and random lookups over it otherwise spend their time in address
  // translation misses.
  static constexpr size_t kLargePage = size_t{2} << 20;
  static constexpr size_t kLargeFrom = 4 * kLargePage;

  static char* Allocate(size_t align, size_t n) {
#ifdef _WIN32
    return static_cast<char*>(_aligned_malloc(n, align));
#else
    return static_cast<char*>(std::aligned_alloc(align, n));
#endif
  }
  struct Free {
    void operator()(char* p) const {
#ifdef _WIN32
      _aligned_free(p);
#else
      std::free(p);
#endif
    }
  };

  void Reserve(size_t n) {
    if (n <= cap_) return;
    size_t cap = cap_ == 0 ? n : cap_ + cap_ / 2;
    if (cap < n) cap = n;
    const size_t align = cap >= kLargeFrom ? kLargePage : alignof(std::max_align_t);
    cap = (cap + align - 1) / align * align;
    std::unique_ptr<char, Free> d(Allocate(align, cap));
    if (!d) throw std::bad_alloc();
    if (align == kLargePage) AdviseLargePages(d.get(), cap);
    if (size_ > 0) std::memcpy(d.get(), data_.get(), size_);
    data_ = std::move(d);
    cap_ = cap;
  }

  std::unique_ptr<char, Free> data_;
  size_t size_ = 0, cap_ = 0;
};

}  // namespace wrenlow
