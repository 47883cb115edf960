// Trimming as the document handles and the formatter do it.
#pragma once

#include <string_view>

namespace brakolin::detail {

// S without its leading and trailing code units of value 32 or below.
inline std::u16string_view TrimControls(std::u16string_view S) noexcept {
  size_t B = 0, E = S.size();
  while (B < E && S[B] <= u' ') ++B;
  while (E > B && S[E - 1] <= u' ') --E;
  return S.substr(B, E - B);
}

}  // namespace brakolin::detail
