// The wide scans of UTF-16 units of detail/Scan.h sixteen units at a time, for a processor with
// AVX2: each gives the answer of its baseline namesake, which takes the tail shorter than a vector.
#pragma once

#include "Cpu.h"

#if BRAKOLIN_AVX2_FORMS
#include <immintrin.h>

// Code for the processors that have AVX2 (and POPCNT, which all of them have), in a build whose
// baseline may lack them: called only where HaveAvx2 holds.
#define BRAKOLIN_AVX2 __attribute__((target("avx2,popcnt")))

namespace brakolin::detail::avx2 {

// The thirty-two bytes at P, aligned or not.
BRAKOLIN_AVX2 inline __m256i Load(const void* P) noexcept {
  return _mm256_loadu_si256(static_cast<const __m256i*>(P));
}
// The high bit of each byte of V.
BRAKOLIN_AVX2 inline unsigned Mask(__m256i V) noexcept { return static_cast<unsigned>(_mm256_movemask_epi8(V)); }

// Row I of Lanes in all sixteen places.
BRAKOLIN_AVX2 inline __m256i Row(const TUnitLanes& Lanes, unsigned I) noexcept {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Lanes[I])));
}

// The places among the sixteen units of V that equal one of the first N units of Lanes.
template <unsigned N>
BRAKOLIN_AVX2 inline __m256i LanesEqual(const TUnitLanes& Lanes, __m256i V) noexcept {
  __m256i M = _mm256_cmpeq_epi16(V, Row(Lanes, 0));
  if constexpr (N > 1) M = _mm256_or_si256(M, _mm256_cmpeq_epi16(V, Row(Lanes, 1)));
  if constexpr (N > 2) M = _mm256_or_si256(M, _mm256_cmpeq_epi16(V, Row(Lanes, 2)));
  if constexpr (N > 3) M = _mm256_or_si256(M, _mm256_cmpeq_epi16(V, Row(Lanes, 3)));
  if constexpr (N > 4) M = _mm256_or_si256(M, _mm256_cmpeq_epi16(V, Row(Lanes, 4)));
  if constexpr (N > 5) M = _mm256_or_si256(M, _mm256_cmpeq_epi16(V, Row(Lanes, 5)));
  if constexpr (N > 6) M = _mm256_or_si256(M, _mm256_cmpeq_epi16(V, Row(Lanes, 6)));
  if constexpr (N > 7) M = _mm256_or_si256(M, _mm256_cmpeq_epi16(V, Row(Lanes, 7)));
  return M;
}

template <unsigned N>
BRAKOLIN_AVX2 const char16_t* FirstStop(const char16_t* Q, const char16_t* End, const TUnitLanes& Stops,
                                        bool High) noexcept {
  const __m256i Below = _mm256_set1_epi16(126);
  for (; End - Q >= 16; Q += 16) {
    const __m256i V = Load(Q);
    __m256i Stop = LanesEqual<N>(Stops, V);
    // Units from U+007F up: V - 126, saturated, is not zero.
    if (!High)
      Stop = _mm256_or_si256(Stop, _mm256_xor_si256(_mm256_cmpeq_epi16(_mm256_subs_epu16(V, Below), _mm256_setzero_si256()),
                                                    _mm256_set1_epi16(-1)));
    if (const unsigned M = Mask(Stop)) return Q + std::countr_zero(M) / 2;
  }
  return baseline::FirstStop<N>(Q, End, Stops, High);
}

BRAKOLIN_AVX2 inline const char16_t* FirstOutside(const char16_t* Q, const char16_t* End, char16_t Lo,
                                                  char16_t Hi) noexcept {
  const __m256i Low = _mm256_set1_epi16(static_cast<short>(Lo));
  const __m256i Span = _mm256_set1_epi16(static_cast<short>(Hi - Lo));
  for (; End - Q >= 16; Q += 16) {
    // Within Lo..Hi: V - Lo, taken unsigned, is at most the span.
    const __m256i In =
        _mm256_cmpeq_epi16(_mm256_subs_epu16(_mm256_sub_epi16(Load(Q), Low), Span), _mm256_setzero_si256());
    const unsigned M = Mask(In);
    if (M != 0xFFFFFFFFu) return Q + std::countr_one(M) / 2;
  }
  return baseline::FirstOutside(Q, End, Lo, Hi);
}

template <bool CountFeeds>
BRAKOLIN_AVX2 const char16_t* FirstNonMember(const char16_t* Q, const char16_t* End, const TUnitLanes& Members,
                                             unsigned Count, [[maybe_unused]] int64_t* Feeds,
                                             [[maybe_unused]] const char16_t** LastFeed) noexcept {
  const __m256i Feed = _mm256_set1_epi16(u'\n');
  for (; End - Q >= 16; Q += 16) {
    const __m256i V = Load(Q);
    const unsigned M = Mask(Count > 4 ? LanesEqual<8>(Members, V) : LanesEqual<4>(Members, V));
    if constexpr (CountFeeds) {
      // The units of the run among these sixteen: all, or those before the first that ends it.
      const unsigned RunBytes = M == 0xFFFFFFFFu ? M : (1u << std::countr_one(M)) - 1;
      const unsigned Feeds16 = Mask(_mm256_cmpeq_epi16(V, Feed)) & RunBytes;
      if (Feeds16) {
        *Feeds += std::popcount(Feeds16) / 2;
        *LastFeed = Q + (31 - std::countl_zero(Feeds16)) / 2;
      }
    }
    if (M != 0xFFFFFFFFu) return Q + std::countr_one(M) / 2;
  }
  return baseline::FirstNonMember<CountFeeds>(Q, End, Members, Count, Feeds, LastFeed);
}

}  // namespace brakolin::detail::avx2

#undef BRAKOLIN_AVX2
#endif
