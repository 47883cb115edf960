// The ISO-8601 recognition: one pattern scan, then a walk over the capture groups.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <iterator>
#include <memory>
#include <stdexcept>

#include "detail/Calendar.h"
#include "detail/ISO8601.h"

namespace brakolin::detail {

static_assert(std::size(ISO8601Pattern) - 1 == 176, "the date pattern lost or gained characters");

namespace {

struct TCodeDeleter {
  void operator()(pcre2_code_16* Code) const noexcept { pcre2_code_free_16(Code); }
};

// The pattern is compiled once; matching only reads the code, so all threads share it.
const pcre2_code_16* DatePattern() {
  static const std::unique_ptr<pcre2_code_16, TCodeDeleter> Code = [] {
    int ErrorCode = 0;
    PCRE2_SIZE ErrorOffset = 0;
    pcre2_code_16* Compiled =
        pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(ISO8601Pattern), std::size(ISO8601Pattern) - 1, 0,
                         &ErrorCode, &ErrorOffset, nullptr);
    if (Compiled == nullptr) throw std::logic_error("the date pattern does not compile");
    // Machine code matches the same as the interpreter, many times faster; where the library
    // cannot make it, matching simply stays interpreted.
    pcre2_jit_compile_16(Compiled, PCRE2_JIT_COMPLETE);
    return std::unique_ptr<pcre2_code_16, TCodeDeleter>(Compiled);
  }();
  return Code.get();
}

struct TMatchDataDeleter {
  void operator()(pcre2_match_data_16* Data) const noexcept { pcre2_match_data_free_16(Data); }
};

// Match data for the date pattern, made once per thread.
pcre2_match_data_16* MatchData(const pcre2_code_16* Code) {
  thread_local const std::unique_ptr<pcre2_match_data_16, TMatchDataDeleter> Data(
      pcre2_match_data_create_from_pattern_16(Code, nullptr));
  return Data.get();
}

bool IsBlank(char16_t C) noexcept { return C <= u' '; }

std::u16string_view Trim(std::u16string_view S) noexcept {
  size_t Begin = 0;
  size_t End = S.size();
  while (Begin < End && IsBlank(S[Begin])) ++Begin;
  while (End > Begin && IsBlank(S[End - 1])) --End;
  return S.substr(Begin, End - Begin);
}

}  // namespace

std::u16string_view TDateMatch::Group(int32_t Index) const noexcept {
  if (Index < 0 || Index >= FCount) return {};
  const auto& [Begin, End] = FSpans[Index];
  if (Begin == PCRE2_UNSET || End < Begin) return {};
  return FSubject.substr(Begin, End - Begin);
}

TISO8601::TISO8601(const std::u16string& Value) {
  const pcre2_code_16* Code = DatePattern();
  pcre2_match_data_16* Match = MatchData(Code);
  if (!Match) return;

  // The text is a date when it holds exactly one match (each search starting where the previous
  // one ended) and, trimmed, equals it. A match holds no character up to U+0020, so when the
  // first match equals the trimmed text only such characters follow it, and no second match can
  // exist; when it does not, the text is no date however many matches follow. So the first
  // match decides alone.
  const auto* Subject = reinterpret_cast<PCRE2_SPTR16>(Value.data());
  const int Rc = pcre2_match_16(Code, Subject, Value.size(), 0, PCRE2_NOTEMPTY, Match, nullptr);
  if (Rc <= 0) return;
  const PCRE2_SIZE* Vector = pcre2_get_ovector_pointer_16(Match);
  FData.FCount = Rc < TDateMatch::MaxGroups ? Rc : TDateMatch::MaxGroups;
  for (int32_t I = 0; I < FData.FCount; ++I) FData.FSpans[I] = {Vector[2 * I], Vector[2 * I + 1]};
  FData.FSubject = Value;

  FSuccess = Trim(FData.Value()) == Trim(Value);
  if (FSuccess) Decode();
}

std::u16string_view TISO8601::NextGroup() noexcept { return FData.Group(++FOffset); }

int32_t TISO8601::NextNumber() noexcept {
  int32_t Number = 0;
  for (char16_t C : NextGroup()) Number = Number * 10 + (C - u'0');
  return Number;
}

void TISO8601::Decode() {
  const int32_t Last = FData.GroupCount() - 1;
  FOffset = 1;
  while (FOffset <= Last) {
    const std::u16string_view S = FData.Group(FOffset);
    if (!S.empty()) {
      if (S.size() == 4 && S[0] != u'.') {
        --FOffset;
        if (!DateStep()) {
          FSuccess = false;
          return;
        }
      } else {
        switch (S[0]) {
          case u'+':
            if (FUseTime) ZoneStep(1);
            break;
          case u'-':
            if (FUseTime) ZoneStep(-1);
            break;
          case u'.':
            if (FUseTime) MillisecondStep();
            break;
          case u'T':
            FUseTime = true;
            if (!TimeStep()) {
              FSuccess = false;
              return;
            }
            break;
          case u'Z':
            if (FUseTime) UtcStep();
            break;
          default:
            if (S[0] >= u'0' && S[0] <= u'9' && S.size() == 2) {
              FUseTime = true;
              --FOffset;
              if (!TimeStep()) {
                FSuccess = false;
                return;
              }
            }
            break;
        }
      }
    }
    ++FOffset;
  }
  if (FUseDate && FUseTime)
    FValueType = dtDateTime;
  else if (FUseDate)
    FValueType = dtDate;
  else if (FUseTime)
    FValueType = dtTime;
}

bool TISO8601::DateStep() noexcept {
  const int32_t Year = NextNumber();
  const int32_t Month = NextNumber();
  const int32_t Day = NextNumber();
  if (!IsValidDate(Year, Month, Day)) {
    FValue = 0;
    return false;
  }
  FValue = static_cast<double>(DayNumber(Year, Month, Day));
  FUseDate = true;
  return true;
}

bool TISO8601::TimeStep() noexcept {
  const int32_t Hour = NextNumber();
  const int32_t Minute = NextNumber();
  const int32_t Second = NextNumber();
  if (Hour > 23 || Minute > 59 || Second > 59) return false;
  // Added on the time line, so a date before 1899-12-30 keeps its own time of day.
  FValue = ShiftMSecs(FValue, (Hour * 3600 + Minute * 60 + Second) * int64_t{1000});
  FUseTime = true;
  return true;
}

void TISO8601::MillisecondStep() noexcept {
  // The digits are a decimal fraction of a second: ".5" is 500 ms, ".05" 50 ms.
  const std::u16string_view Digits = NextGroup();
  int32_t MSecs = 0;
  for (size_t I = 0; I < 3; ++I) MSecs = MSecs * 10 + (I < Digits.size() ? Digits[I] - u'0' : 0);
  FValue = ShiftMSecs(FValue, MSecs);
}

void TISO8601::ZoneStep(int32_t Sign) noexcept {
  const int32_t Hours = Sign * NextNumber();
  const int32_t Minutes = Sign * NextNumber();
  FValue = ShiftMSecs(FValue, -Hours * int64_t{3600000});
  FValue = ShiftMSecs(FValue, -Minutes * int64_t{60000});
  UtcStep();
}

void TISO8601::UtcStep() noexcept { FValue = UtcToLocal(FValue); }

bool ISO8601Check(const std::u16string& Data, double& AValue, TDataType& Typ) {
  const TISO8601 Rec(Data);
  if (!Rec.FSuccess) return false;
  AValue = Rec.FValue;
  Typ = Rec.FValueType;
  return true;
}

}  // namespace brakolin::detail
