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

// Drops the double quotes that enclose an object literal, blanks around the text aside: the
// pair replacements take the quotes off an array literal, but an object's are left, and the
// reader would then see only the string "{".
void UnquoteObject(std::u16string& S) {
  size_t First = 0, Last = S.size();
  while (First < Last && S[First] <= u' ') ++First;
  while (Last > First && S[Last - 1] <= u' ') --Last;
  if (Last - First < 4) return;
  if (S[First] != u'"' || S[First + 1] != u'{' || S[Last - 2] != u'}' || S[Last - 1] != u'"') return;
  S.erase(Last - 1, 1);
  S.erase(First, 1);
}

}  // namespace

std::u16string RemoveEscapes(std::u16string_view S) {
  std::u16string T = ReplacePairs(S, u'\\', u'"', u'"');
  T = ReplacePairs(T, u'\\', u'\\', u'\\');
  T = ReplacePairs(T, u'"', u'[', u'[');
  T = ReplacePairs(T, u']', u'"', u']');
  UnquoteObject(T);
  return T;
}

}  // namespace brakolin
