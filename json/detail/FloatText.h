// The float text written straight into a caller's buffer.
#pragma once

#include <cstddef>

namespace brakolin::detail {

// Room that FormatFloat needs at most.
inline constexpr size_t MaxFloatText = 32;

// Writes the float text of Value into Out (MaxFloatText code units) and returns its length.
size_t FormatFloat(double Value, char16_t* Out) noexcept;

}  // namespace brakolin::detail
