// The document builder: turns the tokens of one JSON text into a value tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../JSONCore.h"
#include "Calendar.h"
#include "Lexer.h"
#include "MemberNames.h"

namespace brakolin {

// Deepest nesting of arrays and objects the builder reads.
inline constexpr int32_t MaxNestingDepth = 10000;

namespace detail {
// The kinds that start a value: ltSValue ltIValue ltDValue ltNull ltCLeft ltBLeft ltTrue ltFalse.
inline constexpr TLexemTypes ValueStarters{ltSValue, ltIValue, ltDValue, ltNull, ltCLeft, ltBLeft, ltTrue, ltFalse};
static_assert(ValueStarters.Mask == 49342);
inline constexpr char16_t MsgEndOfInput[] = u"Unexpected end of input";
inline constexpr char16_t MsgNestingTooDeep[] = u"Nesting too deep";

// The date, time or date-time value that a string value S stands for when the date check
// recognises it (strings of 5 to 25 code units are offered); nothing otherwise.
IJSONAncestor RecognisedDate(std::u16string_view S);
// What RecognisedDate finds, as the value's kind (dtDateTime, dtDate or dtTime) and number, without
// making the value; false when it makes none.
bool DateOf(std::u16string_view S, TDataType& Kind, double& Value);
// Writes what the value of Kind and Value that DateOf gave writes as JSON.
void PrintDate(TDataType Kind, double Value, TJSONWriter& Str);
// Writes what PrintDate writes for a value of Kind with these local fields, in a writer that
// does not print universal time.
void PrintLocalDateFields(TDataType Kind, const TDateTimeFields& Fields, TJSONWriter& Str);
// When S is a date (as DateOf finds), writes it as PrintDate writes what DateOf gives; false,
// writing nothing, when it is none.
bool PrintIfDate(std::u16string_view S, TJSONWriter& Str);
}  // namespace detail

// Holds the reader's class-level entry.
class TJSONParser {
 public:
  TJSONParser() = delete;
  // Reads the first value of S; nothing when S does not begin with a value.
  static IJSONAncestor ParseJSON(const std::u16string& S, bool CheckDateTime);
};

// One reading: pulls tokens from its tokenizer and builds the tree top-down.
class TJSONBuilder {
 public:
  // JSON must stay alive and unchanged until the reading ends.
  TJSONBuilder(const std::u16string& JSON, bool CheckDates);
  TJSONBuilder(const std::u16string&& JSON, bool CheckDates) = delete;
  // Reads the text that Source supplies; Source must outlive the reading.
  TJSONBuilder(TJSONTextSource& Source, bool CheckDates);

  // Reads one value starting at the pending token; nothing when no value starts there.
  IJSONAncestor ReadValue();

 private:
  // An open container waiting for its next item or its closer.
  struct TFrame {
    IJSONAncestor Container;
    TJSONObject* Obj = nullptr;  // set for an object
    TJSONArray* Arr = nullptr;   // set for an array
    std::u16string Name;         // the member whose value is being read
    size_t First = 0;            // where its items begin in FItems (array) or FMembers (object)
    bool Direct = false;         // its items go straight into the container: it has many
    detail::TMemberNames Names;  // its members by name, once they are many
    uint32_t NameHash = 0;       // ExactNameHash of Name, while Names is active
    size_t Replaced = 0;         // emptied entries of its list: members replaced since Names began
  };

  IJSONAncestor ReadString();
  IJSONAncestor ReadInteger();
  IJSONAncestor ReadFloat();
  IJSONAncestor ReadTrue();
  IJSONAncestor ReadFalse();
  IJSONAncestor ReadNull();
  // Opens an array at the pending "["; true: an element is due next.
  bool ReadArray();
  // Opens an object at the pending "{"; true: a member's value is due next.
  bool ReadObject();
  // Takes a member name and its colon, when one is pending; true: the member's value is due.
  bool ReadMemberName(TFrame& F);
  void OpenFrame(IJSONAncestor Container, TJSONObject* Obj, TJSONArray* Arr);
  // A string value that may be a date when date recognition is on.
  IJSONAncestor MakeStringValue(std::u16string S);

  // Adds P to the object of F as AddPairExact would: a member of exactly the same name goes first.
  void AddMember(TFrame& F, IJSONPair P);
  // Adds V to the array of F.
  void AddItem(TFrame& F, IJSONAncestor V);
  // Hands the items gathered for F to its container.
  void Fill(TFrame& F);
  // Drops the emptied entries of the member list of F; with Renumber, indexes its names afresh.
  void Compact(TFrame& F, bool Renumber);

  TLexGenerator LGen;
  bool FCheckDates;
  std::vector<TFrame> FStack;  // open containers, innermost last
  // The items of the open containers, gathered here and moved into each container when it closes,
  // so that its list is allocated once and at its size. A container that grows long takes its
  // items over at once and gets the rest directly, so that no long list is copied.
  std::vector<IJSONAncestor> FItems;
  std::vector<IJSONPair> FMembers;
};

}  // namespace brakolin
