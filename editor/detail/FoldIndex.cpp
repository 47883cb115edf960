// Objects and arrays of the editor's text that span lines.
#include "editor/detail/FoldIndex.h"

#include <algorithm>

namespace brakolin::editor {

namespace {

// Reads units in order, stepping over strings (either quote, with escapes); calls Bracket(Unit,
// Pos) for brackets and commas outside strings and Content(Pos) for any other unit that is not
// blank. Strings are taken to end at their line, as the colouring takes them.
struct TReader {
  char16_t Quote = 0;
  bool Escape = false;
  template <class FBracket, class FContent>
  void unit(char16_t C, TPos Pos, FBracket&& Bracket, FContent&& Content) {
    if (Quote) {
      if (Escape) {
        Escape = false;
      } else if (C == u'\\') {
        Escape = true;
      } else if (C == Quote || C == u'\n') {
        Quote = 0;
      }
      return;
    }
    switch (C) {
      case u'{': case u'[': case u'}': case u']': case u',':
        Bracket(C, Pos);
        return;
      case u'"': case u'\'':
        Quote = C;
        Content(Pos);
        return;
      case u' ': case u'\t': case u'\r': case u'\n': case u':':
        return;
      default:
        Content(Pos);
    }
  }
};

// The last bracket of Line left open at its end, or -1.
TPos LastOpen(const TTextStore& Store, TPos Line) {
  const TPos From = Store.lineStart(Line);
  const TPos To = Store.lineEnd(Line);
  if (To - From > FoldLineLimit) return -1;
  std::vector<TPos> Open;
  TReader R;
  Store.forEachSpan(From, To, [&](const char16_t* Units, TPos Count, TPos At) {
    for (TPos I = 0; I < Count; ++I) {
      R.unit(Units[I], At + I, [&](char16_t C, TPos Pos) {
        if (C == u'{' || C == u'[') {
          Open.push_back(Pos);
        } else if ((C == u'}' || C == u']') && !Open.empty()) {
          Open.pop_back();
        }
      }, [](TPos) {});
    }
  });
  return Open.empty() ? -1 : Open.back();
}

}  // namespace

bool OpensBlock(const TTextStore& Store, TPos Line) { return LastOpen(Store, Line) >= 0; }

std::optional<TBlock> BlockAt(const TTextStore& Store, TPos Line) {
  const TPos Open = Store.lineCount() > FoldLinesLimit ? -1 : LastOpen(Store, Line);
  if (Open < 0) return std::nullopt;
  TBlock B;
  B.OpenLine = std::uint32_t(Line);
  B.Array = Store.at(Open) == u'[';
  TPos Depth = 0, End = -1;
  bool Item = false;  // something stands since the last comma at depth 1
  TReader R;
  // Read in stretches, so that a block ends its reading where it closes.
  const TPos Length = Store.length();
  for (TPos From = Open; From < Length && End < 0;) {
    const TPos To = std::min(Length, From + (TPos(1) << 16));
    Store.forEachSpan(From, To, [&](const char16_t* Units, TPos Count, TPos At) {
      for (TPos I = 0; I < Count && End < 0; ++I) {
        R.unit(Units[I], At + I, [&](char16_t C, TPos Pos) {
          if (C == u'{' || C == u'[') {
            if (Depth == 1) Item = true;
            ++Depth;
          } else if (C == u'}' || C == u']') {
            if (--Depth == 0) End = Pos;
          } else if (Depth == 1 && Item) {
            ++B.Members;
            Item = false;
          }
        }, [&](TPos) {
          if (Depth == 1) Item = true;
        });
      }
    });
    From = To;
  }
  if (End < 0) return std::nullopt;
  if (Item) ++B.Members;
  B.EndLine = std::uint32_t(Store.lineOf(End));
  if (B.EndLine == Line) return std::nullopt;
  return B;
}

std::vector<TBlock> AllBlocks(const TTextStore& Store) {
  struct TOpen {
    TPos Line;
    std::uint32_t Members;
    bool Array;
    bool Item;
  };
  std::vector<TOpen> Stack;
  std::vector<TBlock> Out;
  if (Store.lineCount() > FoldLinesLimit) return Out;
  TReader R;
  TPos Line = 0;
  Store.forEachSpan(0, Store.length(), [&](const char16_t* Units, TPos Count, TPos At) {
    for (TPos I = 0; I < Count; ++I) {
      const char16_t C = Units[I];
      R.unit(C, At + I, [&](char16_t B, TPos) {
        if (B == u'{' || B == u'[') {
          if (!Stack.empty()) Stack.back().Item = true;
          Stack.push_back({Line, 0, B == u'[', false});
        } else if (B == u'}' || B == u']') {
          if (Stack.empty()) return;
          TOpen O = Stack.back();
          Stack.pop_back();
          if (O.Line == Line) return;
          if (O.Item) ++O.Members;
          Out.push_back({std::uint32_t(O.Line), std::uint32_t(Line), O.Members, std::uint16_t(std::min<std::size_t>(Stack.size() + 1, 65535)), O.Array});
        } else if (!Stack.empty() && Stack.back().Item) {
          ++Stack.back().Members;
          Stack.back().Item = false;
        }
      }, [&](TPos) {
        if (!Stack.empty()) Stack.back().Item = true;
      });
      if (C == u'\n') ++Line;
    }
  });
  // Where a line opens several, the innermost wins: it closed first, so it comes first.
  std::stable_sort(Out.begin(), Out.end(), [](const TBlock& A, const TBlock& B) { return A.OpenLine < B.OpenLine; });
  Out.erase(std::unique(Out.begin(), Out.end(), [](const TBlock& A, const TBlock& B) { return A.OpenLine == B.OpenLine; }), Out.end());
  return Out;
}

}  // namespace brakolin::editor
