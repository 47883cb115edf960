// Proleptic Gregorian day numbers and local-time conversions through the system's local zone.
#include "detail/Calendar.h"

#include <cmath>
#include <initializer_list>

#include "platform/Platform.h"

namespace brakolin::detail {

namespace {

// Day number of 1970-01-01, where Unix time starts.
constexpr int64_t UnixEpochDay = 25569;
constexpr int64_t SecsPerDay = 86400;
// Values beyond this many days are refused, so that milliseconds stay well inside 64 bits.
constexpr double MaxDays = 1e9;

int64_t FloorDiv(int64_t A, int64_t B) noexcept {
  int64_t Q = A / B;
  if ((A % B != 0) && ((A < 0) != (B < 0))) --Q;
  return Q;
}

// Days since 1970-01-01 of a civil date (era-based, valid for any year).
int64_t DaysFromCivil(int64_t Y, int32_t M, int32_t D) noexcept {
  Y -= M <= 2;
  const int64_t Era = FloorDiv(Y, 400);
  const int64_t Yoe = Y - Era * 400;
  const int64_t Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const int64_t Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  return Era * 146097 + Doe - 719468;
}

void CivilFromDays(int64_t Z, int64_t& Y, int32_t& M, int32_t& D) noexcept {
  Z += 719468;
  const int64_t Era = FloorDiv(Z, 146097);
  const int64_t Doe = Z - Era * 146097;
  const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const int64_t Mp = (5 * Doy + 2) / 153;
  D = static_cast<int32_t>(Doy - (153 * Mp + 2) / 5 + 1);
  M = static_cast<int32_t>(Mp < 10 ? Mp + 3 : Mp - 9);
  Y = Yoe + Era * 400 + (M <= 2);
}

}  // namespace

bool IsLeapYear(int64_t Year) noexcept {
  return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

bool IsValidDate(int32_t Year, int32_t Month, int32_t Day) noexcept {
  static constexpr int32_t Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1) return false;
  const int32_t Length = Lengths[Month - 1] + (Month == 2 && IsLeapYear(Year) ? 1 : 0);
  return Day <= Length;
}

int64_t DayNumber(int64_t Year, int32_t Month, int32_t Day) noexcept {
  return DaysFromCivil(Year, Month, Day) + UnixEpochDay;
}

void DecodeDayNumber(int64_t Day, int64_t& Year, int32_t& Month, int32_t& DayOfMonth) noexcept {
  CivilFromDays(Day - UnixEpochDay, Year, Month, DayOfMonth);
}

bool DecodeDateTime(double Value, TDayTime& Out) noexcept {
  if (!std::isfinite(Value) || std::fabs(Value) > MaxDays) return false;
  // Rounding the whole value to milliseconds first lets a time of 23:59:59.9996 carry into the day.
  const int64_t Total = std::llround(Value * static_cast<double>(MSecsPerDay));
  Out.Day = Total / MSecsPerDay;
  const int64_t Rest = Total % MSecsPerDay;
  Out.MSec = static_cast<int32_t>(Rest < 0 ? -Rest : Rest);
  return true;
}

double EncodeDateTime(const TDayTime& Parts) noexcept {
  const double Fraction = static_cast<double>(Parts.MSec) / static_cast<double>(MSecsPerDay);
  const double Day = static_cast<double>(Parts.Day);
  // Before 1899-12-30 the time of day counts away from zero, so the day stays the integer part.
  return Parts.Day < 0 ? Day - Fraction : Day + Fraction;
}

namespace {

void FieldsOfDayTime(const TDayTime& Parts, TDateTimeFields& Out) noexcept {
  DecodeDayNumber(Parts.Day, Out.Year, Out.Month, Out.Day);
  int32_t Ms = Parts.MSec;
  Out.Hour = Ms / 3600000;
  Ms %= 3600000;
  Out.Minute = Ms / 60000;
  Ms %= 60000;
  Out.Second = Ms / 1000;
  Out.MSec = Ms % 1000;
}

}  // namespace

bool DecodeDateTimeFields(double Value, TDateTimeFields& Out) noexcept {
  TDayTime Parts;
  if (!DecodeDateTime(Value, Parts)) return false;
  FieldsOfDayTime(Parts, Out);
  return true;
}

void FieldsOfMSecs(int64_t MSecs, TDateTimeFields& Out) noexcept { FieldsOfDayTime(FromLinearMSecs(MSecs), Out); }

int64_t ToLinearMSecs(const TDayTime& Parts) noexcept {
  return Parts.Day * MSecsPerDay + Parts.MSec;
}

TDayTime FromLinearMSecs(int64_t MSecs) noexcept {
  TDayTime Parts;
  Parts.Day = FloorDiv(MSecs, MSecsPerDay);
  Parts.MSec = static_cast<int32_t>(MSecs - Parts.Day * MSecsPerDay);
  return Parts;
}

double ShiftMSecs(double Value, int64_t MSecs) noexcept {
  TDayTime Parts;
  if (!DecodeDateTime(Value, Parts)) return Value;
  return EncodeDateTime(FromLinearMSecs(ToLinearMSecs(Parts) + MSecs));
}

int64_t LocalOffsetAtUtc(int64_t Seconds) noexcept { return platform::LocalZoneAt(Seconds).Offset; }

int64_t LocalOffsetAtLocal(int64_t LocalSeconds) noexcept {
  // The offsets that can be in force at this wall-clock time are those found a day either side.
  int64_t Candidates[4];
  int Count = 0;
  auto AddCandidate = [&](int64_t Offset) {
    for (int I = 0; I < Count; ++I)
      if (Candidates[I] == Offset) return;
    if (Count < 4) Candidates[Count++] = Offset;
  };
  for (int64_t Probe : {LocalSeconds - SecsPerDay, LocalSeconds + SecsPerDay}) {
    const int64_t Offset = LocalOffsetAtUtc(Probe);
    AddCandidate(Offset);
    AddCandidate(LocalOffsetAtUtc(LocalSeconds - Offset));
  }

  // An offset fits when the instant it gives reads back as this wall-clock time.
  bool Found = false;
  platform::TZoneAt Best{0, false};
  for (int I = 0; I < Count; ++I) {
    const platform::TZoneAt Zone = platform::LocalZoneAt(LocalSeconds - Candidates[I]);
    if (Zone.Offset != Candidates[I]) continue;
    // Twice-occurring times count as standard time; with no DST flag to tell, the smaller offset.
    if (!Found || (Best.Dst && !Zone.Dst) || (Best.Dst == Zone.Dst && Zone.Offset < Best.Offset)) Best = Zone;
    Found = true;
  }
  if (Found) return Best.Offset;

  // A skipped time: the two offsets around the gap each point across it; the larger one points to an
  // instant before the gap, whose offset is the one wanted.
  const int64_t First = LocalOffsetAtUtc(LocalSeconds - Candidates[0]);
  const int64_t Second = LocalOffsetAtUtc(LocalSeconds - First);
  return LocalOffsetAtUtc(LocalSeconds - (First > Second ? First : Second));
}

int64_t UtcToLocalMSecs(int64_t MSecs) noexcept {
  return MSecs + LocalOffsetAtUtc(FloorDiv(MSecs, 1000) - UnixEpochDay * SecsPerDay) * 1000;
}

double UtcToLocal(double Value) noexcept {
  TDayTime Parts;
  if (!DecodeDateTime(Value, Parts)) return Value;
  return EncodeDateTime(FromLinearMSecs(UtcToLocalMSecs(ToLinearMSecs(Parts))));
}

double LocalToUtc(double Value) noexcept {
  TDayTime Parts;
  if (!DecodeDateTime(Value, Parts)) return Value;
  const int64_t MSecs = ToLinearMSecs(Parts);
  const int64_t Offset = LocalOffsetAtLocal(FloorDiv(MSecs, 1000) - UnixEpochDay * SecsPerDay);
  return EncodeDateTime(FromLinearMSecs(MSecs - Offset * 1000));
}

}  // namespace brakolin::detail
