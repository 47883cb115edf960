// Wide scanning: each function answers one question about a run of UTF-8 bytes or UTF-16 units,
// sixteen bytes at a time with the vector instructions of the build's baseline (namespace
// baseline), and gives the answer a plain loop over the run would give. The scans of units have
// forms for AVX2 too (namespace avx2, detail/ScanAvx2.h), taken where the processor running the
// program has it; the functions of brakolin::detail choose.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brakolin::detail {

// A set of up to eight UTF-16 units is handed over as TUnitLanes: row I holds the I-th unit in all
// eight places, as the vector compares want it; rows past the set's size repeat its first unit.
using TUnitLanes = char16_t[8][8];

}  // namespace brakolin::detail

namespace brakolin::detail::baseline {

// The first byte in [P, End) that is not ASCII (its high bit set), or End.
inline const char* AsciiEnd(const char* P, const char* End) noexcept {
#if defined(__SSE2__)
  for (; End - P >= 16; P += 16) {
    const unsigned Mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P))));
    if (Mask) return P + std::countr_zero(Mask);
  }
#endif
  while (P < End && static_cast<unsigned char>(*P) < 0x80) ++P;
  return P;
}

// The first byte in [P, End) that a quoted string cannot simply go on with: a double quote, a
// backslash or a control character (below U+0020); or End.
inline const char* StringStop(const char* P, const char* End) noexcept {
#if defined(__SSE2__)
  const __m128i Quote = _mm_set1_epi8('"');
  const __m128i Backslash = _mm_set1_epi8('\\');
  // Below 0x20 as signed bytes: the bytes from 0x80 up (negative) are left out by the max.
  const __m128i Space = _mm_set1_epi8(0x20);
  for (; End - P >= 16; P += 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const __m128i Control = _mm_andnot_si128(_mm_cmplt_epi8(V, _mm_setzero_si128()), _mm_cmplt_epi8(V, Space));
    const __m128i Stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(V, Quote), _mm_cmpeq_epi8(V, Backslash)), Control);
    const unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(Stop));
    if (Mask) return P + std::countr_zero(Mask);
  }
#endif
  for (; P < End; ++P) {
    const unsigned char C = static_cast<unsigned char>(*P);
    if (C == '"' || C == '\\' || C < 0x20) break;
  }
  return P;
}

// The first byte in [P, End) that is not a blank of JSON (space, tab, line feed, carriage
// return), or End.
inline const char* BlankEnd(const char* P, const char* End) noexcept {
  const auto IsBlank = [](char C) { return C == ' ' || C == '\n' || C == '\r' || C == '\t'; };
  // Most runs are one blank or none: those are told without the vector set-up.
  if (P < End && !IsBlank(*P)) return P;
#if defined(__SSE2__)
  for (; End - P >= 16; P += 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const __m128i Blank =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(V, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(V, _mm_set1_epi8('\n'))),
                     _mm_or_si128(_mm_cmpeq_epi8(V, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(V, _mm_set1_epi8('\t'))));
    const unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(Blank));
    if (Mask != 0xFFFF) return P + std::countr_one(Mask);
  }
#endif
  while (P < End && IsBlank(*P)) ++P;
  return P;
}

// The first byte in [P, End) that is not a decimal digit, or End.
inline const char* DigitEnd(const char* P, const char* End) noexcept {
  while (P < End && static_cast<unsigned char>(*P - '0') <= 9) ++P;
  return P;
}

// ---------------------------------------------------------------------------------------------
// UTF-16 units

// The units a byte mask of eight 16-bit compares marks (two bits a unit): counted here, since a
// build for the baseline processor turns std::popcount into a library call.
inline unsigned UnitsInMask(unsigned Mask) noexcept {
  unsigned X = Mask & 0x5555u;
  X = (X & 0x3333u) + ((X >> 2) & 0x3333u);
  X = (X + (X >> 4)) & 0x0F0Fu;
  return (X + (X >> 8)) & 0x1Fu;
}

#if defined(__SSE2__)
// The places among the eight units of V that equal one of the first N units of Lanes, as a byte mask.
template <unsigned N>
inline __m128i LanesEqual(const TUnitLanes& Lanes, __m128i V) noexcept {
  const auto Row = [&](unsigned I) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(Lanes[I])); };
  __m128i M = _mm_cmpeq_epi16(V, Row(0));
  if constexpr (N > 1) M = _mm_or_si128(M, _mm_cmpeq_epi16(V, Row(1)));
  if constexpr (N > 2) M = _mm_or_si128(M, _mm_cmpeq_epi16(V, Row(2)));
  if constexpr (N > 3) M = _mm_or_si128(M, _mm_cmpeq_epi16(V, Row(3)));
  if constexpr (N > 4) M = _mm_or_si128(M, _mm_cmpeq_epi16(V, Row(4)));
  if constexpr (N > 5) M = _mm_or_si128(M, _mm_cmpeq_epi16(V, Row(5)));
  if constexpr (N > 6) M = _mm_or_si128(M, _mm_cmpeq_epi16(V, Row(6)));
  if constexpr (N > 7) M = _mm_or_si128(M, _mm_cmpeq_epi16(V, Row(7)));
  return M;
}
#endif

// The first unit in [Q, End) that is one of the first N units of Stops (all below U+007F), or,
// unless High, any unit from U+007F up; End when there is none. A string's body, say, runs up to
// its quote, a backslash or a line break.
template <unsigned N>
const char16_t* FirstStop(const char16_t* Q, const char16_t* End, const TUnitLanes& Stops, bool High) noexcept {
#if defined(__SSE2__)
  const __m128i Below = _mm_set1_epi16(126);
  const auto StopsIn = [&](__m128i V) {
    __m128i Stop = LanesEqual<N>(Stops, V);
    // Units from U+007F up: V - 126, saturated, is not zero.
    if (!High)
      Stop = _mm_or_si128(Stop, _mm_andnot_si128(_mm_cmpeq_epi16(_mm_subs_epu16(V, Below), _mm_setzero_si128()),
                                                 _mm_set1_epi16(-1)));
    return Stop;
  };
  for (; End - Q >= 16; Q += 16) {
    const __m128i A = StopsIn(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Q)));
    const __m128i B = StopsIn(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Q + 8)));
    const unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(A, B)));
    if (Mask) return Q + std::countr_zero(Mask);
  }
  for (; End - Q >= 8; Q += 8) {
    const unsigned Mask =
        static_cast<unsigned>(_mm_movemask_epi8(StopsIn(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Q)))));
    if (Mask) return Q + std::countr_zero(Mask) / 2;
  }
#endif
  for (; Q < End; ++Q) {
    if (*Q >= 127) {
      if (!High) return Q;
      continue;
    }
    for (unsigned I = 0; I < N; ++I)
      if (*Q == Stops[I][0]) return Q;
  }
  return Q;
}

// The first unit in [Q, End) outside Lo..Hi (both below U+007F), or End: the end of a run of
// digits, say.
inline const char16_t* FirstOutside(const char16_t* Q, const char16_t* End, char16_t Lo, char16_t Hi) noexcept {
#if defined(__SSE2__)
  const __m128i Low = _mm_set1_epi16(static_cast<short>(Lo));
  const __m128i Span = _mm_set1_epi16(static_cast<short>(Hi - Lo));
  for (; End - Q >= 8; Q += 8) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Q));
    // Within Lo..Hi: V - Lo, taken unsigned, is at most the span.
    const __m128i In = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(V, Low), Span), _mm_setzero_si128());
    const unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(In));
    if (Mask != 0xFFFF) return Q + std::countr_one(Mask) / 2;
  }
#endif
  while (Q < End && *Q >= Lo && *Q <= Hi) ++Q;
  return Q;
}

// The first unit in [Q, End) that is none of the Count (at most eight) units of Members, or End:
// the end of the blanks between two tokens, say. With Feeds set, the line feeds before that unit
// are counted into *Feeds and the last of them is left in *LastFeed.
template <bool CountFeeds>
const char16_t* FirstNonMember(const char16_t* Q, const char16_t* End, const TUnitLanes& Members, unsigned Count,
                               [[maybe_unused]] int64_t* Feeds, [[maybe_unused]] const char16_t** LastFeed) noexcept {
#if defined(__SSE2__)
  const __m128i Feed = _mm_set1_epi16(u'\n');
  for (; End - Q >= 8; Q += 8) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Q));
    const __m128i In = Count > 4 ? LanesEqual<8>(Members, V) : LanesEqual<4>(Members, V);
    const unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(In));
    if constexpr (CountFeeds) {
      // The units of the run among these eight: all, or those before the first that ends it.
      const unsigned RunBytes = Mask == 0xFFFF ? 0xFFFFu : (1u << std::countr_one(Mask)) - 1;
      const unsigned Feeds8 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(V, Feed))) & RunBytes;
      if (Feeds8) {
        *Feeds += UnitsInMask(Feeds8);
        *LastFeed = Q + (31 - std::countl_zero(Feeds8)) / 2;
      }
    }
    if (Mask != 0xFFFF) return Q + std::countr_one(Mask) / 2;
  }
#endif
  for (; Q < End; ++Q) {
    bool Member = false;
    for (unsigned I = 0; I < Count; ++I) Member |= *Q == Members[I][0];
    if (!Member) break;
    if constexpr (CountFeeds) {
      if (*Q == u'\n') {
        ++*Feeds;
        *LastFeed = Q;
      }
    }
  }
  return Q;
}

}  // namespace brakolin::detail::baseline

#include "ScanAvx2.h"

namespace brakolin::detail {

// The scans as the processor running the program does them best.
#if BRAKOLIN_AVX2_FORMS
#define BRAKOLIN_SCAN_WIDEST(Call) (HaveAvx2 ? avx2::Call : baseline::Call)
#else
#define BRAKOLIN_SCAN_WIDEST(Call) (baseline::Call)
#endif

// The byte scans are the baseline's: the quick check calls them for short runs, where they are
// inlined, and a call to a wider form costs more than it saves.
using baseline::AsciiEnd;
using baseline::BlankEnd;
using baseline::DigitEnd;
using baseline::StringStop;
using baseline::UnitsInMask;

// The first unit in [Q, End) that is one of the first N units of Stops, or, unless High, any unit
// from U+007F up; End when there is none.
template <unsigned N>
const char16_t* FirstStop(const char16_t* Q, const char16_t* End, const TUnitLanes& Stops, bool High) noexcept {
  return BRAKOLIN_SCAN_WIDEST(FirstStop<N>(Q, End, Stops, High));
}

// The first unit in [Q, End) outside Lo..Hi, or End.
inline const char16_t* FirstOutside(const char16_t* Q, const char16_t* End, char16_t Lo, char16_t Hi) noexcept {
  return BRAKOLIN_SCAN_WIDEST(FirstOutside(Q, End, Lo, Hi));
}

// The first unit in [Q, End) that is none of the Count units of Members, or End; with CountFeeds,
// the line feeds before it counted into *Feeds, the last left in *LastFeed.
template <bool CountFeeds>
const char16_t* FirstNonMember(const char16_t* Q, const char16_t* End, const TUnitLanes& Members, unsigned Count,
                               int64_t* Feeds, const char16_t** LastFeed) noexcept {
  return BRAKOLIN_SCAN_WIDEST(FirstNonMember<CountFeeds>(Q, End, Members, Count, Feeds, LastFeed));
}

#undef BRAKOLIN_SCAN_WIDEST

}  // namespace brakolin::detail
