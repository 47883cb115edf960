// Printing a float from its text: the fifteen significant digits FormatFloat prints, without
// converting the text to a double and back.
#include "detail/PrintedFloat.h"

#include <cstdint>
#include <cstring>

#include "json/detail/FloatText.h"

namespace brakolin::detail {

namespace {

// The digits FormatFloat keeps.
constexpr int SignificantDigits = 15;

}  // namespace

size_t PrintedFloatOfText(std::u16string_view Text, char16_t* Out) noexcept {
  // The text: an optional minus, digits, an optional "." and digits, nothing else.
  const auto IsDigit = [](char16_t C) { return C >= u'0' && C <= u'9'; };
  const char16_t* P = Text.data();
  const char16_t* const End = P + Text.size();
  const bool Negative = P < End && *P == u'-';
  P += Negative;
  const char16_t* Whole = P;
  while (P < End && IsDigit(*P)) ++P;
  const char16_t* const WholeEnd = P;
  const char16_t* Fraction = P;
  if (P < End && *P == u'.') Fraction = ++P;
  while (P < End && IsDigit(*P)) ++P;
  if (P != End) return 0;  // an exponent, or anything else
  const char16_t* FractionEnd = P;
  if (Fraction == WholeEnd) FractionEnd = Fraction;  // no "."

  // The significant digits: from the first that is not zero.
  while (Whole < WholeEnd && *Whole == u'0') ++Whole;
  const char16_t* First = Fraction;  // the first significant digit of the fraction, if the whole part has none
  int Exponent;  // the decimal exponent of the leading significant digit
  if (Whole < WholeEnd) {
    Exponent = static_cast<int>(WholeEnd - Whole) - 1;
  } else {
    while (First < FractionEnd && *First == u'0') ++First;
    if (First == FractionEnd) return 0;  // zero prints by its own rule
    Exponent = -static_cast<int>(First - Fraction) - 1;
  }
  // FormatFloat's fixed form; the scientific one is left to it.
  if (Exponent >= SignificantDigits || Exponent <= -5) return 0;
  while (FractionEnd > Fraction && FractionEnd[-1] == u'0') --FractionEnd;
  const ptrdiff_t Significant = (WholeEnd - Whole) + (FractionEnd - (Whole < WholeEnd ? Fraction : First));

  size_t At = 0;
  if (Negative) Out[At++] = u'-';
  if (Significant <= SignificantDigits) {
    // Fifteen digits or fewer: the double prints them back as they stand, trailing zeros of the
    // fraction dropped.
    // (Copied whole: a loop here is made into vector code whose set-up costs more than the copy.)
    const auto Copy = [&](const char16_t* From, const char16_t* To) {
      std::memcpy(Out + At, From, static_cast<size_t>(To - From) * sizeof(char16_t));
      At += static_cast<size_t>(To - From);
    };
    if (Whole < WholeEnd) Copy(Whole, WholeEnd);
    else Out[At++] = u'0';
    if (FractionEnd > Fraction) {
      Out[At++] = u'.';
      Copy(Fraction, FractionEnd);
    }
    return At;
  }

  // More digits: the fifteen are rounded, by the next three, where those are far enough from a
  // half. The double lies within 2^-53 of the text's value, relatively: less than 0.112 of a unit
  // of the fifteenth digit, so near a half it may round the other way: left to the conversion.
  char Digits[SignificantDigits + 3];
  int Count = 0;
  for (const char16_t* D = Whole; D < WholeEnd && Count < SignificantDigits + 3; ++D) Digits[Count++] = static_cast<char>(*D);
  for (const char16_t* D = Whole < WholeEnd ? Fraction : First; D < FractionEnd && Count < SignificantDigits + 3; ++D)
    Digits[Count++] = static_cast<char>(*D);
  unsigned Rest = 0;
  for (int I = SignificantDigits; I < SignificantDigits + 3; ++I) Rest = Rest * 10 + (I < Count ? Digits[I] - '0' : 0);
  if (Rest >= 388 && Rest <= 612) return 0;
  Count = SignificantDigits;
  if (Rest > 500) {
    int I = Count - 1;
    while (I >= 0 && Digits[I] == '9') Digits[I--] = '0';
    if (I < 0) return 0;  // 99...9 rounds up to the next power of ten
    ++Digits[I];
  }
  while (Count > 1 && Digits[Count - 1] == '0') --Count;
  return WritePositional(Digits, Count, Exponent, Out, At);
}

}  // namespace brakolin::detail
