// Printing a float from its text: the fifteen significant digits FormatFloat prints, without
// converting the text to a double and back.
#include "detail/PrintedFloat.h"

#include <cstdint>

namespace brakolin::detail {

namespace {

// The digits FormatFloat keeps.
constexpr int SignificantDigits = 15;

}  // namespace

size_t PrintedFloatOfText(std::u16string_view Text, char16_t* Out) noexcept {
  // The text: an optional minus, digits, an optional "." and digits, nothing else.
  size_t I = 0;
  const bool Negative = !Text.empty() && Text[0] == u'-';
  I += Negative;
  char Digits[SignificantDigits];
  int Count = 0;          // significant digits kept, up to fifteen
  int Exponent = 0;       // the decimal exponent of the leading significant digit
  bool Leading = true;    // no significant digit yet
  bool Dot = false;
  int IntegerDigits = 0;  // significant digits before the "."
  int ZerosAfterDot = 0;  // zeros after the "." before the first significant digit
  unsigned Rest = 0;      // the first three digits past the fifteenth, as a number below 1000
  int RestDigits = 0;
  for (; I < Text.size(); ++I) {
    const char16_t C = Text[I];
    if (C == u'.') {
      if (Dot) return 0;
      Dot = true;
      continue;
    }
    if (C < u'0' || C > u'9') return 0;  // an exponent, or anything else
    if (Leading && C == u'0') {
      if (Dot) ++ZerosAfterDot;
      continue;
    }
    Leading = false;
    if (!Dot) ++IntegerDigits;
    if (Count < SignificantDigits) {
      Digits[Count++] = static_cast<char>(C);
    } else if (RestDigits < 3) {
      Rest = Rest * 10 + (C - u'0');
      ++RestDigits;
    }
  }
  if (Count == 0) return 0;  // zero prints by its own rule
  Exponent = IntegerDigits > 0 ? IntegerDigits - 1 : -(ZerosAfterDot + 1);
  for (; RestDigits < 3; ++RestDigits) Rest *= 10;
  // The double lies within 2^-53 of the text's value, relatively: less than 0.112 of a unit of the
  // fifteenth digit. Where the digits past the fifteenth (of which three tell enough) are that near
  // a half, the double may round the other way: left to the conversion.
  if (Rest >= 388 && Rest <= 612) return 0;
  if (Rest > 500) {
    int At = Count - 1;
    while (At >= 0 && Digits[At] == '9') Digits[At--] = '0';
    if (At < 0) return 0;  // 99...9 rounds up to the next power of ten
    ++Digits[At];
  }
  while (Count > 1 && Digits[Count - 1] == '0') --Count;
  // FormatFloat's fixed form; the scientific one is left to it.
  if (Exponent >= SignificantDigits || Exponent <= -5) return 0;
  size_t At = 0;
  if (Negative) Out[At++] = u'-';
  if (Exponent < 0) {
    Out[At++] = u'0';
    Out[At++] = u'.';
    for (int Z = 0; Z < -Exponent - 1; ++Z) Out[At++] = u'0';
    for (int D = 0; D < Count; ++D) Out[At++] = static_cast<char16_t>(Digits[D]);
    return At;
  }
  for (int D = 0; D <= Exponent; ++D) Out[At++] = static_cast<char16_t>(D < Count ? Digits[D] : '0');
  if (Count > Exponent + 1) {
    Out[At++] = u'.';
    for (int D = Exponent + 1; D < Count; ++D) Out[At++] = static_cast<char16_t>(Digits[D]);
  }
  return At;
}

}  // namespace brakolin::detail
