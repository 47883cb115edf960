// Calendar arithmetic on date-time values and their conversions between UTC and local time.
#pragma once

#include <cstdint>

namespace brakolin::detail {

// Milliseconds in one day.
inline constexpr int64_t MSecsPerDay = 86400000;

// A date-time value taken apart: the day number and the milliseconds since that day's midnight.
struct TDayTime {
  int64_t Day = 0;    // days since 1899-12-30, negative before it
  int32_t MSec = 0;   // 0 to MSecsPerDay - 1
};

// Broken-down calendar fields of a date-time value.
struct TDateTimeFields {
  int64_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
  int32_t Hour = 0;
  int32_t Minute = 0;
  int32_t Second = 0;
  int32_t MSec = 0;
};

// True for leap years of the proleptic Gregorian calendar.
bool IsLeapYear(int64_t Year) noexcept;
// True when the fields name a day of years 1 to 9999.
bool IsValidDate(int32_t Year, int32_t Month, int32_t Day) noexcept;
// The day number (days since 1899-12-30) of a proleptic Gregorian date.
int64_t DayNumber(int64_t Year, int32_t Month, int32_t Day) noexcept;
// The calendar date of a day number.
void DecodeDayNumber(int64_t Day, int64_t& Year, int32_t& Month, int32_t& DayOfMonth) noexcept;

// Splits a value into day and time of day: the integer part toward zero is the day, the absolute
// fraction rounded to the millisecond the time. False for values too large or not finite.
bool DecodeDateTime(double Value, TDayTime& Out) noexcept;
// Joins day and time of day so that DecodeDateTime gives them back.
double EncodeDateTime(const TDayTime& Parts) noexcept;
// The calendar fields of a value; false when DecodeDateTime fails.
bool DecodeDateTimeFields(double Value, TDateTimeFields& Out) noexcept;

// The calendar fields of a time in milliseconds since 1899-12-30 00:00.
void FieldsOfMSecs(int64_t MSecs, TDateTimeFields& Out) noexcept;

// Milliseconds since 1899-12-30 00:00 of a split value, and back.
int64_t ToLinearMSecs(const TDayTime& Parts) noexcept;
TDayTime FromLinearMSecs(int64_t MSecs) noexcept;

// Value moved by MSecs milliseconds on the time line (a value that does not decode is returned as is).
double ShiftMSecs(double Value, int64_t MSecs) noexcept;

// Offset of the local zone from UTC, in seconds, at the UTC instant Seconds (Unix time).
int64_t LocalOffsetAtUtc(int64_t Seconds) noexcept;
// Offset in force at the local wall-clock time LocalSeconds (seconds since 1970-01-01 00:00 local):
// an ambiguous time counts as standard time, a skipped one takes the offset in force before the gap.
int64_t LocalOffsetAtLocal(int64_t LocalSeconds) noexcept;

// The local time at the UTC instant MSecs, both in milliseconds since 1899-12-30 00:00.
int64_t UtcToLocalMSecs(int64_t MSecs) noexcept;
// The local time at the UTC instant Value.
double UtcToLocal(double Value) noexcept;
// The UTC instant of the local time Value.
double LocalToUtc(double Value) noexcept;

}  // namespace brakolin::detail
