// The table-driven tokenizer: buffers, routes and the scanning loop.
#include "detail/Lexer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <system_error>

#include "detail/Ascii.h"
#include "detail/JSONGrammar.h"

namespace brakolin {

using detail::IsDigit;
using detail::SameTextAscii;

namespace {

constexpr size_t InitialCapacity = 32;

// The characters that may stand in a floating-point text.
constexpr auto NumberChars = [] {
  std::array<bool, 128> Table{};
  for (char C : std::string_view("0123456789.eE+-")) Table[static_cast<unsigned char>(C)] = true;
  return Table;
}();

// The value of each ASCII unit as a hex digit, or -1.
constexpr auto HexDigits = [] {
  std::array<int8_t, 128> Table{};
  for (auto& Value : Table) Value = -1;
  for (int I = 0; I < 10; ++I) Table[static_cast<size_t>('0' + I)] = static_cast<int8_t>(I);
  for (int I = 0; I < 6; ++I) {
    Table[static_cast<size_t>('A' + I)] = static_cast<int8_t>(10 + I);
    Table[static_cast<size_t>('a' + I)] = static_cast<int8_t>(10 + I);
  }
  return Table;
}();

// The value of a hex digit, or -1.
int HexDigit(char16_t C) noexcept { return C < 128 ? HexDigits[C] : -1; }

// The unit that the four hex digits from D stand for, or -1 when one of them is not a hex digit.
int32_t HexUnit(const char16_t* D) noexcept {
  const int D0 = HexDigit(D[0]), D1 = HexDigit(D[1]), D2 = HexDigit(D[2]), D3 = HexDigit(D[3]);
  if ((D0 | D1 | D2 | D3) < 0) return -1;
  return D0 << 12 | D1 << 8 | D2 << 4 | D3;
}

// What ppEscape makes of the unit after a backslash.
char16_t EscapedUnit(char16_t C) noexcept {
  switch (C) {
    case u'b': return 0x08;
    case u'f': return 0x0C;
    case u'n': return 0x0A;
    case u'r': return 0x0D;
    case u't': return 0x09;
    case u'v': return 0x0B;
    default: return C;  // quotes, backslash and anything else stand for themselves
  }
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

int64_t TextAsInt64(std::u16string_view Text) {
  size_t I = 0;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == u'-' || Text[I] == u'+')) Negative = Text[I++] == u'-';
  if (I == Text.size()) RaiseNotInteger(Text);
  constexpr size_t SafeDigits = 18;  // no text of this many digits leaves the 64-bit range
  if (Text.size() - I <= SafeDigits) {
    int64_t Value = 0;
    for (; I < Text.size(); ++I) {
      const unsigned Digit = static_cast<unsigned>(Text[I]) - u'0';
      if (Digit > 9) RaiseNotInteger(Text);
      Value = Value * 10 + Digit;
    }
    return Negative ? -Value : Value;
  }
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

double TextAsDouble(std::u16string_view Text) {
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

TLexemType TextAsType(std::u16string_view Text) noexcept {
  if (Text.empty()) return ltName;
  if (const TLexemType Punctuation = OneUnitType(Text[0]); Punctuation != ltName) return Punctuation;
  if (Text.size() < 4 || Text.size() > 5) return ltName;  // the three words' lengths
  if (SameTextAscii(Text, LexemTypeTexts[static_cast<size_t>(ltTrue)])) return ltTrue;
  if (SameTextAscii(Text, LexemTypeTexts[static_cast<size_t>(ltFalse)])) return ltFalse;
  if (SameTextAscii(Text, LexemTypeTexts[static_cast<size_t>(ltNull)])) return ltNull;
  return ltName;
}

// True when TextAsInt64 surely takes Text: a sign and up to 18 digits.
bool SurelyInteger(std::u16string_view Text) noexcept {
  size_t I = !Text.empty() && Text[0] == u'-';
  if (Text.size() == I || Text.size() - I > 18) return false;
  for (; I < Text.size(); ++I)
    if (!IsDigit(Text[I])) return false;
  return true;
}

// True when TextAsDouble surely takes Text: a sign, digits and a "." with a digit, no exponent,
// and too few digits to leave the double range.
bool SurelyDouble(std::u16string_view Text) noexcept {
  size_t I = !Text.empty() && Text[0] == u'-';
  if (Text.size() - I > 300) return false;
  bool Digit = false, Dot = false;
  for (; I < Text.size(); ++I) {
    if (IsDigit(Text[I])) Digit = true;
    else if (Text[I] == u'.' && !Dot) Dot = true;
    else return false;
  }
  return Digit;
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

int64_t TLexBuff::AsInt64() const { return TextAsInt64(AsView()); }

double TLexBuff::AsDouble() const { return TextAsDouble(AsView()); }

uint64_t TLexBuff::AsHInt() const noexcept {
  uint64_t Value = 0;
  for (size_t I = 0; I < FLength; ++I) {
    if (const int Digit = HexDigit(FBuff[I]); Digit >= 0) Value = Value * 16 + static_cast<unsigned>(Digit);
  }
  return Value;
}

TLexemType TLexBuff::AsType() const noexcept { return TextAsType(AsView()); }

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
  // NUL, which ends the input, errors and escape actions take the general step.
  if (Class == 0 || Trigger->Kind == TTriggerKind::tkError || Trigger->ParseProcs == ppEscape ||
      Trigger->ParseProcs == ppEscapeUChar) {
    FOp[Class] = opSlow;
    return;
  }
  FOp[Class] = opStep;
  // A unit that a token's first step takes, marks, consumes and ends the token with, the parse
  // action naming its kind: a token of that one unit, whose kind the unit alone decides (class
  // 127 holds many units, but none of them is punctuation).
  if (Trigger->Kind == TTriggerKind::tkUseRoute && Trigger->ParseProcs == ppName &&
      Trigger->TriggerProcs.Mask == TTriggerProcs{ttBuffer, ttEnd}.Mask) {
    FOp[Class] = opUnit;
    FUnitKind[Class] = OneUnitType(static_cast<char16_t>(Class));
    return;
  }
  // A trigger that does nothing but append (or consume) and stays in this route can take a whole
  // run at once.
  if (Trigger->TriggerProcs.Mask != 0 || Trigger->ParseProcs != ppNil || Trigger->NextRoute != this) return;
  if (Trigger->Kind == TTriggerKind::tkUseRoute) FOp[Class] = opAppendRun;
  else FOp[Class] = opSkipRun;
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

namespace {

// The runs' scans, as TRunScan::Find gives them: a block of units, a few members, a few stops.
const char16_t* FindRangeEnd(const TRoute::TRunScan& S, const char16_t* Q, const char16_t* End) noexcept {
  return detail::FirstOutside(Q, End, S.Lo, S.Hi);
}

const char16_t* FindMembersEnd(const TRoute::TRunScan& S, const char16_t* Q, const char16_t* End) noexcept {
  return detail::FirstNonMember<false>(Q, End, S.Members, S.Count, nullptr, nullptr);
}

template <unsigned N>
const char16_t* FindStop(const TRoute::TRunScan& S, const char16_t* Q, const char16_t* End) noexcept {
  return detail::FirstStop<N>(Q, End, S.Stops, S.High);
}

// The end of the run that begins at P (P < End, End holding a NUL), found many units at a time,
// with Line and Col counted over it as the steps one unit at a time count them: each step counts by
// the unit after it, a line feed there starting a new line, anything else moving one column on.
inline const char16_t* RunEnd(const TRoute::TRunScan& S, const char16_t* P, const char16_t* End, int64_t& Line,
                              int64_t& Col) noexcept {
  if (!S.Lines) {
    const char16_t* const Q = S.Find(S, P + 1, End);
    StepOnto(*Q, Q - P, Line, Col);
    return Q;
  }
  int64_t Feeds = 0;
  const char16_t* LastFeed = nullptr;
  const char16_t* const Q = detail::FirstNonMember<true>(P + 1, End, S.Members, S.Count, &Feeds, &LastFeed);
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
  return Q;
}

}  // namespace

void TRoute::PrepareScans(const TRoute* Escape) {
  // The escape machine acts first wherever it has a trigger.
  if (Escape)
    for (unsigned K = 0; K < ClassCount; ++K)
      if (Escape->FTriggers[K]) FOp[K] = opSlow;
  for (const uint8_t Run : {opAppendRun, opSkipRun}) {
    TRunScan& S = FScans[RunIndex(Run)];
    S = TRunScan();
    bool In[ClassCount];
    bool Any = false;
    for (unsigned K = 0; K < ClassCount; ++K) {
      In[K] = FOp[K] == Run;
      Any |= In[K];
    }
    if (!Any) continue;
    unsigned Stops = 0, Members = 0;
    for (unsigned K = 0; K + 1 < ClassCount; ++K) {
      Stops += !In[K];
      Members += In[K];
    }
    // A few characters, such as the blanks between tokens; a line feed among them is counted.
    if (Members <= std::size(S.Members) && !In[ClassCount - 1]) {
      S.Mode = TRunScan::smMembers;
      S.Lines = In[u'\n'];
      for (unsigned K = 0; K + 1 < ClassCount; ++K)
        if (In[K]) S.Members[S.Count++][0] = static_cast<char16_t>(K);
      continue;
    }
    if (In[u'\n']) continue;  // other runs that hold a line feed go one unit at a time
    if (Stops <= std::size(S.Stops)) {
      S.Mode = TRunScan::smStops;
      S.High = In[ClassCount - 1];
      for (unsigned K = 0; K + 1 < ClassCount; ++K)
        if (!In[K]) S.Stops[S.Count++][0] = static_cast<char16_t>(K);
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
  for (unsigned R = 0; R < 2; ++R) {
    TRunScan& S = FScans[R];
    // Each unit over the whole row; rows past Count repeat the first unit.
    for (detail::TUnitLanes* Lanes : {&S.Stops, &S.Members})
      for (unsigned I = 0; I < 8; ++I)
        for (char16_t& U : (*Lanes)[I]) U = (*Lanes)[I < S.Count ? I : 0][0];
    FScanOf[R] = S.Mode == TRunScan::smNone ? nullptr : &S;
    if (S.Mode == TRunScan::smRange) S.Find = FindRangeEnd;
    else if (S.Mode == TRunScan::smMembers) S.Find = FindMembersEnd;
    else if (S.Mode == TRunScan::smStops) {
      // NUL never continues a run, so there is at least one stop.
      using TFind = decltype(S.Find);
      constexpr TFind ByCount[] = {FindStop<1>, FindStop<1>, FindStop<2>, FindStop<3>, FindStop<4>,
                                   FindStop<5>, FindStop<6>, FindStop<7>, FindStop<8>};
      S.Find = ByCount[S.Count];
    }
  }
}

void TRoute::PrepareQuotes() {
  for (unsigned K = 0; K < ClassCount; ++K) {
    const TTrigger* const T = FTriggers[K];
    FClosesQuote[K] = FOp[K] == opStep && T->Bits == TTrigger::tbEnd && T->ParseProcs == ppString;
    FQuoteBody[K] = nullptr;
    if (FOp[K] != opStep || T->Bits != TTrigger::tbMark || T->ParseProcs != ppNil || !T->NextRoute) continue;
    const TRoute* const Body = T->NextRoute;
    if (const TRunScan* Run = Body->FScanOf[RunIndex(opAppendRun)]; Run && !Run->Lines) FQuoteBody[K] = Body;
  }
}

void TRoute::MarkQuotes() {
  for (unsigned K = 0; K < ClassCount; ++K)
    if (FQuoteBody[K]) FOp[K] = opQuote;
}

// ---------------------------------------------------------------------------------------------
// TLexGrammar

void TLexGrammar::PrepareScans() {
  const TRoute* Escape = EscapeSupport() ? EscapeStartRoute() : nullptr;
  for (TRoute* Route : FRoutes) Route->PrepareScans(Escape);
  for (TRoute* Route : FRoutes) Route->PrepareQuotes();
  for (TRoute* Route : FRoutes) Route->MarkQuotes();
  FUsualEscapes = UsualEscapes();
  FPrepared = true;
}

bool TLexGrammar::UsualEscapes() const {
  const TRoute* const Start = EscapeSupport() ? EscapeStartRoute() : nullptr;
  if (!Start) return false;
  const auto Is = [](const TTrigger* T, TTriggerKind Kind, TTriggerProcs Procs, TParseProc Parse) {
    return T && T->Kind == Kind && T->TriggerProcs.Mask == Procs.Mask && T->ParseProcs == Parse && T->NextRoute;
  };
  const TTrigger* const Backslash = Start->FTriggers[u'\\'];
  if (!Is(Backslash, TTriggerKind::tkJump, {}, ppNil)) return false;
  const TRoute* const Second = Backslash->NextRoute;
  const TTrigger* const U = Second->FTriggers[u'u'];
  if (!Is(U, TTriggerKind::tkJump, {ttBuffer}, ppNil)) return false;
  for (unsigned K = 0x20; K < 0x7F; ++K)
    if (K != u'u' && !(Is(Second->FTriggers[K], TTriggerKind::tkUseRoute, {ttBuffer, ttEnd}, ppEscape) &&
                       Second->FTriggers[K]->NextRoute == Start))
      return false;
  const TRoute* const Hex = U->NextRoute;
  for (const char16_t K : std::u16string_view(u"0123456789ABCDEFabcdef"))
    if (!Is(Hex->FTriggers[K], TTriggerKind::tkUseRoute, {}, ppEscapeUChar) || Hex->FTriggers[K]->NextRoute != Hex)
      return false;
  return true;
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
  // Without an escape machine every route knows its steps from the start; with one, once the
  // grammar has worked out which classes the machine claims.
  FFast = !FEscapeSupport || FLexG->FPrepared;
  FQuickEscapes = FFast && FLexG->FUsualEscapes;
}

void TLexGenerator::Load(TJSONTextSource& Source) {
  FSource = &Source;
  FCurr = FEnd = u"";
  FCurr = NextPiece();
}

const char16_t* TLexGenerator::NextPiece() {
  // The piece is about to be replaced: the token's text moves out of it.
  if (!FInBuffer && FSpanLength > 0) Spill();
  while (FSource) {
    const std::u16string_view Piece = FSource->NextPiece();
    if (Piece.empty()) break;
    FEnd = Piece.data() + Piece.size();
    return Piece.data();
  }
  // The text has ended: stay on a NUL that no further call takes for a piece's end.
  FSource = nullptr;
  FEnd = nullptr;
  return u"";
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
  if (!FNoBreaks)
    for (const char16_t C : Name)
      if (C == u'\r' || C == u'\n') return false;
  S.assign(Name);
  return true;
}

void TLexGenerator::RaiseError(const TTrigger* Trg) const {
  if (FExceptBlock) throw EAbort();
  throw TJSONSyntaxError(static_cast<const TErrorTrigger*>(Trg)->Message(), FCurrPos);
}

void TLexGenerator::ConvertInteger() {
  const std::u16string_view T = Text();
  FLexem.Int = FValuesUnused && SurelyInteger(T) ? 0 : TextAsInt64(T);
}

void TLexGenerator::ConvertDouble() {
  FFloatPending = false;
  if (FFloatsLater && !FValuesUnused) {
    FLexem.Dbl = 0;
    FFloatPending = true;
    return;
  }
  const std::u16string_view T = Text();
  FLexem.Dbl = FValuesUnused && SurelyDouble(T) ? 0 : TextAsDouble(T);
}

void TLexGenerator::ConvertPendingFloat() {
  FFloatPending = false;
  FLexem.Dbl = TextAsDouble(Text());
}

bool TLexGenerator::RunParseProc(const TTrigger* Trg) {
  if (Trg->ParseProcs == ppEscape) {
    AppendUnit(EscapedUnit(FEscapeBuff ? FEscapeBuff->Buff()[0] : 0));
    if (FEscapeBuff) FEscapeBuff->Clear();
    return false;
  }
  // ppEscapeUChar
  if (FEscapeBuff && FEscapeBuff->Length() == 4) {
    AppendUnit(static_cast<char16_t>(FEscapeBuff->AsHInt()));
    FEscapeBuff->Clear();
    return true;
  }
  return false;
}

bool TLexGenerator::Analyze() {
  if (!FFast) return Scan<false>();
  // Half the tokens of most texts are punctuation: those are found here, without the loop.
  const TRoute* const Route = FFirstRoute;
  const char16_t* P = FCurr;
  if (!Route) return false;
  unsigned K = CharClass(*P);
  if (uint8_t Op = Route->FOp[K]; Op != TRoute::opUnit) {
    // Blanks before the token are skipped here, as the loop would skip them, so that the token
    // after them still takes the roads of this function. The skipping stays in this route; it
    // keeps no text.
    if (Op == TRoute::opSkipRun && FEnd && Route->FScanOf[TRoute::RunIndex(TRoute::opSkipRun)]) {
      if (P + 1 < FEnd && Route->FOp[CharClass(P[1])] != TRoute::opSkipRun) {
        // One blank, the commonest run (after a colon or a comma), is one step.
        FCurr = P = StepPast(P, 1);
      } else {
        P = SkipBlanks(Route);
      }
      K = CharClass(*P);
      Op = Route->FOp[K];
    }
    if (Op != TRoute::opUnit) {
      if (Op == TRoute::opQuote && QuickQuoted(Route->FQuoteBody[K])) return true;
      return Scan<true>();
    }
  }
  FLexem.Pos = FCurrPos;
  FLexem.LType = Route->FUnitKind[K];
  FStrReady = false;
  FInBuffer = false;
  FNoBreaks = false;
  FSpan = P;
  FSpanLength = 1;
  FCurr = StepPast(P, 1);
  FFirstRoute = Route->FTriggers[K]->NextRoute;
  return FHasLexem = true;
}

const char16_t* TLexGenerator::SkipBlanks(const TRoute* Route) {
  const TRoute::TRunScan& Run = *Route->FScanOf[TRoute::RunIndex(TRoute::opSkipRun)];
  FInBuffer = false;
  FSpanLength = 0;
  const char16_t* P = FCurr;
  int64_t Line = FCurrPos.Line, Col = FCurrPos.Col;
  do {
    P = RunEnd(Run, P, FEnd, Line, Col);
    // The run stopped at the end of a piece: it may go on in the next one, whose first unit
    // decides how the last step counted.
    if (P == FEnd) StepOnto(*(P = NextPiece()), 0, Line, Col);
  } while (Route->FOp[CharClass(*P)] == TRoute::opSkipRun && FEnd);
  FCurr = P;
  FCurrPos.Line = Line;
  FCurrPos.Col = Col;
  return P;
}

bool TLexGenerator::QuickQuoted(const TRoute* Body) {
  // The steps the general loop would take: the opening unit marks the token's start and is
  // consumed; the body's run (if its first unit begins one) is scanned; the closing unit is
  // consumed and ends the token. Anything else there (an escape, a line break, the end of the
  // piece or of the text) is left to the general loop, from the opening unit again.
  if (!FEnd) return false;
  const char16_t* const Open = FCurr;
  const char16_t* Q = Open + 1;
  if (Body->FOp[CharClass(*Q)] == TRoute::opAppendRun) {
    const TRoute::TRunScan& Run = *Body->FScanOf[TRoute::RunIndex(TRoute::opAppendRun)];
    Q = Run.Find(Run, Q + 1, FEnd);
  }
  const unsigned Close = CharClass(*Q);
  if (!Body->FClosesQuote[Close]) return false;
  FLexem.Pos = FCurrPos;
  FLexem.LType = ltSValue;
  FStrReady = false;
  FInBuffer = false;
  FNoBreaks = true;
  FSpan = Open + 1;
  FSpanLength = static_cast<size_t>(Q - FSpan);
  // No line feed inside (it stops the run and closes nothing): a column per unit up to the
  // closing one, whose step counts by the unit after it.
  FCurr = StepPast(Q, 2 + static_cast<int64_t>(FSpanLength));
  FFirstRoute = Body->FTriggers[Close]->NextRoute;
  return FHasLexem = true;
}

// With Fast, while the escape machine waits at its start, each class's step comes from the
// route's FOp: runs many units at a time, plain steps by the trigger's bits alone. Everything else,
// and everything without Fast, takes the general step.
template <bool Fast>
[[gnu::always_inline]] inline bool TLexGenerator::Scan() {
  FStrReady = false;
  FInBuffer = false;
  FNoBreaks = false;
  FSpanLength = 0;
  FHasLexem = false;  // pending only once the scan stops with it; an error leaves none
  TLexemType Kind = ltNull;
  // The escape machine's route lives here only: it starts afresh with every token.
  const TRoute* const EscStart = FEscapeStart;
  const TRoute* Esc = FEscapeSupport ? EscStart : nullptr;
  const TRoute* Route = FFirstRoute;
  if (!Route) return false;

  // Work on local copies of the reading point, the position and the token's start, kept in
  // registers (nothing takes their addresses); they are written back on every way out, and before
  // anything that may raise.
  const char16_t* P = FCurr;
  int64_t Col = FCurrPos.Col;
  int64_t Line = FCurrPos.Line;
  int64_t StartCol = 0, StartLine = 0;  // column 0: not yet taken
  const auto Sync = [&] {
    FCurr = P;
    FCurrPos.Col = Col;
    FCurrPos.Line = Line;
  };
  // Consumes the unit at P: the reading point moves on (to the next piece at the end of this
  // one), and the unit found there counts the position: a line feed starts a new line.
  const auto Consume = [&] {
    char16_t Next = *++P;
    if (P == FEnd) [[unlikely]]
      Next = *(P = NextPiece());
    StepOnto(Next, 1, Line, Col);
  };
  const auto Found = [&](const TRoute* Next) {
    Sync();
    FFirstRoute = Next;
    FLexem.Pos = TPosition{StartCol, StartLine};
    FLexem.LType = Kind;
    return FHasLexem = true;
  };
  const auto Mark = [&] {
    if (StartCol == 0) {
      StartCol = Col;
      StartLine = Line;
    }
  };
  // What the parse actions that complete a token make of it.
  const auto Parse = [&](TParseProc Proc) {
    switch (Proc) {
      case ppString: Kind = ltSValue; break;
      case ppName: {
        const std::u16string_view T = Text();
        Kind = T.size() == 1 ? OneUnitType(T[0]) : TextAsType(T);
        break;
      }
      case ppInteger:
        Sync();
        ConvertInteger();
        Kind = ltIValue;
        break;
      case ppDouble:
        Sync();
        ConvertDouble();
        Kind = ltDValue;
        break;
      default: break;
    }
  };

  for (;;) {
    const char16_t C = *P;
    const unsigned K = CharClass(C);
    if (Fast && Esc == EscStart) {
      const uint8_t Op = Route->FOp[K];
      if (Op == TRoute::opStep || Op == TRoute::opUnit || Op == TRoute::opQuote) {
        const TTrigger* const Trg = Route->FTriggers[K];
        const uint8_t Bits = Trg->Bits;
        if (Bits & TTrigger::tbAppend) AppendAt(P);
        if (Bits & TTrigger::tbMark) Mark();
        if (!(Bits & TTrigger::tbStay)) Consume();  // never NUL here
        if (Trg->ParseProcs != ppNil) Parse(Trg->ParseProcs);  // escape actions never come here
        if (Bits & TTrigger::tbEnd) return Found(Trg->NextRoute);
        Route = Trg->NextRoute;
        if (!Route) break;
        continue;
      }
      if (Op != TRoute::opSlow) {
        // Every character of the run gets a trigger of this route that only appends (or only
        // consumes) and stays here, and the escape machine claims none of them: exactly what the
        // general step would do one character at a time.
        const char16_t* Q = P;
        if (const TRoute::TRunScan* Scan = FEnd ? Route->FScanOf[TRoute::RunIndex(Op)] : nullptr) {
          Q = RunEnd(*Scan, P, FEnd, Line, Col);
        } else {
          for (;;) {
            const char16_t Next = *++Q;
            StepOnto(Next, 1, Line, Col);
            if (Route->FOp[CharClass(Next)] != Op) break;
          }
        }
        if (Op == TRoute::opAppendRun) AppendRun(P, Q);
        P = Q;
        // The run stopped at the end of a piece (NUL never continues a run): go on in the next
        // piece, whose first unit decides how the last step counted.
        if (P == FEnd) StepOnto(*(P = NextPiece()), 0, Line, Col);
        continue;
      }
    }

    // A whole escape sequence of the usual machine at once, where the steps one unit at a time
    // would meet neither a line feed nor the end of the piece: the same unit appended, the same
    // mark, the same count of the position.
    if (Fast && C == u'\\' && FQuickEscapes && Esc == EscStart && FEnd) {
      const char16_t X = P[1];
      ptrdiff_t Length = 0;  // of the whole sequence, when it is taken here
      char16_t Unit = 0;
      if (X == u'u') {
        if (FEnd - P > 6) {
          if (const int32_t Value = HexUnit(P + 2); Value >= 0) {
            Length = 6;
            Unit = static_cast<char16_t>(Value);
          }
        }
      } else if (X >= 0x20 && X < 0x7F && FEnd - P > 2) {
        Length = 2;
        Unit = EscapedUnit(X);
      }
      if (Length) {
        // The mark is the second unit's, as its step takes it; no unit of the sequence is a line
        // feed, so only the one after it can start a new line.
        ++P;
        ++Col;
        Mark();
        P += Length - 1;
        StepOnto(*P, Length - 1, Line, Col);
        Sync();  // as before the escape action, which may raise
        AppendUnit(Unit);
        // Backslash-u escapes come in runs (a surrogate pair, a word of another script): the ones
        // that follow, whole within the piece, are taken here too. The route is the same, so the
        // backslash leads to this block again, and the mark is taken already.
        while (FEnd - P > 6 && P[0] == u'\\' && P[1] == u'u') {
          const int32_t Value = HexUnit(P + 2);
          if (Value < 0) break;
          P += 6;
          StepOnto(*P, 6, Line, Col);
          Sync();
          AppendUnit(static_cast<char16_t>(Value));
        }
        continue;
      }
    }

    // The general step.
    const TTrigger* Trg;
    bool Escape = false;
    if (Esc && (Trg = Esc->FTriggers[K])) {
      Escape = true;
      // A sequence starts with the buffer empty.
      if (Esc == EscStart) FEscapeBuff->Clear();
    } else {
      Trg = Route->FTriggers[K];
      if (!Trg) return Found(FFirstRoute);  // a gap in the table: the lexeme stays pending as it is
    }
    if (Trg->Kind == TTriggerKind::tkError) {
      if (C == 0) break;  // the input has ended
      Sync();  // the error names the offending character's position
      RaiseError(Trg);
    }
    if (Trg->Kind == TTriggerKind::tkUseRoute) {
      if (Escape) FEscapeBuff->Add(C);
      else AppendAt(P);
    }
    if (Trg->BF) Mark();
    if (!Trg->BK) {
      if (C == 0) break;  // the end of the text is never passed
      Consume();
    }
    bool EscapeDone = false;
    switch (Trg->ParseProcs) {
      case ppNil: break;
      case ppEscape:
      case ppEscapeUChar:
        Sync();
        EscapeDone = RunParseProc(Trg);
        break;
      default: Parse(Trg->ParseProcs); break;
    }
    if (Trg->ED || EscapeDone) {
      if (Escape) {
        Esc = EscStart;
        continue;
      }
      return Found(Trg->NextRoute);
    }
    if (Escape) {
      Esc = Trg->NextRoute;
    } else {
      Route = Trg->NextRoute;
      if (!Route) break;
    }
  }
  Sync();
  return false;  // end of input: no lexeme
}

}  // namespace brakolin
