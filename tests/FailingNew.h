// A replacement of the global operator new that can be told to fail: the Nth allocation from
// now, or every allocation of at least a given size. Include it in one file of a test program.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace test {

// Allocations still to succeed before one fails; negative: none fails by count.
inline long GFailIn = -1;
// Allocations of this many bytes or more fail; 0: none fails by size.
inline std::size_t GFailFrom = 0;
// Failures so far.
inline long GFailures = 0;
// Whether every allocation after the one counted to fails as well.
inline bool GFailOn = false;

// Fails the allocation N from now (0: the next one).
inline void FailAfter(long N) { GFailIn = N; }
// Fails the allocation N from now and every one after it.
inline void FailAllAfter(long N) {
  GFailIn = N;
  GFailOn = true;
}
// Fails every allocation of Bytes or more.
inline void FailFrom(std::size_t Bytes) { GFailFrom = Bytes; }
// Back to allocations that never fail on purpose.
inline void StopFailing() {
  GFailIn = -1;
  GFailFrom = 0;
  GFailOn = false;
}

inline void* Allocate(std::size_t Size) {
  if ((GFailFrom > 0 && Size >= GFailFrom) || (GFailIn >= 0 && GFailIn-- == 0)) {
    ++GFailures;
    GFailIn = GFailOn ? 0 : -1;
    return nullptr;
  }
  return std::malloc(Size ? Size : 1);
}

}  // namespace test

void* operator new(std::size_t Size) {
  if (void* P = test::Allocate(Size)) return P;
  throw std::bad_alloc();
}
void* operator new[](std::size_t Size) {
  if (void* P = test::Allocate(Size)) return P;
  throw std::bad_alloc();
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept { return test::Allocate(Size); }
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept { return test::Allocate(Size); }
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { std::free(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { std::free(P); }
