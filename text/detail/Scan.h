// Fast searches over UTF-16 text, shared by the text transforms.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brakolin::detail {

// The first code unit equal to C in [P, End), or End.
inline const char16_t* FindUnit(const char16_t* P, const char16_t* End, char16_t C) noexcept {
#if defined(__SSE2__)
  const __m128i Needle = _mm_set1_epi16(static_cast<short>(C));
  while (End - P >= 8) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(V, Needle)));
    if (Mask) return P + (std::countr_zero(Mask) >> 1);
    P += 8;
  }
#endif
  while (P < End && *P != C) ++P;
  return P;
}

// The first code unit equal to A or to B in [P, End), or End.
inline const char16_t* FindUnit2(const char16_t* P, const char16_t* End, char16_t A,
                                 char16_t B) noexcept {
#if defined(__SSE2__)
  const __m128i NA = _mm_set1_epi16(static_cast<short>(A));
  const __m128i NB = _mm_set1_epi16(static_cast<short>(B));
  while (End - P >= 8) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const __m128i Hit = _mm_or_si128(_mm_cmpeq_epi16(V, NA), _mm_cmpeq_epi16(V, NB));
    const unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(Hit));
    if (Mask) return P + (std::countr_zero(Mask) >> 1);
    P += 8;
  }
#endif
  while (P < End && *P != A && *P != B) ++P;
  return P;
}

}  // namespace brakolin::detail
