// The path of the JSON value at a place in the editor's text.
#include "editor/detail/JsonPath.h"

#include <algorithm>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace brakolin::editor {

namespace {

// Longest member name kept whole; longer ones are cut, which the path then shows.
constexpr std::size_t NameCap = 1024;

bool Blank(char16_t C) { return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n'; }

bool Ends(char16_t C) {
  return Blank(C) || C == u'{' || C == u'}' || C == u'[' || C == u']' || C == u',' || C == u':' || C == u'"' || C == u'\'';
}

bool Identifier(std::u16string_view Name) {
  if (Name.empty()) return false;
  for (std::size_t I = 0; I < Name.size(); ++I) {
    const char16_t C = Name[I];
    const bool Letter = (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || C == u'_' || C == u'$';
    if (!Letter && !(I > 0 && C >= u'0' && C <= u'9')) return false;
  }
  return true;
}

void AppendNumber(std::u16string& Out, TPos N) {
  const std::string S = std::to_string(N);
  Out.append(S.begin(), S.end());
}

// The first unit at or after I and before Stop that is the quote or a backslash, or Stop: the
// inside of a string value changes nothing in the nesting and is passed over eight units at a
// time.
TPos StringStop(const char16_t* Units, TPos I, TPos Stop, char16_t Quote) {
#ifdef __SSE2__
  const __m128i Q = _mm_set1_epi16(static_cast<short>(Quote));
  const __m128i B = _mm_set1_epi16(static_cast<short>(u'\\'));
  for (; I + 8 <= Stop; I += 8) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Units + I));
    const unsigned Mask = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(V, Q), _mm_cmpeq_epi16(V, B))));
    if (Mask != 0) return I + std::countr_zero(Mask) / 2;
  }
#endif
  while (I < Stop && Units[I] != Quote && Units[I] != u'\\') ++I;
  return I;
}

}  // namespace

std::u16string PathText(const TPathState& State) {
  std::u16string Out;
  for (const TPathState::TFrame& F : State.Frames) {
    if (F.Array) {
      Out += u'[';
      AppendNumber(Out, F.Index);
      Out += u']';
      continue;
    }
    if (!F.Named) break;
    if (Identifier(F.Name)) {
      if (!Out.empty()) Out += u'.';
      Out += F.Name;
      continue;
    }
    // As a JSON string: the name as written keeps its escapes; a double quote that a single-
    // quoted name holds bare gets one.
    Out += u"[\"";
    for (std::size_t I = 0; I < F.Name.size(); ++I) {
      const char16_t C = F.Name[I];
      if (C == u'\\' && I + 1 < F.Name.size()) {
        Out += C;
        Out += F.Name[++I];
      } else if (C == u'"' || C == u'\\') {
        Out += u'\\';
        Out += C;
      } else {
        Out += C;
      }
    }
    Out += u"\"]";
  }
  return Out;
}

void TJsonPaths::scan(TPathState& S, TPos From, TPos To, bool Save) {
  using P = TPathState;
  TPos NextCheck = (From / CheckEvery + 1) * CheckEvery;
  // A value begins: in an array it is an element, after a name a member's value.
  const auto ValueStarts = [&S] {
    if (S.Frames.empty()) {
      if (S.RootDone) S.Failed = true;
      return;
    }
    if (S.Expect == P::exComma || S.Expect == P::exColon || (S.Expect == P::exName && !S.Frames.back().Array)) S.Failed = true;
  };
  const auto ValueEnds = [&S] {
    if (S.Frames.empty()) {
      S.RootDone = true;
    }
    S.Expect = P::exComma;
  };
  const auto NameEnds = [&S] {
    // Swapped, not moved: both strings keep their room, and a reading of many names makes no
    // allocation for each.
    S.Frames.back().Name.swap(S.Token);
    S.Frames.back().Named = true;
    S.Token.clear();
    S.Expect = P::exColon;
  };
  const auto Plain = [&](char16_t C) {
    if (Blank(C)) return;
    const bool InObject = !S.Frames.empty() && !S.Frames.back().Array;
    switch (C) {
      case u'{':
      case u'[':
        ValueStarts();
        S.Frames.push_back({});
        S.Frames.back().Array = C == u'[';
        S.Expect = C == u'[' ? P::exValue : P::exName;
        return;
      case u'}':
      case u']':
        // Stray commas before the end are taken, as the reader takes them.
        if (S.Frames.empty() || S.Frames.back().Array != (C == u']') || S.Expect == P::exColon ||
            (S.Expect == P::exValue && InObject)) {
          S.Failed = true;
          return;
        }
        S.Frames.pop_back();
        ValueEnds();
        return;
      case u',':
        if (S.Frames.empty()) {
          S.Failed = true;
          return;
        }
        if (S.Frames.back().Array) {
          ++S.Frames.back().Index;
          S.Expect = P::exValue;
        } else {
          S.Frames.back().Named = false;
          S.Frames.back().Name.clear();
          S.Expect = P::exName;
        }
        return;
      case u':':
        if (!InObject || S.Expect != P::exColon) S.Failed = true;
        S.Expect = P::exValue;
        return;
      default:
        break;
    }
    S.TokenIsName = InObject && S.Expect == P::exName;
    if (!S.TokenIsName) ValueStarts();
    S.Token.clear();
    if (C == u'"' || C == u'\'') {
      S.Lex = P::lxString;
      S.Quote = C;
    } else {
      S.Lex = P::lxWord;
      if (S.TokenIsName) S.Token += C;
    }
  };
  const auto Unit = [&](char16_t C) {
    switch (S.Lex) {
      case P::lxPlain:
        Plain(C);
        return;
      case P::lxEscape:
        S.Lex = P::lxString;
        if (S.TokenIsName && S.Token.size() < NameCap) S.Token += C;
        return;
      case P::lxString:
        if (C == S.Quote) {
          S.Lex = P::lxPlain;
          if (S.TokenIsName) NameEnds(); else ValueEnds();
          return;
        }
        if (C == u'\\') S.Lex = P::lxEscape;
        if (S.TokenIsName && S.Token.size() < NameCap) S.Token += C;
        return;
      case P::lxWord:
        if (!Ends(C)) {
          if (S.TokenIsName && S.Token.size() < NameCap) S.Token += C;
          return;
        }
        S.Lex = P::lxPlain;
        if (S.TokenIsName) NameEnds(); else ValueEnds();
        Plain(C);
        return;
    }
  };
  FStore.forEachSpan(From, To, [&](const char16_t* Units, TPos Count, TPos At) {
    TPos I = 0;
    while (I < Count && !S.Failed) {
      if (Save && At + I == NextCheck) {
        FChecks.emplace_back(NextCheck, S);
        NextCheck += CheckEvery;
      }
      // Stretches that change nothing but the place are passed over in bulk (the inside of a
      // string value or of a number or word, blanks between tokens), never past a saved state.
      const TPos Stop = Save ? std::min(Count, NextCheck - At) : Count;
      if (S.Lex == P::lxString) {
        const TPos Start = I;
        I = StringStop(Units, I, Stop, S.Quote);
        if (S.TokenIsName && S.Token.size() < NameCap) {
          S.Token.append(Units + Start, std::min(std::size_t(I - Start), NameCap - S.Token.size()));
        }
      } else if (S.Lex == P::lxPlain) {
        while (I < Stop && Blank(Units[I])) ++I;
      } else if (S.Lex == P::lxWord && !S.TokenIsName) {
        while (I < Stop && !Ends(Units[I])) ++I;
      }
      if (I == Stop) continue;
      Unit(Units[I]);
      ++I;
    }
  });
  if (Save && To == NextCheck && !S.Failed) FChecks.emplace_back(NextCheck, S);
}

bool TJsonPaths::prepare(TPos Pos, TPos Budget) {
  Pos = std::min(Pos, FStore.length());
  const TPos Known = FChecks.empty() ? 0 : FChecks.back().first;
  if (Known + CheckEvery > Pos || FFailsAt >= 0) return true;
  TPathState S = FChecks.empty() ? TPathState{} : FChecks.back().second;
  const TPos To = std::min({Pos, Known + std::max<TPos>(Budget, CheckEvery)});
  scan(S, Known, To, true);
  // Past a place where the text does not read, no state is saved and no path is given.
  if (S.Failed) FFailsAt = To;
  return S.Failed || (FChecks.empty() ? 0 : FChecks.back().first) + CheckEvery > Pos;
}

void TJsonPaths::follow() {
  if (FFailsAt >= 0) return;
  if (FRunAt < 0) {
    FRun = FChecks.empty() ? TPathState{} : FChecks.back().second;
    FRunAt = FChecks.empty() ? 0 : FChecks.back().first;
  }
  const TPos End = FStore.length();
  scan(FRun, FRunAt, End, true);
  FRunAt = End;
  if (FRun.Failed) FFailsAt = End;
}

std::u16string TJsonPaths::pathAt(TPos Pos) {
  Pos = std::clamp<TPos>(Pos, 0, FStore.length());
  while (!prepare(Pos, TPos(1) << 62)) {
  }
  const auto After = std::upper_bound(FChecks.begin(), FChecks.end(), Pos,
                                      [](TPos P, const std::pair<TPos, TPathState>& C) { return P < C.first; });
  TPathState S = After == FChecks.begin() ? TPathState{} : std::prev(After)->second;
  const TPos From = After == FChecks.begin() ? 0 : std::prev(After)->first;
  scan(S, From, Pos, false);
  // Within a member's name: the name is read to its end.
  if (!S.Failed && S.TokenIsName && S.Lex != TPathState::lxPlain) {
    const TPos Stop = std::min(FStore.length(), Pos + TPos(NameCap) + 1);
    TPos At = Pos;
    while (At < Stop && !S.Failed && S.Expect != TPathState::exColon) {
      scan(S, At, At + 1, false);
      ++At;
    }
    if (S.Expect != TPathState::exColon) return {};
  }
  if (S.Failed) return {};
  return PathText(S);
}

bool TJsonPaths::pathWithin(TPos Pos, TPos Budget, std::u16string& Path) {
  if (!prepare(Pos, Budget)) return false;
  Path = pathAt(Pos);
  return true;
}

void TJsonPaths::edited(TPos At) {
  const auto First = std::upper_bound(FChecks.begin(), FChecks.end(), At,
                                      [](TPos P, const std::pair<TPos, TPathState>& C) { return P < C.first; });
  FChecks.erase(First, FChecks.end());
  FFailsAt = -1;
  FRunAt = -1;
  FRun = {};
}

std::size_t TJsonPaths::memory() const {
  std::size_t Bytes = FChecks.capacity() * sizeof(FChecks[0]);
  for (const auto& C : FChecks) {
    Bytes += C.second.Frames.capacity() * sizeof(TPathState::TFrame) + C.second.Token.capacity() * 2;
    for (const auto& F : C.second.Frames) Bytes += F.Name.capacity() * 2;
  }
  return Bytes;
}

}  // namespace brakolin::editor
