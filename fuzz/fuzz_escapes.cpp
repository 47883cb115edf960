// Fuzzes the escape decoder and the escape remover on arbitrary UTF-16 text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::u16string S(Size / 2, u'\0');
  std::memcpy(S.data(), Data, S.size() * 2);

  std::u16string D = brakolin::DecodeUnicodeEscapes(S);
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
  if (R.size() > S.size()) abort();
  if (S.find_first_of(u"\\\"") == std::u16string::npos && R != S) abort();
  return 0;
}
