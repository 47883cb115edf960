// The path of the JSON value at a place in the editor's text (records[3].name), worked out by a
// light reading of the nesting from the start, restarted from states saved along the way.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/detail/TextStore.h"

namespace brakolin::editor {

// Where the reading of the nesting stands between two units.
struct TPathState {
  // One open object or array.
  struct TFrame {
    bool Array = false;
    bool Named = false;  // an object: a member's name was read
    TPos Index = 0;      // an array: the element's index
    std::u16string Name;  // an object: the member's name as written between its quotes
  };
  enum TLex : std::uint8_t { lxPlain, lxString, lxEscape, lxWord };
  enum TExpect : std::uint8_t { exValue, exName, exColon, exComma };
  std::vector<TFrame> Frames;
  std::u16string Token;  // a name being read
  TLex Lex = lxPlain;
  TExpect Expect = exValue;
  char16_t Quote = 0;
  bool TokenIsName = false;
  bool RootDone = false;  // the first value of the text is complete
  bool Failed = false;    // the text does not read as JSON up to here
};

// Paths of values in a store's text.
class TJsonPaths {
 public:
  static constexpr TPos CheckEvery = 1 << 16;

  explicit TJsonPaths(const TTextStore& Store) : FStore(Store) {}

  // The path of the value at Pos: member names after dots, or quoted in brackets when they are
  // not identifiers, and array indexes in brackets; empty at the top level or where the text
  // does not read as JSON up to Pos.
  std::u16string pathAt(TPos Pos);
  // The same, when the saved states reach near Pos after at most Budget units more of reading;
  // false (and Path untouched) otherwise, the reading having gone on by that much.
  bool pathWithin(TPos Pos, TPos Budget, std::u16string& Path);
  // Reads on towards Pos, at most Budget units; true once states up to Pos are saved.
  bool prepare(TPos Pos, TPos Budget);
  // The text grew at its end: reads what was added, saving states, while it is still fresh in
  // memory; where the reading stands is kept for the next piece.
  void follow();
  // The text changed from At on: states saved after it are forgotten.
  void edited(TPos At);
  // Bytes held by the saved states.
  std::size_t memory() const;

 private:
  void scan(TPathState& State, TPos From, TPos To, bool Save);

  const TTextStore& FStore;
  std::vector<std::pair<TPos, TPathState>> FChecks;  // states at multiples of CheckEvery
  TPos FFailsAt = -1;  // where the saved reading found the text not to read, or -1
  TPathState FRun;     // where follow() stands, past the last saved state
  TPos FRunAt = -1;    // the place of FRun, or -1 when it must start from the last saved state
};

// The path text of a state (with Name as the innermost member's name when not empty).
std::u16string PathText(const TPathState& State);

}  // namespace brakolin::editor
