// Decoding of the backslash-u escapes that the JSON writer prints.
#include <cstdint>

#include "text/Text.h"
#include "text/detail/Scan.h"

namespace brakolin {

namespace {

// The value of one hexadecimal digit (0-9, a-f, A-F), or -1 for any other code unit.
int32_t HexDigitValue(char16_t Ch) noexcept {
  if (Ch >= u'0' && Ch <= u'9') return Ch - 48;
  if (Ch >= u'a' && Ch <= u'f') return Ch - 87;
  if (Ch >= u'A' && Ch <= u'F') return Ch - 55;
  return -1;
}

// The code unit written by four hexadecimal digits, or -1 when one of them is not a digit.
int32_t HexQuadValue(const char16_t* Q) noexcept {
  const int32_t D0 = HexDigitValue(Q[0]), D1 = HexDigitValue(Q[1]);
  const int32_t D2 = HexDigitValue(Q[2]), D3 = HexDigitValue(Q[3]);
  if ((D0 | D1 | D2 | D3) < 0) return -1;
  return D0 * 4096 + D1 * 256 + D2 * 16 + D3;
}

}  // namespace

void TUnicodeEscapeDecoder::Feed(std::u16string_view Chunk, std::u16string& Out) {
  const char16_t* P = Chunk.data();
  const char16_t* const End = P + Chunk.size();
  while (P < End) {
    if (FHeldLen == 0) {
      const char16_t* Q = detail::FindUnit(P, End, u'\\');
      if (Q != P) {
        Out.append(P, Q);
        FOddRun = false;
        P = Q;
        if (P == End) break;
      }
      if (FOddRun) {
        // This backslash is escaped by the one before it.
        Out.push_back(u'\\');
        FOddRun = false;
        ++P;
        continue;
      }
      if (End - P >= 6) {
        // The whole escape is at hand: decide at once.
        const int32_t V = P[1] == u'u' ? HexQuadValue(P + 2) : -1;
        if (V >= 0) {
          Out.push_back(static_cast<char16_t>(V));
          P += 6;
        } else {
          Out.push_back(u'\\');
          FOddRun = true;
          ++P;
        }
        continue;
      }
      FHeld[0] = u'\\';
      FHeldLen = 1;
      ++P;
      continue;
    }

    // An escape begun in an earlier piece (or near this one's end) goes on one unit at a time.
    const char16_t C = *P;
    if (FHeldLen == 1) {
      if (C == u'u') {
        FHeld[FHeldLen++] = C;
        ++P;
      } else {
        // Not an escape: the backslash stands alone and escapes a backslash that may follow.
        Out.push_back(u'\\');
        FHeldLen = 0;
        FOddRun = true;
      }
      continue;
    }
    if (HexDigitValue(C) < 0) {
      Out.append(FHeld, FHeldLen);
      FHeldLen = 0;
      FOddRun = false;
      continue;
    }
    if (FHeldLen < 5) {
      FHeld[FHeldLen++] = C;
      ++P;
      continue;
    }
    const char16_t Quad[4] = {FHeld[2], FHeld[3], FHeld[4], C};
    Out.push_back(static_cast<char16_t>(HexQuadValue(Quad)));
    FHeldLen = 0;
    FOddRun = false;
    ++P;
  }
}

void TUnicodeEscapeDecoder::Finish(std::u16string& Out) {
  Out.append(FHeld, FHeldLen);
  FHeldLen = 0;
  FOddRun = false;
}

std::u16string DecodeUnicodeEscapes(std::u16string_view S) {
  std::u16string Result;
  Result.reserve(S.size());
  TUnicodeEscapeDecoder Decoder;
  Decoder.Feed(S, Result);
  Decoder.Finish(Result);
  return Result;
}

}  // namespace brakolin
