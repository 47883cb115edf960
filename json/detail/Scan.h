// Wide scanning of UTF-8 bytes: each function answers one question about a run of bytes, sixteen
// at a time where the processor has the vector instructions of the build's baseline.
#pragma once

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brakolin::detail {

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

}  // namespace brakolin::detail
