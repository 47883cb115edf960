// The ISO-8601 recognition: the date pattern's first match, then a walk over its capture groups.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>

#include "detail/Ascii.h"
#include "detail/Calendar.h"
#include "detail/ISO8601.h"
#include "text/Text.h"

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

// The pattern tried at one place of a text. Every optional group of the pattern is greedy and
// nothing after it can fail, so the engine's first match at a place is the one that takes each
// group wherever the group matches there; a group's captures are kept only when all of it matched.
// Only an empty match sends the engine on to the second alternative.
class TDateWalk {
 public:
  TDateWalk(std::u16string_view Text, TDateMatch::TSpans& Spans) : FText(Text), FSpans(Spans) {}

  // The match at At, its captures set and the highest group that took part in Highest; false when
  // the pattern matches nothing but the empty text there.
  bool MatchAt(size_t At, size_t& End, int32_t& Highest) noexcept {
    FHighest = 0;
    size_t P = At;
    if (DigitsAt(P, 4)) {
      // (\d{4})-(\d{2})-(\d{2}), then the "T" time part.
      if (DigitsAt(P, 4) && UnitAt(P + 4, u'-') && DigitsAt(P + 5, 2) && UnitAt(P + 7, u'-') && DigitsAt(P + 8, 2)) {
        Set(1, P, P + 10);
        Set(2, P, P + 4);
        Set(3, P + 5, P + 7);
        Set(4, P + 8, P + 10);
        P += 10;
      }
      if (UnitAt(P, u'T') && ClockAt(P + 1)) {
        const size_t From = P;
        Clock(P + 1, 6);
        P += 9;
        if (UnitAt(P, u'Z')) Set(9, P, P + 1), ++P;
        if (UnitAt(P, u'.') && DigitsAt(P + 1, 1)) {
          const size_t Dot = P;
          P = Fraction(P + 1, 11);
          if (UnitAt(P, u'Z')) Set(12, P, P + 1), ++P;
          Set(10, Dot, P);
        }
        P = Zone(P, 13);
        Set(5, From, P);
      }
    }
    if (P == At) {
      // The first alternative matched nothing: the bare time.
      if (!ClockAt(At)) return false;
      Clock(At, 16);
      P = At + 8;
      if (UnitAt(P, u'Z')) Set(19, P, P + 1), ++P;
      if (UnitAt(P, u'.') && DigitsAt(P + 1, 1)) {
        const size_t Dot = P;
        P = Fraction(P + 1, 21);
        Set(20, Dot, P);
      }
      P = Zone(P, 22);
    }
    End = P;
    Highest = FHighest;
    return true;
  }

 private:
  bool UnitAt(size_t P, char16_t C) const noexcept { return P < FText.size() && FText[P] == C; }
  bool DigitsAt(size_t P, size_t N) const noexcept {
    if (P > FText.size() || FText.size() - P < N) return false;
    for (size_t I = 0; I < N; ++I)
      if (!IsDigit(FText[P + I])) return false;
    return true;
  }
  // (\d{2}):(\d{2}):(\d{2}) at P.
  bool ClockAt(size_t P) const noexcept {
    return DigitsAt(P, 2) && UnitAt(P + 2, u':') && DigitsAt(P + 3, 2) && UnitAt(P + 5, u':') && DigitsAt(P + 6, 2);
  }
  void Clock(size_t P, int32_t Group) noexcept {
    Set(Group, P, P + 2);
    Set(Group + 1, P + 3, P + 5);
    Set(Group + 2, P + 6, P + 8);
  }
  // (\d{1,3}) at P, which holds a digit; gives its end.
  size_t Fraction(size_t P, int32_t Group) noexcept {
    size_t E = P + 1;
    while (E < P + 3 && DigitsAt(E, 1)) ++E;
    Set(Group, P, E);
    return E;
  }
  // ([+-](\d{2})\:(\d{2}))? at P; gives where the walk stands after it.
  size_t Zone(size_t P, int32_t Group) noexcept {
    if (!(UnitAt(P, u'+') || UnitAt(P, u'-')) || !DigitsAt(P + 1, 2) || !UnitAt(P + 3, u':') || !DigitsAt(P + 4, 2))
      return P;
    Set(Group + 1, P + 1, P + 3);
    Set(Group + 2, P + 4, P + 6);
    Set(Group, P, P + 6);
    return P + 6;
  }
  void Set(int32_t Group, size_t Begin, size_t End) noexcept {
    FSpans[Group] = {Begin, End};
    if (Group > FHighest) FHighest = Group;
  }

  std::u16string_view FText;
  TDateMatch::TSpans& FSpans;
  int32_t FHighest = 0;
};

}  // namespace

// A walk that finds nothing at a place sets no group, so the groups are cleared once per search.
bool FindDateMatch(std::u16string_view Text, TDateMatch& Match) noexcept {
  Match.FSubject = Text;
  Match.FCount = 0;
  Match.FSpans.fill({TDateMatch::Unset, TDateMatch::Unset});
  TDateWalk Walk(Text, Match.FSpans);
  for (size_t At = 0; At + 1 < Text.size(); ++At) {
    // Both alternatives begin with two digits.
    if (!IsDigit(Text[At]) || !IsDigit(Text[At + 1])) continue;
    size_t End = 0;
    int32_t Highest = 0;
    if (Walk.MatchAt(At, End, Highest)) {
      Match.FSpans[0] = {At, End};
      Match.FCount = Highest + 1;
      return true;
    }
  }
  return false;
}

bool MatchDateAt(std::u16string_view Text, size_t At, TDateMatch& Match) noexcept {
  Match.FSubject = Text;
  Match.FCount = 0;
  Match.FSpans.fill({TDateMatch::Unset, TDateMatch::Unset});
  TDateWalk Walk(Text, Match.FSpans);
  size_t End = 0;
  int32_t Highest = 0;
  if (!Walk.MatchAt(At, End, Highest)) return false;
  Match.FSpans[0] = {At, End};
  Match.FCount = Highest + 1;
  return true;
}

bool FindDateMatchByPattern(std::u16string_view Text, TDateMatch& Match) {
  Match = TDateMatch();
  Match.FSubject = Text;
  Match.FSpans.fill({TDateMatch::Unset, TDateMatch::Unset});
  const pcre2_code_16* Code = DatePattern();
  pcre2_match_data_16* Data = MatchData(Code);
  if (!Data) throw std::bad_alloc();
  const int Rc = pcre2_match_16(Code, reinterpret_cast<PCRE2_SPTR16>(Text.data()), Text.size(), 0, PCRE2_NOTEMPTY,
                                Data, nullptr);
  if (Rc <= 0) return false;
  const PCRE2_SIZE* Vector = pcre2_get_ovector_pointer_16(Data);
  Match.FCount = Rc < TDateMatch::MaxGroups ? Rc : TDateMatch::MaxGroups;
  for (int32_t I = 0; I < Match.FCount; ++I) Match.FSpans[I] = {Vector[2 * I], Vector[2 * I + 1]};
  return true;
}

std::u16string_view TDateMatch::Group(int32_t Index) const noexcept {
  if (Index < 0 || Index >= FCount) return {};
  const auto& [Begin, End] = FSpans[Index];
  if (Begin == Unset || End < Begin) return {};
  return FSubject.substr(Begin, End - Begin);
}

TISO8601::TISO8601(std::u16string_view Value) {
  // The text is a date when it holds exactly one match (each search starting where the previous
  // one ended) and, trimmed, equals it. A match holds no character up to U+0020, so when the
  // first match equals the trimmed text only such characters follow it, and no second match can
  // exist; when it does not, the text is no date however many matches follow. So the first
  // match decides alone; and since a match begins with a digit, it can equal the trimmed text only
  // when it begins where that text does, with none before it there, so that place is the only
  // one to look at.
  const std::u16string_view Trimmed = TrimControls(Value);
  if (Trimmed.empty() || !MatchDateAt(Value, static_cast<size_t>(Trimmed.data() - Value.data()), FData)) return;
  FSuccess = FData.Value() == Trimmed;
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

namespace {

// The two digits at P as a number; -1 when either is no digit.
int32_t TwoDigits(const char16_t* P) noexcept {
  const uint32_t High = static_cast<uint32_t>(P[0]) - u'0';
  const uint32_t Low = static_cast<uint32_t>(P[1]) - u'0';
  return High < 10 && Low < 10 ? static_cast<int32_t>(High * 10 + Low) : -1;
}

}  // namespace

// The shapes read here are those whose whole text is the pattern's first match, so the steps are
// TISO8601::Decode's, in the same order, on whole milliseconds: a value that stays on whole
// milliseconds comes back from the double unchanged, so the result is the same to the bit.
TQuickDate QuickISO8601Parts(std::u16string_view Data, TQuickParts& Parts) noexcept {
  const char16_t* P = Data.data();
  const char16_t* const End = P + Data.size();
  TDateTimeFields& F = Parts.Fields;
  F.Year = 1899;
  F.Month = 12;
  F.Day = 30;
  bool HasDate = false;
  if (End - P >= 10 && P[4] == u'-') {
    const int32_t Century = TwoDigits(P), OfCentury = TwoDigits(P + 2);
    F.Month = TwoDigits(P + 5);
    F.Day = TwoDigits(P + 8);
    if ((Century | OfCentury | F.Month | F.Day) < 0 || P[7] != u'-') return qdUnsure;
    F.Year = Century * 100 + OfCentury;
    P += 10;
    if (P == End) {
      if (!IsValidDate(static_cast<int32_t>(F.Year), F.Month, F.Day)) return qdNoDate;
      F.Hour = F.Minute = F.Second = F.MSec = 0;
      Parts.Kind = dtDate;
      return qdDate;
    }
    if (*P != u'T') return qdUnsure;
    ++P;
    HasDate = true;
  }
  if (End - P < 8 || P[2] != u':' || P[5] != u':') return qdUnsure;
  F.Hour = TwoDigits(P);
  F.Minute = TwoDigits(P + 3);
  F.Second = TwoDigits(P + 6);
  if ((F.Hour | F.Minute | F.Second) < 0) return qdUnsure;
  P += 8;
  Parts.UtcSteps = P < End && *P == u'Z';
  P += Parts.UtcSteps;
  F.MSec = 0;
  if (End - P >= 2 && P[0] == u'.' && IsDigit(P[1])) {
    // One to three digits, a decimal fraction of a second; only a date-time takes a "Z" after it.
    ++P;
    for (int32_t I = 0; I < 3; ++I) {
      const bool Digit = P < End && IsDigit(*P);
      F.MSec = F.MSec * 10 + (Digit ? *P - u'0' : 0);
      P += Digit;
    }
    // A "Z" on either side of the fraction converts the same, the fraction moving no whole second.
    if (HasDate && P < End && *P == u'Z') ++Parts.UtcSteps, ++P;
  }
  Parts.ZoneSign = 0;
  if (End - P >= 6 && (*P == u'+' || *P == u'-') && P[3] == u':') {
    Parts.ZoneHours = TwoDigits(P + 1);
    Parts.ZoneMinutes = TwoDigits(P + 4);
    if ((Parts.ZoneHours | Parts.ZoneMinutes) < 0) return qdUnsure;
    Parts.ZoneSign = *P == u'+' ? 1 : -1;
    P += 6;
  }
  if (P != End) return qdUnsure;
  if ((HasDate && !IsValidDate(static_cast<int32_t>(F.Year), F.Month, F.Day)) || F.Hour > 23 || F.Minute > 59 ||
      F.Second > 59)
    return qdNoDate;
  Parts.Kind = HasDate ? dtDateTime : dtTime;
  return qdDate;
}

int64_t QuickISO8601MSecs(const TQuickParts& Parts) noexcept {
  const TDateTimeFields& F = Parts.Fields;
  // A bare time counts from day 0, which is 1899-12-30.
  int64_t MSecs = Parts.Kind == dtTime ? 0 : DayNumber(F.Year, F.Month, F.Day) * MSecsPerDay;
  MSecs += (F.Hour * 3600 + F.Minute * 60 + F.Second) * int64_t{1000};
  for (int32_t I = 0; I < Parts.UtcSteps; ++I) MSecs = UtcToLocalMSecs(MSecs);
  MSecs += F.MSec;
  if (Parts.ZoneSign != 0) {
    MSecs -= Parts.ZoneSign * Parts.ZoneHours * int64_t{3600000};
    MSecs -= Parts.ZoneSign * Parts.ZoneMinutes * int64_t{60000};
    MSecs = UtcToLocalMSecs(MSecs);
  }
  return MSecs;
}

TQuickDate QuickISO8601(std::u16string_view Data, double& AValue, TDataType& Typ) noexcept {
  TQuickParts Parts;
  const TQuickDate Verdict = QuickISO8601Parts(Data, Parts);
  if (Verdict != qdDate) return Verdict;
  AValue = EncodeDateTime(FromLinearMSecs(QuickISO8601MSecs(Parts)));
  Typ = Parts.Kind;
  return qdDate;
}

bool ISO8601Check(const std::u16string& Data, double& AValue, TDataType& Typ) {
  return ISO8601CheckText(Data, AValue, Typ);
}

bool ISO8601CheckText(std::u16string_view Data, double& AValue, TDataType& Typ) {
  const TISO8601 Rec(Data);
  if (!Rec.FSuccess) return false;
  AValue = Rec.FValue;
  Typ = Rec.FValueType;
  return true;
}

}  // namespace brakolin::detail
