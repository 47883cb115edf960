// Recognition of ISO-8601-style dates, date-times and times in short strings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "../JSONCore.h"
#include "Calendar.h"

namespace brakolin::detail {

// The date pattern: an optional date with an optional "T" time part, or a bare time.
inline constexpr char16_t ISO8601Pattern[] =
    u"(?=\\d{4})((\\d{4})-(\\d{2})-(\\d{2}))?(T(\\d{2})\\:(\\d{2})\\:(\\d{2})(Z)?(\\.(\\d{1,3})(Z)?)?"
    u"([+-](\\d{2})\\:(\\d{2}))?)?|(\\d{2})\\:(\\d{2})\\:(\\d{2})(Z)?(\\.(\\d{1,3}))?([+-](\\d{2})\\:(\\d{2}))?";

// One match of the date pattern: the text searched and where the whole match and each group lie.
// It views the text, which must outlive it.
class TDateMatch {
 public:
  // A group that did not take part.
  static constexpr size_t Unset = ~size_t{0};
  // Groups of the pattern, counting group 0 (the whole match).
  static constexpr int32_t MaxGroups = 25;
  // Where each group begins and ends in the text searched.
  using TSpans = std::array<std::pair<size_t, size_t>, MaxGroups>;

  // Number of groups of the match counting group 0; groups past it did not take part.
  int32_t GroupCount() const noexcept { return FCount; }
  // The text of group Index; empty when the group did not take part.
  std::u16string_view Group(int32_t Index) const noexcept;
  // The text of the whole match.
  std::u16string_view Value() const noexcept { return Group(0); }

 private:
  friend struct TISO8601;
  friend bool FindDateMatch(std::u16string_view Text, TDateMatch& Match) noexcept;
  friend bool MatchDateAt(std::u16string_view Text, size_t At, TDateMatch& Match) noexcept;
  friend bool FindDateMatchByPattern(std::u16string_view Text, TDateMatch& Match);
  std::u16string_view FSubject;  // the text searched, which outlives the match
  TSpans FSpans{};
  int32_t FCount = 0;
};

// Finds the first match of the date pattern in Text, the search starting at each place in turn,
// as the pattern engine finds it (the whole match and every group alike), by a direct walk over
// the text; false when there is none.
bool FindDateMatch(std::u16string_view Text, TDateMatch& Match) noexcept;
// The match that FindDateMatch gives when one begins at At and none before it; false when none
// begins at At.
bool MatchDateAt(std::u16string_view Text, size_t At, TDateMatch& Match) noexcept;
// The same search made by the pattern engine with the pattern itself: what FindDateMatch is held
// to.
bool FindDateMatchByPattern(std::u16string_view Text, TDateMatch& Match);

// Recognises and decodes one text; the constructor does the whole work.
struct TISO8601 {
  TDateMatch FData;          // the one match of the pattern in the text
  bool FSuccess = false;     // the text was recognised
  int32_t FOffset = 0;       // number of the group being looked at
  bool FUseTime = false;     // a time of day was read
  bool FUseDate = false;     // a calendar date was read
  double FValue = 0;         // the value being built
  TDataType FValueType = dtNil;  // dtDateTime, dtDate or dtTime once recognised

  explicit TISO8601(std::u16string_view Value);

 private:
  std::u16string_view NextGroup() noexcept;
  int32_t NextNumber() noexcept;
  void Decode();
  bool DateStep() noexcept;
  bool TimeStep() noexcept;
  void MillisecondStep() noexcept;
  void ZoneStep(int32_t Sign) noexcept;
  void UtcStep() noexcept;
};

// What the quick reading of a text decided.
enum TQuickDate {
  qdNoDate,  // the text is no date
  qdDate,    // the text is a date; its kind and value are given
  qdUnsure,  // the text has none of the usual shapes: ISO8601CheckText decides
};

// A text of one of the usual shapes taken apart.
struct TQuickParts {
  TDataType Kind = dtNil;   // dtDateTime, dtDate or dtTime
  TDateTimeFields Fields;   // as written; a bare time's day is 1899-12-30
  int32_t UtcSteps = 0;     // the "Z"s written, each taking the value from UTC to local time
  int32_t ZoneSign = 0;     // 1 or -1 when an offset follows, 0 when none does
  int32_t ZoneHours = 0;    // the offset's hours
  int32_t ZoneMinutes = 0;  // the offset's minutes
  // True when a zone moves the value, so that its fields are no longer those written.
  bool Shifted() const noexcept { return UtcSteps != 0 || ZoneSign != 0; }
};

// Reads the usual shapes of a date (a date, a date with a time, a bare time, each exactly as the
// pattern takes it, with no blanks around) straight from the text, deciding as ISO8601CheckText
// decides; any other text is left to it.
TQuickDate QuickISO8601Parts(std::u16string_view Data, TQuickParts& Parts) noexcept;
// The local time that parts read by QuickISO8601Parts stand for, in milliseconds since
// 1899-12-30 00:00.
int64_t QuickISO8601MSecs(const TQuickParts& Parts) noexcept;
// The quick reading giving what ISO8601CheckText gives.
TQuickDate QuickISO8601(std::u16string_view Data, double& AValue, TDataType& Typ) noexcept;

// The ISO-8601 check registered with the date manager.
bool ISO8601Check(const std::u16string& Data, double& AValue, TDataType& Typ);
// The same check of a text that need not stand in a string of its own.
bool ISO8601CheckText(std::u16string_view Data, double& AValue, TDataType& Typ);

}  // namespace brakolin::detail
