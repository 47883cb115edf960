// The float text written straight into a caller's buffer.
#pragma once

#include <cstddef>

namespace brakolin::detail {

// Room that FormatFloat needs at most.
inline constexpr size_t MaxFloatText = 32;

// Writes the float text of Value into Out (MaxFloatText code units) and returns its length.
size_t FormatFloat(double Value, char16_t* Out) noexcept;

// Writes Count digits ('0' to '9'), the first of them worth 10^Exponent, in positional form
// without an exponent at Out[At]; returns where the text ends.
size_t WritePositional(const char* Digits, int Count, int Exponent, char16_t* Out, size_t At) noexcept;

}  // namespace brakolin::detail
