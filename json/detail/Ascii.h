// Questions asked of UTF-16 units by their ASCII meaning alone, whatever the locale.
#pragma once

#include <string_view>

namespace brakolin::detail {

// A decimal digit 0-9.
inline bool IsDigit(char16_t C) noexcept { return C >= u'0' && C <= u'9'; }

// The unit with a-z folded to A-Z; every other unit as it is.
inline char16_t UpperAscii(char16_t C) noexcept { return C >= u'a' && C <= u'z' ? char16_t(C - 32) : C; }

// Equal with the ASCII letters a-z folded to A-Z.
inline bool SameTextAscii(std::u16string_view A, std::u16string_view B) noexcept {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (UpperAscii(A[I]) != UpperAscii(B[I])) return false;
  return true;
}

}  // namespace brakolin::detail
