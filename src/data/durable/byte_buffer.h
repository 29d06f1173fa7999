// A growable byte array whose growth does not zero-fill: a table's records and memo file are read straight
// into it, so opening a large table touches its memory once. It can also sit on a view of the file
// (FileView) instead, so that the bytes are not copied at all: it then grows in the view's reserved room,
// and moves to memory of its own only when that room runs out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "data/durable/file_system.h"
#include "data/util/large_page_allocator.h"

namespace wrenlow {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  char* data() { return base_; }
  const char* data() const { return base_; }
  size_t size() const { return size_; }
  char& operator[](size_t i) { return base_[i]; }
  char operator[](size_t i) const { return base_[i]; }
  std::string_view view() const { return std::string_view(base_, size_); }

  // Replaces the contents by the bytes [offset, offset + n) of `view`, which are not copied; requires
  // offset + n <= view->size().
  void Adopt(std::unique_ptr<FileView> view, size_t offset, size_t n) {
    data_.reset();
    view_ = std::move(view);
    offset_ = offset;
    base_ = view_->data() + offset;
    size_ = n;
    cap_ = view_->capacity() - offset;
  }
  // Moves the contents out of their view, if any, into memory of the buffer's own.
  void CopyOutOfView() {
    if (!view_) return;
    std::unique_ptr<FileView> view = std::move(view_);  // keeps the bytes readable while they are copied
    offset_ = 0;
    cap_ = 0;
    if (size_ == 0) {
      base_ = nullptr;
      return;
    }
    Reserve(size_);
  }
  // Whether the contents lie in a view of a file.
  bool viewed() const { return view_ != nullptr; }
  // Gives the bytes [from, from + n) of the contents memory of their own, so that a change of the file
  // they were viewed from does not show through them (see FileView::Detach); call it before writing the
  // file where they came from. Nothing to do for memory of the buffer's own; bytes beyond size() are
  // left alone.
  void Detach(size_t from, size_t n) {
    if (!view_ || from >= size_) return;
    view_->Detach(offset_ + from, std::min(n, size_ - from));
  }

  // New bytes are left as they are (the caller fills them).
  void ResizeUninitialized(size_t n) {
    Reserve(n);
    size_ = n;
  }
  // New bytes are set to `fill`.
  void Resize(size_t n, char fill) {
    size_t old = size_;
    ResizeUninitialized(n);
    if (n > old) std::memset(base_ + old, fill, n - old);
  }
  void Append(std::string_view s) {
    size_t old = size_;
    ResizeUninitialized(old + s.size());
    if (!s.empty()) std::memcpy(base_ + old, s.data(), s.size());
  }

 private:
  // Blocks from this size up are aligned to, and advised as, large pages: a table of a million records
  // spans hundreds of megabytes, and random lookups over it otherwise spend their time in address
  // translation misses.
  static constexpr size_t kLargeFrom = 4 * kLargePage;

  struct Free {
    void operator()(char* p) const { FreeAligned(p); }
  };

  void Reserve(size_t n) {
    if (n <= cap_) return;
    if (view_ && view_->Grow(offset_ + n)) {
      cap_ = view_->capacity() - offset_;
      return;
    }
    size_t cap = cap_ == 0 ? n : cap_ + cap_ / 2;
    if (cap < n) cap = n;
    const size_t align = cap >= kLargeFrom ? kLargePage : alignof(std::max_align_t);
    cap = (cap + align - 1) / align * align;
    std::unique_ptr<char, Free> d(static_cast<char*>(AllocateAligned(align, cap)));
    if (!d) throw std::bad_alloc();
    if (align == kLargePage) AdviseLargePages(d.get(), cap);
    if (size_ > 0) std::memcpy(d.get(), base_, size_);
    data_ = std::move(d);
    view_.reset();
    offset_ = 0;
    base_ = data_.get();
    cap_ = cap;
  }

  std::unique_ptr<char, Free> data_;
  std::unique_ptr<FileView> view_;  // when set, the contents lie in it from offset_ on
  size_t offset_ = 0;
  char* base_ = nullptr;  // data_.get() or view_->data() + offset_
  size_t size_ = 0, cap_ = 0;
};

}  // namespace wrenlow
