// The printed form of a float read from a text, found from the text alone where that is sure.
#pragma once

#include <cstddef>
#include <string_view>

namespace brakolin::detail {

// Writes into Out (MaxFloatText units) what FormatFloat prints for the double that the number
// text Text reads as, and returns its length; returns 0, writing nothing that counts, where the
// text alone cannot tell it surely (an exponent, a value that prints in scientific form, digits
// past the fifteenth too near a half to round the same as the double does, a zero).
size_t PrintedFloatOfText(std::u16string_view Text, char16_t* Out) noexcept;

}  // namespace brakolin::detail
