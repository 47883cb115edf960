// Float text: 15 significant digits, "." as separator, never touched by the locale.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "json/JSONCore.h"
#include "json/detail/FloatText.h"

namespace brakolin {

namespace detail {

namespace {

constexpr int SignificantDigits = 15;

size_t Put(char16_t* Out, size_t At, const char* Text) {
  while (*Text) Out[At++] = static_cast<char16_t>(*Text++);
  return At;
}

}  // namespace

size_t FormatFloat(double Value, char16_t* Out) noexcept {
  if (std::isnan(Value)) return Put(Out, 0, "NAN");
  if (std::isinf(Value)) return Put(Out, 0, Value < 0 ? "-INF" : "INF");

  // Scientific form with 15 digits gives the correctly rounded digits and the exponent of the
  // rounded value, e.g. "9.99999999999999e+14" or "1.00000000000000e+15".
  char Sci[40];
  const auto Res = std::to_chars(Sci, Sci + sizeof(Sci), std::fabs(Value), std::chars_format::scientific,
                                 SignificantDigits - 1);
  char Digits[SignificantDigits];
  int Count = 0;
  const char* P = Sci;
  for (; P < Res.ptr && *P != 'e'; ++P)
    if (*P != '.') Digits[Count++] = *P;
  // The exponent after "e": a sign, then at least two digits (the buffer is not NUL-terminated).
  int Exponent = 0;
  if (P < Res.ptr) {
    const bool Negative = P[1] == '-';
    std::from_chars(P + 2, Res.ptr, Exponent);
    if (Negative) Exponent = -Exponent;
  }
  while (Count > 1 && Digits[Count - 1] == '0') --Count;

  size_t At = 0;
  if (Value < 0) Out[At++] = u'-';
  if (Exponent >= SignificantDigits || Exponent <= -5) {
    Out[At++] = static_cast<char16_t>(Digits[0]);
    if (Count > 1) {
      Out[At++] = u'.';
      for (int I = 1; I < Count; ++I) Out[At++] = static_cast<char16_t>(Digits[I]);
    }
    Out[At++] = u'E';
    if (Exponent < 0) Out[At++] = u'-';
    char Exp[8];
    const auto ExpRes = std::to_chars(Exp, Exp + sizeof(Exp), std::abs(Exponent));
    for (const char* E = Exp; E < ExpRes.ptr; ++E) Out[At++] = static_cast<char16_t>(*E);
    return At;
  }
  if (Exponent < 0) {
    Out[At++] = u'0';
    Out[At++] = u'.';
    for (int I = 0; I < -Exponent - 1; ++I) Out[At++] = u'0';
    for (int I = 0; I < Count; ++I) Out[At++] = static_cast<char16_t>(Digits[I]);
    return At;
  }
  for (int I = 0; I <= Exponent; ++I) Out[At++] = static_cast<char16_t>(I < Count ? Digits[I] : '0');
  if (Count > Exponent + 1) {
    Out[At++] = u'.';
    for (int I = Exponent + 1; I < Count; ++I) Out[At++] = static_cast<char16_t>(Digits[I]);
  }
  return At;
}

}  // namespace detail

std::u16string FloatToJSON(double Value) {
  char16_t Text[detail::MaxFloatText];
  return std::u16string(Text, detail::FormatFloat(Value, Text));
}

}  // namespace brakolin
