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

 protected:
  TTrigger(TTriggerKind AKind, const TRoute* ANextRoute, TTriggerProcs ATriggerProcs,
           TParseProc AParseProcs)
      : TriggerProcs(ATriggerProcs),
        ParseProcs(AParseProcs),
        NextRoute(ANextRoute),
        BF(ATriggerProcs.Contains(ttBuffer)),
        ED(ATriggerProcs.Contains(ttEnd)),
        BK(ATriggerProcs.Contains(ttBack)),
        Kind(AKind) {}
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
    uint8_t Count = 0;        // how many Units there are
    char16_t Units[8] = {};   // smStops: the units that end the run; smMembers: those that continue it
    char16_t Lo = 0, Hi = 0;  // smRange: the run goes on while a unit lies within Lo..Hi
    // Each of Units, then Lo and Hi - Lo, eight times over, as the vector compares want them;
    // places past Count repeat the first unit.
    alignas(16) char16_t Splat[10][8] = {};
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
  // Entries of FRun: how a run of such characters may be taken without the general step.
  enum : uint8_t { rkNone, rkAppend, rkSkip };
  void Store(unsigned Class, TTrigger* Trigger);
  void Own(TTrigger* Trigger);
  // Works out the scans of both run kinds for runs during which Escape is the escape machine's route.
  void PrepareScans(const TRoute* Escape);
  // The scan for runs of kind Run while Escape is the escape route, or nullptr to go one by one.
  const TRunScan* ScanFor(uint8_t Run, const TRoute* Escape) const noexcept {
    if (!FScansReady || Escape != FScanEscape) return nullptr;
    const TRunScan& S = FScans[Run == rkAppend ? 0 : 1];
    return S.Mode == TRunScan::smNone ? nullptr : &S;
  }

  std::u16string FName;
  const TTrigger* FTriggers[ClassCount] = {};
  std::vector<std::unique_ptr<TTrigger>> FTriggerList;
  // rkAppend / rkSkip where the trigger only appends / consumes and stays in this route.
  uint8_t FRun[ClassCount] = {};
  // Scans of append runs and of skip runs, made for one escape route by the grammar.
  TRunScan FScans[2];
  const TRoute* FScanEscape = nullptr;
  bool FScansReady = false;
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
  std::vector<TRoute*> FRoutes;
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
    if (!FStrReady) {
      // Most tokens are used without their text as a string: it is copied only when asked for.
      FLexem.Str.assign(FBuffer.Buff(), FBuffer.Length());
      FStrReady = true;
    }
    return &FLexem;
  }
  // The text of the pending token (Current()->Str), without making a string of it.
  std::u16string_view Text() const noexcept {
    return FStrReady ? std::u16string_view(FLexem.Str) : FBuffer.AsView();
  }
  // Consumes the pending token, if any.
  void KillLexem() noexcept { FHasLexem = false; }
  // The running position.
  const TPosition& CurrPos() const noexcept { return FCurrPos; }

  // The token buffer (for inspection).
  const TLexBuff& Buffer() const noexcept { return FBuffer; }

 private:
  bool Analyze();
  // Moves the reading point P from the end of its piece to the start of the next one and gives
  // the unit found there; NUL, with P left in place, when there is no further piece.
  char16_t NextPiece(const char16_t*& P);
  [[noreturn]] void RaiseError(const TTrigger* Trg) const;
  // Runs the parse action of Trg; true when it completed a \u escape sequence.
  bool RunParseProc(const TTrigger* Trg);

  const TRoute* FFirstRoute = nullptr;
  TLexBuff FBuffer;
  std::unique_ptr<TLexBuff> FEscapeBuff;
  const char16_t* FCurr = u"";
  const char16_t* FEnd = nullptr;      // where the current piece ends (its NUL), if known
  TJSONTextSource* FSource = nullptr;  // where further pieces come from, if anywhere
  TPosition FCurrPos{0, 1};
  TLexeme FLexem;          // reused for every token; FHasLexem says whether it is pending
  bool FHasLexem = false;
  bool FStrReady = true;   // FLexem.Str holds the token's text; otherwise the token buffer does
  const TLexGrammar* FLexG = nullptr;
  bool FEscapeSupport = false;
  const TRoute* FEscapeStart = nullptr;
  bool FExceptBlock = false;
};

}  // namespace brakolin
