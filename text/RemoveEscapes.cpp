// Removal of one level of backslash escaping from JSON copied out of a string literal.
#include "text/Text.h"
#include "text/detail/Scan.h"

namespace brakolin {

namespace {

// Replaces every pair A B by R, left to right; a replacement is not searched again.
std::u16string ReplacePairs(std::u16string_view S, char16_t A, char16_t B, char16_t R) {
  std::u16string Out;
  Out.reserve(S.size());
  const char16_t* P = S.data();
  const char16_t* const End = P + S.size();
  while (P < End) {
    const char16_t* Q = detail::FindUnit(P, End, A);
    if (Q == End || Q + 1 == End) {
      Out.append(P, End);
      break;
    }
    if (Q[1] == B) {
      Out.append(P, Q);
      Out.push_back(R);
      P = Q + 2;
    } else {
      Out.append(P, Q + 1);
      P = Q + 1;
    }
  }
  return Out;
}

}  // namespace

std::u16string RemoveEscapes(std::u16string_view S) {
  std::u16string T = ReplacePairs(S, u'\\', u'"', u'"');
  T = ReplacePairs(T, u'\\', u'\\', u'\\');
  T = ReplacePairs(T, u'"', u'[', u'[');
  return ReplacePairs(T, u']', u'"', u']');
}

}  // namespace brakolin
