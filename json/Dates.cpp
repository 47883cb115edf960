// Date values: the check registry, formatting with a format text, and printing into a writer.
#include <string>
#include <string_view>

#include "JSONCore.h"
#include "detail/Builder.h"
#include "detail/Calendar.h"
#include "detail/ISO8601.h"

namespace brakolin {

namespace {

void AppendNumber(std::u16string& Out, int64_t Number, int32_t Width) {
  if (Number < 0) {
    Out += u'-';
    Number = -Number;
  }
  char16_t Digits[24];
  int32_t Count = 0;
  do {
    Digits[Count++] = static_cast<char16_t>(u'0' + Number % 10);
    Number /= 10;
  } while (Number != 0);
  for (int32_t I = Count; I < Width; ++I) Out += u'0';
  while (Count > 0) Out += Digits[--Count];
}

char16_t Lower(char16_t C) noexcept { return (C >= u'A' && C <= u'Z') ? static_cast<char16_t>(C + 32) : C; }

// Writes N (0 to 10^Width - 1) as Width digits.
char16_t* PutDigits(char16_t* O, int64_t N, int32_t Width) noexcept {
  for (int32_t I = Width - 1; I >= 0; --I, N /= 10) O[I] = static_cast<char16_t>(u'0' + N % 10);
  return O + Width;
}

// The fields of Value, or EConvertError.
detail::TDateTimeFields FieldsOf(double Value) {
  detail::TDateTimeFields F;
  if (!detail::DecodeDateTimeFields(Value, F)) throw EConvertError(u"Invalid date-time value");
  return F;
}

// The most a format the reader gives its dates writes.
constexpr size_t MaxFixedText = 23;

constexpr std::u16string_view DateTimeFormatText = DateTimeFormat;
constexpr std::u16string_view DateFormatText = DateFormat;
constexpr std::u16string_view TimeFormatText = TimeFormat;

// The kind whose format the reader gives Format; dtNil for any other format.
TDataType FixedKindOf(std::u16string_view Format) noexcept {
  if (Format == DateTimeFormatText) return dtDateTime;
  if (Format == DateFormatText) return dtDate;
  if (Format == TimeFormatText) return dtTime;
  return dtNil;
}

// The text FormatDateTime gives with the format the reader gives dates of Kind, written straight
// from the fields into O (room for MaxFixedText units); 0 for dtNil, which takes the general road.
size_t FixedFormatText(TDataType Kind, const detail::TDateTimeFields& F, char16_t* O) noexcept {
  // Fields wider than their places take the general road, which widens them.
  if (F.Year < 0 || F.Year > 9999 || F.Month > 99 || F.Day > 99 || F.Hour > 99 || F.Minute > 99 || F.Second > 99 ||
      F.MSec > 999 || F.Month < 0 || F.Day < 0 || F.Hour < 0 || F.Minute < 0 || F.Second < 0 || F.MSec < 0)
    return 0;
  if (Kind != dtDate && Kind != dtDateTime && Kind != dtTime) return 0;
  char16_t* const Start = O;
  if (Kind != dtTime) {
    O = PutDigits(O, F.Year, 4);
    *O++ = u'-';
    O = PutDigits(O, F.Month, 2);
    *O++ = u'-';
    O = PutDigits(O, F.Day, 2);
    if (Kind == dtDate) return static_cast<size_t>(O - Start);
    *O++ = u'T';
  }
  O = PutDigits(O, F.Hour, 2);
  *O++ = u':';
  O = PutDigits(O, F.Minute, 2);
  *O++ = u':';
  O = PutDigits(O, F.Second, 2);
  *O++ = u'.';
  O = PutDigits(O, F.MSec, 3);
  return static_cast<size_t>(O - Start);
}

// Formats fields with a date-time format text: y, m, d, h, n, s and z runs, quoted literals, the rest copied.
std::u16string FormatFields(std::u16string_view Format, const detail::TDateTimeFields& F) {
  std::u16string Out;
  Out.reserve(Format.size());
  // An "m" run right after an hour, with only literals between, is minutes.
  bool AfterHour = false;
  size_t I = 0;
  while (I < Format.size()) {
    const char16_t C = Format[I];
    if (C == u'"' || C == u'\'') {
      const size_t Close = Format.find(C, I + 1);
      const size_t End = Close == std::u16string_view::npos ? Format.size() : Close;
      Out.append(Format.substr(I + 1, End - I - 1));
      I = End == Format.size() ? End : End + 1;
      continue;
    }
    const char16_t L = Lower(C);
    size_t Run = 1;
    while (I + Run < Format.size() && Lower(Format[I + Run]) == L) ++Run;
    const int32_t Width = Run >= 2 ? 2 : 1;
    switch (L) {
      case u'y':
        if (Run <= 2)
          AppendNumber(Out, (F.Year % 100 + 100) % 100, 2);
        else
          AppendNumber(Out, F.Year, 4);
        AfterHour = false;
        break;
      case u'm':
        AppendNumber(Out, AfterHour ? F.Minute : F.Month, Width);
        AfterHour = false;
        break;
      case u'd':
        AppendNumber(Out, F.Day, Width);
        AfterHour = false;
        break;
      case u'h':
        AppendNumber(Out, F.Hour, Width);
        AfterHour = true;
        break;
      case u'n':
        AppendNumber(Out, F.Minute, Width);
        AfterHour = false;
        break;
      case u's':
        AppendNumber(Out, F.Second, Width);
        AfterHour = false;
        break;
      case u'z':
        AppendNumber(Out, F.MSec, Run >= 3 ? 3 : 1);
        AfterHour = false;
        break;
      default:
        Out.append(Format.substr(I, Run));
        break;
    }
    I += Run;
  }
  return Out;
}

// Formats Value with a date-time format text.
std::u16string FormatDateTime(std::u16string_view Format, double Value) {
  const detail::TDateTimeFields F = FieldsOf(Value);
  char16_t Fixed[MaxFixedText];
  if (const size_t N = FixedFormatText(FixedKindOf(Format), F, Fixed)) return std::u16string(Fixed, N);
  return FormatFields(Format, F);
}

// A date's JSON text from its fields: with Format, quoted, with a "Z" when Universal. Kind is
// FixedKindOf(Format), known beforehand where the kind is.
void WriteDateJSON(std::u16string_view Format, TDataType Kind, const detail::TDateTimeFields& F, bool Universal,
                   TJSONWriter& Str) {
  char16_t Fixed[MaxFixedText + 3];
  if (const size_t N = FixedFormatText(Kind, F, Fixed + 1)) {
    // The usual case, without building a text.
    size_t End = N + 1;
    Fixed[0] = u'"';
    if (Universal) Fixed[End++] = u'Z';
    Fixed[End++] = u'"';
    Str.AppendVal(std::u16string_view(Fixed, End), false);
    return;
  }
  std::u16string Text;
  Text.reserve(Format.size() + 3);
  Text += u'"';
  Text += FormatFields(Format, F);
  if (Universal) Text += u'Z';
  Text += u'"';
  Str.AppendVal(Text, false);
}

// A date value's JSON text: Value with Format, quoted, in universal time with a "Z" when the
// writer asks for it. Kind is FixedKindOf(Format).
void AppendDateJSON(std::u16string_view Format, TDataType Kind, double Value, TJSONWriter& Str) {
  const bool Universal = Str.UniversalTime();
  WriteDateJSON(Format, Kind, FieldsOf(Universal ? detail::LocalToUtc(Value) : Value), Universal, Str);
}

// The format the reader gives dates of Kind, and the kind it stands for.
std::u16string_view FormatOfKind(TDataType& Kind) noexcept {
  if (Kind == dtDateTime) return DateTimeFormatText;
  if (Kind == dtDate) return DateFormatText;
  Kind = dtTime;
  return TimeFormatText;
}

}  // namespace

void detail::PrintDate(TDataType Kind, double Value, TJSONWriter& Str) {
  const std::u16string_view Format = FormatOfKind(Kind);
  AppendDateJSON(Format, Kind, Value, Str);
}

void detail::PrintLocalDateFields(TDataType Kind, const TDateTimeFields& Fields, TJSONWriter& Str) {
  const std::u16string_view Format = FormatOfKind(Kind);
  WriteDateJSON(Format, Kind, Fields, false, Str);
}

bool TJSONDateManager::Check(const std::u16string& Data, double& AValue, TDataType& Typ) {
  for (const TJSONDateTimeCheckCallBack& CallBack : CallBacks())
    if (CallBack(Data, AValue, Typ)) return true;
  return false;
}

std::vector<TJSONDateTimeCheckCallBack>& TJSONDateManager::CallBacks() {
  static std::vector<TJSONDateTimeCheckCallBack> List{TJSONDateTimeCheckCallBack(detail::ISO8601Check)};
  return List;
}

namespace {
// Fills the list while the program starts, before any reading thread can ask for it.
[[maybe_unused]] const bool CallBacksReady = !TJSONDateManager::CallBacks().empty();
}  // namespace

template <class T>
std::u16string TJSONBaseDate<T>::GetAsString() const {
  return FormatDateTime(FFormat, this->Value().Value);
}

template <class T>
void TJSONBaseDate<T>::AsJSONString(TJSONWriter& Str) const {
  if (this->FNull) {
    Str.AppendVal(u"null", false);
    return;
  }
  AppendDateJSON(FFormat, FixedKindOf(FFormat), this->Value().Value, Str);
}

template std::u16string TJSONBaseDate<TDateTime>::GetAsString() const;
template std::u16string TJSONBaseDate<TDate>::GetAsString() const;
template std::u16string TJSONBaseDate<TTime>::GetAsString() const;
template void TJSONBaseDate<TDateTime>::AsJSONString(TJSONWriter& Str) const;
template void TJSONBaseDate<TDate>::AsJSONString(TJSONWriter& Str) const;
template void TJSONBaseDate<TTime>::AsJSONString(TJSONWriter& Str) const;

}  // namespace brakolin
