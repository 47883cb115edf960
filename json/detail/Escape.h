// Escaping straight into a growing buffer.
#pragma once

#include <string>
#include <string_view>

namespace brakolin::detail {

// Appends the body of a JSON string literal for Value to Out.
void AppendEscaped(std::u16string& Out, std::u16string_view Value);
// Appends Value to Out with only U+0000 to U+001F escaped.
void AppendControlEscaped(std::u16string& Out, std::u16string_view Value);

}  // namespace brakolin::detail
