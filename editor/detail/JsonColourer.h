// JSON colouring of the editor view, worked out only for the text on screen: each line starts
// afresh, and long lines keep the lexer's state every CheckEvery units to restart from.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "editor/detail/TextStore.h"

namespace brakolin::editor {

// Token styles; the numbers are those of the output editor's JSON highlighter, so that both
// editors take their colours from one table.
enum TJsonStyle : std::uint8_t {
  jsDefault = 0,          // blanks, unquoted words that are not keywords
  jsNumber = 1,           // numbers
  jsString = 2,           // string values
  jsUnclosedString = 3,   // a string that runs to the end of its line
  jsProperty = 4,         // member names: a string or word followed by a colon
  jsEscapeSequence = 5,   // a backslash and the unit after it inside a string
  jsOperator = 8,         // braces, brackets, colons and commas
  jsKeyword = 11,         // true, false and null in any letter case
  jsError = 13,           // a character no JSON token starts with
};

// Where the lexer stands between two units.
struct TLexState {
  std::uint8_t Kind = 0;
  std::uint8_t WordLength = 0;  // units of the word so far (counted up to 6)
  char Word[6] = {};            // its first letters in lower case
  bool operator==(const TLexState&) const = default;
};

// Colours the text of a store by line, restarting from saved states.
class TJsonColourer {
 public:
  static constexpr TPos CheckEvery = 4096;
  // A string or word running past the requested stretch is followed this far to learn its
  // colour (a member name or a value); beyond, it is taken for a value.
  static constexpr TPos LookAhead = 1 << 16;

  explicit TJsonColourer(const TTextStore& Store) : FStore(Store) {}

  // Styles of units [From, To), which lie on one line. The lexer may read at most Budget units
  // before From to reach them; when that is not enough the stretch is left plain (jsDefault)
  // and false is returned: prepare() can then go on in steps.
  bool styles(TPos From, TPos To, std::uint8_t* Out, TPos Budget);
  // Lexes on towards Pos, at most Budget units; true once the states up to Pos are known.
  bool prepare(TPos Pos, TPos Budget);
  // Units lexed by prepare() so far, so that a caller can share one budget among calls.
  TPos lexedUnits() const { return FLexed; }

  void inserted(TPos At, std::u16string_view Text);
  // Feeds, when not -1, is the count of line feeds in Text, known already to the caller.
  void erased(TPos At, std::u16string_view Text, TPos Feeds = -1);
  // Forgets all saved states (the text was replaced).
  void reset() { FChecks.clear(); }

 private:
  // Lexes [From, To) of a line ending at LineEnd from State; writes styles of units at or after
  // Keep into Out (indexed from Keep); calls Save(offset, state) at every checkpoint offset.
  template <class FSave>
  TLexState lex(TPos LineStart, TPos From, TPos To, TPos LineEnd, TLexState State, TPos Keep,
                std::uint8_t* Out, FSave&& Save) const;
  bool closesAsName(TPos After, TPos LineEnd) const;
  void lineEdited(TPos Line, TPos Offset, TPos LinesRemoved, TPos LinesAdded);

  const TTextStore& FStore;
  std::map<TPos, std::vector<TLexState>> FChecks;  // line → states at CheckEvery, 2×, …
  TPos FLexed = 0;
};

}  // namespace brakolin::editor
