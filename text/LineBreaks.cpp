// Bringing line breaks to CR LF.
#include "text/Text.h"
#include "text/detail/Scan.h"

namespace brakolin {

std::u16string NormalizeLineBreaks(std::u16string_view S) {
  std::u16string Out;
  Out.reserve(S.size() + S.size() / 16);
  const char16_t* P = S.data();
  const char16_t* const End = P + S.size();
  while (P < End) {
    // Q is the next CR or LF, or End when none is left; the text up to it is copied unchanged.
    const char16_t* Q = detail::FindUnit2(P, End, u'\r', u'\n');
    Out.append(P, Q);
    if (Q == End) break;
    Out.append(u"\r\n", 2);
    // A CR followed by LF is skipped as one break, so "a\r\nb" stays "a\r\nb", while "a\rb" and
    // "a\nb" both become "a\r\nb".
    P = (*Q == u'\r' && Q + 1 < End && Q[1] == u'\n') ? Q + 2 : Q + 1;
  }
  return Out;
}

}  // namespace brakolin
