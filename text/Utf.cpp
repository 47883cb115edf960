// UTF-8 <-> UTF-16 transcoding.
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/Text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brakolin {

namespace {

#if !defined(__SSE2__)
// Word-at-a-time tests, where the vector instructions are missing.
constexpr uint64_t kHighBytes = 0x8080808080808080ull;
constexpr uint64_t kNonAsciiUnits = 0xFF80FF80FF80FF80ull;

inline uint64_t Load64(const void* P) noexcept {
  uint64_t V;
  std::memcpy(&V, P, sizeof V);
  return V;
}
#endif

inline bool IsContinuation(unsigned char B) noexcept { return (B & 0xC0) == 0x80; }

// Widens a run of ASCII bytes sixteen at a time, up to the first byte that is not ASCII (or, with
// CrLf, that is a CR or an LF). O has room for a unit per byte left.
template <bool CrLf>
inline void WidenAscii(const unsigned char*& P, const unsigned char* End, char16_t*& O) noexcept {
#if defined(__SSE2__)
  const __m128i Zero = _mm_setzero_si128();
  while (End - P >= 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    unsigned Stop = static_cast<unsigned>(_mm_movemask_epi8(V));
    if constexpr (CrLf) {
      const __m128i Breaks = _mm_or_si128(_mm_cmpeq_epi8(V, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(V, _mm_set1_epi8('\n')));
      Stop |= static_cast<unsigned>(_mm_movemask_epi8(Breaks));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(O), _mm_unpacklo_epi8(V, Zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(O + 8), _mm_unpackhi_epi8(V, Zero));
    if (Stop != 0) {
      // Keep the units before the stop; the rest is written again from there.
      const unsigned Kept = static_cast<unsigned>(std::countr_zero(Stop));
      P += Kept;
      O += Kept;
      return;
    }
    P += 16;
    O += 16;
  }
#else
  while (End - P >= 16 && ((Load64(P) | Load64(P + 8)) & kHighBytes) == 0) {
    bool Break = false;
    for (int I = 0; I < 16; ++I) Break |= CrLf && (P[I] == '\r' || P[I] == '\n');
    if (Break) return;
    for (int I = 0; I < 16; ++I) O[I] = P[I];
    P += 16;
    O += 16;
  }
#endif
}

// Narrows a run of ASCII code units sixteen at a time, up to the first unit that is not ASCII.
// O has room for sixteen bytes while sixteen units are left.
inline void NarrowAscii(const char16_t*& P, const char16_t* End, char*& O) noexcept {
#if defined(__SSE2__)
  const __m128i High = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i Zero = _mm_setzero_si128();
  while (End - P >= 16) {
    const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 8));
    const __m128i AsciiA = _mm_cmpeq_epi16(_mm_and_si128(A, High), Zero);
    const __m128i AsciiB = _mm_cmpeq_epi16(_mm_and_si128(B, High), Zero);
    const unsigned Ascii = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(AsciiA, AsciiB)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(O), _mm_packus_epi16(A, B));
    if (Ascii != 0xFFFF) {
      // Keep the ASCII units before the first other one; the bytes after them are written again.
      const unsigned Kept = static_cast<unsigned>(std::countr_one(Ascii));
      P += Kept;
      O += Kept;
      return;
    }
    P += 16;
    O += 16;
  }
#else
  while (End - P >= 8 && ((Load64(P) | Load64(P + 4)) & kNonAsciiUnits) == 0) {
    for (int I = 0; I < 8; ++I) O[I] = static_cast<char>(P[I]);
    P += 8;
    O += 8;
  }
#endif
}

// How decoding a run of UTF-8 stopped.
enum class TDecodeStop : uint8_t {
  dsEnd,      // every byte was decoded
  dsInvalid,  // at a sequence that is not well formed
  dsCut,      // at a sequence that the end of the bytes cuts short
};

// Decodes [P, End) into O. A sequence longer than what is left is cut when more bytes may follow
// (Final false) and invalid otherwise; P is left at the first byte not decoded. With CrLf every
// line break (CR LF, lone CR, lone LF) comes out as CR LF; AfterCR tells that the last unit
// written was a CR, whose LF, if it follows, is already written. O has room for a unit per byte,
// or with CrLf for two.
template <bool CrLf>
TDecodeStop DecodeUtf8(const unsigned char*& P, const unsigned char* End, char16_t*& O, bool Final,
                       bool& AfterCR) noexcept {
  while (P < End) {
    const unsigned char* const Run = P;
    WidenAscii<CrLf>(P, End, O);
    if constexpr (CrLf) {
      if (P != Run) AfterCR = false;
    }
    if (P == End) break;
    const unsigned char B0 = *P;
    if (B0 < 0x80) {
      ++P;
      if constexpr (CrLf) {
        if (B0 == '\r' || B0 == '\n') {
          if (B0 == '\r' || !AfterCR) {
            *O++ = u'\r';
            *O++ = u'\n';
          }
          AfterCR = B0 == '\r';
          continue;
        }
        AfterCR = false;
      }
      *O++ = B0;
      continue;
    }
    // The two- and three-byte forms of most scripts, each whole in the bytes left, by the short
    // road: a lead, continuation bytes, and for three bytes no overlong form and no surrogate. A
    // lone ASCII unit among them (the space between words) is taken on the way; a run of ASCII
    // goes back to the block copy.
    if (End - P >= 3) {
      const unsigned char* const Before = P;
      while (End - P >= 3) {
        const unsigned C0 = P[0], C1 = P[1];
        if (C0 < 0x80) {
          if (C1 < 0x80 || (CrLf && (C0 == '\r' || C0 == '\n'))) break;
          *O++ = static_cast<char16_t>(C0);
          ++P;
          continue;
        }
        if (C0 >= 0xC2 && C0 <= 0xDF && (C1 & 0xC0) == 0x80) {
          *O++ = static_cast<char16_t>(((C0 & 0x1Fu) << 6) | (C1 & 0x3Fu));
          P += 2;
          continue;
        }
        const unsigned C2 = P[2];
        if ((C0 & 0xF0) != 0xE0 || (C1 & 0xC0) != 0x80 || (C2 & 0xC0) != 0x80) break;
        const unsigned Cp = ((C0 & 0x0Fu) << 12) | ((C1 & 0x3Fu) << 6) | (C2 & 0x3Fu);
        if (Cp < 0x800 || (Cp & 0xF800) == 0xD800) break;
        *O++ = static_cast<char16_t>(Cp);
        P += 3;
      }
      if (P != Before) {
        // Every unit written here was neither a CR nor an LF.
        if constexpr (CrLf) AfterCR = false;
        continue;
      }
    }
    // Length and the smallest code point each lead byte may carry (anything less is overlong).
    size_t Len;
    uint32_t Cp, Min;
    if (B0 >= 0xC2 && B0 <= 0xDF) {
      Len = 2, Cp = B0 & 0x1F, Min = 0x80;
    } else if (B0 >= 0xE0 && B0 <= 0xEF) {
      Len = 3, Cp = B0 & 0x0F, Min = 0x800;
    } else if (B0 >= 0xF0 && B0 <= 0xF4) {
      Len = 4, Cp = B0 & 0x07, Min = 0x10000;
    } else {
      return TDecodeStop::dsInvalid;  // stray continuation byte, C0, C1 or F5-FF
    }
    if (static_cast<size_t>(End - P) < Len) return Final ? TDecodeStop::dsInvalid : TDecodeStop::dsCut;
    bool Ok = true;
    for (size_t I = 1; Ok && I < Len; ++I) {
      if (!IsContinuation(P[I])) Ok = false;
      else Cp = (Cp << 6) | (P[I] & 0x3F);
    }
    if (!Ok || Cp < Min || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) return TDecodeStop::dsInvalid;
    if (Cp >= 0x10000) {
      Cp -= 0x10000;
      *O++ = static_cast<char16_t>(0xD800 + (Cp >> 10));
      *O++ = static_cast<char16_t>(0xDC00 + (Cp & 0x3FF));
    } else {
      *O++ = static_cast<char16_t>(Cp);
    }
    if constexpr (CrLf) AfterCR = false;
    P += Len;
  }
  return TDecodeStop::dsEnd;
}

// The decoding that a TUtf8Decoder asks for.
TDecodeStop DecodeUtf8(const unsigned char*& P, const unsigned char* End, char16_t*& O, bool Final, bool CrLf,
                       bool& AfterCR) noexcept {
  return CrLf ? DecodeUtf8<true>(P, End, O, Final, AfterCR) : DecodeUtf8<false>(P, End, O, Final, AfterCR);
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view S, TUtf8Error* Error) {
  if (Error) *Error = TUtf8Error{};
  // A UTF-8 text never has fewer bytes than its UTF-16 form has code units.
  std::u16string Out(S.size(), u'\0');
  const auto* const Begin = reinterpret_cast<const unsigned char*>(S.data());
  const unsigned char* P = Begin;
  char16_t* O = Out.data();
  bool AfterCR = false;
  if (DecodeUtf8<false>(P, Begin + S.size(), O, true, AfterCR) != TDecodeStop::dsEnd && Error)
    *Error = TUtf8Error{true, static_cast<size_t>(P - Begin)};
  Out.resize(static_cast<size_t>(O - Out.data()));
  return Out;
}

bool TUtf8Decoder::Feed(std::string_view Bytes, std::u16string& Out) {
  const size_t Start = Out.size();
  Out.resize(Start + Room(Bytes.size()));
  char16_t* const End = Decode(Bytes, Out.data() + Start);
  Out.resize(static_cast<size_t>(End - Out.data()));
  return !FFailed;
}

char16_t* TUtf8Decoder::Decode(std::string_view Bytes, char16_t* O) noexcept {
  if (FFailed) return O;
  const auto* P = reinterpret_cast<const unsigned char*>(Bytes.data());
  const unsigned char* const End = P + Bytes.size();
  if (FHeldLen > 0) {
    // Complete the cut sequence with the first bytes of this piece and decode it on its own.
    while (FHeldLen < sizeof FHeld && P < End) FHeld[FHeldLen++] = *P++;
    const unsigned char* H = FHeld;
    const TDecodeStop Stop = DecodeUtf8(H, FHeld + FHeldLen, O, false, FCrLf, FAfterCR);
    const size_t Used = static_cast<size_t>(H - FHeld);
    if (Used == 0) {
      if (Stop == TDecodeStop::dsInvalid) {
        FFailed = true;
        FErrorOffset = FOffset;
      }
      // Otherwise the sequence is still cut: the whole piece went into it.
      return O;
    }
    // Bytes of this piece that the held sequence did not need are decoded with the rest.
    P -= FHeldLen - Used;
    FOffset += Used;
    FHeldLen = 0;
  }
  const unsigned char* const Begin = P;
  const TDecodeStop Stop = DecodeUtf8(P, End, O, false, FCrLf, FAfterCR);
  FOffset += static_cast<size_t>(P - Begin);
  if (Stop == TDecodeStop::dsInvalid) {
    FFailed = true;
    FErrorOffset = FOffset;
  } else if (Stop == TDecodeStop::dsCut) {
    while (P < End) FHeld[FHeldLen++] = *P++;
  }
  return O;
}

bool TUtf8Decoder::Finish() {
  if (!FFailed && FHeldLen > 0) {
    FFailed = true;
    FErrorOffset = FOffset;
  }
  return !FFailed;
}

std::string Utf16ToUtf8(std::u16string_view S) {
  // Room for the worst case of each unit: 1, 2 or 3 bytes (a pair needs 4 for its two units).
  size_t Room = S.size();
  for (char16_t C : S) Room += (C >= 0x80) + (C >= 0x800);
  std::string Out(Room, '\0');
  Out.resize(static_cast<size_t>(EncodeUtf8(S, Out.data()) - Out.data()));
  return Out;
}

namespace {

// Writes the code point whose first unit C (not ASCII) was just taken; P is at the unit after it.
inline void EncodeOther(uint32_t C, const char16_t*& P, const char16_t* End, char*& O) noexcept {
  if (C < 0x800) {
    *O++ = static_cast<char>(0xC0 | (C >> 6));
    *O++ = static_cast<char>(0x80 | (C & 0x3F));
    return;
  }
  if (C >= 0xD800 && C <= 0xDFFF) {
    if (C <= 0xDBFF && P < End && *P >= 0xDC00 && *P <= 0xDFFF) {
      C = 0x10000 + ((C - 0xD800) << 10) + (*P++ - 0xDC00);
      *O++ = static_cast<char>(0xF0 | (C >> 18));
      *O++ = static_cast<char>(0x80 | ((C >> 12) & 0x3F));
      *O++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      *O++ = static_cast<char>(0x80 | (C & 0x3F));
      return;
    }
    C = 0xFFFD;  // a lone surrogate has no UTF-8 form
  }
  *O++ = static_cast<char>(0xE0 | (C >> 12));
  *O++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
  *O++ = static_cast<char>(0x80 | (C & 0x3F));
}

}  // namespace

char* EncodeUtf8(std::u16string_view S, char* O) noexcept {
  const char16_t* P = S.data();
  const char16_t* const End = P + S.size();
  while (P < End) {
    NarrowAscii(P, End, O);
    // Then unit by unit up to the next ASCII unit with a block after it, so that a word of
    // Cyrillic or CJK costs no block test per letter.
    while (P < End) {
      const uint32_t C = *P;
      if (C < 0x80) {
        if (End - P >= 16) break;
        *O++ = static_cast<char>(C);
        ++P;
        continue;
      }
      ++P;
      EncodeOther(C, P, End, O);
    }
  }
  return O;
}

}  // namespace brakolin
