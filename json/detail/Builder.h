// The document builder: turns the tokens of one JSON text into a value tree.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "../JSONCore.h"
#include "Lexer.h"
#include "MemberNames.h"
#include "TreePrinter.h"

namespace brakolin {

// Deepest nesting of arrays and objects the builder reads.
inline constexpr int32_t MaxNestingDepth = 10000;

// Holds the reader's class-level entry.
class TJSONParser {
 public:
  TJSONParser() = delete;
  // Reads the first value of S; nothing when S does not begin with a value.
  static IJSONAncestor ParseJSON(const std::u16string& S, bool CheckDateTime);
};

class TJSONBuilder;

// Reads the first value with Builder, printing into Str while reading (ParseAndPrintJSON).
bool ParseAndPrintJSON(TJSONBuilder& Builder, TJSONWriter& Str);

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

  // From now on, arrays on the root's path are printed into Printer element by element while
  // they are read, and their elements are released once printed (they never enter the array).
  // The first error of that printing is kept and raised by RaisePrintError.
  void PrintWhileReading(detail::TTreePrinter& Printer) { FPrinter = &Printer; }
  // Raises the first error that printing while reading met, if any.
  void RaisePrintError() const;
  // True when the root was an array printed while it was read.
  bool RootPrinted() const noexcept { return FRootPrinted; }

 private:
  // An open container waiting for its next item or its closer.
  struct TFrame {
    IJSONAncestor Container;
    TJSONObject* Obj = nullptr;  // set for an object
    TJSONArray* Arr = nullptr;   // set for an array
    std::u16string Name;         // the member whose value is being read
    bool Printed = false;        // an array printed while it is read
    size_t Count = 0;            // elements of a printed array so far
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

  // Runs one step of printing while reading, unless an earlier step failed; keeps its error.
  template <class F>
  void Emit(F&& Step);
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
  detail::TTreePrinter* FPrinter = nullptr;
  std::exception_ptr FPrintError;
  bool FRootPrinted = false;
};

}  // namespace brakolin
