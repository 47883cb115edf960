// Reading and writing values as variants.
#include <charconv>
#include <cmath>
#include <string>

#include "json/JSONCore.h"

namespace brakolin {

namespace {

// Each lambda's operator() becomes one overload of a single visitor, so std::visit calls the
// lambda whose parameter matches the variant's current alternative.
template <class... F>
struct TOverload : F... {
  using F::operator()...;
};
// The deduction guide lets TOverload{...} take its base types from the lambdas, whose types cannot
// be named.
template <class... F>
TOverload(F...) -> TOverload<F...>;

// The text of S without leading and trailing characters of code 32 or below, as ASCII;
// false when anything else is not ASCII (no number text can hold it).
bool TrimmedAscii(const std::u16string& S, std::string& Out) {
  // Both ends are trimmed of code units up to 32, so u" 12\t" gives "12"; an empty or all-blank
  // text gives an empty Out and true.
  size_t First = 0, Last = S.size();
  while (First < Last && S[First] <= 32) ++First;
  while (Last > First && S[Last - 1] <= 32) --Last;
  Out.clear();
  for (size_t I = First; I < Last; ++I) {
    // A unit of 0x80 or above stops at once with false, leaving Out partly filled.
    if (S[I] >= 0x80) return false;
    Out.push_back(static_cast<char>(S[I]));
  }
  return true;
}

// Reads a whole number text, "." as separator whatever the locale; a leading "+" is allowed.
template <class T>
bool TextToNumber(const std::u16string& S, T& Out) {
  std::string Text;
  if (!TrimmedAscii(S, Text)) return false;
  const char* First = Text.data();
  const char* const Last = First + Text.size();
  const bool Plus = First < Last && *First == '+';
  if (Plus) ++First;
  // Digits skips one sign only: for "+-5" Plus is set, First then points at "-", and since Plus is
  // true Digits stays there, so the check below rejects it; "-.5" passes with Digits at ".".
  const char* Digits = !Plus && First < Last && *First == '-' ? First + 1 : First;
  // Words such as inf or nan are not number texts here.
  if (Digits == Last || !(*Digits == '.' || (*Digits >= '0' && *Digits <= '9'))) return false;
  // from_chars takes no "+", hence the skip above; the end pointer must reach Last, so "12abc"
  // fails, and a value out of T's range fails through its error code.
  const auto Res = std::from_chars(First, Last, Out);
  return Res.ec == std::errc() && Res.ptr == Last;
}

// Rounds to the nearest whole number (halves to even), refusing what 64 bits cannot hold.
int64_t RoundToInt64(double D) {
  const double R = std::nearbyint(D);
  // -2^63 is exact in both types, but 2^63 is not an int64, hence the strict bound; a NaN fails
  // both comparisons and throws too.
  if (!(R >= -9223372036854775808.0 && R < 9223372036854775808.0)) throw EVariantTypeCastError();
  return static_cast<int64_t>(R);
}

// True when A is the lower-case word B with ASCII letter case ignored.
bool SameAsciiText(const std::string& A, const char* B) {
  size_t I = 0;
  // OR-ing 0x20 turns ASCII capitals into lower case, so "TRUE" and "True" match; B must be lower
  // case for this to hold.
  for (; I < A.size() && B[I]; ++I)
    if ((A[I] | 0x20) != B[I]) return false;
  // Both must have ended together: "tru" and "truex" fail.
  return I == A.size() && !B[I];
}

}  // namespace

// An integer prints through std::to_string, whose ASCII digits and minus widen unit by unit; a
// date-time outside the calendar turns its EConvertError into EVariantTypeCastError.
std::u16string VarToString(const Variant& V) {
  return std::visit(
      TOverload{
          [](std::monostate) -> std::u16string { throw EVariantTypeCastError(); },
          [](const std::u16string& S) { return S; },
          [](int64_t I) {
            const std::string Digits = std::to_string(I);
            return std::u16string(Digits.begin(), Digits.end());
          },
          [](double D) { return FloatToJSON(D); },
          [](bool B) { return std::u16string(B ? u"true" : u"false"); },
          [](TDateTime D) {
            try {
              return TJSONDateTime(D, DateTimeFormat).GetAsString();
            } catch (const EConvertError&) {
              throw EVariantTypeCastError();  // a number outside the calendar
            }
          },
      },
      V);
}

// A text is read as a number first and, failing that, as a date or time through
// TJSONDateManager::Check, which writes the value into D.
double VarToDouble(const Variant& V) {
  return std::visit(TOverload{
                        [](std::monostate) -> double { throw EVariantTypeCastError(); },
                        [](const std::u16string& S) {
                          double D = 0;
                          if (TextToNumber(S, D)) return D;
                          TDataType Kind = dtNil;
                          if (TJSONDateManager::Check(S, D, Kind)) return D;
                          throw EVariantTypeCastError();
                        },
                        [](int64_t I) { return static_cast<double>(I); },
                        [](double D) { return D; },
                        [](bool B) { return B ? 1.0 : 0.0; },
                        [](TDateTime D) { return D.Value; },
                    },
                    V);
}

// A text that is no integer, or too large for one, is tried as a double and rounded: "2.5" gives
// 2, "3.5" gives 4, while "1e20" parses but then throws in RoundToInt64.
int64_t VarToInt64(const Variant& V) {
  return std::visit(TOverload{
                        [](std::monostate) -> int64_t { throw EVariantTypeCastError(); },
                        [](const std::u16string& S) {
                          int64_t I = 0;
                          if (TextToNumber(S, I)) return I;
                          double D = 0;
                          if (TextToNumber(S, D)) return RoundToInt64(D);
                          throw EVariantTypeCastError();
                        },
                        [](int64_t I) { return I; },
                        [](double D) { return RoundToInt64(D); },
                        [](bool B) -> int64_t { return B ? 1 : 0; },
                        [](TDateTime D) { return RoundToInt64(D.Value); },
                    },
                    V);
}

// After trimming, "true" and "false" in any letter case are read first; any other text must be a
// number, and is true when not zero, so "0.0" gives false and "abc" throws.
bool VarToBoolean(const Variant& V) {
  return std::visit(TOverload{
                        [](std::monostate) -> bool { throw EVariantTypeCastError(); },
                        [](const std::u16string& S) {
                          std::string Text;
                          if (TrimmedAscii(S, Text)) {
                            if (SameAsciiText(Text, "true")) return true;
                            if (SameAsciiText(Text, "false")) return false;
                          }
                          double D = 0;
                          if (!TextToNumber(S, D)) throw EVariantTypeCastError();
                          return D != 0;
                        },
                        [](int64_t I) { return I != 0; },
                        [](double D) { return D != 0; },
                        [](bool B) { return B; },
                        [](TDateTime D) { return D.Value != 0; },
                    },
                    V);
}

namespace {

// A reference dynamic_cast throws std::bad_cast when Value is not a TJSONValue<T>.
template <class T>
TJSONValue<T>& As(TJSONAncestor& Value) {
  return dynamic_cast<TJSONValue<T>&>(Value);
}

template <class T>
const TJSONValue<T>& As(const TJSONAncestor& Value) {
  return dynamic_cast<const TJSONValue<T>&>(Value);
}

}  // namespace

Variant TJSONAncestor::AsVariant() const {
  switch (DataType()) {
    case dtString: return As<std::u16string>(*this).Value();
    case dtInteger: return As<int64_t>(*this).Value();
    case dtFloat: return As<double>(*this).Value();
    case dtBoolean: return As<bool>(*this).Value();
    case dtDateTime: return As<TDateTime>(*this).Value();
    // A date or a time reads as a plain number, not as a date-time.
    case dtDate: return As<TDate>(*this).Value().Value;
    case dtTime: return As<TTime>(*this).Value().Value;
    // Any other kind gives an empty variant, which every VarTo function above refuses.
    default: return std::monostate();
  }
}

void TJSONAncestor::SetAsVariant(const Variant& V) {
  // Each conversion completes before the value is written, so a failure leaves it unchanged.
  switch (DataType()) {
    case dtString: As<std::u16string>(*this).SetValue(VarToString(V)); return;
    case dtInteger: As<int64_t>(*this).SetValue(VarToInt64(V)); return;
    case dtFloat: As<double>(*this).SetValue(VarToDouble(V)); return;
    case dtBoolean: As<bool>(*this).SetValue(VarToBoolean(V)); return;
    // Date-time, date and time all take a double, so a date text goes through VarToDouble and
    // TJSONDateManager::Check.
    case dtDateTime: As<TDateTime>(*this).SetValue(TDateTime{VarToDouble(V)}); return;
    case dtDate: As<TDate>(*this).SetValue(TDate{VarToDouble(V)}); return;
    case dtTime: As<TTime>(*this).SetValue(TTime{VarToDouble(V)}); return;
    // Any other kind ignores V without converting it.
    default: return;
  }
}

}  // namespace brakolin
