// Searching the editor's text with PCRE2 in its 16-bit form.
#include "editor/detail/FindEngine.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>

#include "editor/detail/Units.h"

namespace brakolin::editor {

namespace {

// Steps a pattern may take at one position before it is given up as hopeless (a pattern that
// backtracks without end must not freeze the window).
constexpr std::uint32_t MatchLimit = 5'000'000;

PCRE2_SPTR16 Units(const char16_t* P) { return reinterpret_cast<PCRE2_SPTR16>(P); }

std::u16string Message(int Code) {
  PCRE2_UCHAR16 Buffer[256];
  const int N = pcre2_get_error_message(Code, Buffer, 256);
  return N > 0 ? std::u16string(reinterpret_cast<const char16_t*>(Buffer), std::size_t(N)) : u"error";
}

std::u16string Number(std::size_t N) {
  const std::string S = std::to_string(N);
  return std::u16string(S.begin(), S.end());
}

// Plain text as a pattern matching exactly itself.
std::u16string Literal(std::u16string_view Text) {
  std::u16string Out;
  Out.reserve(Text.size() * 2);
  for (const char16_t C : Text) {
    const bool Plain = (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || C >= 0x80 || C < 0x20;
    if (!Plain) Out += u'\\';
    Out += C;
  }
  return Out;
}

}  // namespace

struct TFindPattern::TCode {
  pcre2_code_16* Code = nullptr;
  pcre2_match_data_16* Data = nullptr;
  pcre2_match_context_16* Context = nullptr;
  pcre2_jit_stack_16* Stack = nullptr;
  ~TCode() {
    pcre2_jit_stack_free_16(Stack);
    pcre2_match_context_free_16(Context);
    pcre2_match_data_free_16(Data);
    pcre2_code_free_16(Code);
  }
};

TFindPattern::TFindPattern() = default;
TFindPattern::~TFindPattern() { delete FCode; }

std::u16string TFindPattern::compile(std::u16string_view Pattern, TFindOptions Options) {
  delete FCode;
  FCode = nullptr;
  FError.clear();
  if (Pattern.empty()) return {};
  std::u16string Source = Options.Regex ? std::u16string(Pattern) : Literal(Pattern);
  std::size_t Prefix = 0;
  if (Options.WholeWord) {
    // Not \b: a word that starts or ends with punctuation ("name":) is still whole between blanks.
    Source = u"(?<!\\w)(?:" + Source + u")(?!\\w)";
    Prefix = 10;
  }
  pcre2_compile_context_16* Compile = pcre2_compile_context_create_16(nullptr);
  pcre2_set_newline_16(Compile, PCRE2_NEWLINE_ANYCRLF);
  std::uint32_t Flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_UCP | PCRE2_MULTILINE;
  if (!Options.MatchCase) Flags |= PCRE2_CASELESS;
  int Code = 0;
  PCRE2_SIZE Offset = 0;
  pcre2_code_16* Compiled = pcre2_compile_16(Units(Source.data()), Source.size(), Flags, &Code, &Offset, Compile);
  pcre2_compile_context_free_16(Compile);
  if (!Compiled) {
    const std::size_t At = std::min<std::size_t>(Offset > Prefix ? Offset - Prefix : 0, Pattern.size());
    return Message(Code) + u" (at " + Number(At + 1) + u")";
  }
  auto* C = new TCode;
  C->Code = Compiled;
  // Without the compiler the interpreter searches alone, only slower.
  pcre2_jit_compile_16(Compiled, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD);
  C->Data = pcre2_match_data_create_from_pattern_16(Compiled, nullptr);
  C->Context = pcre2_match_context_create_16(nullptr);
  pcre2_set_match_limit_16(C->Context, MatchLimit);
  C->Stack = pcre2_jit_stack_create_16(32 * 1024, 4 * 1024 * 1024, nullptr);
  if (C->Stack) pcre2_jit_stack_assign_16(C->Context, nullptr, C->Stack);
  FCode = C;
  return {};
}

TFindStep TFindPattern::next(const char16_t* Text, TPos Length, TPos From, TPos Limit) const {
  return run(Text, Length, From, Limit, false);
}

TFindStep TFindPattern::at(const char16_t* Text, TPos Length, TPos Pos) const {
  // The anchored match runs in the interpreter, which checks the subject's units up to its end
  // first: a short window, widened while the match may run past it, keeps that check small.
  return run(Text, Length, Pos, Pos + 4096, true);
}

TFindStep TFindPattern::run(const char16_t* Text, TPos Length, TPos From, TPos Limit, bool Anchored) const {
  TFindStep Step;
  Limit = std::clamp<TPos>(Limit, From, Length);
  // A window never ends inside a surrogate pair: half a character would read as a bad one.
  if (Limit > 0 && Limit < Length && IsHigh(Text[Limit - 1]) && IsLow(Text[Limit])) ++Limit;
  Step.Resume = Limit;
  if (!FCode || From >= Length) {
    Step.Resume = Length;
    return Step;
  }
  // An empty text pointer is not a subject PCRE2 takes, even with no units.
  static const char16_t None = 0;
  const char16_t* Subject = Text ? Text : &None;
  for (;;) {
    const bool Cut = Limit < Length;
    std::uint32_t Flags = PCRE2_NOTEMPTY;
    if (Cut) Flags |= PCRE2_PARTIAL_HARD;
    if (Anchored) Flags |= PCRE2_ANCHORED;
    const int Rc = pcre2_match_16(FCode->Code, Units(Subject), PCRE2_SIZE(Limit), PCRE2_SIZE(From), Flags,
                                  FCode->Data, FCode->Context);
    const PCRE2_SIZE* Vector = pcre2_get_ovector_pointer_16(FCode->Data);
    if (Rc >= 0) {
      Step.Kind = TFindStep::fkFound;
      Step.Start = TPos(Vector[0]);
      Step.End = TPos(Vector[1]);
      return Step;
    }
    if (Rc == PCRE2_ERROR_NOMATCH) return Step;
    if (Rc == PCRE2_ERROR_PARTIAL) {
      const TPos Begun = TPos(Vector[0]);
      if (Begun > From) {
        Step.Resume = Begun;
        return Step;
      }
      // A match begun right at From longer than the window: widen it until it settles.
      Limit = std::min(Length, From + 2 * (Limit - From) + 4096);
      if (Limit < Length && IsHigh(Text[Limit - 1]) && IsLow(Text[Limit])) ++Limit;
      continue;
    }
    Step.Kind = TFindStep::fkError;
    FError = Message(Rc);
    return Step;
  }
}

bool TMatchCounter::step(const TFindPattern& Pattern, const char16_t* Text, TPos Length, TPos Budget) {
  if (FDone) return true;
  const TPos End = std::min(Length, FPos + std::max<TPos>(Budget, 1));
  while (FPos < End) {
    const TFindStep S = Pattern.next(Text, Length, FPos, End);
    if (S.Kind == TFindStep::fkError) {
      FFailed = FDone = true;
      return true;
    }
    if (S.Kind == TFindStep::fkNone) {
      FPos = S.Resume;
      // A match begun in the window and running past it is taken up by the next step.
      if (FPos < End) break;
      continue;
    }
    FStarts.push_back(S.Start);
    FPos = S.End;
  }
  if (FPos >= Length) FDone = true;
  return FDone;
}

std::size_t TMatchCounter::indexAtOrAfter(TPos Pos) const {
  return std::size_t(std::lower_bound(FStarts.begin(), FStarts.end(), Pos) - FStarts.begin());
}

}  // namespace brakolin::editor
