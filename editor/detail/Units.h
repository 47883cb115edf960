// Small questions asked of UTF-16 units by the editor view's parts.
#pragma once

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace brakolin::editor {

// Surrogate halves: a pair's first and second unit.
inline bool IsHigh(char16_t C) { return C >= 0xD800 && C < 0xDC00; }
inline bool IsLow(char16_t C) { return C >= 0xDC00 && C < 0xE000; }
// The code point of the pair High, Low.
inline char32_t PairCodePoint(char16_t High, char16_t Low) {
  return 0x10000 + ((char32_t(High) - 0xD800) << 10) + (char32_t(Low) - 0xDC00);
}

// Offset of the first unit C among the N units at P, or N when there is none.
inline std::size_t FindUnit(const char16_t* P, std::size_t N, char16_t C) {
  std::size_t I = 0;
#ifdef __SSE2__
  // Eight units at a time: a search of a long text for a unit it seldom holds.
  const __m128i Wanted = _mm_set1_epi16(short(C));
  for (; I + 8 <= N; I += 8) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + I));
    if (const int Found = _mm_movemask_epi8(_mm_cmpeq_epi16(V, Wanted))) return I + std::size_t(__builtin_ctz(unsigned(Found))) / 2;
  }
#endif
  for (; I < N && P[I] != C; ++I) {
  }
  return I;
}

}  // namespace brakolin::editor
