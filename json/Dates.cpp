// Date values: the check registry, formatting with a format text, and printing into a writer.
#include <string>
#include <string_view>

#include "JSONCore.h"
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

// Formats Value with a date-time format text: y, m, d, h, n, s and z runs, quoted literals, the rest copied.
std::u16string FormatDateTime(std::u16string_view Format, double Value) {
  detail::TDateTimeFields F;
  if (!detail::DecodeDateTimeFields(Value, F)) throw EConvertError(u"Invalid date-time value");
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

}  // namespace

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
  const bool Universal = Str.UniversalTime();
  const double Value = Universal ? detail::LocalToUtc(this->Value().Value) : this->Value().Value;
  std::u16string Text;
  Text.reserve(FFormat.size() + 3);
  Text += u'"';
  Text += FormatDateTime(FFormat, Value);
  if (Universal) Text += u'Z';
  Text += u'"';
  Str.AppendVal(Text, false);
}

template std::u16string TJSONBaseDate<TDateTime>::GetAsString() const;
template std::u16string TJSONBaseDate<TDate>::GetAsString() const;
template std::u16string TJSONBaseDate<TTime>::GetAsString() const;
template void TJSONBaseDate<TDateTime>::AsJSONString(TJSONWriter& Str) const;
template void TJSONBaseDate<TDate>::AsJSONString(TJSONWriter& Str) const;
template void TJSONBaseDate<TTime>::AsJSONString(TJSONWriter& Str) const;

}  // namespace brakolin
