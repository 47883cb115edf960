// Tests of date values: recognition of date strings, zone conversions through the C library's zone,
// the calendar, formatting with the three format texts, and printing into a writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "json/JSONCore.h"
#include "json/detail/Builder.h"
#include "json/detail/Calendar.h"
#include "json/detail/ISO8601.h"
#include "tests/TestZone.h"

namespace brakolin {
namespace {

constexpr const char* ZonePlus3 = "<+03>-3";
constexpr const char* ZoneMinus5 = "<-05>5";
constexpr const char* ZoneCet = "CET-1CEST,M3.5.0,M10.5.0/3";

// Runs every test under a zone chosen by the test and gives the machine's zone back afterwards.
// A zone with rules cannot be given to every system's C runtime: rows that need one are passed
// over there, whole tests skipped.
class DatesTest : public ::testing::Test {
 protected:
  static bool SetZone(const char* Zone) { return test::SetZone(Zone); }

 private:
  test::TZoneGuard FGuard;
};

// The date object the reader makes for a recognised value of kind Typ.
IJSONAncestor MakeDate(double Value, TDataType Typ) {
  switch (Typ) {
    case dtDateTime:
      return MakeIntf<TJSONDateTime>(TDateTime{Value}, DateTimeFormat);
    case dtDate:
      return MakeIntf<TJSONDate>(TDate{Value}, DateFormat);
    case dtTime:
      return MakeIntf<TJSONTime>(TTime{Value}, TimeFormat);
    default:
      return nullptr;
  }
}

std::u16string Print(const IJSONAncestor& Value, bool Universal) {
  TJSONWriter Writer(false, Universal);
  Value->AsJSONString(Writer);
  return Writer.ToString();
}

std::u16string Quoted(const std::u16string& S) { return u"\"" + S + u"\""; }

double At(int Y, int M, int D, int H = 0, int N = 0, int S = 0, int Ms = 0) {
  const int64_t Day = detail::DayNumber(Y, M, D);
  return detail::EncodeDateTime({Day, ((H * 60 + N) * 60 + S) * 1000 + Ms});
}

// A recognised string: its kind and how the Format command prints it (without the quotes).
struct TRecognised {
  const char* Zone;
  std::u16string Input;
  TDataType Typ;
  std::u16string Printed;
};

TEST_F(DatesTest, RecognisedStringsPrintInLocalForm) {
  const std::vector<TRecognised> Cases = {
      {ZonePlus3, u"2021-06-15T08:30:00.250Z", dtDateTime, u"2021-06-15T11:30:00.250"},
      {ZonePlus3, u"2021-06-15T08:30:00Z", dtDateTime, u"2021-06-15T11:30:00.000"},
      {ZonePlus3, u"2021-06-15T08:30:00+03:00", dtDateTime, u"2021-06-15T08:30:00.000"},
      {ZonePlus3, u"2021-06-15T23:30:00-05:00", dtDateTime, u"2021-06-16T07:30:00.000"},
      {ZonePlus3, u"2021-06-15T08:30:00", dtDateTime, u"2021-06-15T08:30:00.000"},
      {ZonePlus3, u"2021-06-15", dtDate, u"2021-06-15"},
      {ZonePlus3, u"08:30:00", dtTime, u"08:30:00.000"},
      {ZonePlus3, u"08:30:00Z", dtTime, u"11:30:00.000"},
      {ZonePlus3, u"10:15:30+05:30", dtTime, u"07:45:30.000"},
      // Fractions are decimal fractions of a second.
      {ZonePlus3, u"2021-06-15T08:30:00.5Z", dtDateTime, u"2021-06-15T11:30:00.500"},
      {ZonePlus3, u"08:30:00.5", dtTime, u"08:30:00.500"},
      {ZonePlus3, u"08:30:00.05", dtTime, u"08:30:00.050"},
      {ZonePlus3, u"08:30:00.123", dtTime, u"08:30:00.123"},
      {ZonePlus3, u"08:30:00.500", dtTime, u"08:30:00.500"},
      {ZonePlus3, u"2021-06-15T08:30:00.007", dtDateTime, u"2021-06-15T08:30:00.007"},
      {ZonePlus3, u"2021-06-15T08:30:00.25+01:00", dtDateTime, u"2021-06-15T10:30:00.250"},
      // Blanks and control characters around the text are dropped.
      {ZonePlus3, u" 2021-06-15", dtDate, u"2021-06-15"},
      {ZonePlus3, u"\t08:30:00\r\n", dtTime, u"08:30:00.000"},
      // "Z" and an offset both convert, in text order.
      {ZonePlus3, u"2021-06-15T08:30:00Z+01:00", dtDateTime, u"2021-06-15T13:30:00.000"},
      // Calendar limits.
      {ZonePlus3, u"2020-02-29", dtDate, u"2020-02-29"},
      {ZonePlus3, u"2000-02-29", dtDate, u"2000-02-29"},
      {ZonePlus3, u"0001-01-01", dtDate, u"0001-01-01"},
      {ZonePlus3, u"9999-12-31T23:59:59", dtDateTime, u"9999-12-31T23:59:59.000"},
      {ZonePlus3, u"0001-01-01T12:00:00Z", dtDateTime, u"0001-01-01T15:00:00.000"},
      {ZonePlus3, u"9999-12-31T12:00:00Z", dtDateTime, u"9999-12-31T15:00:00.000"},
      // Before 1899-12-30 a date keeps its own time of day.
      {ZonePlus3, u"1800-01-01T06:00:00", dtDateTime, u"1800-01-01T06:00:00.000"},
      {ZonePlus3, u"1899-12-29T23:59:59.999", dtDateTime, u"1899-12-29T23:59:59.999"},
      {ZonePlus3, u"1899-12-30T00:00:00", dtDateTime, u"1899-12-30T00:00:00.000"},
      {ZonePlus3, u"1800-01-01T06:00:00Z", dtDateTime, u"1800-01-01T09:00:00.000"},
      {ZonePlus3, u"1800-01-01T22:00:00Z", dtDateTime, u"1800-01-02T01:00:00.000"},
      // West of UTC: times wrap around midnight, dates move back.
      {ZoneMinus5, u"02:00:00Z", dtTime, u"21:00:00.000"},
      {ZoneMinus5, u"2021-06-15T08:30:00Z", dtDateTime, u"2021-06-15T03:30:00.000"},
      {ZoneMinus5, u"2021-06-15T02:00:00+03:00", dtDateTime, u"2021-06-14T18:00:00.000"},
      {ZoneMinus5, u"2021-01-01T00:00:00.001Z", dtDateTime, u"2020-12-31T19:00:00.001"},
      {ZoneMinus5, u"1800-01-01T03:00:00Z", dtDateTime, u"1799-12-31T22:00:00.000"},
      // Daylight saving follows the instant converted.
      {ZoneCet, u"2021-06-15T08:30:00Z", dtDateTime, u"2021-06-15T10:30:00.000"},
      {ZoneCet, u"2021-01-15T08:30:00Z", dtDateTime, u"2021-01-15T09:30:00.000"},
      {ZoneCet, u"2021-03-28T00:59:59Z", dtDateTime, u"2021-03-28T01:59:59.000"},
      {ZoneCet, u"2021-03-28T01:00:00Z", dtDateTime, u"2021-03-28T03:00:00.000"},
      {ZoneCet, u"2021-10-31T00:30:00Z", dtDateTime, u"2021-10-31T02:30:00.000"},
      {ZoneCet, u"2021-10-31T01:30:00Z", dtDateTime, u"2021-10-31T02:30:00.000"},
  };
  for (const TRecognised& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Zone << " " << testing::PrintToString(C.Input));
    if (!SetZone(C.Zone)) continue;
    double Value = -1;
    TDataType Typ = dtNil;
    ASSERT_TRUE(TJSONDateManager::Check(C.Input, Value, Typ));
    EXPECT_EQ(Typ, C.Typ);
    EXPECT_EQ(Print(MakeDate(Value, Typ), false), Quoted(C.Printed));
  }
}

TEST_F(DatesTest, RecognisedValuesFollowTheDayNumbering) {
  ASSERT_TRUE(SetZone(ZonePlus3));
  const struct {
    std::u16string Input;
    double Value;
  } Cases[] = {
      {u"1899-12-30", 0},
      {u"2021-06-15", At(2021, 6, 15)},
      {u"08:30:00.250", At(1899, 12, 30, 8, 30, 0, 250)},
      {u"1800-01-01T06:00:00", At(1800, 1, 1, 6)},
      {u"02:00:00Z", At(1899, 12, 30, 5)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Input));
    double Value = -1;
    TDataType Typ = dtNil;
    ASSERT_TRUE(TJSONDateManager::Check(C.Input, Value, Typ));
    EXPECT_NEAR(Value, C.Value, 1e-10);
  }
}

TEST_F(DatesTest, NonDatesStayStrings) {
  ASSERT_TRUE(SetZone(ZonePlus3));
  const std::u16string Cases[] = {
      u"2021-06-15T08:30:00.123456",  // match shorter than the text
      u"2021-06-15 08:30:00",         // two matches
      u"2021-06-15t08:30:00",
      u"2021-06-15T08:30",
      u"08:30",
      u"12345",                        // only an empty match
      u"2021-06-15Z",
      u"T08:30:00",
      u"x2021-06-15",
      u"2021-06-15\u00a0",             // a no-break space is not trimmed
      u"08:30:00 08:30:00",
      // No such date or time, also with a valid other half.
      u"2021-02-30",
      u"2021-02-30T08:30:00",
      u"2021-02-29",
      u"1900-02-29",
      u"2021-13-01",
      u"2021-00-10",
      u"2021-04-31",
      u"0000-01-01",
      u"2021-06-00",
      u"24:00:00",
      u"23:60:00",
      u"23:59:60",
      u"2021-06-15T24:00:00",
      u"2021-06-15T08:61:00Z",
  };
  for (const std::u16string& Input : Cases) {
    double Value = 0;
    TDataType Typ = dtNil;
    EXPECT_FALSE(TJSONDateManager::Check(Input, Value, Typ)) << testing::PrintToString(Input);
  }
}

// Whole road through the reader: only strings of 5 to 25 code units become dates.
TEST_F(DatesTest, ReaderTurnsShortDateStringsIntoDates) {
  ASSERT_TRUE(SetZone(ZonePlus3));
  const IJSONAncestor Root = TJSONObject::ParseJSONValue(
      u"[\"2021-06-15T08:30:00+03:00\", \"2021-06-15T08:30:00.250+03:00\", \"2021-06-15T08:30:00.123456\","
      u" \" 2021-06-15\", \"08:30:00.5\", \"12345\"]",
      true);
  ASSERT_TRUE(Root);
  TJSONWriter Writer(false, false);
  Root->AsJSONString(Writer);
  EXPECT_EQ(Writer.ToString(),
            u"[\"2021-06-15T08:30:00.000\",\"2021-06-15T08:30:00.250+03:00\",\"2021-06-15T08:30:00.123456\","
            u"\"2021-06-15\",\"08:30:00.500\",\"12345\"]");
}

TEST_F(DatesTest, CallbackListHoldsTheOneCheck) {
  ASSERT_EQ(TJSONDateManager::CallBacks().size(), 1u);
  double Value = 0;
  TDataType Typ = dtNil;
  EXPECT_TRUE(TJSONDateManager::CallBacks()[0](u"2021-06-15", Value, Typ));
  EXPECT_EQ(Typ, dtDate);
}

// Local values printed with universal time on: the offset in force at that local time is taken off.
TEST_F(DatesTest, UniversalTimePrinting) {
  const struct {
    const char* Zone;
    double Value;
    TDataType Typ;
    std::u16string Printed;
  } Cases[] = {
      {ZonePlus3, At(2021, 6, 15, 11, 30, 0, 250), dtDateTime, u"2021-06-15T08:30:00.250Z"},
      {ZonePlus3, At(2021, 6, 15), dtDate, u"2021-06-14Z"},
      {ZonePlus3, At(1899, 12, 30, 11, 30), dtTime, u"08:30:00.000Z"},
      {ZonePlus3, At(1800, 1, 1, 6), dtDateTime, u"1800-01-01T03:00:00.000Z"},
      {ZoneMinus5, At(2021, 6, 15), dtDate, u"2021-06-15Z"},
      {ZoneMinus5, At(1899, 12, 30, 22), dtTime, u"03:00:00.000Z"},
      {ZoneCet, At(2021, 6, 15, 10, 30), dtDateTime, u"2021-06-15T08:30:00.000Z"},
      {ZoneCet, At(2021, 1, 15, 9, 30), dtDateTime, u"2021-01-15T08:30:00.000Z"},
      // Around the skipped hour: inside it the offset before the gap holds.
      {ZoneCet, At(2021, 3, 28, 1, 59, 59), dtDateTime, u"2021-03-28T00:59:59.000Z"},
      {ZoneCet, At(2021, 3, 28, 2, 0), dtDateTime, u"2021-03-28T01:00:00.000Z"},
      {ZoneCet, At(2021, 3, 28, 2, 30), dtDateTime, u"2021-03-28T01:30:00.000Z"},
      {ZoneCet, At(2021, 3, 28, 3, 0), dtDateTime, u"2021-03-28T01:00:00.000Z"},
      // The hour that occurs twice counts as standard time.
      {ZoneCet, At(2021, 10, 31, 1, 59, 59), dtDateTime, u"2021-10-30T23:59:59.000Z"},
      {ZoneCet, At(2021, 10, 31, 2, 30), dtDateTime, u"2021-10-31T01:30:00.000Z"},
      {ZoneCet, At(2021, 10, 31, 3, 0), dtDateTime, u"2021-10-31T02:00:00.000Z"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Zone << " " << testing::PrintToString(C.Printed));
    if (!SetZone(C.Zone)) continue;
    EXPECT_EQ(Print(MakeDate(C.Value, C.Typ), true), Quoted(C.Printed));
  }
}

// A UTC text read in (converted to local) and printed with universal time on comes back as written.
TEST_F(DatesTest, UtcTextsSurviveTheRoundTrip) {
  const std::u16string Texts[] = {
      u"2021-06-15T08:30:00.250Z", u"2021-01-15T23:59:59.999Z", u"2021-03-28T01:00:00.000Z",
      u"2021-10-31T01:00:00.000Z", u"1800-01-01T06:00:00.000Z", u"1899-12-30T00:00:00.000Z",
      u"0001-01-01T00:00:00.000Z", u"9999-12-31T12:00:00.000Z",
  };
  for (const char* Zone : {ZonePlus3, ZoneMinus5, ZoneCet}) {
    if (!SetZone(Zone)) continue;
    for (const std::u16string& Text : Texts) {
      SCOPED_TRACE(testing::Message() << Zone << " " << testing::PrintToString(Text));
      double Value = 0;
      TDataType Typ = dtNil;
      ASSERT_TRUE(TJSONDateManager::Check(Text, Value, Typ));
      EXPECT_EQ(Print(MakeDate(Value, Typ), true), Quoted(Text));
    }
  }
}

TEST_F(DatesTest, NullDatesPrintNull) {
  const IJSONAncestor Values[] = {
      MakeIntf<TJSONDateTime>(CreateNull, DateTimeFormat),
      MakeIntf<TJSONDate>(CreateNull, DateFormat),
      MakeIntf<TJSONTime>(CreateNull, TimeFormat),
  };
  for (const IJSONAncestor& Value : Values) {
    EXPECT_EQ(Print(Value, false), u"null");
    EXPECT_EQ(Print(Value, true), u"null");
  }
}

// A date value sits right after a member's colon in indented output: no indentation of its own.
TEST_F(DatesTest, DatePrintsWithoutIndentation) {
  ASSERT_TRUE(SetZone(ZonePlus3));
  TJSONWriter Writer(true, false);
  Writer.Inc().Inc().Append(u"\"d\": ");
  MakeDate(At(2021, 6, 15), dtDate)->AsJSONString(Writer);
  EXPECT_EQ(Writer.ToString(), u"    \"d\": \"2021-06-15\"");
}

TEST_F(DatesTest, GetAsStringFormatsWithoutZoneConversion) {
  ASSERT_TRUE(SetZone(ZonePlus3));
  const double Value = At(2021, 6, 15, 8, 30, 0, 250);
  EXPECT_EQ(TJSONDateTime(TDateTime{Value}, DateTimeFormat).GetAsString(), u"2021-06-15T08:30:00.250");
  EXPECT_EQ(TJSONDate(TDate{Value}, DateFormat).GetAsString(), u"2021-06-15");
  EXPECT_EQ(TJSONTime(TTime{Value}, TimeFormat).GetAsString(), u"08:30:00.250");
  // "mm" after an hour is minutes, elsewhere the month; quoted text is copied without its quotes.
  EXPECT_EQ(TJSONDateTime(TDateTime{Value}, u"dd.mm.yyyy hh:mm 'at' ss").GetAsString(), u"15.06.2021 08:30 at 00");
}

// Day and time of day under the value convention: integer part toward zero, absolute fraction.
TEST_F(DatesTest, ValueConvention) {
  const struct {
    double Value;
    std::u16string Printed;
  } Cases[] = {
      {0, u"1899-12-30T00:00:00.000"},
      {-1.25, u"1899-12-29T06:00:00.000"},
      {-0.25, u"1899-12-30T06:00:00.000"},
      {2.75, u"1900-01-01T18:00:00.000"},
      {1.0 - 1e-12, u"1899-12-31T00:00:00.000"},  // rounds up into the next day
      {36526.5, u"2000-01-01T12:00:00.000"},
      {-693593, u"0001-01-01T00:00:00.000"},
      {2958465.99999998, u"9999-12-31T23:59:59.998"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(TJSONDateTime(TDateTime{C.Value}, DateTimeFormat).GetAsString(), C.Printed) << C.Value;
  }
}

TEST_F(DatesTest, ValuesThatAreNoDateDoNotFormat) {
  for (double Value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
    EXPECT_THROW(TJSONDateTime(TDateTime{Value}, DateTimeFormat).GetAsString(), EConvertError) << Value;
  }
}

TEST_F(DatesTest, DayNumbersRoundTripOverAllYears) {
  EXPECT_EQ(detail::DayNumber(1899, 12, 30), 0);
  EXPECT_EQ(detail::DayNumber(1970, 1, 1), 25569);
  EXPECT_EQ(detail::DayNumber(1, 1, 1), -693593);
  int64_t Expected = detail::DayNumber(1, 1, 1);
  for (int32_t Y = 1; Y <= 9999; ++Y) {
    for (int32_t M = 1; M <= 12; ++M) {
      for (int32_t D = 1; D <= 31 && detail::IsValidDate(Y, M, D); ++D) {
        ASSERT_EQ(detail::DayNumber(Y, M, D), Expected) << Y << "-" << M << "-" << D;
        int64_t Year = 0;
        int32_t Month = 0, Day = 0;
        detail::DecodeDayNumber(Expected, Year, Month, Day);
        ASSERT_TRUE(Year == Y && Month == M && Day == D) << Expected;
        ++Expected;
      }
    }
  }
}

// Checks run from several threads at once share the compiled pattern.
// The direct walk finds what the pattern engine finds, match and groups alike: on texts made of
// pieces of dates, times and zones, of stray characters and blanks, where a near miss is likely.
TEST(DateMatch, WalkFindsWhatThePatternFinds) {
  // A date-time's parts in order, each left out, doubled or swapped for a stray piece now and then.
  const std::u16string Parts[] = {u" ", u"2021", u"-", u"06", u"-", u"15", u"T", u"08", u":", u"30", u":",
                                  u"00", u"Z", u".", u"1234", u"Z", u"+", u"01", u":", u"00", u" "};
  const std::u16string Strays[] = {u"1", u"12", u"123", u"x", u"-", u":", u"T", u".", u"\u0661", u"+", u" "};
  std::vector<std::u16string> Texts = {u"", u"12:30:45.9Z", u"20210:30:45", u"1234T12:30:45", u"x2021-06-15"};
  uint32_t Seed = 12345;
  const auto Next = [&Seed](uint32_t N) { return ((Seed = Seed * 1103515245u + 12345u) >> 8) % N; };
  for (int I = 0; I < 100000; ++I) {
    std::u16string T;
    // From the date or the time, to one of the places where a form may end.
    const size_t Ends[] = {6, 12, 13, 15, 16, 20, 21};
    const size_t End = Ends[Next(std::size(Ends))];
    for (size_t P = Next(2) ? 0 : 7; P < End; ++P) {
      switch (Next(48)) {
        case 0: break;
        case 1: T += Strays[Next(std::size(Strays))]; break;
        case 2: T += Parts[P] + Parts[P]; break;
        case 3: T += Parts[P].substr(0, Parts[P].size() - 1); break;
        default: T += Parts[P];
      }
    }
    Texts.push_back(std::move(T));
  }
  size_t Found = 0, Whole = 0;
  for (const std::u16string& T : Texts) {
    detail::TDateMatch Walked, Matched;
    const bool W = detail::FindDateMatch(T, Walked);
    ASSERT_EQ(W, detail::FindDateMatchByPattern(T, Matched)) << std::string(T.begin(), T.end());
    ASSERT_EQ(Walked.GroupCount(), Matched.GroupCount()) << std::string(T.begin(), T.end());
    for (int32_t G = 0; G < Walked.GroupCount(); ++G) {
      ASSERT_EQ(Walked.Group(G).data(), Matched.Group(G).data()) << std::string(T.begin(), T.end()) << " group " << G;
      ASSERT_EQ(Walked.Group(G).size(), Matched.Group(G).size()) << std::string(T.begin(), T.end()) << " group " << G;
    }
    // Where the text begins after its blanks, the walk finds the same match when the first one
    // begins there, and none when the first begins later or there is none.
    size_t Start = 0;
    while (Start < T.size() && T[Start] <= u' ') ++Start;
    detail::TDateMatch There;
    const bool AtStart = W && Matched.Group(0).data() == T.data() + Start;
    ASSERT_EQ(detail::MatchDateAt(T, Start, There), AtStart) << std::string(T.begin(), T.end());
    if (AtStart) {
      ASSERT_EQ(There.GroupCount(), Matched.GroupCount()) << std::string(T.begin(), T.end());
      for (int32_t G = 0; G < There.GroupCount(); ++G)
        ASSERT_EQ(There.Group(G), Matched.Group(G)) << std::string(T.begin(), T.end()) << " group " << G;
    }
    Found += W;
    if (W && Walked.Value().size() + 2 >= T.size()) ++Whole;
  }
  EXPECT_GT(Found, Texts.size() / 2) << "most texts should hold some match";
  EXPECT_GT(Whole, Texts.size() / 5) << "many should be whole dates";
}

// The quick reading of the usual shapes gives what the check gives, value to the bit and printed
// text alike, in zones with and without daylight saving, around their changes, and on near misses
// (days and times the calendar lacks, fractions of every length, "Z" and offsets in each place,
// stray characters). The reader's entries DateOf and PrintIfDate, which try it first, agree with
// the check on all.
TEST_F(DatesTest, QuickReadingAgreesWithTheCheck) {
  uint32_t Seed = 2024;
  const auto Next = [&Seed](uint32_t N) { return ((Seed = Seed * 1103515245u + 12345u) >> 8) % N; };
  // A number below Valid, now and then Wrong instead.
  const auto Field = [&Next](uint32_t Valid, uint32_t Wrong) { return Next(25) == 0 ? Wrong : Next(Valid); };
  const auto Digits = [](uint32_t N, size_t Width) {
    std::u16string S(Width, u'0');
    for (size_t I = Width; I-- > 0; N /= 10) S[I] = static_cast<char16_t>(u'0' + N % 10);
    return S;
  };
  // Years where zones changed their rules, around daylight saving, and the calendar's ends.
  const uint32_t Years[] = {1, 2, 1800, 1899, 1900, 1916, 1919, 1930, 1970, 1991, 2007, 2011, 2014, 2021, 2038, 9999};
  const uint32_t Months[] = {1, 2, 3, 3, 3, 6, 10, 10, 11, 11, 12};
  // Instants next to changes of offset: daylight saving in New York and Central Europe, Moscow's
  // moves of 2011 and 2014, and local mean time before the first zone.
  std::vector<std::u16string> Texts = {
      u"2021-03-14T06:59:59Z",     u"2021-03-14T07:00:00Z",     u"2021-11-07T05:59:59.999Z", u"2021-11-07T06:00:00Z",
      u"2021-03-14T01:59:59-05:00", u"2021-03-14T02:30:00-05:00", u"2021-03-28T00:59:59Z",     u"2021-03-28T01:00:00Z",
      u"2021-10-31T00:59:59.5Z",   u"2021-10-31T01:00:00Z",     u"2011-03-26T22:59:59Z",     u"2011-03-26T23:00:00Z",
      u"2014-10-25T21:59:59Z",     u"2014-10-25T22:00:00Z",     u"1919-07-01T00:00:00Z",     u"1899-12-30T00:00:00Z",
      u"00:00:00Z",                u"23:59:59.999Z",            u"0001-01-01T00:00:00Z",     u"9999-12-31T23:59:59.999Z",
      u"0001-01-01T00:00:00+14:00", u"9999-12-31T23:59:59-14:00"};
  for (int I = 0; I < 30000; ++I) {
    std::u16string T;
    const bool WithDate = Next(4) != 0;
    if (WithDate) {
      T += Digits(Years[Next(std::size(Years))], 4) + u"-" + Digits(Next(8) ? Months[Next(std::size(Months))] : Next(14), 2) +
           u"-" + Digits(1 + Field(31, 31), 2);
      if (Next(6) == 0) {
        Texts.push_back(std::move(T));
        continue;
      }
      T += u"T";
    }
    T += Digits(Field(24, 24), 2) + u":" + Digits(Field(60, 60), 2) + u":" + Digits(Field(60, 60), 2);
    if (Next(3) == 0) T += u"Z";
    if (Next(2) == 0) {
      T += u".";
      for (uint32_t D = Next(5); D > 0; --D) T += static_cast<char16_t>(u'0' + Next(10));
      if (Next(3) == 0) T += u"Z";
    }
    if (Next(3) == 0)
      T += (Next(2) ? u"+" : u"-") + Digits(Field(15, 99), 2) + (Next(30) ? u":" : u"") + Digits(Next(60), 2);
    switch (Next(30)) {
      case 0: T += u" "; break;
      case 1: T = u" " + T; break;
      case 2: T += u"x"; break;
      case 3: T += u"1"; break;
      case 4: T.pop_back(); break;
      default: break;
    }
    Texts.push_back(std::move(T));
  }

  const char* Zones[] = {"UTC", ZonePlus3, ZoneMinus5, ZoneCet, "Europe/Moscow", "America/New_York"};
  size_t Quick = 0, Refused = 0, ZonesSet = 0;
  for (const char* Zone : Zones) {
    if (!SetZone(Zone)) continue;
    ++ZonesSet;
    for (const std::u16string& T : Texts) {
      SCOPED_TRACE(testing::Message() << Zone << " " << std::string(T.begin(), T.end()));
      double CheckValue = -1;
      TDataType CheckKind = dtNil;
      const bool Checked = detail::ISO8601CheckText(T, CheckValue, CheckKind);
      double Value = -2;
      TDataType Kind = dtNil;
      const detail::TQuickDate Verdict = detail::QuickISO8601(T, Value, Kind);
      if (Verdict != detail::qdUnsure) {
        ASSERT_EQ(Verdict == detail::qdDate, Checked);
        ++(Checked ? Quick : Refused);
      }
      double ReadValue = -3;
      TDataType ReadKind = dtNil;
      const bool Read = detail::DateOf(T, ReadKind, ReadValue);
      ASSERT_EQ(Read, Checked && T.size() >= 5 && T.size() <= 25);
      // The reader's printing, by kind or straight from the text, writes what the date value
      // writes with its format.
      for (const bool Universal : {false, true}) {
        TJSONWriter Straight(false, Universal);
        ASSERT_EQ(detail::PrintIfDate(T, Straight), Read);
        if (!Read) {
          ASSERT_EQ(Straight.ToString(), u"");
          continue;
        }
        ASSERT_EQ(ReadKind, CheckKind);
        ASSERT_EQ(ReadValue, CheckValue);
        const std::u16string Expected = Print(MakeDate(CheckValue, CheckKind), Universal);
        TJSONWriter ByKind(false, Universal);
        detail::PrintDate(ReadKind, ReadValue, ByKind);
        ASSERT_EQ(ByKind.ToString(), Expected);
        ASSERT_EQ(Straight.ToString(), Expected);
      }
    }
  }
  // Most texts are read at once, and the near misses refused there too.
  EXPECT_GT(Quick, Texts.size() * ZonesSet / 3);
  EXPECT_GT(Refused, Texts.size() * ZonesSet / 50);
}

TEST_F(DatesTest, ChecksFromManyThreads) {
  ASSERT_TRUE(SetZone(ZonePlus3));
  std::vector<std::thread> Threads;
  std::vector<int> Failures(4, 0);
  for (int T = 0; T < 4; ++T) {
    Threads.emplace_back([&Failures, T] {
      for (int I = 0; I < 2000; ++I) {
        double Value = 0;
        TDataType Typ = dtNil;
        const bool Date = TJSONDateManager::Check(u"2021-06-15T08:30:00.250", Value, Typ);
        const bool Text = TJSONDateManager::Check(u"2021-06-15 08:30:00", Value, Typ);
        if (!Date || Text || Typ != dtDateTime || Value != At(2021, 6, 15, 8, 30, 0, 250)) ++Failures[T];
      }
    });
  }
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(Failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace brakolin
