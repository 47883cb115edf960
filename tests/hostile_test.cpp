// The formatter under hostile input: deep nesting on a small stack, huge and degenerate texts,
// every single code unit, readings that fail half-way, and strict JSON of every shape.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "facade/JSONDoc.h"
#include "tests/FormatFailure.h"
#include "json/JSONCore.h"
#include "text/Text.h"

namespace brakolin {
namespace {

std::string U8(std::u16string_view S) { return Utf16ToUtf8(S); }
std::u16string U16(const std::string& S) { return Utf8ToUtf16(S); }
std::u16string Num(size_t N) { return U16(std::to_string(N)); }

std::u16string Repeat(std::u16string_view S, size_t N) {
  std::u16string Out;
  Out.reserve(S.size() * N);
  for (size_t I = 0; I < N; ++I) Out += S;
  return Out;
}

std::u16string Spaces(size_t N) { return std::u16string(N, u' '); }

// The compact print of what Text reads as (dates not recognised), or "<none>".
std::u16string ReadCompact(const std::u16string& Text) {
  const IJSONAncestor V = TJSONObject::ParseJSONValue(Text, false);
  if (!V) return u"<none>";
  TJSONWriter W(false, false);
  V->AsJSONString(W);
  return W.ToString();
}

// Runs Fn on a thread whose stack is 1 MiB, as large as a Windows main thread's; what Fn throws
// is thrown here.
template <class F>
void OnSmallStack(F Fn) {
  struct TContext {
    F* Fn;
    std::exception_ptr Failure;
  } Context{&Fn, nullptr};
  pthread_attr_t Attr;
  ASSERT_EQ(pthread_attr_init(&Attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&Attr, 1 << 20), 0);
  pthread_t Thread;
  const int Rc = pthread_create(
      &Thread, &Attr,
      [](void* P) -> void* {
        auto* C = static_cast<TContext*>(P);
        try {
          (*C->Fn)();
        } catch (...) {
          C->Failure = std::current_exception();
        }
        return nullptr;
      },
      &Context);
  pthread_attr_destroy(&Attr);
  ASSERT_EQ(Rc, 0);
  pthread_join(Thread, nullptr);
  if (Context.Failure) std::rethrow_exception(Context.Failure);
}

// ---- Deep nesting ------------------------------------------------------------------------------

// Containers nested each in the one before: 'a' an array, 'o' an object holding its child as
// member "a"; the letters are cycled over the levels.
struct TNesting {
  const char* Name;
  std::u16string Kinds;
};
const TNesting Nestings[] = {{"arrays", u"a"}, {"objects", u"o"}, {"alternating", u"ao"}};

bool ObjectAt(const std::u16string& Kinds, size_t Level) { return Kinds[Level % Kinds.size()] == u'o'; }

std::u16string NestedInput(const std::u16string& Kinds, size_t Depth) {
  std::u16string In;
  for (size_t L = 0; L < Depth; ++L) In += !ObjectAt(Kinds, L) ? u"[" : L + 1 < Depth ? u"{\"a\":" : u"{";
  for (size_t L = Depth; L-- > 0;) In += ObjectAt(Kinds, L) ? u'}' : u']';
  return In;
}

// Step Step (0 to 2 Depth - 1) of the indented layout of NestedInput. The first Depth steps open
// the levels: the opener on a line of its own after 2L spaces and, under each object but the
// innermost, its member line ("a": with 2L+2 spaces on either side). The rest close them, the
// innermost first: a line of 2L spaces, then 2L spaces and the closer.
std::u16string LayoutStep(const std::u16string& Kinds, size_t Depth, size_t Step) {
  if (Step < Depth) {
    const size_t L = Step;
    std::u16string Text = Spaces(2 * L) + (ObjectAt(Kinds, L) ? u"{" : u"[") + u"\r\n";
    if (ObjectAt(Kinds, L) && L + 1 < Depth) Text += Spaces(2 * L + 2) + u"\"a\":" + Spaces(2 * L + 2) + u"\r\n";
    return Text;
  }
  const size_t L = 2 * Depth - 1 - Step;
  return Spaces(2 * L) + u"\r\n" + Spaces(2 * L) + (ObjectAt(Kinds, L) ? u"}" : u"]");
}

std::u16string NestedOutput(const std::u16string& Kinds, size_t Depth) {
  std::u16string Out;
  for (size_t Step = 0; Step < 2 * Depth; ++Step) Out += LayoutStep(Kinds, Depth, Step);
  return Out;
}

// A whole text handed to the reader as one piece.
class TWholeText : public TJSONTextSource {
 public:
  explicit TWholeText(const std::u16string& Text) : FWhole(Text), FText(Text) {}
  std::u16string_view NextPiece() override { return std::exchange(FText, {}); }
  bool Rewind() override {
    FText = FWhole;
    return true;
  }

 private:
  std::u16string_view FWhole, FText;  // its NUL follows it, as the reader needs
};

// Checks a printed text that arrives in pieces against the layout, step by step, so that hundreds
// of megabytes are checked without being held.
class TLayoutMatcher {
 public:
  TLayoutMatcher(const std::u16string& Kinds, size_t Depth) : FKinds(Kinds), FDepth(Depth) {}
  // Takes the next piece; false from the first difference on.
  void operator()(std::u16string_view Piece) {
    while (FSame && !Piece.empty()) {
      if (FAt == FStepText.size()) {
        if (FStep == 2 * FDepth) {
          FSame = false;  // more text than the layout has
          break;
        }
        FStepText = LayoutStep(FKinds, FDepth, FStep++);
        FAt = 0;
      }
      const size_t N = std::min(Piece.size(), FStepText.size() - FAt);
      FSame = Piece.substr(0, N) == std::u16string_view(FStepText).substr(FAt, N);
      FAt += N;
      FMatched += N;
      Piece.remove_prefix(N);
    }
  }
  // True when every piece matched and the whole layout came.
  bool Whole() const { return FSame && FStep == 2 * FDepth && FAt == FStepText.size(); }
  size_t Matched() const { return FMatched; }

 private:
  const std::u16string& FKinds;
  size_t FDepth;
  size_t FStep = 0, FAt = 0, FMatched = 0;
  std::u16string FStepText;
  bool FSame = true;
};

TEST(DeepNesting, TenThousandLevelsFormatOnASmallStack) {
  EXPECT_EQ(NestedOutput(u"ao", 3), u"[\r\n  {\r\n    \"a\":    \r\n    [\r\n    \r\n    ]  \r\n  }\r\n]");
  for (const TNesting& N : Nestings) {
    SCOPED_TRACE(N.Name);
    OnSmallStack([&] {
      // The whole text at once, as the window takes it, on a depth whose output stays small
      // (the window's own tests take 10,000 levels)...
      EXPECT_TRUE(FormatText(NestedInput(N.Kinds, 1000)) == NestedOutput(N.Kinds, 1000));
      // ...and in pieces at the deepest level read (300 million code units of text): printed
      // while read, as the command does, and printed from the whole tree.
      const std::u16string In = NestedInput(N.Kinds, 10000);
      TWholeText Source(In);
      TLayoutMatcher WhileRead(N.Kinds, 10000), FromTree(N.Kinds, 10000);
      FormatStreamTo(Source, std::ref(WhileRead));
      FormatTextTo(In, std::ref(FromTree));
      EXPECT_TRUE(WhileRead.Whole()) << "differs after " << WhileRead.Matched() << " code units";
      EXPECT_TRUE(FromTree.Whole()) << "differs after " << FromTree.Matched() << " code units";
    });
  }
}

TEST(DeepNesting, DeeperInputIsRefusedJustAfterTheOpenerTooMany) {
  for (const TNesting& N : Nestings)
    for (const size_t Depth : {10001, 100000, 1000000}) {
      SCOPED_TRACE(std::string(N.Name) + " " + std::to_string(Depth));
      const std::u16string In = NestedInput(N.Kinds, Depth);
      // The column just after the opener of level 10,001.
      size_t Openers = 0, Col = 0;
      for (; Openers < 10001; ++Col) Openers += In[Col] == u'[' || In[Col] == u'{';
      OnSmallStack([&] { EXPECT_EQ(FailureOf(In), u"Nesting too deep. (Line: 1 Col: " + Num(Col) + u")"); });
    }
  // Unclosed, and on a second line, whose first character counts as column 2.
  OnSmallStack([] {
    EXPECT_EQ(FailureOf(u"\r\n" + Repeat(u"[", 1000000)), u"Nesting too deep. (Line: 2 Col: 10003)");
  });
}

// A tree far deeper than any reading makes, built in memory: printing and releasing it, and the
// document handle that holds it, never recurse over its depth.
TEST(DeepNesting, TreesOfAMillionLevelsPrintAndReleaseOnASmallStack) {
  for (const TNesting& N : Nestings) {
    SCOPED_TRACE(N.Name);
    OnSmallStack([&] {
      constexpr size_t Depth = 1000000;
      IJSONAncestor Root;
      for (size_t L = Depth; L-- > 0;) {
        if (ObjectAt(N.Kinds, L)) {
          auto Obj = MakeIntf<TJSONObject>();
          if (Root) Obj->AddPair(u"a", Root);
          Root = Obj;
        } else {
          auto Arr = MakeIntf<TJSONArray>();
          if (Root) Arr->Add(Root);
          Root = Arr;
        }
      }
      const IDocArray Doc = TDocArray::CreateCasted(Root, false);
      Root = nullptr;
      const std::u16string Compact = Doc->AsJSON(false, false);
      EXPECT_TRUE(Compact == NestedInput(N.Kinds, Depth)) << "compact print of " << Compact.size() << " code units";
      size_t Pieces = 0;
      Doc->AsJSONTo(false, false, [&](const char16_t*, size_t) { ++Pieces; }, 4096);
      EXPECT_GT(Pieces, 100u);
    });
  }
}

// ---- Huge and degenerate texts -----------------------------------------------------------------

TEST(HostileText, StrayCommasInAnyNumber) {
  const std::u16string Commas = Repeat(u",", 1000000);
  EXPECT_EQ(FormatText(u"[" + Commas + u"]"), u"[\r\n\r\n]");
  EXPECT_EQ(FormatText(u" {" + Commas + u"}"), u"{\r\n\r\n}");
  EXPECT_EQ(ReadCompact(u"[" + Repeat(u",,,,1", 100000) + u",,]"), u"[" + Repeat(u"1,", 99999) + u"1]");
  EXPECT_EQ(ReadCompact(u"{" + Commas + u"\"k\":true" + Commas + u"}"), u"{\"k\":true}");
  EXPECT_EQ(FailureOf(Commas), NoJSONValueMessage);
}

TEST(HostileText, HugeAndOutOfRangeNumbers) {
  const std::u16string Digits = Repeat(u"1", 100000);
  const std::u16string Zeros = Repeat(u"0", 100000);
  const std::pair<std::u16string, std::u16string> Formatted[] = {
      {Zeros + u"7", u"7"},                        // leading zeros of an integer
      {u"-" + Zeros, u"0"},
      {u"3." + Digits, u"3.11111111111111"},       // a fraction of any length rounds
      {u"0." + Zeros + u"1", u"0"},                // too small for a double: zero
      {u"1" + Zeros + u"e-100000", u"1"},
      {u"0." + Zeros + u"1e100300", u"1E299"},  // a long fraction scaled back into range
      {u"1e-999999", u"0"},
      {u"-1e-999999", u"0"},
      {u"0e999999", u"0"},
      {u"1.7976931348623157e308", u"1.79769313486231E308"},  // cut, so that it reads back
      {u"4.9e-324", u"4.94065645841247E-324"},
  };
  for (const auto& [In, Out] : Formatted) {
    SCOPED_TRACE(U8(In.substr(0, 40)));
    EXPECT_EQ(FormatText(In), Out);
  }
  const std::pair<std::u16string, std::u16string> Refused[] = {
      {Digits, u"'" + Digits + u"' is not a valid integer value"},
      {u"9223372036854775808", u"'9223372036854775808' is not a valid integer value"},
      {u"-9223372036854775809", u"'-9223372036854775809' is not a valid integer value"},
      {u"[" + Digits + u".5]", u"'" + Digits + u".5' is not a valid floating point value"},
      {u"1e999999", u"'1e999999' is not a valid floating point value"},
      {u"[-1e999999]", u"'-1e999999' is not a valid floating point value"},
      {u"1e400", u"'1e400' is not a valid floating point value"},
      {u"0." + Zeros + u"1e100310", u"'0." + Zeros + u"1e100310' is not a valid floating point value"},
  };
  for (const auto& [In, Message] : Refused) {
    SCOPED_TRACE(U8(In.substr(0, 40)));
    EXPECT_EQ(FailureOf(In), Message);
  }
}

TEST(HostileText, LongStringsAndManySmallArrays) {
  // A string of a few million units, of every kind the writer escapes, comes back whole: a tab as
  // its short escape, the rest as itself.
  std::u16string Body, Expected;
  for (size_t I = 0; Body.size() < (1u << 20); ++I) {
    const std::u16string Piece = static_cast<char16_t>(u'a' + I % 26) + std::u16string(u"\u0436\xd83d\xde00");
    Body += Piece + u"\t";
    Expected += Piece + u"\\t";
  }
  EXPECT_TRUE(FormatText(u"\"" + Body + u"\"") == u"\"" + Expected + u"\"");
  EXPECT_TRUE(FormatText(u"{'" + Body + u"':['" + Body + u"']}") ==
              u"{\r\n  \"" + Expected + u"\":  \r\n  [\r\n\"" + Expected + u"\"  \r\n  ]\r\n}");

  // Many closed arrays side by side; the ten-million case runs as a whole-process check.
  constexpr size_t Count = 100000;
  const std::u16string In = u"[" + Repeat(u"[],", Count - 1) + u"[]]";
  const std::u16string Element = u"  [\r\n  \r\n  ]";
  EXPECT_TRUE(FormatText(In) == u"[\r\n" + Repeat(Element + u",\r\n", Count - 1) + Element + u"\r\n]");
}

// "[", Count units of Blank, then Tail, handed to the reader in pieces of one block, so that a text
// of billions of units is read without being held.
class TBlankRun : public TJSONTextSource {
 public:
  TBlankRun(char16_t Blank, size_t Count, std::u16string Tail)
      : FBlock(size_t{1} << 16, Blank), FLeft(Count), FTail(std::move(Tail)) {}
  std::u16string_view NextPiece() override {
    if (!FOpened) {
      FOpened = true;
      return u"[";
    }
    if (FLeft > 0) {
      const size_t N = std::min(FLeft, FBlock.size());
      FLeft -= N;
      // Every piece is a whole string, so that a NUL follows it.
      if (N == FBlock.size()) return FBlock;
      FShort.assign(FBlock, 0, N);
      return FShort;
    }
    if (FTailDone) return {};
    FTailDone = true;
    return FTail;
  }

 private:
  std::u16string FBlock, FShort;
  size_t FLeft;
  std::u16string FTail;
  bool FOpened = false, FTailDone = false;
};

// Columns and lines past 2^31 are counted on, not wrapped.
TEST(HostileText, PositionsPastTwoToThe31) {
  constexpr size_t N = size_t{1} << 31;
  const struct {
    char16_t Blank;
    const char* Where;
  } Cases[] = {{u' ', "(Line: 1 Col: 2147483649)"}, {u'\n', "(Line: 2147483649 Col: 2)"}};
  for (const auto& C : Cases) {
    TBlankRun Source(C.Blank, N, u"+");
    TReplacedMembers Replaced;
    try {
      CheckJSON(Source, Replaced);
      ADD_FAILURE() << "no error";
    } catch (const TJSONSyntaxError& E) {
      EXPECT_EQ(E.what(), "Unexpected token ILLEGAL. " + std::string(C.Where));
    }
  }
}

// ---- Every code unit ---------------------------------------------------------------------------

TEST(EveryCodeUnit, AsAWholeInput) {
  const std::u16string Illegal = u"Unexpected token ILLEGAL. (Line: 1 Col: 0)";
  for (char32_t U = 0; U <= 0xFFFF; ++U) {
    const char16_t C = static_cast<char16_t>(U);
    const std::u16string In(1, C);
    SCOPED_TRACE(static_cast<unsigned>(U));
    if (C >= u'0' && C <= u'9') {
      EXPECT_EQ(FormatText(In), In);
    } else if (C == u'-') {
      EXPECT_EQ(FailureOf(In), u"'-' is not a valid integer value");
    } else if (C == u'[' || C == u'{') {
      EXPECT_EQ(FailureOf(In), u"Unexpected end of input. (Line: 1 Col: 1)");
    } else if (C == 0 || C == u'\t' || C == u'\n' || C == u'\r' || C == u' ' || C >= 0x7F ||
               std::u16string_view(u"]},:.\"'\\$_").find(C) != std::u16string_view::npos ||
               (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z')) {
      // Blanks, the end of the text, punctuation that starts no value, a bare word, an unclosed
      // string, a lone backslash: no value at all.
      EXPECT_EQ(FailureOf(In), NoJSONValueMessage);
    } else {
      EXPECT_EQ(FailureOf(In), Illegal);
    }
  }
}

TEST(EveryCodeUnit, InsideAString) {
  for (char32_t U = 0; U <= 0xFFFF; ++U) {
    const char16_t C = static_cast<char16_t>(U);
    SCOPED_TRACE(static_cast<unsigned>(U));
    for (const char16_t Quote : {u'"', u'\''}) {
      const std::u16string In{u'[', Quote, C, Quote, u']'};
      if (C == Quote || C == u'\\') {
        // An empty string and an unclosed one, or one string never closed.
        EXPECT_EQ(FailureOf(In), u"Unexpected end of input. (Line: 1 Col: 5)");
      } else if (C == 0) {
        EXPECT_EQ(FailureOf(In), u"Unexpected end of input. (Line: 1 Col: 2)");  // the text ends there
      } else if (C == u'\n') {
        EXPECT_EQ(FailureOf(In), u"Unexpected token ILLEGAL. (Line: 2 Col: 1)");
      } else if (C == u'\r') {
        EXPECT_EQ(FailureOf(In), u"Unexpected token ILLEGAL. (Line: 1 Col: 2)");
      } else {
        const std::u16string Shown = C == u'\b' ? u"\\b" : C == u'\t' ? u"\\t" : C == u'\f' ? u"\\f"
                                   : C == u'"'  ? u"\\\"" : std::u16string(1, C);
        EXPECT_EQ(FormatText(In), u"[\r\n\"" + Shown + u"\"\r\n]");
      }
    }
  }
}

// ---- Failing half-way --------------------------------------------------------------------------

// Readings that fail after building much of a tree; the sanitizer build's leak check proves that
// everything built is released.
TEST(FailingHalfWay, ReleasesWhatWasBuiltAndSaysWhy) {
  const std::u16string Deep = Repeat(u"[{\"k\":", 6000);
  const std::pair<std::u16string, std::u16string> Cases[] = {
      {u"[1,\"two\",{\"a\":[3,{\"b\":\"2020-01-01\"},[],", u"Unexpected end of input. (Line: 1 Col: 39)"},
      {u"{\"a\":[1,2],\"b\" 3}", u"Expected :. (Line: 1 Col: 16)"},
      {u"[[1,2],[3,4],[5,6e999]]", u"'6e999' is not a valid floating point value"},
      {u"{\"a\":{\"b\":[99999999999999999999]}}", u"'99999999999999999999' is not a valid integer value"},
      {u"[\"x\",\r\n{\"y\":\"z\"},\r\n#]", u"Unexpected token ILLEGAL. (Line: 3 Col: 2)"},
      {u"{\"a\":[1,2,3]]", u"Unexpected end of input. (Line: 1 Col: 13)"},
      {Deep + u"1", u"Nesting too deep. (Line: 1 Col: " + Num(6 * 5000 + 1) + u")"},
      {Deep.substr(0, 6 * 3000) + u"\"s\"" + Repeat(u"}]", 1000) + u"@",
       u"Unexpected token ILLEGAL. (Line: 1 Col: " + Num(6 * 3000 + 3 + 2000) + u")"},
  };
  for (const auto& [In, Message] : Cases) {
    SCOPED_TRACE(U8(In.substr(0, 40)));
    EXPECT_EQ(FailureOf(In), Message);
  }
}

// ---- Strict JSON -------------------------------------------------------------------------------

// Random documents of the strict grammar, each with the tree it stands for: blanks of all four
// kinds between tokens, every escape, raw text of all planes, numbers of every form.
class TStrictDocuments {
 public:
  explicit TStrictDocuments(uint32_t Seed) : FRandom(Seed) {}

  // A new document in Text; the tree it stands for.
  IJSONAncestor Next(std::u16string& Text) {
    Text.clear();
    FBudget = 200;
    Blank(Text);
    IJSONAncestor V = Value(Text, 0);
    Blank(Text);
    return V;
  }

 private:
  size_t Pick(size_t N) { return std::uniform_int_distribution<size_t>(0, N - 1)(FRandom); }
  bool Chance(size_t Percent) { return Pick(100) < Percent; }

  void Blank(std::u16string& T) {
    static const char16_t* const Blanks[] = {u"", u"", u"", u" ", u"\t", u"\n", u"\r\n", u"\r", u" \n\t  "};
    T += Blanks[Pick(std::size(Blanks))];
  }

  IJSONAncestor Value(std::u16string& T, int Depth) {
    const bool Container = Depth < 8 && FBudget > 0;
    switch (Pick(Container ? 12 : 6)) {
      case 0: T += u"true"; return MakeIntf<TJSONBoolean>(true);
      case 1: T += u"false"; return MakeIntf<TJSONBoolean>(false);
      case 2: T += u"null"; return MakeIntf<TJSONNull>();
      case 3:
      case 4: return Number(T);
      case 5: return MakeIntf<TJSONString>(String(T, false));
      case 6:
      case 7:
      case 8: {
        auto Arr = MakeIntf<TJSONArray>();
        T += u'[';
        const size_t Count = Pick(6);
        FBudget -= static_cast<int>(Count);
        for (size_t I = 0; I < Count; ++I) {
          Blank(T);
          if (I) T += u',', Blank(T);
          Arr->Add(Value(T, Depth + 1));
        }
        Blank(T);
        T += u']';
        return Arr;
      }
      default: {
        auto Obj = MakeIntf<TJSONObject>();
        T += u'{';
        const size_t Count = Pick(6);
        FBudget -= static_cast<int>(Count);
        for (size_t I = 0; I < Count; ++I) {
          Blank(T);
          if (I) T += u',', Blank(T);
          std::u16string Name = String(T, true);
          T.pop_back();
          // A suffix of its own keeps every name of the object distinct.
          const std::u16string Suffix{u'#', static_cast<char16_t>(u'0' + I)};
          T += Suffix + u"\"";
          Blank(T);
          T += u':';
          Blank(T);
          Obj->AddPair(Name + Suffix, Value(T, Depth + 1));
        }
        Blank(T);
        T += u'}';
        return Obj;
      }
    }
  }

  // A quoted string into T; its value. A member name holds no CR or LF.
  std::u16string String(std::u16string& T, bool Name) {
    static const char16_t Hex[] = u"0123456789abcdefABCDEF";
    std::u16string S;
    T += u'"';
    for (size_t Pieces = Pick(12); Pieces-- > 0;) {
      switch (Pick(5)) {
        case 0: {  // printable ASCII
          const char16_t C = static_cast<char16_t>(0x20 + Pick(0x5F));
          if (C == u'"' || C == u'\\') break;
          T += C, S += C;
          break;
        }
        case 1: {  // any other unit of the basic plane, surrogates aside
          const char16_t C = static_cast<char16_t>(0x7F + Pick(0x10000 - 0x7F));
          if (C >= 0xD800 && C <= 0xDFFF) break;
          T += C, S += C;
          break;
        }
        case 2: {  // a pair for a character beyond the basic plane
          const char16_t Pair[2] = {static_cast<char16_t>(0xD800 + Pick(0x400)), static_cast<char16_t>(0xDC00 + Pick(0x400))};
          T.append(Pair, 2), S.append(Pair, 2);
          break;
        }
        case 3: {  // a short escape
          static const char16_t Escaped[] = u"\"\\/bfnrt", Meant[] = u"\"\\/\b\f\n\r\t";
          const size_t K = Pick(8);
          if (Name && (Meant[K] == u'\n' || Meant[K] == u'\r')) break;
          T += u'\\', T += Escaped[K], S += Meant[K];
          break;
        }
        default: {  // a \u escape of any unit, lone surrogates and U+0000 among them
          char16_t Unit = 0;
          T += u"\\u";
          for (int D = 0; D < 4; ++D) {
            const size_t K = Pick(22);
            T += Hex[K];
            Unit = static_cast<char16_t>(Unit * 16 + (K < 16 ? K : K - 6));
          }
          if (Name && (Unit == u'\n' || Unit == u'\r')) T.resize(T.size() - 6);
          else S += Unit;
          break;
        }
      }
    }
    T += u'"';
    return S;
  }

  IJSONAncestor Number(std::u16string& T) {
    for (;;) {
      std::string N = Chance(30) ? "-" : "";
      const size_t IntDigits = Chance(20) ? 1 : 1 + Pick(18);
      N += IntDigits == 1 ? static_cast<char>('0' + Pick(10)) : static_cast<char>('1' + Pick(9));
      for (size_t I = 1; I < IntDigits; ++I) N += static_cast<char>('0' + Pick(10));
      const bool Fraction = Chance(40), Exponent = Chance(30);
      if (Fraction) {
        N += '.';
        for (size_t I = 1 + Pick(20); I-- > 0;) N += static_cast<char>('0' + Pick(10));
      }
      if (Exponent) {
        N += Chance(50) ? 'e' : 'E';
        if (Chance(60)) N += Chance(50) ? '+' : '-';
        for (size_t I = 1 + Pick(3); I-- > 0;) N += static_cast<char>('0' + Pick(10));
      }
      if (!Fraction && !Exponent) {
        T += U16(N);
        return MakeIntf<TJSONInteger>(std::strtoll(N.c_str(), nullptr, 10));
      }
      const double D = std::strtod(N.c_str(), nullptr);
      if (std::isinf(D)) continue;  // beyond the double range: refused, tested on its own
      T += U16(N);
      return MakeIntf<TJSONFloat>(D);
    }
  }

  std::mt19937 FRandom;
  int FBudget = 0;
};

TEST(StrictJSON, EveryDocumentFormatsAndReadsAsWritten) {
  TStrictDocuments Documents(20240611);
  std::u16string Text;
  for (int I = 0; I < 3000; ++I) {
    const IJSONAncestor Expected = Documents.Next(Text);
    TJSONWriter W(false, false);
    Expected->AsJSONString(W);
    ASSERT_EQ(U8(ReadCompact(Text)), U8(W.ToString())) << "document " << I << ": " << U8(Text);
    const std::optional<std::u16string> Failure = FailureOf(Text);
    ASSERT_FALSE(Failure) << "document " << I << ": " << U8(Text) << "\n" << U8(*Failure);
  }
}

TEST(StrictJSON, TheToolsOwnRefusalsSayWhy) {
  const std::pair<std::u16string, std::u16string> Cases[] = {
      // Member names with a line break.
      {u"{\"a\\nb\":1}", u"Unexpected end of input. (Line: 1 Col: 7)"},
      {u"{\"x\":{\"\\r\":1}}", u"Unexpected end of input. (Line: 1 Col: 10)"},
      {u"{\"\\u000A\":1}", u"Unexpected end of input. (Line: 1 Col: 9)"},
      // Integers beyond 64 bits, doubles beyond the double range, nesting beyond 10,000 levels.
      {u"[9223372036854775807,9223372036854775808]", u"'9223372036854775808' is not a valid integer value"},
      {u"{\"n\":-9223372036854775809}", u"'-9223372036854775809' is not a valid integer value"},
      {u"[1.8e308]", u"'1.8e308' is not a valid floating point value"},
      {Repeat(u"[", 10001) + Repeat(u"]", 10001), u"Nesting too deep. (Line: 1 Col: 10001)"},
  };
  for (const auto& [In, Message] : Cases) {
    SCOPED_TRACE(U8(In.substr(0, 40)));
    EXPECT_EQ(FailureOf(In), Message);
  }
}

}  // namespace
}  // namespace brakolin
