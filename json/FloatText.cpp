// Float text: 15 significant digits, "." as separator, never touched by the locale.
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

using u128 = unsigned __int128;

constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Powers of ten up to 10^22; times a 53-bit significand they stay below 2^128.
constexpr auto Pow10 = [] {
  std::array<u128, 23> P{};
  P[0] = 1;
  for (size_t I = 1; I < P.size(); ++I) P[I] = P[I - 1] * 10;
  return P;
}();

// The 15 significant digits of Value (positive) rounded to nearest, ties to even, and the decimal
// exponent of the rounded value, computed exactly in integers: Value is M * 2^E, and M * 10^K
// shifted right by -E is Value * 10^K with its remainder. False for the values this does not
// reach (at or above 1e15, far below 1, zero, subnormal, infinite or not a number).
bool RoundExactly(double Value, char* Digits, int& Exponent) noexcept {
  const uint64_t Bits = std::bit_cast<uint64_t>(Value);
  const int Biased = static_cast<int>((Bits >> 52) & 0x7FF);
  if (Biased == 0 || Biased == 0x7FF) return false;
  const uint64_t M = (Bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int E = Biased - 1075;
  if (E >= 0 || E <= -128) return false;
  const int Shift = -E;
  // The decimal exponent from the binary one (log10 2 = 0.30103): at most one too small, which
  // the digit count corrects.
  int X = ((Biased - 1023) * 78913) >> 18;
  for (int Try = 0; Try < 3; ++Try) {
    const int K = SignificantDigits - 1 - X;
    if (K < 0 || K >= static_cast<int>(Pow10.size())) return false;
    const u128 N = static_cast<u128>(M) * Pow10[K];
    u128 Q = N >> Shift;
    const u128 Rest = N - (Q << Shift);
    if (Q < Pow10[SignificantDigits - 1]) {
      --X;
      continue;
    }
    if (Q >= Pow10[SignificantDigits]) {
      ++X;
      continue;
    }
    const u128 Half = u128{1} << (Shift - 1);
    if (Rest > Half || (Rest == Half && (Q & 1))) ++Q;
    if (Q == Pow10[SignificantDigits]) {
      Q = Pow10[SignificantDigits - 1];
      ++X;
    }
    // Two digits at a time, in 32-bit halves: 7 digits, then 8.
    const uint64_t D = static_cast<uint64_t>(Q);
    uint32_t High = static_cast<uint32_t>(D / 100000000);
    uint32_t Low = static_cast<uint32_t>(D % 100000000);
    for (int I = 14; I > 7; I -= 2) {
      std::memcpy(Digits + I - 1, DigitPairs + 2 * (Low % 100), 2);
      Low /= 100;
    }
    for (int I = 6; I > 0; I -= 2) {
      std::memcpy(Digits + I - 1, DigitPairs + 2 * (High % 100), 2);
      High /= 100;
    }
    Digits[0] = static_cast<char>('0' + High);
    Exponent = X;
    return true;
  }
  return false;
}

}  // namespace

size_t FormatFloat(double Value, char16_t* Out) noexcept {
  if (std::isnan(Value)) return Put(Out, 0, "NAN");
  if (std::isinf(Value)) return Put(Out, 0, Value < 0 ? "-INF" : "INF");

  char Digits[SignificantDigits];
  int Count = SignificantDigits;
  int Exponent = 0;
  if (!RoundExactly(std::fabs(Value), Digits, Exponent)) {
    // Scientific form with 15 digits gives the correctly rounded digits and the exponent of the
    // rounded value, e.g. "9.99999999999999e+14" or "1.00000000000000e+15".
    char Sci[40];
    const auto Res = std::to_chars(Sci, Sci + sizeof(Sci), std::fabs(Value), std::chars_format::scientific,
                                   SignificantDigits - 1);
    Count = 0;
    const char* P = Sci;
    for (; P < Res.ptr && *P != 'e'; ++P)
      if (*P != '.') Digits[Count++] = *P;
    // The exponent after "e": a sign, then at least two digits (the buffer is not NUL-terminated).
    if (P < Res.ptr) {
      const bool Negative = P[1] == '-';
      std::from_chars(P + 2, Res.ptr, Exponent);
      if (Negative) Exponent = -Exponent;
    }
  }
  // The largest doubles would round to a number above the largest double, which the reader
  // refuses: they are cut to 15 digits instead (digits of the largest double, cut).
  constexpr char LargestCut[] = "179769313486231";
  if (Exponent == 308 && std::memcmp(Digits, LargestCut, SignificantDigits) > 0)
    std::memcpy(Digits, LargestCut, SignificantDigits);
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
  return WritePositional(Digits, Count, Exponent, Out, At);
}

size_t WritePositional(const char* Digits, int Count, int Exponent, char16_t* Out, size_t At) noexcept {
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
