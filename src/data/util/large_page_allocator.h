// Memory in large pages for what is read at random: aligned blocks (also ByteBuffer's), and an allocator
// for the arrays lookups index (identifier -> record, number -> list) whose blocks from 2 MB up are aligned
// to and advised as large pages, so that a lookup in a tree of a million persons does not first miss in
// address translation.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#ifdef _WIN32
#include <malloc.h>  // _aligned_malloc
#endif

namespace wrenlow {

inline constexpr size_t kLargePage = size_t{2} << 20;

// Asks the operating system to back a large block of memory with large pages where it can. Only a hint:
// does nothing where the platform has no such call or refuses it. (Defined in file_system.cpp, beside the
// store's other calls of the operating system.)
void AdviseLargePages(void* p, size_t n);

// A block of n bytes aligned to `align` (a power of two dividing n), or null; freed by FreeAligned.
inline void* AllocateAligned(size_t align, size_t n) {
#ifdef _WIN32
  return _aligned_malloc(n, align);
#else
  return std::aligned_alloc(align, n);
#endif
}
inline void FreeAligned(void* p) {
#ifdef _WIN32
  _aligned_free(p);
#else
  std::free(p);
#endif
}

template <class T>
class LargePageAllocator {
 public:
  using value_type = T;
  static constexpr size_t kLargePage = wrenlow::kLargePage;

  LargePageAllocator() = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > (static_cast<size_t>(-1) - kLargePage) / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (bytes < kLargePage) return static_cast<T*>(::operator new(bytes));
    const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* p = AllocateAligned(kLargePage, rounded);
    if (!p) throw std::bad_alloc();
    AdviseLargePages(p, rounded);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) < kLargePage) {
      ::operator delete(p);
    } else {
      FreeAligned(p);
    }
  }

  template <class U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }
};

}  // namespace wrenlow
