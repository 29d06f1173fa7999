// An allocator for the large arrays that lookups index at random (identifier -> record, number -> list):
// blocks from 2 MB up are aligned to and advised as large pages, so that a lookup in a tree of a million
// persons does not first miss in address translation.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#ifdef _WIN32
#include <malloc.h>  // _aligned_malloc
#endif

#include "data/file_system.h"

namespace wrenlow {

template <class T>
class LargePageAllocator {
 public:
  using value_type = T;
  static constexpr size_t kLargePage = size_t{2} << 20;

  LargePageAllocator() = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T) - kLargePage) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (bytes < kLargePage) return static_cast<T*>(::operator new(bytes));
    const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
#ifdef _WIN32
    void* p = _aligned_malloc(rounded, kLargePage);
#else
    void* p = std::aligned_alloc(kLargePage, rounded);
#endif
    if (!p) throw std::bad_alloc();
    AdviseLargePages(p, rounded);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) < kLargePage) {
      ::operator delete(p);
      return;
    }
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
  }

  template <class U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }
};

}  // namespace wrenlow
