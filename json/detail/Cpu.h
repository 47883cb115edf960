// What the processor running the program offers beyond the build's baseline, asked once at start.
#pragma once

// Whether the build has forms of its wide loops for AVX2, chosen at run time.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE2__)
#define BRAKOLIN_AVX2_FORMS 1
#else
#define BRAKOLIN_AVX2_FORMS 0
#endif

#if BRAKOLIN_AVX2_FORMS
namespace brakolin::detail {

// True when the processor running the program has AVX2 (and POPCNT, which comes with it). Code run
// before it is asked (by a static initialiser that runs earlier) sees false and takes the
// baseline road, which gives the same answer.
inline const bool HaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}();

}  // namespace brakolin::detail
#endif
