// Escaping straight into a growing buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Cpu.h"

namespace brakolin::detail {

// The most units that escaping turns one unit into.
inline constexpr size_t MaxEscapeGrowth = 6;

// Writes the body of a JSON string literal for Value to Out, which has room for MaxEscapeGrowth
// units per unit of Value; returns the end of what was written.
char16_t* WriteEscaped(std::u16string_view Value, char16_t* Out) noexcept;
// As WriteEscaped, but the units that would become backslash-u escapes (U+0000 to U+001F without
// a short form, U+007F and above) are written as themselves.
char16_t* WriteEscapedKeepingUnicode(std::u16string_view Value, char16_t* Out) noexcept;
// WriteEscapedKeepingUnicode eight units at a time (with the build's baseline) and sixteen (for a
// processor with AVX2); the one above chooses.
namespace baseline {
char16_t* WriteEscapedKeepingUnicode(std::u16string_view Value, char16_t* Out) noexcept;
}
#if BRAKOLIN_AVX2_FORMS
namespace avx2 {
char16_t* WriteEscapedKeepingUnicode(std::u16string_view Value, char16_t* Out) noexcept;
}
#endif
// Appends the body of a JSON string literal for Value to Out.
void AppendEscaped(std::u16string& Out, std::u16string_view Value);
// Appends Value to Out with only U+0000 to U+001F escaped.
void AppendControlEscaped(std::u16string& Out, std::u16string_view Value);

}  // namespace brakolin::detail
