// The document builder: turns the tokens of one JSON text into a value tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../JSONCore.h"
#include "Lexer.h"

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

// One reading: pulls tokens from its tokenizer and builds the tree top-down.
class TJSONBuilder {
 public:
  // JSON must stay alive and unchanged until the reading ends.
  TJSONBuilder(const std::u16string& JSON, bool CheckDates);
  TJSONBuilder(const std::u16string&& JSON, bool CheckDates) = delete;

  // Reads one value starting at the pending token; nothing when no value starts there.
  IJSONAncestor ReadValue();

 private:
  // An open container waiting for its next item or its closer.
  struct TFrame {
    IJSONAncestor Container;
    TJSONObject* Obj = nullptr;  // set for an object
    TJSONArray* Arr = nullptr;   // set for an array
    std::u16string Name;         // the member whose value is being read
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
  IJSONAncestor MakeStringValue(const std::u16string& S);

  TLexGenerator LGen;
  bool FCheckDates;
  std::vector<TFrame> FStack;  // open containers, innermost last
};

}  // namespace brakolin
