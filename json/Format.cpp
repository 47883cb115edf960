// String formatting with an argument list: "%" [index ":"] ["-"] [width] ["." precision] type.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "json/JSONCore.h"

namespace brakolin {

namespace {

// The widest field and the longest precision taken, in units: far beyond any sensible use.
constexpr int64_t MaxField = 1 << 20;

[[noreturn]] void RaiseBadFormat(std::u16string_view Fmt) {
  std::u16string Msg = u"Format '";
  Msg += Fmt;
  Msg += u"' invalid or incompatible with argument list";
  throw EConvertError(std::move(Msg));
}

void AppendAscii(std::u16string& Out, const char* First, const char* Last) {
  for (; First < Last; ++First) Out += static_cast<char16_t>(*First);
}

// The decimal digits of Value, at least MinDigits of them.
std::u16string Digits(uint64_t Value, int MinDigits, int Base = 10) {
  char Text[72];
  const auto Res = std::to_chars(Text, Text + sizeof(Text), Value, Base);
  std::u16string Out;
  for (int N = static_cast<int>(Res.ptr - Text); N < MinDigits; ++N) Out += u'0';
  for (const char* P = Text; P < Res.ptr; ++P) Out += static_cast<char16_t>(*P >= 'a' ? *P - 'a' + 'A' : *P);
  return Out;
}

// Value in fixed form with Decimals digits after ".", with "," between thousands when Grouped.
std::u16string Fixed(double Value, int Decimals, bool Grouped) {
  char Text[400];
  const auto Res = std::to_chars(Text, Text + sizeof(Text), Value, std::chars_format::fixed, Decimals);
  std::u16string Out;
  const char* P = Text;
  if (*P == '-') Out += static_cast<char16_t>(*P++);
  const char* IntEnd = P;
  while (IntEnd < Res.ptr && *IntEnd != '.') ++IntEnd;
  for (const char* Q = P; Q < IntEnd; ++Q) {
    if (Grouped && Q > P && (IntEnd - Q) % 3 == 0) Out += u',';
    Out += static_cast<char16_t>(*Q);
  }
  AppendAscii(Out, IntEnd, Res.ptr);
  return Out;
}

// Value in scientific form with Precision significant digits: "d.dddE+ddd".
std::u16string Scientific(double Value, int Precision) {
  char Text[400];
  const auto Res =
      std::to_chars(Text, Text + sizeof(Text), Value, std::chars_format::scientific, Precision > 0 ? Precision - 1 : 0);
  std::u16string Out;
  const char* E = Text;
  while (E < Res.ptr && *E != 'e') ++E;
  AppendAscii(Out, Text, E);
  if (E == Res.ptr) return Out;
  Out += u'E';
  Out += E[1] == '-' ? u'-' : u'+';
  int Exponent = 0;
  std::from_chars(E + 2, Res.ptr, Exponent);
  Out += Digits(static_cast<uint64_t>(Exponent), 3);
  return Out;
}

// Value in general form with at most Precision significant digits, as the float text of the
// writer: fixed while the number has no more whole digits than that and is above 0.00001,
// scientific otherwise.
std::u16string General(double Value, int Precision) {
  if (Precision <= 0 || Precision > 17) Precision = 15;
  char Text[64];
  const auto Res = std::to_chars(Text, Text + sizeof(Text), std::fabs(Value), std::chars_format::scientific, Precision - 1);
  const char* E = Text;
  while (E < Res.ptr && *E != 'e') ++E;
  std::string Mantissa;
  for (const char* P = Text; P < E; ++P)
    if (*P != '.') Mantissa += *P;
  int Exponent = 0;
  if (E < Res.ptr) {
    std::from_chars(E + (E[1] == '+' ? 2 : 1), Res.ptr, Exponent);
  }
  while (Mantissa.size() > 1 && Mantissa.back() == '0') Mantissa.pop_back();
  std::u16string Out;
  if (std::signbit(Value) && Value != 0) Out += u'-';
  const int Count = static_cast<int>(Mantissa.size());
  if (Exponent >= Precision || Exponent <= -5) {
    Out += static_cast<char16_t>(Mantissa[0]);
    if (Count > 1) {
      Out += u'.';
      AppendAscii(Out, Mantissa.data() + 1, Mantissa.data() + Count);
    }
    Out += u'E';
    if (Exponent < 0) Out += u'-';
    Out += Digits(static_cast<uint64_t>(std::abs(Exponent)), 1);
    return Out;
  }
  if (Exponent < 0) {
    Out += u"0.";
    Out.append(static_cast<size_t>(-Exponent - 1), u'0');
    AppendAscii(Out, Mantissa.data(), Mantissa.data() + Count);
    return Out;
  }
  for (int I = 0; I <= Exponent; ++I) Out += static_cast<char16_t>(I < Count ? Mantissa[I] : '0');
  if (Count > Exponent + 1) {
    Out += u'.';
    AppendAscii(Out, Mantissa.data() + Exponent + 1, Mantissa.data() + Count);
  }
  return Out;
}

// A value no form can show in digits.
bool NotFinite(double Value, std::u16string& Out) {
  if (std::isnan(Value)) Out = u"NAN";
  else if (std::isinf(Value)) Out = Value < 0 ? u"-INF" : u"INF";
  else return false;
  return true;
}

}  // namespace

std::u16string Format(std::u16string_view Fmt, std::initializer_list<TFormatArg> Args) {
  const TFormatArg* const Arg = Args.begin();
  const size_t ArgCount = Args.size();
  size_t Next = 0;  // the argument the next specifier takes
  // The argument at Next, which must be of kind Kind (a float also takes an integer, not the reverse).
  const auto Take = [&](TFormatArg::TKind Kind) -> const TFormatArg& {
    if (Next >= ArgCount) RaiseBadFormat(Fmt);
    const TFormatArg& A = Arg[Next++];
    const bool Fits = A.Kind() == Kind || (Kind == TFormatArg::fkFloat && A.Kind() == TFormatArg::fkInteger);
    if (!Fits) RaiseBadFormat(Fmt);
    return A;
  };
  std::u16string Out;
  size_t I = 0;
  const size_t N = Fmt.size();
  // A run of digits, or "*" for an integer argument; -1 when neither stands at I. A width or
  // precision past MaxField is refused as a bad format rather than asking for gigabytes.
  const auto Number = [&]() -> int64_t {
    int64_t V = 0;
    if (I < N && Fmt[I] == u'*') {
      ++I;
      V = Take(TFormatArg::fkInteger).Integer();
    } else {
      if (I >= N || Fmt[I] < u'0' || Fmt[I] > u'9') return -1;
      for (; I < N && Fmt[I] >= u'0' && Fmt[I] <= u'9'; ++I) V = std::min<int64_t>(V * 10 + (Fmt[I] - u'0'), INT32_MAX);
    }
    if (V > MaxField) RaiseBadFormat(Fmt);
    return V;
  };
  while (I < N) {
    const char16_t C = Fmt[I++];
    if (C != u'%') {
      Out += C;
      continue;
    }
    if (I < N && Fmt[I] == u'%') {
      Out += u'%';
      ++I;
      continue;
    }
    int64_t Width = Number();
    if (I < N && Fmt[I] == u':') {
      // What stood there was the index of the argument to take, from here on.
      if (Width < 0) RaiseBadFormat(Fmt);
      Next = static_cast<size_t>(Width);
      ++I;
      Width = -1;
    }
    bool Left = false;
    if (Width < 0 && I < N && Fmt[I] == u'-') {
      Left = true;
      ++I;
    }
    if (Width < 0) Width = Number();
    int64_t Precision = -1;
    if (I < N && Fmt[I] == u'.') {
      ++I;
      Precision = Number();
      if (Precision < 0) Precision = 0;
    }
    if (I >= N) RaiseBadFormat(Fmt);
    const char16_t Type = Fmt[I++];
    std::u16string Field;
    switch (Type) {
      case u'd':
      case u'D':
      case u'u':
      case u'U':
      case u'x':
      case u'X': {
        const int64_t V = Take(TFormatArg::fkInteger).Integer();
        const int MinDigits = static_cast<int>(std::max<int64_t>(Precision, 0));
        const bool Hex = Type == u'x' || Type == u'X';
        const bool Signed = Type == u'd' || Type == u'D';
        if (Signed && V < 0) {
          Field = u'-' + Digits(0 - static_cast<uint64_t>(V), MinDigits);
        } else {
          Field = Digits(static_cast<uint64_t>(V), MinDigits, Hex ? 16 : 10);
        }
        break;
      }
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'n':
      case u'N':
      case u'g':
      case u'G': {
        const double V = Take(TFormatArg::fkFloat).Float();
        if (NotFinite(V, Field)) break;
        const char16_t Lower = Type | 0x20;
        // Digits after the point (f, n) or significant digits (e, g), capped where a double has no more.
        const int Digits = static_cast<int>(std::min<int64_t>(Precision < 0 ? (Lower == u'f' || Lower == u'n' ? 2 : 15) : Precision, 18));
        if (Lower == u'e') Field = Scientific(V, Digits);
        else if (Lower == u'g') Field = General(V, Digits);
        else Field = Fixed(V, Digits, Lower == u'n');
        break;
      }
      case u's':
      case u'S': {
        const std::u16string_view Text = Take(TFormatArg::fkText).Text();
        size_t Keep = Precision < 0 ? Text.size() : std::min(Text.size(), static_cast<size_t>(Precision));
        // Never half a surrogate pair: a cut inside one leaves the whole pair out.
        if (Keep > 0 && Keep < Text.size() && Text[Keep - 1] >= 0xD800 && Text[Keep - 1] < 0xDC00 &&
            Text[Keep] >= 0xDC00 && Text[Keep] < 0xE000)
          --Keep;
        Field = Text.substr(0, Keep);
        break;
      }
      default:
        RaiseBadFormat(Fmt);
    }
    if (Width > static_cast<int64_t>(Field.size())) {
      const size_t Pad = static_cast<size_t>(Width) - Field.size();
      if (Left) Field.append(Pad, u' ');
      else Field.insert(0, Pad, u' ');
    }
    Out += Field;
  }
  return Out;
}

}  // namespace brakolin
