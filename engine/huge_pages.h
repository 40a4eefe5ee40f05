// Memory asked to be backed by huge pages: arrays with an element a list entry reach megabytes
// for a long list, and their first touch costs one page fault per 2 MiB instead of 512.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

#include <sys/mman.h>

namespace vandrel::engine {

inline constexpr std::size_t kHugePage = 2 << 20;

// size bytes (rounded up to whole huge pages), aligned to a huge page; std::free gives them
// back. The backing is a hint to the system, which may keep small pages.
inline char* AllocateHugePages(std::size_t size) {
  // No object is larger than the largest pointer difference; rounding up must not wrap.
  if (size > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) - kHugePage) throw std::bad_alloc();
  size = (size + kHugePage - 1) & ~(kHugePage - 1);
  auto* block = static_cast<char*>(std::aligned_alloc(kHugePage, size));
  if (block == nullptr) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  ::madvise(block, size, MADV_HUGEPAGE);   // a hint: no answer needed
#endif
  return block;
}

// For containers that may grow with the list: allocations of a huge page or more go to huge
// pages, smaller ones to operator new (a short list keeps its small footprint).
template <class T>
struct HugePageAllocator {
  using value_type = T;

  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}   // NOLINT: converting, as allocators are

  T* allocate(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t size = count * sizeof(T);
    if (size < kHugePage) return static_cast<T*>(::operator new(size));
    return reinterpret_cast<T*>(AllocateHugePages(size));
  }
  void deallocate(T* memory, std::size_t count) {
    if (count * sizeof(T) < kHugePage) {
      ::operator delete(memory);
    } else {
      std::free(memory);
    }
  }

  template <class U>
  bool operator==(const HugePageAllocator<U>&) const { return true; }
};

}  // namespace vandrel::engine
