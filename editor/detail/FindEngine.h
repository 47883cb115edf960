// Searching the editor's text: plain words and regular expressions (PCRE2, 16-bit units), in
// windows of bounded size so that a search over a huge text can be spread over many short steps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/detail/TextStore.h"

namespace brakolin::editor {

// What a search looks for.
struct TFindOptions {
  bool MatchCase = false;
  bool WholeWord = false;
  bool Regex = false;
  bool operator==(const TFindOptions&) const = default;
};

// The outcome of one windowed step of a search.
struct TFindStep {
  enum TKind : std::uint8_t { fkFound, fkNone, fkError };
  TKind Kind = fkNone;
  TPos Start = 0;  // fkFound: the match [Start, End)
  TPos End = 0;
  TPos Resume = 0;  // fkNone: where the next step goes on (the window's end, or a match begun
                    // in the window that may run past it)
};

// A compiled search pattern; empty matches are never reported.
class TFindPattern {
 public:
  TFindPattern();
  ~TFindPattern();
  TFindPattern(const TFindPattern&) = delete;
  TFindPattern& operator=(const TFindPattern&) = delete;

  // Compiles Pattern; returns an empty text, or the reason it cannot be used (with the unit
  // where the fault lies, for a regular expression).
  std::u16string compile(std::u16string_view Pattern, TFindOptions Options);
  bool valid() const { return FCode != nullptr; }

  // The first match starting in [From, Limit) of Text (Length units; what lies before From is
  // seen by look-behind and word edges). When a match begun in the window cannot be settled
  // without reading past Limit, the step ends with fkNone and Resume at its start. fkError: the
  // pattern ran out of its step budget or stack (the reason in lastError()).
  TFindStep next(const char16_t* Text, TPos Length, TPos From, TPos Limit) const;
  // The match starting exactly at Pos, if any.
  TFindStep at(const char16_t* Text, TPos Length, TPos Pos) const;
  const std::u16string& lastError() const { return FError; }

 private:
  TFindStep run(const char16_t* Text, TPos Length, TPos From, TPos Limit, bool Anchored) const;

  struct TCode;
  TCode* FCode = nullptr;
  mutable std::u16string FError;
};

// Counts the matches of a pattern over a whole text a step at a time, keeping their starts.
class TMatchCounter {
 public:
  // Starts over at the beginning of the text.
  void restart() {
    FPos = 0;
    FStarts.clear();
    FDone = false;
    FFailed = false;
  }
  // Reads on at most about Budget units of Text; true once the whole text was read.
  bool step(const TFindPattern& Pattern, const char16_t* Text, TPos Length, TPos Budget);
  bool done() const { return FDone; }
  // True when the pattern failed on the way (the count stops there).
  bool failed() const { return FFailed; }
  // Where the count stands: matches starting before it are all known.
  TPos reached() const { return FDone ? INT64_MAX : FPos; }
  const std::vector<TPos>& starts() const { return FStarts; }
  // Index of the first known match starting at or after Pos.
  std::size_t indexAtOrAfter(TPos Pos) const;

 private:
  std::vector<TPos> FStarts;
  TPos FPos = 0;
  bool FDone = false;
  bool FFailed = false;
};

}  // namespace brakolin::editor
