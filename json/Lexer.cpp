// The table-driven tokenizer: buffers, routes and the scanning loop.
#include "detail/Lexer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <system_error>

#include "detail/JSONGrammar.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brakolin {

namespace {

constexpr size_t InitialCapacity = 32;

bool IsDigit(char16_t C) noexcept { return C >= u'0' && C <= u'9'; }

// The characters that may stand in a floating-point text.
constexpr auto NumberChars = [] {
  std::array<bool, 128> Table{};
  for (char C : std::string_view("0123456789.eE+-")) Table[static_cast<unsigned char>(C)] = true;
  return Table;
}();

char16_t UpperAscii(char16_t C) noexcept { return C >= u'a' && C <= u'z' ? C - 32 : C; }

// Equal with the ASCII letters a-z folded to A-Z.
bool SameTextAscii(std::u16string_view A, std::u16string_view B) noexcept {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (UpperAscii(A[I]) != UpperAscii(B[I])) return false;
  return true;
}

// What AsType gives for a text of the one unit C: punctuation by that unit, anything else is a
// bare word (no keyword has a single letter).
TLexemType OneUnitType(char16_t C) noexcept {
  switch (C) {
    case u'[': return ltCLeft;
    case u']': return ltCRight;
    case u'{': return ltBLeft;
    case u'}': return ltBRight;
    case u':': return ltColon;
    case u'.': return ltDot;
    case u',': return ltVirgule;
    default: return ltName;
  }
}

[[noreturn]] void RaiseConvert(std::u16string_view Text, std::u16string_view Tail) {
  std::u16string Msg;
  Msg.reserve(Text.size() + Tail.size() + 2);
  Msg += u'\'';
  Msg += Text;
  Msg += u'\'';
  Msg += Tail;
  throw EConvertError(std::move(Msg));
}

[[noreturn]] void RaiseNotInteger(std::u16string_view Text) {
  RaiseConvert(Text, u" is not a valid integer value");
}

[[noreturn]] void RaiseNotFloat(std::u16string_view Text) {
  RaiseConvert(Text, u" is not a valid floating point value");
}

// For a well-formed number text out of the double range: true when it is too large rather than
// too small, judged by the decimal exponent of its leading non-zero digit.
bool Overflows(std::u16string_view Text) noexcept {
  size_t I = 0;
  const size_t N = Text.size();
  if (I < N && (Text[I] == u'+' || Text[I] == u'-')) ++I;
  int64_t Magnitude = 0;  // decimal exponent of the leading non-zero digit, plus one
  bool SeenNonZero = false;
  for (; I < N && IsDigit(Text[I]); ++I) {
    if (Text[I] != u'0') SeenNonZero = true;
    if (SeenNonZero) ++Magnitude;
  }
  if (I < N && Text[I] == u'.') {
    for (++I; I < N && IsDigit(Text[I]) && !SeenNonZero; ++I) {
      if (Text[I] != u'0') SeenNonZero = true;
      else --Magnitude;
    }
    while (I < N && IsDigit(Text[I])) ++I;
  }
  int64_t Exponent = 0;
  if (I < N && (Text[I] == u'e' || Text[I] == u'E')) {
    ++I;
    bool NegExp = false;
    if (I < N && (Text[I] == u'+' || Text[I] == u'-')) NegExp = Text[I++] == u'-';
    for (; I < N && IsDigit(Text[I]); ++I)
      if (Exponent < 1000000000) Exponent = Exponent * 10 + (Text[I] - u'0');
    if (NegExp) Exponent = -Exponent;
  }
  return Magnitude + Exponent > 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TLexBuff

TLexBuff::TLexBuff() { Reserve(InitialCapacity); }

size_t TLexBuff::GrownCapacity(size_t Capacity, size_t Length) {
  // Length + 2 units (one more and the NUL) must fit.
  if (Length > MaxCapacity - 2) throw Exception(u"Token too long");
  const size_t Doubled = Capacity <= MaxCapacity / 2 ? 2 * Capacity : MaxCapacity;
  return std::max(Doubled, std::min(Length + 8, MaxCapacity));
}

void TLexBuff::Reserve(size_t NewCapacity) {
  auto Storage = std::make_unique_for_overwrite<char16_t[]>(NewCapacity);
  if (FBuff) std::memcpy(Storage.get(), FBuff.get(), (FLength + 1) * sizeof(char16_t));
  else Storage[0] = 0;
  FBuff = std::move(Storage);
  FCapacity = NewCapacity;
}

void TLexBuff::Grow() { Reserve(GrownCapacity(FCapacity, FLength)); }

void TLexBuff::AddRunGrowing(const char16_t* Data, size_t Count) {
  if (Count == 0) return;
  if (Count > MaxCapacity - 1 - FLength) throw Exception(u"Token too long");
  // Replay the growth decisions that Count single appends would take, then resize once.
  size_t Len = FLength;
  size_t Cap = FCapacity;
  const size_t Last = FLength + Count - 1;  // length before the final append
  for (;;) {
    const size_t At = std::max(Len, Cap - Cap / 2);  // first length at which Add grows
    if (At > Last) break;
    Cap = GrownCapacity(Cap, At);
    Len = At;
  }
  if (Cap != FCapacity) Reserve(Cap);
  std::memcpy(FBuff.get() + FLength, Data, Count * sizeof(char16_t));
  FLength += Count;
  FBuff[FLength] = 0;
}

int64_t TLexBuff::AsInt64() const {
  const std::u16string_view Text = AsView();
  size_t I = 0;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == u'-' || Text[I] == u'+')) Negative = Text[I++] == u'-';
  if (I == Text.size()) RaiseNotInteger(Text);
  // Accumulate toward the negative side so that the smallest value fits.
  int64_t Value = 0;
  constexpr int64_t Min = INT64_MIN;
  for (; I < Text.size(); ++I) {
    const char16_t C = Text[I];
    if (!IsDigit(C)) RaiseNotInteger(Text);
    const int Digit = C - u'0';
    if (Value < (Min + Digit) / 10) RaiseNotInteger(Text);
    Value = Value * 10 - Digit;
  }
  if (!Negative) {
    if (Value == Min) RaiseNotInteger(Text);
    Value = -Value;
  }
  return Value;
}

double TLexBuff::AsDouble() const {
  const std::u16string_view Text = AsView();
  // Narrow the text for the conversion, letting through only the characters a number can hold;
  // the conversion then accepts exactly: sign? digits* ("." digits*)? ([eE] sign? digits+)? with a
  // digit before or after the ".", and must take the whole text. It takes no "+" sign, so a
  // leading one is dropped (but not in front of another sign).
  size_t From = 0;
  if (!Text.empty() && Text[0] == u'+') {
    From = 1;
    if (Text.size() > 1 && (Text[1] == u'+' || Text[1] == u'-')) RaiseNotFloat(Text);
  }
  const size_t Len = Text.size() - From;
  char Small[64];
  std::string Large;
  char* Narrow = Small;
  if (Len > sizeof(Small)) {
    Large.resize(Len);
    Narrow = Large.data();
  }
  for (size_t J = 0; J < Len; ++J) {
    const char16_t C = Text[From + J];
    if (C >= 128 || !NumberChars[C]) [[unlikely]] RaiseNotFloat(Text);
    Narrow[J] = static_cast<char>(C);
  }
  double Value = 0;
  const auto Res = std::from_chars(Narrow, Narrow + Len, Value, std::chars_format::general);
  if (Res.ec == std::errc::result_out_of_range && Res.ptr == Narrow + Len) {
    // Too large is an error; too small to represent is zero.
    if (Overflows(Text)) RaiseNotFloat(Text);
    return Text[0] == u'-' ? -0.0 : 0.0;
  }
  if (Res.ec != std::errc() || Res.ptr != Narrow + Len) RaiseNotFloat(Text);
  return Value;
}

uint64_t TLexBuff::AsHInt() const noexcept {
  uint64_t Value = 0;
  for (size_t I = 0; I < FLength; ++I) {
    const char16_t C = FBuff[I];
    if (C >= u'0' && C <= u'9') Value = Value * 16 + (C - u'0');
    else if (C >= u'A' && C <= u'F') Value = Value * 16 + (C - u'A' + 10);
    else if (C >= u'a' && C <= u'f') Value = Value * 16 + (C - u'a' + 10);
  }
  return Value;
}

TLexemType TLexBuff::AsType() const noexcept {
  if (FLength == 0) return ltName;
  if (const TLexemType Punctuation = OneUnitType(FBuff[0]); Punctuation != ltName) return Punctuation;
  const std::u16string_view Text = AsView();
  if (SameTextAscii(Text, LexemTypeTexts[static_cast<size_t>(ltTrue)])) return ltTrue;
  if (SameTextAscii(Text, LexemTypeTexts[static_cast<size_t>(ltFalse)])) return ltFalse;
  if (SameTextAscii(Text, LexemTypeTexts[static_cast<size_t>(ltNull)])) return ltNull;
  return ltName;
}

// ---------------------------------------------------------------------------------------------
// TRoute

TRoute::TRoute(std::u16string AName) : FName(std::move(AName)) {}

TRoute::~TRoute() = default;

void TRoute::Own(TTrigger* Trigger) {
  for (const auto& T : FTriggerList)
    if (T.get() == Trigger) return;
  FTriggerList.emplace_back(Trigger);
}

void TRoute::Store(unsigned Class, TTrigger* Trigger) {
  FTriggers[Class] = Trigger;
  // A trigger that does nothing but append (or consume) and stays in this route can take a whole
  // run at once. NUL is left to the general step, which treats it as the end of the input.
  const bool Loops = Class != 0 && Trigger->TriggerProcs.Mask == 0 && Trigger->ParseProcs == ppNil &&
                     Trigger->NextRoute == this;
  if (!Loops) return;
  if (Trigger->Kind == TTriggerKind::tkUseRoute) FRun[Class] = rkAppend;
  else if (Trigger->Kind == TTriggerKind::tkJump || Trigger->Kind == TTriggerKind::tkPlain)
    FRun[Class] = rkSkip;
}

TTrigger* TRoute::Add(const TRouteChars& Chars, TTrigger* Trigger) {
  Own(Trigger);
  for (unsigned K = 0; K < ClassCount; ++K)
    if (Chars.Contains(K) && !FTriggers[K]) Store(K, Trigger);
  return Trigger;
}

TTrigger* TRoute::NoRoute(TTrigger* Trigger) {
  Own(Trigger);
  for (unsigned K = 0; K < ClassCount; ++K)
    if (!FTriggers[K]) Store(K, Trigger);
  return Trigger;
}

void TRoute::PrepareScans(const TRoute* Escape) {
  for (const uint8_t Run : {rkAppend, rkSkip}) {
    TRunScan& S = FScans[Run == rkAppend ? 0 : 1];
    S = TRunScan();
    bool In[ClassCount];
    bool Any = false;
    for (unsigned K = 0; K < ClassCount; ++K) {
      In[K] = FRun[K] == Run && !(Escape && Escape->FTriggers[K]);
      Any |= In[K];
    }
    if (!Any) continue;
    unsigned Stops = 0, Members = 0;
    for (unsigned K = 0; K + 1 < ClassCount; ++K) {
      Stops += !In[K];
      Members += In[K];
    }
    // A few characters, such as the blanks between tokens; a line feed among them is counted.
    if (Members <= std::size(S.Units) && !In[ClassCount - 1]) {
      S.Mode = TRunScan::smMembers;
      S.Lines = In[u'\n'];
      for (unsigned K = 0; K + 1 < ClassCount; ++K)
        if (In[K]) S.Units[S.Count++] = static_cast<char16_t>(K);
      continue;
    }
    if (In[u'\n']) continue;  // other runs that hold a line feed go one unit at a time
    if (Stops <= std::size(S.Units)) {
      S.Mode = TRunScan::smStops;
      S.High = In[ClassCount - 1];
      for (unsigned K = 0; K + 1 < ClassCount; ++K)
        if (!In[K]) S.Units[S.Count++] = static_cast<char16_t>(K);
      continue;
    }
    // One block of characters below U+007F, such as the digits.
    unsigned Lo = 0;
    while (!In[Lo]) ++Lo;
    unsigned Hi = Lo;
    while (Hi + 1 < ClassCount && In[Hi + 1]) ++Hi;
    bool Block = Hi + 1 < ClassCount;
    for (unsigned K = Hi + 1; Block && K < ClassCount; ++K) Block = !In[K];
    if (Block) {
      S.Mode = TRunScan::smRange;
      S.Lo = static_cast<char16_t>(Lo);
      S.Hi = static_cast<char16_t>(Hi);
    }
  }
  for (TRunScan& S : FScans) {
    for (unsigned I = 0; I < 8; ++I)
      for (char16_t& U : S.Splat[I]) U = S.Units[I < S.Count ? I : 0];
    for (char16_t& U : S.Splat[8]) U = S.Lo;
    for (char16_t& U : S.Splat[9]) U = static_cast<char16_t>(S.Hi - S.Lo);
  }
  FScanEscape = Escape;
  FScansReady = true;
}

namespace {

// True when C continues a run that S describes.
bool Continues(const TRoute::TRunScan& S, char16_t C) noexcept {
  if (S.Mode == TRoute::TRunScan::smRange) return C >= S.Lo && C <= S.Hi;
  if (S.Mode == TRoute::TRunScan::smMembers) {
    for (unsigned I = 0; I < S.Count; ++I)
      if (C == S.Units[I]) return true;
    return false;
  }
  if (C >= 127) return S.High;
  for (unsigned I = 0; I < S.Count; ++I)
    if (C == S.Units[I]) return false;
  return true;
}

// The first unit from Q on that does not continue a run that S describes; End, which holds a NUL
// (never part of a run), bounds the search. A run that may hold line feeds (S.Lines) also counts
// those it holds into Feeds and leaves the last of them in LastFeed.
const char16_t* ScanRun(const TRoute::TRunScan& S, const char16_t* Q, const char16_t* End, int64_t& Feeds,
                        const char16_t*& LastFeed) noexcept {
#if defined(__SSE2__)
  const auto Splat = [&S](unsigned I) { return _mm_load_si128(reinterpret_cast<const __m128i*>(S.Splat[I])); };
  if (S.Mode == TRoute::TRunScan::smRange) {
    const __m128i Lo = Splat(8);
    const __m128i Span = Splat(9);
    for (; End - Q >= 8; Q += 8) {
      const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Q));
      // Within Lo..Hi: V - Lo, taken unsigned, is at most the span.
      const __m128i In = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(V, Lo), Span), _mm_setzero_si128());
      const unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(In));
      if (Mask != 0xFFFF) return Q + std::countr_one(Mask) / 2;
    }
  } else if (S.Mode == TRoute::TRunScan::smMembers) {
    // Up to four members are compared at once; more take a second round.
    const bool Eight = S.Count > 4;
    const __m128i Feed = _mm_set1_epi16(u'\n');
    for (; End - Q >= 8; Q += 8) {
      const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Q));
      __m128i In = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(V, Splat(0)), _mm_cmpeq_epi16(V, Splat(1))),
                                _mm_or_si128(_mm_cmpeq_epi16(V, Splat(2)), _mm_cmpeq_epi16(V, Splat(3))));
      if (Eight)
        In = _mm_or_si128(In, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(V, Splat(4)), _mm_cmpeq_epi16(V, Splat(5))),
                                           _mm_or_si128(_mm_cmpeq_epi16(V, Splat(6)), _mm_cmpeq_epi16(V, Splat(7)))));
      const unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(In));
      // The units of the run among these eight: all, or those before the first that ends it.
      const unsigned RunBytes = Mask == 0xFFFF ? 0xFFFFu : (1u << std::countr_one(Mask)) - 1;
      if (S.Lines) {
        const unsigned Feeds8 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(V, Feed))) & RunBytes;
        if (Feeds8) {
          Feeds += std::popcount(Feeds8) / 2;
          LastFeed = Q + (31 - std::countl_zero(Feeds8)) / 2;
        }
      }
      if (Mask != 0xFFFF) return Q + std::countr_one(Mask) / 2;
    }
  } else {
    const __m128i Below = _mm_set1_epi16(126);
    const __m128i All = _mm_set1_epi16(-1);
    for (; End - Q >= 8; Q += 8) {
      const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Q));
      __m128i Stop = S.High ? _mm_setzero_si128()
                            : _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(V, Below), _mm_setzero_si128()), All);
      for (unsigned I = 0; I < S.Count; ++I) Stop = _mm_or_si128(Stop, _mm_cmpeq_epi16(V, Splat(I)));
      const unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(Stop));
      if (Mask) return Q + std::countr_zero(Mask) / 2;
    }
  }
#endif
  for (; Q < End && Continues(S, *Q); ++Q) {
    if (S.Lines && *Q == u'\n') {
      ++Feeds;
      LastFeed = Q;
    }
  }
  return Q;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TLexGrammar

void TLexGrammar::PrepareScans() {
  const TRoute* Escape = EscapeSupport() ? EscapeStartRoute() : nullptr;
  for (TRoute* Route : FRoutes) Route->PrepareScans(Escape);
}

TRoute* TLexGrammar::AddRoute(std::u16string Name) {
  auto* Route = new TRoute(std::move(Name));
  FRoutes.push_back(Route);
  return Route;
}

// ---------------------------------------------------------------------------------------------
// TLexGenerator

TLexGenerator::TLexGenerator(const TLexGrammar* LexG, bool ExceptBlock)
    : FLexG(LexG ? LexG : &JSONLexGrammar()), FExceptBlock(ExceptBlock) {
  FFirstRoute = FLexG->FirstRoute();
  FEscapeSupport = FLexG->EscapeSupport();
  if (FEscapeSupport) {
    FEscapeStart = FLexG->EscapeStartRoute();
    FEscapeBuff = std::make_unique<TLexBuff>();
  }
}

void TLexGenerator::Load(TJSONTextSource& Source) {
  FSource = &Source;
  FCurr = FEnd = u"";
  NextPiece(FCurr);
}

char16_t TLexGenerator::NextPiece(const char16_t*& P) {
  while (FSource) {
    const std::u16string_view Piece = FSource->NextPiece();
    if (Piece.empty()) break;
    P = Piece.data();
    FEnd = P + Piece.size();
    return *P;
  }
  // The text has ended: stay on a NUL that no further call takes for a piece's end.
  FSource = nullptr;
  FEnd = nullptr;
  P = u"";
  return 0;
}

bool TLexGenerator::CheckName(std::u16string& S) {
  Check(TLexemTypes{ltSValue, ltIValue, ltDValue, ltName, ltTrue, ltFalse});
  if (!FHasLexem) return false;
  switch (FLexem.LType) {
    case ltSValue:
    case ltName:
    case ltTrue:
    case ltFalse: break;
    default: return false;
  }
  const std::u16string_view Name = Text();
  for (const char16_t C : Name)
    if (C == u'\r' || C == u'\n') return false;
  S.assign(Name);
  return true;
}

void TLexGenerator::RaiseError(const TTrigger* Trg) const {
  if (FExceptBlock) throw EAbort();
  throw TJSONSyntaxError(static_cast<const TErrorTrigger*>(Trg)->Message(), FCurrPos);
}

bool TLexGenerator::RunParseProc(const TTrigger* Trg) {
  switch (Trg->ParseProcs) {
    case ppNil: break;
    case ppInteger:
      FLexem.Int = FBuffer.AsInt64();
      FLexem.LType = ltIValue;
      break;
    case ppDouble:
      FLexem.Dbl = FBuffer.AsDouble();
      FLexem.LType = ltDValue;
      break;
    case ppString: FLexem.LType = ltSValue; break;
    case ppName:
      // A completing trigger copies the buffer into Str anyway.
      if (!Trg->ED) FLexem.Str.assign(FBuffer.Buff(), FBuffer.Length());
      FLexem.LType = FBuffer.AsType();
      break;
    case ppEscape: {
      char16_t C = FEscapeBuff ? FEscapeBuff->Buff()[0] : 0;
      switch (C) {
        case u'b': C = 0x08; break;
        case u'f': C = 0x0C; break;
        case u'n': C = 0x0A; break;
        case u'r': C = 0x0D; break;
        case u't': C = 0x09; break;
        case u'v': C = 0x0B; break;
        default: break;  // quotes, backslash and anything else stand for themselves
      }
      FBuffer.Add(C);
      if (FEscapeBuff) FEscapeBuff->Clear();
      break;
    }
    case ppEscapeUChar:
      if (FEscapeBuff && FEscapeBuff->Length() == 4) {
        FBuffer.Add(static_cast<char16_t>(FEscapeBuff->AsHInt()));
        FEscapeBuff->Clear();
        return true;
      }
      break;
  }
  return false;
}

bool TLexGenerator::Analyze() {
  FLexem.Pos = {0, 0};
  FLexem.Int = 0;
  FLexem.Str.clear();
  FStrReady = true;
  FLexem.Dbl = 0;
  FLexem.LType = ltNull;
  FHasLexem = false;  // pending only once the scan stops with it; an error leaves none
  FBuffer.Clear();
  // The escape machine's route lives here only: it starts afresh with every token.
  const TRoute* Esc = nullptr;
  if (FEscapeSupport) {
    Esc = FEscapeStart;
    FEscapeBuff->Clear();
  }
  const TRoute* Route = FFirstRoute;
  if (!Route) return false;

  // Work on local copies of the reading point and the position; every exit writes them back.
  const char16_t* P = FCurr;
  int64_t Col = FCurrPos.Col;
  int64_t Line = FCurrPos.Line;
  struct TSync {
    TLexGenerator& G;
    const char16_t*& P;
    int64_t& Col;
    int64_t& Line;
    ~TSync() {
      G.FCurr = P;
      G.FCurrPos.Col = Col;
      G.FCurrPos.Line = Line;
    }
  } Sync{*this, P, Col, Line};

  for (;;) {
    const char16_t C = *P;
    unsigned K = CharClass(C);
    const TTrigger* Trg;
    bool Escape = false;
    if (Esc && (Trg = Esc->FTriggers[K])) {
      Escape = true;
    } else {
      const uint8_t Run = Route->FRun[K];
      if (Run != TRoute::rkNone) {
        // Every character of the run gets a trigger of this route that only appends (or only
        // consumes) and stays here, and the escape machine, which no route step moves, claims
        // none of them: exactly what the general step would do one character at a time.
        const char16_t* Q = P;
        if (const TRoute::TRunScan* Scan = FEnd ? Route->ScanFor(Run, Esc) : nullptr) {
          // The same run found many units at a time. Each step counts by the unit after it: a
          // line feed there starts a new line, anything else moves one column on.
          int64_t Feeds = 0;
          const char16_t* LastFeed = nullptr;
          Q = ScanRun(*Scan, P + 1, FEnd, Feeds, LastFeed);
          if (*Q == u'\n') {
            ++Feeds;
            LastFeed = Q;
          }
          if (LastFeed) {
            Line += Feeds;
            Col = 1 + (Q - LastFeed);
          } else {
            Col += Q - P;
          }
        } else {
          do {
            const char16_t Next = *++Q;
            if (Next == u'\n') {
              ++Line;
              Col = 1;
            } else {
              ++Col;
            }
            K = CharClass(Next);
          } while (Route->FRun[K] == Run && !(Esc && Esc->FTriggers[K]));
        }
        if (Run == TRoute::rkAppend) FBuffer.AddRun(P, static_cast<size_t>(Q - P));
        P = Q;
        // The run stopped at the end of a piece (NUL never continues a run): go on in the next
        // piece, whose first unit decides how the last step counted.
        if (P == FEnd && NextPiece(P) == u'\n') {
          ++Line;
          Col = 1;
        }
        continue;
      }
      Trg = Route->FTriggers[K];
      if (!Trg) return FHasLexem = true;  // a gap in the table: the lexeme stays pending as it is
    }

    if (Trg->Kind == TTriggerKind::tkError) {
      if (C == 0) break;  // the input has ended
      FCurrPos = TPosition{Col, Line};  // the error names the offending character's position
      RaiseError(Trg);
    }
    if (Trg->Kind == TTriggerKind::tkUseRoute) (Escape ? *FEscapeBuff : FBuffer).Add(C);
    if (Trg->BF && FLexem.Pos.Col == 0) FLexem.Pos = TPosition{Col, Line};
    if (!Trg->BK) {
      if (C == 0) break;  // the end of the text is never passed
      char16_t Next = *++P;
      if (P == FEnd) [[unlikely]]
        Next = NextPiece(P);
      if (Next == u'\n') {
        ++Line;
        Col = 1;
      } else {
        ++Col;
      }
    }
    bool EscapeDone = false;
    switch (Trg->ParseProcs) {
      case ppNil: break;
      case ppString: FLexem.LType = ltSValue; break;
      case ppName:
        if (Trg->ED && FBuffer.Length() == 1 && !Escape) {
          // A token of one unit, punctuation above all: AsType of it, without the general call.
          FLexem.LType = OneUnitType(FBuffer.Buff()[0]);
          break;
        }
        [[fallthrough]];
      default: EscapeDone = RunParseProc(Trg); break;
    }
    if (Trg->ED || EscapeDone) {
      if (Escape) {
        Esc = FEscapeStart;
        continue;
      }
      FFirstRoute = Trg->NextRoute;
      // Str := the token buffer's text, copied when someone asks for it (Current).
      FStrReady = false;
      return FHasLexem = true;
    }
    if (Escape) {
      Esc = Trg->NextRoute;
    } else {
      Route = Trg->NextRoute;
      if (!Route) break;
    }
  }
  return false;  // end of input: no lexeme
}

}  // namespace brakolin
