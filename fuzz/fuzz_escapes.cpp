// Fuzzes the escape decoder and the escape remover on arbitrary UTF-16 text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/Text.h"

namespace {

int HexDigit(char16_t C) {
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  return -1;
}

// The decoder's rule read plainly: a backslash starts an escape unless a backslash before it
// escaped it; an escape is u and four hex digits, else the backslash stays and escapes the
// backslash right after it, if any.
std::u16string ReferenceDecode(const std::u16string& S) {
  std::u16string Out;
  for (size_t I = 0; I < S.size();) {
    if (S[I] != u'\\') {
      Out += S[I++];
      continue;
    }
    if (I + 5 < S.size() && S[I + 1] == u'u' && HexDigit(S[I + 2]) >= 0 && HexDigit(S[I + 3]) >= 0 &&
        HexDigit(S[I + 4]) >= 0 && HexDigit(S[I + 5]) >= 0) {
      Out += static_cast<char16_t>(HexDigit(S[I + 2]) * 4096 + HexDigit(S[I + 3]) * 256 +
                                   HexDigit(S[I + 4]) * 16 + HexDigit(S[I + 5]));
      I += 6;
      continue;
    }
    Out += S[I++];
    if (I < S.size() && S[I] == u'\\') Out += S[I++];
  }
  return Out;
}

// One replace-all pass: every Pattern, left to right, becomes R; a replacement is not searched again.
std::u16string ReplaceAll(const std::u16string& S, const std::u16string& Pattern, char16_t R) {
  std::u16string Out;
  size_t From = 0;
  for (size_t At; (At = S.find(Pattern, From)) != std::u16string::npos; From = At + Pattern.size()) {
    Out.append(S, From, At - From);
    Out += R;
  }
  Out.append(S, From);
  return Out;
}

// A text enclosed in double quotes around an object literal, blanks at the ends aside, without
// those two quotes; any other text as it is.
std::u16string ReferenceUnquoteObject(const std::u16string& S) {
  size_t First = 0, Last = S.size();
  while (First < Last && S[First] <= 32) ++First;
  while (Last > First && S[Last - 1] <= 32) --Last;
  const std::u16string Core = S.substr(First, Last - First);
  if (Core.size() < 4 || !Core.starts_with(u"\"{") || !Core.ends_with(u"}\"")) return S;
  return S.substr(0, First) + Core.substr(1, Core.size() - 2) + S.substr(Last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::u16string S(Size / 2, u'\0');
  std::memcpy(S.data(), Data, S.size() * 2);

  std::u16string D = brakolin::DecodeUnicodeEscapes(S);
  if (D != ReferenceDecode(S)) abort();
  // Decoding only ever shrinks a text, six code units into one.
  if (D.size() > S.size()) abort();
  // A text without a backslash comes back unchanged.
  if (S.find(u'\\') == std::u16string::npos && D != S) abort();

  // Fed in pieces, the streaming decoder gives the same text; the first byte picks the cut size.
  size_t Cut = Size ? Data[0] % 7 + 1 : 1;
  brakolin::TUnicodeEscapeDecoder Decoder;
  std::u16string Streamed;
  for (size_t At = 0; At < S.size(); At += Cut) Decoder.Feed(std::u16string_view(S).substr(At, Cut), Streamed);
  Decoder.Finish(Streamed);
  if (Streamed != D) abort();

  std::u16string R = brakolin::RemoveEscapes(S);
  if (R != ReferenceUnquoteObject(ReplaceAll(
               ReplaceAll(ReplaceAll(ReplaceAll(S, u"\\\"", u'"'), u"\\\\", u'\\'), u"\"[", u'['), u"]\"", u']')))
    abort();
  if (R.size() > S.size()) abort();
  if (S.find_first_of(u"\\\"") == std::u16string::npos && R != S) abort();
  return 0;
}
