// JSON colouring of the editor view.
#include "editor/detail/JsonColourer.h"

#include <algorithm>
#include <cstring>

namespace brakolin::editor {

namespace {

// Lexer states kept in TLexState::Kind; the two escape kinds remember which quote the string will
// return to.
enum TKind : std::uint8_t { kDefault, kDString, kSString, kDEscape, kSEscape, kNumber, kWord };

bool IsWordUnit(char16_t C) {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') ||
         C == u'_' || C == u'$';
}
// No number grammar is checked: a number simply runs while these units follow, so "1-2e+" stays
// one jsNumber token.
bool IsNumberUnit(char16_t C) {
  return (C >= u'0' && C <= u'9') || C == u'.' || C == u'-' || C == u'+' || C == u'e' || C == u'E';
}
// Word holds lower-cased first letters, so the match ignores case. WordLength stops counting at 6,
// so any word of six or more units fails the length test.
bool IsKeyword(const TLexState& S) {
  const std::string_view W(S.Word, std::min<std::size_t>(S.WordLength, sizeof S.Word));
  return S.WordLength <= 5 && (W == "true" || W == "false" || W == "null");
}

}  // namespace

// Looks at most 256 units ahead and never past the line's end, so a colon on the next line leaves
// the token a value.
bool TJsonColourer::closesAsName(TPos After, TPos LineEnd) const {
  // A colon after blanks makes the token before it a member name.
  for (TPos P = After; P < LineEnd && P < After + 256; ++P) {
    const char16_t C = FStore.at(P);
    if (C == u':') return true;
    if (C != u' ' && C != u'\t') return false;
  }
  return false;
}

// With Out null and Keep equal to To, nothing is written and only the returned state and the Save
// calls matter; prepare() uses lex this way.
template <class FSave>
TLexState TJsonColourer::lex(TPos LineStart, TPos From, TPos To, TPos LineEnd, TLexState S,
                             TPos Keep, std::uint8_t* Out, FSave&& Save) const {
  TPos TokenStart = From;  // of the string or word under way
  const auto Put = [&](TPos P, std::uint8_t Style) {
    if (P >= Keep) Out[P - Keep] = Style;
  };
  // Only units still holding From1 change, so escapes inside a string keep jsEscapeSequence when
  // the string turns out to be a member name.
  const auto Recolour = [&](TPos A, TPos B, std::uint8_t From1, std::uint8_t To1) {
    for (TPos P = std::max(A, Keep); P < B; ++P) {
      if (Out[P - Keep] == From1) Out[P - Keep] = To1;
    }
  };
  const auto EndWord = [&](TPos End, TPos LineEnd1) {
    if (IsKeyword(S)) {
      Recolour(TokenStart, End, jsDefault, jsKeyword);
    } else if (closesAsName(End, LineEnd1)) {
      Recolour(TokenStart, End, jsDefault, jsProperty);
    }
  };
  // The first checkpoint offset strictly after From. From at offset 0 gives 4096; from 4096 it
  // gives 8192, since the state at 4096 is the one passed in.
  TPos NextCheck = ((From - LineStart) / CheckEvery + 1) * CheckEvery + LineStart;
  for (TPos P = From; P < To; ++P) {
    // Saved before the unit at P is read, so a checkpoint holds the state at the start of its
    // offset.
    if (P == NextCheck) {
      Save(P - LineStart, S);
      NextCheck += CheckEvery;
    }
    const char16_t C = FStore.at(P);
    switch (S.Kind) {
      case kDString:
      case kSString:
        if (C == u'\\') {
          S.Kind = S.Kind == kDString ? kDEscape : kSEscape;
          Put(P, jsEscapeSequence);
        } else if (C == (S.Kind == kDString ? u'"' : u'\'')) {
          Put(P, jsString);
          if (closesAsName(P + 1, LineEnd)) Recolour(TokenStart, P + 1, jsString, jsProperty);
          S.Kind = kDefault;
        } else {
          Put(P, jsString);
        }
        continue;
      case kDEscape:
      case kSEscape:
        Put(P, jsEscapeSequence);
        S.Kind = S.Kind == kDEscape ? kDString : kSString;
        continue;
      case kNumber:
        if (IsNumberUnit(C)) {
          Put(P, jsNumber);
          continue;
        }
        S.Kind = kDefault;
        // The number ended without consuming C: falls through so C is read as the start of the
        // next token.
        break;
      case kWord:
        if (IsWordUnit(C)) {
          if (S.WordLength < sizeof S.Word) S.Word[S.WordLength] = char(C | 0x20);
          if (S.WordLength < 6) ++S.WordLength;
          Put(P, jsDefault);
          continue;
        }
        EndWord(P, LineEnd);
        // Clears Word and WordLength along with Kind, so the next word starts from empty letters.
        S = TLexState{};
        break;
      default:
        break;
    }
    // Between tokens.
    if (C == u'"' || C == u'\'') {
      S.Kind = C == u'"' ? kDString : kSString;
      TokenStart = P;
      Put(P, jsString);
    } else if (C == u'{' || C == u'}' || C == u'[' || C == u']' || C == u':' || C == u',') {
      Put(P, jsOperator);
    } else if ((C >= u'0' && C <= u'9') || C == u'-' || C == u'+' || C == u'.') {
      S.Kind = kNumber;
      Put(P, jsNumber);
    } else if (IsWordUnit(C)) {
      S = TLexState{};
      S.Kind = kWord;
      S.Word[0] = char(C | 0x20);
      S.WordLength = 1;
      TokenStart = P;
      Put(P, jsDefault);
    } else if (C <= 32) {
      Put(P, jsDefault);
    } else {
      Put(P, jsError);
    }
  }
  // Only when some units were written: the colour of a token cut at To depends on text after it.
  if (Out && To > Keep) {
    // A token still open at To: follow it to learn its colour.
    if (S.Kind == kDString || S.Kind == kSString || S.Kind == kDEscape || S.Kind == kSEscape) {
      const char16_t Quote = (S.Kind == kDString || S.Kind == kDEscape) ? u'"' : u'\'';
      bool Escaped = S.Kind == kDEscape || S.Kind == kSEscape;
      TPos P = To;
      for (; P < LineEnd && P < To + LookAhead; ++P) {
        const char16_t C = FStore.at(P);
        if (Escaped) {
          Escaped = false;
        } else if (C == u'\\') {
          Escaped = true;
        } else if (C == Quote) {
          break;
        }
      }
      // No closing quote before the line's end makes the string unclosed. Hitting LookAhead first
      // leaves it an ordinary string value.
      if (P >= LineEnd) {
        Recolour(TokenStart, To, jsString, jsUnclosedString);
      } else if (P < To + LookAhead && closesAsName(P + 1, LineEnd)) {
        Recolour(TokenStart, To, jsString, jsProperty);
      }
    } else if (S.Kind == kWord) {
      // A copy, so the state returned to the caller is the one at To.
      TLexState W = S;
      TPos P = To;
      for (; P < LineEnd && P < To + 256 && IsWordUnit(FStore.at(P)); ++P) {
        if (W.WordLength < sizeof W.Word) W.Word[W.WordLength] = char(FStore.at(P) | 0x20);
        if (W.WordLength < 6) ++W.WordLength;
      }
      if (IsKeyword(W)) {
        Recolour(TokenStart, To, jsDefault, jsKeyword);
      } else if (closesAsName(P, LineEnd)) {
        Recolour(TokenStart, To, jsDefault, jsProperty);
      }
    }
  }
  return S;
}

bool TJsonColourer::prepare(TPos Pos, TPos Budget) {
  const TPos Line = FStore.lineOf(Pos);
  const TPos Start = FStore.lineStart(Line);
  // Example: Pos at offset 10000 needs checkpoints 1 and 2, at offsets 4096 and 8192.
  const TPos Wanted = (Pos - Start) / CheckEvery;  // checkpoints needed: 1 .. Wanted
  if (Wanted == 0) return true;
  std::vector<TLexState>& Checks = FChecks[Line];
  if (TPos(Checks.size()) >= Wanted) return true;
  const TPos From = Start + TPos(Checks.size()) * CheckEvery;
  const TLexState State = Checks.empty() ? TLexState{} : Checks.back();
  // Whole stretches between checkpoints, so that every call gets somewhere.
  const TPos Step = std::max<TPos>((Budget + CheckEvery - 1) / CheckEvery, 1) * CheckEvery;
  const TPos To = std::min(Start + Wanted * CheckEvery, From + Step);
  const TPos LineEnd = FStore.lineEnd(Line);
  const TLexState End = lex(Start, From, To, LineEnd, State, To, nullptr,
                            [&Checks](TPos, const TLexState& S) { Checks.push_back(S); });
  FLexed += To - From;
  // lex saves only offsets before To, so the state at To itself is appended here. For From at 0
  // and To at 8192, lex saves 4096 and this line saves 8192.
  if (To == Start + TPos(Checks.size() + 1) * CheckEvery) Checks.push_back(End);
  return TPos(Checks.size()) >= Wanted;
}

bool TJsonColourer::styles(TPos From, TPos To, std::uint8_t* Out, TPos Budget) {
  const TPos Line = FStore.lineOf(From);
  const TPos Start = FStore.lineStart(Line);
  if (!prepare(From, Budget)) {
    std::memset(Out, jsDefault, std::size_t(To - From));
    return false;
  }
  // Restarts from the last checkpoint at or before From; Checks[K-1] is the state at offset
  // K*CheckEvery.
  const TPos K = (From - Start) / CheckEvery;
  TLexState State;
  if (K > 0) State = FChecks[Line][std::size_t(K - 1)];
  lex(Start, Start + K * CheckEvery, To, FStore.lineEnd(Line), State, From, Out,
      [](TPos, const TLexState&) {});
  return true;
}

void TJsonColourer::lineEdited(TPos Line, TPos Offset, TPos LinesRemoved, TPos LinesAdded) {
  // States saved before the edit still hold; lines after it move.
  auto It = FChecks.find(Line);
  if (It != FChecks.end()) {
    // Keeps checkpoints at or before the edit's offset. An edit at offset 9000 keeps those at 4096
    // and 8192.
    It->second.resize(std::min<std::size_t>(It->second.size(), std::size_t(Offset / CheckEvery)));
  }
  // Without line feeds added or removed, no later line changes its number.
  if (LinesRemoved == 0 && LinesAdded == 0) return;
  std::map<TPos, std::vector<TLexState>> Moved;
  for (auto I = FChecks.upper_bound(Line); I != FChecks.end(); ++I) {
    if (I->first <= Line + LinesRemoved) continue;  // merged into Line: its states are gone
    // Later lines move by the net count of lines added.
    Moved.emplace(I->first - LinesRemoved + LinesAdded, std::move(I->second));
  }
  FChecks.erase(FChecks.upper_bound(Line), FChecks.end());
  // Moved only holds keys above Line, and those were just erased, so merge meets no clashes.
  FChecks.merge(Moved);
}

void TJsonColourer::inserted(TPos At, std::u16string_view Text) {
  const TPos Line = FStore.lineOf(At);
  lineEdited(Line, At - FStore.lineStart(Line), 0, TPos(std::count(Text.begin(), Text.end(), u'\n')));
}

void TJsonColourer::erased(TPos At, std::u16string_view Text, TPos Feeds) {
  // When Feeds is -1, the count is taken from Text.
  if (Feeds < 0) Feeds = TPos(std::count(Text.begin(), Text.end(), u'\n'));
  const TPos Line = FStore.lineOf(At);
  lineEdited(Line, At - FStore.lineStart(Line), Feeds, 0);
}

}  // namespace brakolin::editor
