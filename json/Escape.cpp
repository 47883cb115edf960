// Escaping of string bodies: short forms, lower-case backslash-u escapes, runs copied whole.
#include "json/detail/Escape.h"

#include <bit>

#include "json/JSONCore.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if BRAKOLIN_AVX2_FORMS
#include <immintrin.h>
#endif

namespace brakolin {

namespace detail {

namespace {

constexpr char16_t HexDigits[] = u"0123456789abcdef";

// Appends the short form or the backslash-u form of C (U+0000 included, wherever it stands).
void AppendEscapeOf(std::u16string& Out, char16_t C) {
  switch (C) {
    case u'\b': Out.append(u"\\b", 2); return;
    case u'\t': Out.append(u"\\t", 2); return;
    case u'\n': Out.append(u"\\n", 2); return;
    case u'\f': Out.append(u"\\f", 2); return;
    case u'\r': Out.append(u"\\r", 2); return;
    default: break;
  }
  const char16_t Escape[6] = {u'\\', u'u', HexDigits[(C >> 12) & 15], HexDigits[(C >> 8) & 15],
                              HexDigits[(C >> 4) & 15], HexDigits[C & 15]};
  Out.append(Escape, 6);
}

// Copies unescaped runs in one piece and hands every character that NeedsEscape to Escape.
template <class TNeeds, class TEscape>
void Walk(std::u16string& Out, std::u16string_view Value, TNeeds NeedsEscape, TEscape Escape) {
  const char16_t* Run = Value.data();
  const char16_t* const End = Run + Value.size();
  for (const char16_t* P = Run; P < End; ++P) {
    if (!NeedsEscape(*P)) continue;
    Out.append(Run, P - Run);
    Escape(*P);
    Run = P + 1;
  }
  Out.append(Run, End - Run);
}

// A unit that a string body cannot hold as it is.
inline bool NeedsEscape(char16_t C) noexcept { return C < 0x20 || C >= 0x7F || C == u'"' || C == u'\\'; }

// Writes the escape of a unit that NeedsEscape; returns the end of what was written.
// True for the units a string body keeps only escaped whatever else it keeps: the quotation mark,
// the backslash and the five controls with a short form.
inline bool ChangesInString(char16_t C) noexcept {
  return C == u'"' || C == u'\\' || C == u'\b' || C == u'\t' || C == u'\n' || C == u'\f' || C == u'\r';
}

char16_t* WriteEscapeOf(char16_t C, char16_t* Out) noexcept {
  char16_t Short = 0;
  switch (C) {
    case u'"': Short = u'"'; break;
    case u'\\': Short = u'\\'; break;
    case u'\b': Short = u'b'; break;
    case u'\t': Short = u't'; break;
    case u'\n': Short = u'n'; break;
    case u'\f': Short = u'f'; break;
    case u'\r': Short = u'r'; break;
    default: break;
  }
  *Out++ = u'\\';
  if (Short) {
    *Out++ = Short;
    return Out;
  }
  // The backslash-u form: U+0000 wherever it stands, the other controls, U+007F and above.
  *Out++ = u'u';
  *Out++ = HexDigits[(C >> 12) & 15];
  *Out++ = HexDigits[(C >> 8) & 15];
  *Out++ = HexDigits[(C >> 4) & 15];
  *Out++ = HexDigits[C & 15];
  return Out;
}

}  // namespace

char16_t* WriteEscaped(std::u16string_view Value, char16_t* Out) noexcept {
  const char16_t* P = Value.data();
  const char16_t* const End = P + Value.size();
#if defined(__SSE2__)
  // Eight units at a time: stored whole, kept as far as they need no escape.
  const __m128i Low = _mm_set1_epi16(0x20);
  const __m128i Span = _mm_set1_epi16(0x7F - 0x20 - 1);
  const __m128i Quote = _mm_set1_epi16(u'"');
  const __m128i Backslash = _mm_set1_epi16(u'\\');
  while (End - P >= 8) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), V);
    // In 0x20..0x7E: V - 0x20, taken unsigned, is at most the span.
    const __m128i InRange = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(V, Low), Span), _mm_setzero_si128());
    const __m128i Special = _mm_or_si128(_mm_cmpeq_epi16(V, Quote), _mm_cmpeq_epi16(V, Backslash));
    const unsigned Plain = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(Special, InRange)));
    if (Plain == 0xFFFF) {
      P += 8;
      Out += 8;
      continue;
    }
    const unsigned Kept = static_cast<unsigned>(std::countr_one(Plain)) / 2;
    P += Kept;
    Out = WriteEscapeOf(*P++, Out + Kept);
  }
#endif
  for (; P < End; ++P) {
    if (NeedsEscape(*P)) Out = WriteEscapeOf(*P, Out);
    else *Out++ = *P;
  }
  return Out;
}

namespace {

// C as it stands in a string that keeps Unicode, written at Out; gives the end.
inline char16_t* KeptOrEscaped(char16_t C, char16_t* Out) noexcept {
  if (ChangesInString(C)) return WriteEscapeOf(C, Out);
  *Out = C;
  return Out + 1;
}

// Steps over a block's units stored before its first special one (Mask: two bits a unit, set
// for the special ones) and writes that one in its string form.
inline void PastFirstSpecial(const char16_t*& P, char16_t*& Out, unsigned Mask) noexcept {
  const unsigned Kept = static_cast<unsigned>(std::countr_zero(Mask)) / 2;
  P += Kept;
  Out = KeptOrEscaped(*P++, Out + Kept);
}

// The baseline's copy, eight units a step; written out in each of its callers.
[[gnu::always_inline]] inline char16_t* KeepUnicodeEightAtATime(std::u16string_view Value, char16_t* Out) noexcept {
  const char16_t* P = Value.data();
  const char16_t* const End = P + Value.size();
#if defined(__SSE2__)
  const __m128i Quote = _mm_set1_epi16(u'"');
  const __m128i Backslash = _mm_set1_epi16(u'\\');
  const __m128i Low = _mm_set1_epi16(u'\b');
  const __m128i Span = _mm_set1_epi16(u'\r' - u'\b');
  while (End - P >= 8) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), V);
    // U+0008 to U+000D holds the five short forms and U+000B, which is checked one by one.
    const __m128i Controls = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(V, Low), Span), _mm_setzero_si128());
    const __m128i Special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(V, Quote), _mm_cmpeq_epi16(V, Backslash)), Controls);
    const unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(Special));
    if (Mask == 0) {
      P += 8;
      Out += 8;
      continue;
    }
    PastFirstSpecial(P, Out, Mask);
  }
#endif
  for (; P < End; ++P) Out = KeptOrEscaped(*P, Out);
  return Out;
}

}  // namespace

char16_t* WriteEscapedKeepingUnicode(std::u16string_view Value, char16_t* Out) noexcept {
#if BRAKOLIN_AVX2_FORMS
  // Sixteen units a step pays where the body is long enough for a step; most names are not.
  if (Value.size() >= 16 && HaveAvx2) return avx2::WriteEscapedKeepingUnicode(Value, Out);
#endif
  return KeepUnicodeEightAtATime(Value, Out);
}

char16_t* baseline::WriteEscapedKeepingUnicode(std::u16string_view Value, char16_t* Out) noexcept {
  return KeepUnicodeEightAtATime(Value, Out);
}

#if BRAKOLIN_AVX2_FORMS
namespace avx2 {

__attribute__((target("avx2"))) char16_t* WriteEscapedKeepingUnicode(std::u16string_view Value,
                                                                      char16_t* Out) noexcept {
  const char16_t* P = Value.data();
  const char16_t* const End = P + Value.size();
  const __m256i Quote = _mm256_set1_epi16(u'"');
  const __m256i Backslash = _mm256_set1_epi16(u'\\');
  const __m256i Low = _mm256_set1_epi16(u'\b');
  const __m256i Span = _mm256_set1_epi16(u'\r' - u'\b');
  while (End - P >= 16) {
    const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out), V);
    // U+0008 to U+000D holds the five short forms and U+000B, which is checked one by one.
    const __m256i Controls =
        _mm256_cmpeq_epi16(_mm256_subs_epu16(_mm256_sub_epi16(V, Low), Span), _mm256_setzero_si256());
    const __m256i Special =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(V, Quote), _mm256_cmpeq_epi16(V, Backslash)), Controls);
    const unsigned Mask = static_cast<unsigned>(_mm256_movemask_epi8(Special));
    if (Mask == 0) {
      P += 16;
      Out += 16;
      continue;
    }
    PastFirstSpecial(P, Out, Mask);
  }
  return KeepUnicodeEightAtATime(std::u16string_view(P, static_cast<size_t>(End - P)), Out);
}

}  // namespace avx2
#endif

void AppendEscaped(std::u16string& Out, std::u16string_view Value) {
  const size_t Start = Out.size();
  Out.resize(Start + Value.size() * MaxEscapeGrowth);
  Out.resize(static_cast<size_t>(WriteEscaped(Value, Out.data() + Start) - Out.data()));
}

void AppendControlEscaped(std::u16string& Out, std::u16string_view Value) {
  Walk(
      Out, Value, [](char16_t C) { return C < 0x20; }, [&Out](char16_t C) { AppendEscapeOf(Out, C); });
}

}  // namespace detail

std::u16string EscapeString(std::u16string_view Value) {
  std::u16string Out;
  Out.reserve(Value.size());
  detail::AppendEscaped(Out, Value);
  return Out;
}

std::u16string EscapeControlChars(std::u16string_view Value) {
  std::u16string Out;
  Out.reserve(Value.size());
  detail::AppendControlEscaped(Out, Value);
  return Out;
}

}  // namespace brakolin
