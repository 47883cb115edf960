// The table-driven lexical engine: grammars of named routes and the tokenizer that runs them.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../JSONCore.h"
#include "Scan.h"

namespace brakolin {

// The kind of a token.
enum class TLexemType : uint8_t {
  ltNil,      // no token: end of input, or not one of the kinds asked for
  ltSValue,   // a quoted string
  ltIValue,   // an integer number
  ltDValue,   // a floating-point number
  ltNull,     // the word null; also the kind of a freshly started lexeme
  ltCLeft,    // "["
  ltCRight,   // "]"
  ltBLeft,    // "{"
  ltBRight,   // "}"
  ltBSlash,   // backslash (the JSON grammar never produces it)
  ltColon,    // ":"
  ltDot,      // "."
  ltVirgule,  // ","
  ltName,     // a bare word
  ltTrue,     // the word true
  ltFalse,    // the word false
};
using enum TLexemType;

// A set of token kinds as a 16-bit mask: bit n stands for the kind of ordinal n.
struct TLexemTypes {
  uint16_t Mask = 0;

  constexpr TLexemTypes() = default;
  constexpr explicit TLexemTypes(uint16_t AMask) : Mask(AMask) {}
  constexpr TLexemTypes(std::initializer_list<TLexemType> Kinds) {
    for (TLexemType K : Kinds) Mask |= static_cast<uint16_t>(1u << static_cast<unsigned>(K));
  }
  // True when Kind is in the set.
  constexpr bool Contains(TLexemType Kind) const {
    return (Mask >> static_cast<unsigned>(Kind)) & 1u;
  }
};

// One token: where it starts, its value and its kind.
struct TLexeme {
  TPosition Pos{0, 0};       // start of the token; Col 0 means not yet taken
  int64_t Int = 0;           // the value of an ltIValue
  std::u16string Str;        // the token buffer's text when the token was completed
  double Dbl = 0;            // the value of an ltDValue
  TLexemType LType = ltNull; // the kind
};

// A growable UTF-16 buffer whose text is always followed by a NUL; cleared and reused per token.
class TLexBuff {
 public:
  TLexBuff();
  TLexBuff(const TLexBuff&) = delete;
  TLexBuff& operator=(const TLexBuff&) = delete;

  // The most code units a buffer can hold: its storage, NUL included, must stay addressable.
  static constexpr size_t MaxCapacity = static_cast<size_t>(PTRDIFF_MAX) / sizeof(char16_t);

  // Appends one code unit, growing first when the buffer is at least half full.
  void Add(char16_t Ch) {
    if (FLength >= FCapacity - FLength) Grow();
    FBuff[FLength++] = Ch;
    FBuff[FLength] = 0;
  }
  // Appends Count code units with the same growth steps as Count calls of Add.
  void AddRun(const char16_t* Data, size_t Count) {
    // No single append of the run would find the buffer half full: copy straight in. (Both
    // sides stay far below overflow: the length is under half the capacity, itself bounded.)
    if (Count > 0 && Count < FCapacity && 2 * (FLength + Count - 1) < FCapacity) {
      char16_t* Out = FBuff.get() + FLength;
      for (size_t I = 0; I < Count; ++I) Out[I] = Data[I];
      FLength += Count;
      FBuff[FLength] = 0;
      return;
    }
    AddRunGrowing(Data, Count);
  }
  // Empties the text; the storage stays.
  void Clear() noexcept {
    FLength = 0;
    FBuff[0] = 0;
  }
  // Enlarges the storage to the larger of twice the capacity and Length + 8.
  void Grow();
  // The capacity Grow gives a buffer of Capacity units holding Length: the larger of twice the
  // capacity and Length + 8, but at most MaxCapacity. Raises Exception ("Token too long") when
  // the buffer cannot hold one more unit and its NUL.
  static size_t GrownCapacity(size_t Capacity, size_t Length);

  // The text in use.
  std::u16string AsString() const { return std::u16string(FBuff.get(), FLength); }
  std::u16string_view AsView() const noexcept { return {FBuff.get(), FLength}; }
  // The text as a signed decimal 64-bit integer; EConvertError when it is not one.
  int64_t AsInt64() const;
  // The text as a double; EConvertError when it is not a number or overflows.
  double AsDouble() const;
  // The hexadecimal digits of the text as a value; other characters are skipped.
  uint64_t AsHInt() const noexcept;
  // The token kind the text spells (punctuation by its first character, then the three words).
  TLexemType AsType() const noexcept;

  size_t Capacity() const noexcept { return FCapacity; }
  size_t Length() const noexcept { return FLength; }
  const char16_t* Buff() const noexcept { return FBuff.get(); }

 private:
  void Reserve(size_t NewCapacity);
  void AddRunGrowing(const char16_t* Data, size_t Count);
  size_t FCapacity = 0;
  size_t FLength = 0;
  std::unique_ptr<char16_t[]> FBuff;
};

// What a trigger does after its character has been handled.
enum class TParseProc : uint8_t {
  ppNil,          // nothing
  ppInteger,      // Int := the token buffer as a 64-bit integer; LType := ltIValue
  ppDouble,       // Dbl := the token buffer as a double; LType := ltDValue
  ppString,       // LType := ltSValue
  ppName,         // Str := the token buffer; LType := the kind the text spells
  ppEscape,       // translate the escape buffer's character into the token buffer
  ppEscapeUChar,  // at four hex digits in the escape buffer: append that code unit, end the escape
};
using enum TParseProc;

// One flag of a trigger.
enum class TTriggerProc : uint8_t {
  ttBuffer,  // mark the token's start
  ttEnd,     // the token (or the escape sequence) is complete after this step
  ttBack,    // do not consume the character
};
using enum TTriggerProc;

// A set of trigger flags.
struct TTriggerProcs {
  uint8_t Mask = 0;

  constexpr TTriggerProcs() = default;
  constexpr TTriggerProcs(std::initializer_list<TTriggerProc> Flags) {
    for (TTriggerProc F : Flags) Mask |= static_cast<uint8_t>(1u << static_cast<unsigned>(F));
  }
  // True when Flag is in the set.
  constexpr bool Contains(TTriggerProc Flag) const {
    return (Mask >> static_cast<unsigned>(Flag)) & 1u;
  }
};

class TRoute;

// The exact class of a trigger, which decides what happens to the character.
enum class TTriggerKind : uint8_t {
  tkPlain,     // a bare TTrigger: keeps nothing
  tkUseRoute,  // appends the character to the buffer in use
  tkJump,      // keeps nothing, only moves on
  tkError,     // a token error
};

// A rule cell of a route: flags, parse action and the next route.
class TTrigger {
 public:
  TTrigger(const TRoute* NextRoute, TTriggerProcs TriggerProcs, TParseProc ParseProcs)
      : TTrigger(TTriggerKind::tkPlain, NextRoute, TriggerProcs, ParseProcs) {}
  virtual ~TTrigger() = default;
  TTrigger(const TTrigger&) = delete;
  TTrigger& operator=(const TTrigger&) = delete;

  const TTriggerProcs TriggerProcs;
  const TParseProc ParseProcs;
  const TRoute* const NextRoute;
  const bool BF;  // ttBuffer
  const bool ED;  // ttEnd
  const bool BK;  // ttBack
  const TTriggerKind Kind;

  // BF, ED, BK and whether the character is appended, as one mask of the tbXxx bits.
  enum : uint8_t { tbAppend = 1, tbMark = 2, tbEnd = 4, tbStay = 8 };
  const uint8_t Bits;

 protected:
  TTrigger(TTriggerKind AKind, const TRoute* ANextRoute, TTriggerProcs ATriggerProcs,
           TParseProc AParseProcs)
      : TriggerProcs(ATriggerProcs),
        ParseProcs(AParseProcs),
        NextRoute(ANextRoute),
        BF(ATriggerProcs.Contains(ttBuffer)),
        ED(ATriggerProcs.Contains(ttEnd)),
        BK(ATriggerProcs.Contains(ttBack)),
        Kind(AKind),
        Bits(static_cast<uint8_t>((AKind == TTriggerKind::tkUseRoute ? tbAppend : 0) | (BF ? tbMark : 0) |
                                  (ED ? tbEnd : 0) | (BK ? tbStay : 0))) {}
};

// A trigger that appends its character to the token buffer (or the escape buffer).
class TUseRouteTrigger : public TTrigger {
 public:
  TUseRouteTrigger(const TRoute* NextRoute, TTriggerProcs TriggerProcs, TParseProc ParseProcs)
      : TTrigger(TTriggerKind::tkUseRoute, NextRoute, TriggerProcs, ParseProcs) {}
};

// A trigger that keeps nothing and only moves on.
class TJumpTrigger : public TTrigger {
 public:
  TJumpTrigger(const TRoute* NextRoute, TTriggerProcs TriggerProcs, TParseProc ParseProcs)
      : TTrigger(TTriggerKind::tkJump, NextRoute, TriggerProcs, ParseProcs) {}
};

// A trigger that rejects its character with Message.
class TErrorTrigger : public TTrigger {
 public:
  explicit TErrorTrigger(std::u16string AMessage)
      : TTrigger(TTriggerKind::tkError, nullptr, {}, ppNil), FMessage(std::move(AMessage)) {}
  const std::u16string& Message() const noexcept { return FMessage; }
  void SetMessage(std::u16string AMessage) { FMessage = std::move(AMessage); }

 private:
  std::u16string FMessage;
};

// A set of 8-bit character codes naming which classes a trigger is registered for.
class TRouteChars {
 public:
  TRouteChars() = default;
  // The set of the characters of Chars (each below 256).
  TRouteChars(std::u16string_view Chars) {
    for (char16_t C : Chars) Include(C);
  }
  // The set of First to Last, both included.
  static TRouteChars Range(unsigned First, unsigned Last) {
    TRouteChars R;
    for (unsigned C = First; C <= Last; ++C) R.Include(C);
    return R;
  }
  TRouteChars& Include(unsigned Code) {
    if (Code < 256) FBits.set(Code);
    return *this;
  }
  TRouteChars& Exclude(unsigned Code) {
    if (Code < 256) FBits.reset(Code);
    return *this;
  }
  bool Contains(unsigned Code) const { return Code < 256 && FBits.test(Code); }
  TRouteChars operator+(const TRouteChars& Other) const {
    TRouteChars R(*this);
    R.FBits |= Other.FBits;
    return R;
  }
  TRouteChars operator-(const TRouteChars& Other) const {
    TRouteChars R(*this);
    R.FBits &= ~Other.FBits;
    return R;
  }

 private:
  std::bitset<256> FBits;
};

// The tokenizer's one rule of counting: a step onto the unit Next (the one after the unit
// consumed) starts a new line at column 1 when Next is a line feed, and otherwise moves Columns
// columns on (a run of units counts as one move; 0 only settles where a line feed begins one).
inline void StepOnto(char16_t Next, int64_t Columns, int64_t& Line, int64_t& Col) noexcept {
  if (Next == u'\n') {
    ++Line;
    Col = 1;
  } else {
    Col += Columns;
  }
}

// Character class of a code unit: itself below 128, else 127.
constexpr unsigned CharClass(char16_t C) noexcept { return C < 128 ? C : 127u; }

// A state of the character automaton: one trigger per character class.
class TRoute {
 public:
  static constexpr int ClassCount = 128;

  // How the units that continue a run of one kind can be told apart many at a time: by the few
  // units below U+007F that end it (smStops), by a block of units that continue it (smRange), or
  // by the few units that continue it (smMembers).
  struct TRunScan {
    enum : uint8_t { smNone, smStops, smRange, smMembers } Mode = smNone;
    bool High = false;        // smStops: units from U+007F up continue the run
    bool Lines = false;       // the run may hold line feeds (smMembers only)
    uint8_t Count = 0;        // how many Stops (smStops) or Members (smMembers) there are
    char16_t Lo = 0, Hi = 0;  // smRange: the run goes on while a unit lies within Lo..Hi
    // smStops: the units below U+007F that end the run; smMembers: the units that continue it.
    // Each stands eight times over, as the wide scans want it (detail/Scan.h).
    alignas(16) detail::TUnitLanes Stops = {};
    alignas(16) detail::TUnitLanes Members = {};
    // The first unit from Q on (Q < End, End holding a NUL) that does not continue a run without
    // line feeds (a run that may hold them is scanned by its members, its line feeds counted).
    const char16_t* (*Find)(const TRunScan& S, const char16_t* Q, const char16_t* End) noexcept = nullptr;
  };

  explicit TRoute(std::u16string AName);
  ~TRoute();
  TRoute(const TRoute&) = delete;
  TRoute& operator=(const TRoute&) = delete;

  const std::u16string& Name() const noexcept { return FName; }
  // Registers Trigger (the route takes ownership) for every class in Chars whose entry is empty.
  TTrigger* Add(const TRouteChars& Chars, TTrigger* Trigger);
  // Registers Trigger (the route takes ownership) for every class whose entry is empty.
  TTrigger* NoRoute(TTrigger* Trigger);
  // True and Trg := the trigger of Ch's class when there is one; Trg untouched otherwise.
  bool TryGetRoute(char16_t Ch, const TTrigger*& Trg) const noexcept {
    const TTrigger* T = FTriggers[CharClass(Ch)];
    if (!T) return false;
    Trg = T;
    return true;
  }
  // The trigger of Ch's class, or none.
  const TTrigger* GetIndex(char16_t Ch) const noexcept { return FTriggers[CharClass(Ch)]; }
  const TTrigger* operator[](char16_t Ch) const noexcept { return GetIndex(Ch); }

 private:
  friend class TLexGenerator;
  friend class TLexGrammar;
  // What the tokenizer does at a class while the escape machine waits at its start (entries of
  // FOp): the general step (opSlow: a gap, an error, NUL, an escape action, or a class that the
  // escape machine claims), a step by the trigger alone (opStep; opUnit when that step, as a
  // token's first, makes the whole token of its one unit, of kind FUnitKind: punctuation; opQuote
  // when it opens a quoted token that FQuoteBody tells), or a run of characters whose triggers all
  // only append (opAppendRun) or only consume (opSkipRun) and stay in this route.
  enum : uint8_t { opSlow, opStep, opUnit, opQuote, opAppendRun, opSkipRun };
  void Store(unsigned Class, TTrigger* Trigger);
  void Own(TTrigger* Trigger);
  // Works out FOp and the scans of both run kinds for when Escape is the escape machine's route.
  void PrepareScans(const TRoute* Escape);
  // Once every route has its scans: works out FQuoteBody and FClosesQuote.
  void PrepareQuotes();
  // Then, once every route has those: marks the openers of quoted tokens in FOp.
  void MarkQuotes();

  std::u16string FName;
  const TTrigger* FTriggers[ClassCount] = {};
  std::vector<std::unique_ptr<TTrigger>> FTriggerList;
  uint8_t FOp[ClassCount] = {};
  TLexemType FUnitKind[ClassCount] = {};
  // How append runs (FScanOf[RunIndex(opAppendRun)]) and skip runs are found many units at a
  // time, or nullptr to go one by one.
  static constexpr unsigned RunIndex(uint8_t RunOp) noexcept { return RunOp - opAppendRun; }
  const TRunScan* FScanOf[2] = {};
  // A quoted token, the commonest: the class's step only marks and consumes the opening unit and
  // goes to this route, whose append run is scanned many units at a time; nullptr for other steps.
  const TRoute* FQuoteBody[ClassCount] = {};
  // The class's step only consumes its unit and ends the token as a string (the closing quote).
  bool FClosesQuote[ClassCount] = {};
  TRunScan FScans[2];
};

// A set of routes with a start route and an optional escape machine.
class TLexGrammar {
 public:
  TLexGrammar() = default;
  virtual ~TLexGrammar() = default;
  TLexGrammar(const TLexGrammar&) = delete;
  TLexGrammar& operator=(const TLexGrammar&) = delete;

  // The route in which scanning starts.
  virtual const TRoute* FirstRoute() const = 0;
  // Whether the escape machine runs.
  virtual bool EscapeSupport() const { return false; }
  // The start route of the escape machine.
  virtual const TRoute* EscapeStartRoute() const { return nullptr; }

  // Creates a route, appends it to the route list and returns it; the caller owns it.
  TRoute* AddRoute(std::u16string Name);
  // The routes in creation order (not owned).
  const std::vector<TRoute*>& Routes() const noexcept { return FRoutes; }

 protected:
  // Lets tokenizers take runs of characters many at a time. A grammar calls it once its routes
  // are complete; the tables must not change afterwards.
  void PrepareScans();

 private:
  friend class TLexGenerator;
  // Whether the escape machine has the usual shape: a backslash, then either "u" and four hex
  // digits (the code unit they spell) or one other unit (ppEscape's translation of it).
  bool UsualEscapes() const;

  std::vector<TRoute*> FRoutes;
  bool FPrepared = false;
  bool FUsualEscapes = false;  // set by PrepareScans from UsualEscapes
};

// The tokenizer: walks a UTF-16 text under a grammar and yields one token at a time on demand.
class TLexGenerator {
 public:
  // LexG nullptr selects the shared JSON grammar; ExceptBlock turns token errors into EAbort.
  explicit TLexGenerator(const TLexGrammar* LexG = nullptr, bool ExceptBlock = false);
  TLexGenerator(const TLexGenerator&) = delete;
  TLexGenerator& operator=(const TLexGenerator&) = delete;

  // Points the reader at Source, which must stay alive and unchanged while tokens are read.
  void Load(const char16_t* Source) noexcept {
    FCurr = Source ? Source : u"";
    FEnd = nullptr;
    FSource = nullptr;
  }
  void Load(const std::u16string& Source) noexcept {
    FCurr = Source.c_str();
    FEnd = FCurr + Source.size();
    FSource = nullptr;
  }
  void Load(const std::u16string&& Source) = delete;  // the text would die before it is read
  // Reads the text piece by piece from Source, which must outlive the reading; pieces are
  // fetched as the reading reaches them.
  void Load(TJSONTextSource& Source);

  // The pending token's kind when it is in LTyp, else ltNil (also at end of input). Never consumes.
  TLexemType Check(TLexemTypes LTyp) {
    if (!FHasLexem && !Analyze()) return ltNil;
    return LTyp.Contains(FLexem.LType) ? FLexem.LType : ltNil;
  }
  // True when the pending token is of kind LTyp. Never consumes.
  bool Check(TLexemType LTyp) { return (FHasLexem || Analyze()) && FLexem.LType == LTyp; }
  // As Check, consuming the token on true.
  bool CheckKill(TLexemType LTyp) {
    if (!Check(LTyp)) return false;
    FHasLexem = false;
    return true;
  }
  // As Check, consuming the token when its kind is in LTyp.
  TLexemType CheckKill(TLexemTypes LTyp) {
    TLexemType T = Check(LTyp);
    if (T != ltNil) FHasLexem = false;
    return T;
  }
  // True and S := the text when the pending token can be a member name (a string, a word, true
  // or false without CR or LF). Never consumes; S is untouched on false.
  bool CheckName(std::u16string& S);
  // The pending token, or nullptr. Never scans.
  TLexeme* Current() {
    if (!FHasLexem) return nullptr;
    if (FFloatPending) ConvertPendingFloat();
    // Most tokens are used without their text as a string: it is copied only when asked for.
    if (!FStrReady) MakeStr();
    return &FLexem;
  }
  // The value of the pending ltIValue or ltDValue token (Current()->Int, ->Dbl), without making a
  // string of its text.
  int64_t IntValue() const noexcept { return FLexem.Int; }
  double FloatValue() {
    if (FFloatPending) ConvertPendingFloat();
    return FLexem.Dbl;
  }
  // The text of the pending token (Current()->Str), without making a string of it.
  std::u16string_view Text() const noexcept {
    if (FStrReady) return FLexem.Str;
    return FInBuffer ? FBuffer.AsView() : std::u16string_view(FSpan, FSpanLength);
  }
  // Consumes the pending token, if any.
  void KillLexem() noexcept { FHasLexem = false; }
  // The running position.
  const TPosition& CurrPos() const noexcept { return FCurrPos; }
  // With Unused set, number tokens are only tested for whether they convert (raising what the
  // conversion raises) and their Int and Dbl are left 0: for a reading that keeps no values.
  void ValuesUnused(bool Unused) noexcept { FValuesUnused = Unused; }
  // With Later set, a float token is converted only when its value is asked for (FloatValue,
  // Current), and what the conversion raises comes then: for a second reading of a text that
  // was checked, which may print a number from its text alone.
  void FloatsLater(bool Later) noexcept { FFloatsLater = Later; }

 private:
  // Copies the token's text into FLexem.Str.
  [[gnu::noinline]] void MakeStr() {
    FLexem.Str.assign(Text());
    FStrReady = true;
  }
  // Scans one token (the engine's Analyze): true when one is pending afterwards.
  bool Analyze();
  // A quoted token without escapes, line breaks or a piece's end in it, taken whole as the general
  // steps would take it; false, with nothing changed, for any other.
  bool QuickQuoted(const TRoute* Body);
  // Moves past a token's last unit at P (into the next piece at the end of this one), the
  // token's units moving the position Columns columns on unless the unit after them is a line feed.
  const char16_t* StepPast(const char16_t* P, int64_t Columns) {
    char16_t Next = *++P;
    if (P == FEnd) [[unlikely]]
      Next = *(P = NextPiece());
    StepOnto(Next, Columns, FCurrPos.Line, FCurrPos.Col);
    return P;
  }
  // Skips the blanks (Route's skip run, which it stays in) from the reading point on, across
  // pieces, counting the position as the loop would; the reading point after them.
  [[gnu::noinline]] const char16_t* SkipBlanks(const TRoute* Route);
  template <bool Fast>
  bool Scan();
  // The reading point at the end of a piece moves to the start of the next one, which this gives;
  // an empty text (a NUL) when there is no further piece.
  const char16_t* NextPiece();
  [[noreturn]] void RaiseError(const TTrigger* Trg) const;
  // Runs the escape action (ppEscape or ppEscapeUChar) of Trg; true when it completed a \u
  // escape sequence.
  bool RunParseProc(const TTrigger* Trg);
  void ConvertInteger();
  void ConvertDouble();
  [[gnu::noinline]] void ConvertPendingFloat();

  // The token's text is the span of the input from FSpan while it is one: appending the unit
  // that follows the span makes it longer. Anything else (a unit made by an escape, a unit away
  // from the span, a piece that ends) moves it to the token buffer, which then holds the text.
  void AppendAt(const char16_t* At) {
    if (FInBuffer) {
      FBuffer.Add(*At);
    } else if (FSpan + FSpanLength == At) {
      ++FSpanLength;
    } else if (FSpanLength == 0) {
      FSpan = At;
      FSpanLength = 1;
    } else {
      Spill();
      FBuffer.Add(*At);
    }
  }
  void AppendRun(const char16_t* From, const char16_t* To) {
    if (FInBuffer) {
      FBuffer.AddRun(From, static_cast<size_t>(To - From));
    } else if (FSpan + FSpanLength == From || FSpanLength == 0) {
      if (FSpanLength == 0) FSpan = From;
      FSpanLength += static_cast<size_t>(To - From);
    } else {
      Spill();
      FBuffer.AddRun(From, static_cast<size_t>(To - From));
    }
  }
  void AppendUnit(char16_t C) {
    if (!FInBuffer) Spill();
    FBuffer.Add(C);
  }
  // Moves the span's text into the token buffer, which holds the text from then on.
  void Spill() {
    FBuffer.Clear();
    FBuffer.AddRun(FSpan, FSpanLength);
    FInBuffer = true;
  }

  const TRoute* FFirstRoute = nullptr;
  TLexBuff FBuffer;
  const char16_t* FSpan = nullptr;
  size_t FSpanLength = 0;
  bool FInBuffer = false;  // the token buffer holds the text, not the span
  bool FNoBreaks = false;  // the token was taken whole by QuickQuoted: no CR or LF in its text
  std::unique_ptr<TLexBuff> FEscapeBuff;
  const char16_t* FCurr = u"";
  const char16_t* FEnd = nullptr;      // where the current piece ends (its NUL), if known
  TJSONTextSource* FSource = nullptr;  // where further pieces come from, if anywhere
  TPosition FCurrPos{0, 1};
  TLexeme FLexem;          // reused for every token; FHasLexem says whether it is pending
  bool FHasLexem = false;
  bool FStrReady = true;   // FLexem.Str holds the token's text; otherwise Text() gives it
  bool FValuesUnused = false;
  bool FFloatsLater = false;
  bool FFloatPending = false;  // the pending float token's Dbl is still to be converted
  const TLexGrammar* FLexG = nullptr;
  bool FEscapeSupport = false;
  bool FFast = false;      // the grammar's routes know their runs (FOp) for its escape start
  bool FQuickEscapes = false;  // with FFast: whole escape sequences are taken at once
  const TRoute* FEscapeStart = nullptr;
  bool FExceptBlock = false;
};

}  // namespace brakolin
